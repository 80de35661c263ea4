// The scroll list: locating positions and bounds, the wheel settle, a move
// to the next cell that stops exactly on it, the fling, zero-length cells and
// a list without cells.
#include "UITestSupport.h"

#include "engine/core/Clock.h"
#include "engine/core/Input.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using VQ::Vec2;

// Fixture for the tests below: list() builds a laid-out list whose rest callback adds to rests, so
// each test can count how often the list came to rest.
class ScrollListTest : public ::testing::Test {
protected:
    // A list 100 x 50 (or 50 x 100 vertical) of cells of the given lengths.
    std::shared_ptr<VQ::ScrollList> list(std::vector<float> lengths, VQ::ScrollList::Direction d =
                                                                           VQ::ScrollList::Horizontal)
    {
        auto l = std::make_shared<VQ::ScrollList>();
        l->setDirection(d);
        l->setSize(d == VQ::ScrollList::Horizontal ? Vec2{100, 50} : Vec2{50, 100});
        for (float length : lengths) {
            auto cell = std::make_shared<VQ::Pane>();
            cell->setSize(d == VQ::ScrollList::Horizontal ? Vec2{length, 50} : Vec2{50, length});
            // The cell is passed as its own content, so the length the list measures for it is the
            // cell's own size along the direction.
            l->addCell(cell, cell);
        }
        // Laid out once every cell is added, so the cell positions and bounds that the tests read
        // already include them.
        l->layout();
        l->setCallback([this](VQ::ScrollList&) { ++rests; });
        return l;
    }
    // Children are read in the order the cells were added, so i names the i-th cell; x is the
    // coordinate along a horizontal list.
    static float cellX(const std::shared_ptr<VQ::ScrollList>& l, std::size_t i)
    {
        return l->getChildren()[i]->getPosition().x;
    }
    VQTest::TestServices services;
    int rests = 0;
};

TEST_F(ScrollListTest, PositionsBoundsAndLocate)
{
    struct Case {
        VQ::ScrollList::Direction direction;
        VQ::ScrollList::Focus focus;
        float anchor;
        std::pair<float, float> bounds;
        float position;
        std::pair<std::int32_t, float> located;
    };
    // Four 100-unit cells in a 100-unit view leave 300 units of travel: bounds {-300, 0} across,
    // and the same range with the sign flipped when vertical. Position -150 is 1 whole cell plus
    // 50 of the next 100, so it locates to (1, 0.5). With Fill, positions past either bound come
    // back as the first or last cell's edge.
    const Case cases[] = {
        {VQ::ScrollList::Horizontal, VQ::ScrollList::Any, 0, {-300, 0}, -150, {1, 0.5f}},
        {VQ::ScrollList::Horizontal, VQ::ScrollList::Fill, 0, {-300, 0}, 20, {0, 0}},
        {VQ::ScrollList::Horizontal, VQ::ScrollList::Fill, 0.5f, {-300, 0}, -1000, {3, 1}},
        {VQ::ScrollList::Vertical, VQ::ScrollList::Any, 0, {0, 300}, 250, {2, 0.5f}},
        {VQ::ScrollList::Vertical, VQ::ScrollList::Fill, 0, {0, 300}, -20, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " " + std::to_string(c.focus) + " " + std::to_string(c.anchor));
        auto l = list({100, 100, 100, 100}, c.direction);
        l->setFocusMode(c.focus);
        l->setAnchor(c.anchor);
        EXPECT_EQ(l->getBounds(), c.bounds);
        EXPECT_EQ(l->locate(c.position), c.located);
        // Index 9 is past the four cells, and such an index is expected to give position 0.
        EXPECT_EQ(l->cellPosition(9, 0.5f), 0.0f) << "outside the list";
    }
    auto h = list({100, 100});
    // Cell 1 starts 100 in, and a quarter of it is 25 more, so 125: negative across, positive
    // down.
    EXPECT_EQ(h->cellPosition(1, 0.25f), -125.0f);
    auto v = list({100, 100}, VQ::ScrollList::Vertical);
    EXPECT_EQ(v->cellPosition(1, 0.25f), 125.0f);
}

TEST_F(ScrollListTest, ZeroLengthCellsLocateAtFractionZero)
{
    for (auto d : {VQ::ScrollList::Horizontal, VQ::ScrollList::Vertical}) {
        // The middle cell is the only one with length, so any fraction at the empty cells would
        // divide zero by zero; the checks require 0 and a number, not NaN.
        auto l = list({0, 100, 0}, d);
        const auto [i, f] = l->locate(0.0f);
        EXPECT_EQ(i, 0);
        EXPECT_EQ(f, 0.0f);
        const auto [j, g] = l->locate(d == VQ::ScrollList::Horizontal ? -100.0f : 100.0f);
        EXPECT_FALSE(std::isnan(g));
        EXPECT_EQ(j, 1);
    }
}

// A notch of -1 is expected to move the cells 10 units at once, with no animation.
TEST_F(ScrollListTest, AWheelNotchMovesAtOnceAndSettlesAQuarterSecondLater)
{
    auto l = list({100, 100, 100, 100, 100});
    auto notch = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{-1, 0});
    EXPECT_TRUE(l->acceptsInput(*notch));
    l->onInputBegan(*notch);
    l->onInputMoved(*notch);
    EXPECT_EQ(cellX(l, 0), -10.0f);
    EXPECT_EQ(cellX(l, 1), 90.0f);
    l->updateTree(0.1);
    auto again = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{-1, 0});
    l->onInputMoved(*again);
    EXPECT_EQ(cellX(l, 0), -20.0f);
    // Only 0.2 s has passed since the second notch, so no rest yet; 0.1 s more passes the quarter
    // second, and the single rest lands then.
    l->updateTree(0.2);
    EXPECT_EQ(rests, 0) << "the second notch restarted the timer";
    EXPECT_NE(l->getOffset(), 0.0f);
    l->updateTree(0.1);
    EXPECT_EQ(rests, 1);
    EXPECT_EQ(l->getOffset(), 0.0f);
    const auto [i, f] = l->getFocus();
    EXPECT_EQ(i, 0);
    // The list rests at -20: 20 units into the 100-unit cell 0 gives the fraction 0.2.
    EXPECT_FLOAT_EQ(f, 0.2f);
    EXPECT_EQ(cellX(l, 0), -20.0f);
    l->updateTree(1.0);
    EXPECT_EQ(rests, 1);
}

TEST_F(ScrollListTest, ASlowReleaseMovesOnToTheNextCellAndStopsExactlyOnIt)
{
    // The press carries a start time 50 ms in the past, so the release speed is worked out over
    // that span.
    auto l = list({100, 100, 100, 100, 100});
    // Pressed 50 ms ago: the 10 units dragged come at most at 200 units a
    // second, below the slowest animation speed.
    auto press = std::make_shared<VQ::MouseInput>(0, Vec2{50, 25},
        VQ::clockTicksNow() - static_cast<std::int64_t>(0.05 * VQ::ticksPerSecond));
    press->setPosition(50, 25);
    l->onInputBegan(*press);
    // The first move is 6 units and captures the drag; the next is 4 units, which brings the list
    // to -10 in all.
    press->setPosition(44, 25);
    l->onInputMoved(*press);
    EXPECT_TRUE(l->isDragging());
    press->setPosition(40, 25);
    l->onInputMoved(*press);
    EXPECT_EQ(cellX(l, 0), -10.0f) << "the capturing move scrolls by its own delta, then the next by its";
    l->onInputEnded(*press);
    // The drag was at most 200 units a second, yet the release starts at -500.
    EXPECT_EQ(l->getVelocity(), -500.0f);
    int frames = 0;
    // The loop is capped at 600 frames so a list that never stops still ends the test; the bounds
    // are checked on every frame.
    while (l->getVelocity() != 0.0f && frames < 600) {
        l->updateTree(1.0 / 60.0);
        ++frames;
        EXPECT_LE(cellX(l, 1), 90.0f) << "never back past the release point";
        EXPECT_GE(cellX(l, 1), 0.0f) << "never past the next cell";
    }
    EXPECT_LT(frames, 60);
    EXPECT_EQ(rests, 1);
    EXPECT_EQ(cellX(l, 1), 0.0f);
    EXPECT_EQ(cellX(l, 0), -100.0f);
}

TEST_F(ScrollListTest, AFlingSlowsDownAndSettles)
{
    // Continuous with Decelerate: a 30-unit drag is released into a fling whose acceleration
    // opposes its velocity.
    auto l = list({100, 100, 100, 100, 100, 100, 100, 100});
    l->setBehaviour(VQ::ScrollList::Continuous);
    l->setFinish(VQ::ScrollList::Decelerate);
    auto press = VQTest::mouseAt(90, 25);
    l->onInputBegan(*press);
    press->setPosition(60, 25);
    l->onInputMoved(*press);
    l->onInputEnded(*press);
    const float v = l->getVelocity();
    EXPECT_LT(v, 0.0f) << "the fling goes the way the drag went";
    EXPECT_GE(v, -1000.0f);
    EXPECT_GT(l->getAcceleration(), 0.0f) << "and slows down";
    float last = cellX(l, 0);
    int frames = 0;
    while (l->getVelocity() != 0.0f && frames < 600) {
        l->updateTree(1.0 / 60.0);
        // Cell 0 may only move left or stay put from frame to frame; a bounce back would fail
        // here.
        EXPECT_LE(cellX(l, 0), last);
        last = cellX(l, 0);
        ++frames;
    }
    // 31 frames at 60 a second is about half a second.
    EXPECT_LE(frames, 31) << "1000 units per second stop within half a second";
    EXPECT_EQ(rests, 1);
}

TEST_F(ScrollListTest, ADynamicListMeasuresItsCellsAgainOnTheFrameItComesToRest)
{
    VQ::registerUINodeTypes();
    // The list comes from a layout file because the Dynamic attribute is set there.
    auto root = VQ::loadUIFromXML(VQTest::writeLayout("dynamic_list.xml",
        "<l><ScrollList Behaviour=\"Continuous\" Focus=\"Any\" Dynamic=\"\"/></l>"));
    auto l = std::dynamic_pointer_cast<VQ::ScrollList>(root);
    ASSERT_TRUE(l);
    l->setSize({100, 50});
    // Each cell holds its content, which is what the list measures.
    std::vector<std::shared_ptr<VQ::Pane>> contents;
    for (int i = 0; i < 8; ++i) {
        auto cell = std::make_shared<VQ::Pane>();
        contents.push_back(std::make_shared<VQ::Pane>());
        contents.back()->setSize({100, 50});
        cell->addChild(contents.back());
        l->addCell(cell, contents.back());
    }
    l->layout();
    auto press = VQTest::mouseAt(90, 25);
    l->onInputBegan(*press);
    press->setPosition(60, 25);
    l->onInputMoved(*press);
    l->onInputEnded(*press);
    ASSERT_NE(l->getVelocity(), 0.0f);
    // The first cell's content grows while the list is still moving: no
    // re-measure yet.
    contents[0]->setSize({150, 50});
    l->updateTree(1.0 / 60.0);
    ASSERT_NE(l->getVelocity(), 0.0f);
    EXPECT_FLOAT_EQ(cellX(l, 1) - cellX(l, 0), 100.0f);
    int frames = 0;
    while (l->getVelocity() != 0.0f && frames < 600) {
        l->updateTree(1.0 / 60.0);
        ++frames;
    }
    EXPECT_FLOAT_EQ(cellX(l, 1) - cellX(l, 0), 150.0f) << "measured in the frame that stopped the list";
}

TEST_F(ScrollListTest, AListWithoutCellsDoesNothing)
{
    // No cells: it takes neither a press nor a wheel, and a wheel move followed by a second of
    // updates still brings no rest.
    auto l = list({});
    auto press = VQTest::mouseAt(50, 25);
    auto wheel = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{-1, 0});
    EXPECT_FALSE(l->acceptsInput(*press));
    EXPECT_FALSE(l->acceptsInput(*wheel));
    l->onInputMoved(*wheel);
    l->updateTree(1.0);
    EXPECT_EQ(rests, 0);
    EXPECT_TRUE(l->clipsChildren());
}

TEST_F(ScrollListTest, KeywordsFromTheLayoutFile)
{
    VQ::registerUINodeTypes();
    auto root = VQ::loadUIFromXML(VQTest::writeLayout("scroll_list.xml",
        "<l><ScrollList Direction=\"Vertical\" Behaviour=\"Sideways\" Anchor=\"0.5\"/></l>"));
    auto l = std::dynamic_pointer_cast<VQ::ScrollList>(root);
    ASSERT_TRUE(l);
    auto cell = std::make_shared<VQ::Pane>();
    cell->setSize({10, 40});
    l->addCell(cell, cell);
    // The size is set after the cell is added and before layout, and the layout places the cell.
    l->setSize({10, 100});
    l->layout();
    // Vertical, focus Any (absent), anchor 0.5: the cell's top half above the middle.
    EXPECT_EQ(cell->getPosition(), (Vec2{0, 30}));
}

} // namespace

// The scroll list's other modes: a list that snaps to whole cells while it
// is dragged, a dynamic list that follows its cells' growing contents, and
// the two sides of a cancelled drag (the list cancelling the input's other
// owners when it captures a drag, and the list itself cancelled).
#include "UITestSupport.h"

#include "engine/ui/ScrollList.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

namespace {

using VQ::Vec2;

// An owner that only counts what it is told.
class CountingOwner : public VQ::InputOwner {
public:
    void onInputMoved(VQ::Input&) override { ++moves; }
    void onInputEnded(VQ::Input&) override { ++ends; }
    void onInputCancelled(VQ::Input&) override { ++cancels; }
    int moves = 0;
    int ends = 0;
    int cancels = 0;
};

class ScrollListModes : public ::testing::Test {
protected:
    // A list of 100-unit cells, 100 x 50 (50 x 100 when vertical). Each cell
    // holds a content pane, which is what the list measures.
    std::shared_ptr<VQ::ScrollList> list(std::size_t count, VQ::ScrollList::Direction d, bool dynamic = false)
    {
        std::shared_ptr<VQ::ScrollList> l;
        if (dynamic) {
            VQ::registerUINodeTypes();
            static int n = 0;
            l = std::dynamic_pointer_cast<VQ::ScrollList>(VQ::loadUIFromXML(VQTest::writeLayout(
                "dynamic_list" + std::to_string(n++) + ".xml", "<l><ScrollList Dynamic=\"\"/></l>")));
        } else {
            l = std::make_shared<VQ::ScrollList>();
        }
        l->setDirection(d);
        l->setSize(d == VQ::ScrollList::Horizontal ? Vec2{100, 50} : Vec2{50, 100});
        for (std::size_t i = 0; i < count; ++i) {
            auto cell = std::make_shared<VQ::Pane>();
            auto content = std::make_shared<VQ::Pane>();
            content->setSize(d == VQ::ScrollList::Horizontal ? Vec2{100, 50} : Vec2{50, 100});
            cell->addChild(content);
            l->addCell(cell, content);
        }
        l->layout();
        l->setCallback([this](VQ::ScrollList&) { ++rests; });
        return l;
    }
    static Vec2 at(const std::shared_ptr<VQ::ScrollList>& l, std::size_t cell)
    {
        return l->getChildren()[cell]->getPosition();
    }
    static std::shared_ptr<VQ::UIElement> content(const std::shared_ptr<VQ::ScrollList>& l, std::size_t cell)
    {
        return l->getChildren()[cell]->getChildren().front();
    }
    // A left-button drag from `from` by `by` (pixels), moved in `steps` equal
    // moves; not released.
    static std::shared_ptr<VQ::MouseInput> drag(const std::shared_ptr<VQ::ScrollList>& l, Vec2 from, Vec2 by,
        int steps = 1)
    {
        auto press = VQTest::mouseAt(from.x, from.y);
        l->onInputBegan(*press);
        for (int s = 1; s <= steps; ++s) {
            press->setPosition(from.x + by.x * float(s) / float(steps), from.y + by.y * float(s) / float(steps));
            l->onInputMoved(*press);
        }
        return press;
    }

    VQTest::TestServices services;
    int rests = 0;
};

// While dragged, a SnapToCell list shows whole cells only: the cell the
// dragged position lies in, at its start; released, it rests there.
TEST_F(ScrollListModes, SnapToCellShowsWholeCellsWhileDraggedAndRestsOnOne)
{
    struct Case {
        VQ::ScrollList::Direction direction;
        float dragged; // along the direction
        Vec2 firstCell;
        std::pair<std::int32_t, float> focus; // after the release
    };
    const Case cases[] = {
        {VQ::ScrollList::Horizontal, -30, {0, 0}, {0, 0.3f}},
        {VQ::ScrollList::Horizontal, -99, {0, 0}, {0, 0.99f}},
        {VQ::ScrollList::Horizontal, -130, {-100, 0}, {1, 0.3f}},
        {VQ::ScrollList::Horizontal, -250, {-200, 0}, {2, 0.5f}},
        {VQ::ScrollList::Vertical, 130, {0, 100}, {1, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " by " + std::to_string(c.dragged));
        rests = 0;
        auto l = list(5, c.direction);
        l->setBehaviour(VQ::ScrollList::SnapToCell);
        const bool across = c.direction == VQ::ScrollList::Horizontal;
        auto press = drag(l, {25, 25}, across ? Vec2{c.dragged, 0} : Vec2{0, c.dragged}, 4);
        EXPECT_EQ(at(l, 0), c.firstCell) << "while dragged";
        EXPECT_FLOAT_EQ(l->getOffset(), c.dragged) << "the drag itself is kept whole";
        l->onInputEnded(*press);
        EXPECT_EQ(rests, 1);
        EXPECT_EQ(l->getOffset(), 0.0f);
        EXPECT_EQ(l->getFocus().first, c.focus.first);
        EXPECT_NEAR(l->getFocus().second, c.focus.second, 1e-5);
        EXPECT_EQ(at(l, 0), c.firstCell) << "at rest";
        EXPECT_EQ(l->getVelocity(), 0.0f) << "no motion after the release";
    }
}

// A dynamic list measures its cells again whenever it is at rest: a cell
// that grew pushes the later cells on, and the cell in focus keeps its
// place. A list that is not dynamic keeps the lengths of its last layout.
TEST_F(ScrollListModes, ADynamicListFollowsItsCellsContentsAtRest)
{
    struct Case {
        bool dynamic;
        std::size_t grown; // the cell whose content grows from 100 to 200
        std::vector<float> before, after; // the cells' x
    };
    // The list rests with cell 1 half-way past the left edge (focus (1, 0.5)).
    const Case cases[] = {
        {true, 1, {-150, -50, 50}, {-150, -50, 150}},
        {true, 0, {-150, -50, 50}, {-250, -50, 50}},
        {false, 1, {-150, -50, 50}, {-150, -50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dynamic ? "dynamic" : "fixed") + ", cell " + std::to_string(c.grown));
        auto l = list(3, VQ::ScrollList::Horizontal, c.dynamic);
        l->setBehaviour(VQ::ScrollList::Continuous);
        l->setFinish(VQ::ScrollList::Snap);
        l->setFocusMode(VQ::ScrollList::Any);
        l->onInputEnded(*drag(l, {90, 25}, {-150, 0}));
        ASSERT_EQ(l->getFocus(), (std::pair<std::int32_t, float>{1, 0.5f}));
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(at(l, i).x, c.before[i]) << "cell " << i;
        content(l, c.grown)->setSize({200, 50});
        l->updateTree(1.0 / 60.0);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(at(l, i).x, c.after[i]) << "cell " << i;
    }
}

// Once a drag passes the threshold the list takes the input for itself: the
// other owners are cancelled and hear nothing more of it. A list that is
// cancelled in turn drops its drag without a rest callback.
TEST_F(ScrollListModes, ACapturedDragCancelsTheOtherOwnersAndACancelledOneGoesBack)
{
    auto l = list(5, VQ::ScrollList::Horizontal);
    auto other = std::make_shared<CountingOwner>();
    auto press = VQTest::mouseAt(90, 25);
    press->addOwner(l, true);
    press->addOwner(other, true);
    press->notifyBegan();
    press->setPosition(88, 25);
    press->notifyMoved();
    press->processCancellations();
    EXPECT_FALSE(l->isDragging()) << "2 units are below the threshold";
    EXPECT_EQ(other->moves, 1);
    EXPECT_EQ(other->cancels, 0);
    press->setPosition(60, 25);
    press->notifyMoved();
    press->processCancellations();
    EXPECT_TRUE(l->isDragging());
    EXPECT_EQ(other->cancels, 1);
    const int movesHeard = other->moves;
    press->setPosition(40, 25);
    press->notifyMoved();
    EXPECT_EQ(other->moves, movesHeard) << "nothing more after the capture";
    EXPECT_EQ(at(l, 0).x, -48.0f) << "moved by 28, then 20";

    // Something else takes the input from the list: it goes back to where it
    // rested and does not report a rest.
    press->cancelOtherOwners(other.get());
    press->processCancellations();
    EXPECT_FALSE(l->isDragging());
    EXPECT_EQ(l->getOffset(), 0.0f);
    EXPECT_EQ(at(l, 0).x, 0.0f);
    EXPECT_EQ(l->getFocus(), (std::pair<std::int32_t, float>{0, 0.0f}));
    press->notifyEnded();
    for (int frame = 0; frame < 60; ++frame)
        l->updateTree(1.0 / 60.0);
    EXPECT_EQ(rests, 0);
    EXPECT_EQ(at(l, 0).x, 0.0f);
}

// A cancel after the list came to rest elsewhere returns it to that rest,
// not to the first cell.
TEST_F(ScrollListModes, ACancelReturnsToTheLastRest)
{
    auto l = list(5, VQ::ScrollList::Horizontal);
    l->setBehaviour(VQ::ScrollList::Continuous);
    l->setFinish(VQ::ScrollList::Snap);
    l->onInputEnded(*drag(l, {90, 25}, {-120, 0}));
    ASSERT_EQ(rests, 1);
    ASSERT_FLOAT_EQ(at(l, 0).x, -120.0f);
    auto press = drag(l, {90, 25}, {-60, 0});
    EXPECT_FLOAT_EQ(at(l, 0).x, -180.0f);
    l->onInputCancelled(*press);
    EXPECT_FLOAT_EQ(at(l, 0).x, -120.0f);
    EXPECT_EQ(l->getOffset(), 0.0f);
    EXPECT_EQ(rests, 1);
}

} // namespace

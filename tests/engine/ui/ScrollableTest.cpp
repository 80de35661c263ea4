// The scrollable pane: bounds with and without anchors and stored bounds,
// the drag threshold, wheel steps, pixel rounding at display scale 2, and a
// pane without content.
#include "UITestSupport.h"

#include "engine/ui/Scrollable.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UITable.h"

#include <gtest/gtest.h>

namespace {

using VQ::Vec2;

// The fixture gives every test registered UI node types and one services object that lives for the
// whole test, so a test can change its scale before it builds a pane.
class ScrollableTest : public ::testing::Test {
protected:
    void SetUp() override { VQ::registerUINodeTypes(); }

    // A 100 x 100 pane around the given content markup, laid out.
    std::shared_ptr<VQ::Scrollable> pane(const std::string& flags, const std::string& content)
    {
        // The file name joins the test name and the counter, so several panes built in one test,
        // as in the loops below, each get their own layout file.
        auto root = VQ::loadUIFromXML(VQTest::writeLayout(name() + std::to_string(n++) + ".xml",
            "<l><Scrollable TAG=\"s\" " + flags + ">" + content + "</Scrollable></l>"));
        // The root of the loaded tree is the Scrollable element itself, since the l element only
        // wraps it; EXPECT_TRUE records a failure when the cast gives null.
        auto s = std::dynamic_pointer_cast<VQ::Scrollable>(root);
        EXPECT_TRUE(s);
        // The size is set before layout, so the scroll bounds are worked out against a 100 x 100
        // view.
        s->setSize({100, 100});
        s->layout();
        return s;
    }
    // Content is 100 wide like the pane, so only the vertical axis can be larger than the view.
    static std::string tall(int height)
    {
        return "<Pane TAG=\"c\"><UILayout XSIZE=\"100\" YSIZE=\"" + std::to_string(height) +
            "\" NOX=\"\" NOY=\"\"/></Pane>";
    }
    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // ContentLandsOnWholeDevicePixels sets this object's scale to 2 before it builds its pane.
    VQTest::TestServices services;
    // Appended to the file name by pane(), so it counts the layouts written so far in the current
    // test.
    int n = 0;
};

TEST_F(ScrollableTest, BoundsOfContentTallerThanThePane)
{
    const std::string listContent = "<List TAG=\"c\"><UILayout XSIZE=\"100\" YSIZE=\"40\" NOX=\"\" NOY=\"\"/>"
                                    "<Pane><UILayout YSIZE=\"100\"/></Pane><Pane><UILayout YSIZE=\"100\"/></Pane>"
                                    "<Pane><UILayout YSIZE=\"100\"/></Pane></List>";
    // Both contents end up 300 tall: the pane directly, the list through its three 100-high panes.
    // Each therefore gives a minimum offset of 100 - 300 = -200 and a maximum of 0.
    for (const std::string& content : {tall(300), listContent}) {
        SCOPED_TRACE(content);
        auto s = pane("CONTENT=\"c\" VERTICAL_SCROLL=\"\"", content);
        EXPECT_EQ(s->getMinOffset(), (Vec2{0, -200}));
        EXPECT_EQ(s->getMaxOffset(), (Vec2{0, 0}));
        EXPECT_EQ(s->getScrollOffset(), (Vec2{0, 0}));
        EXPECT_EQ(s->getContentExtent(), 300.0f);
        // A wheel inside the pane is accepted once the content is taller than the view.
        auto wheel = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{0, 1});
        EXPECT_TRUE(s->acceptsInput(*wheel));
    }
}

TEST_F(ScrollableTest, ADragScrollsOnlyPastTheThresholdAndByEachMovesOwnDelta)
{
    auto s = pane("CONTENT=\"c\" VERTICAL_SCROLL=\"\"", tall(300));
    auto content = s->findDescendantByTag("c", true);
    // A second owner is added before the pane, so the test can see the pane's capture cancel the
    // input for it.
    auto other = std::make_shared<VQ::Pane>();
    auto press = VQTest::mouseAt(50, 50);
    press->addOwner(other, true);
    press->addOwner(s, true);
    s->onInputBegan(*press);

    struct Step {
        float y;
        Vec2 offset;
        bool dragging;
    };
    const Step steps[] = {
        {47, {0, 0}, false},  // 3 units: below the threshold, nothing happens
        {44, {0, -3}, true},  // 6 units: captured, scrolled by this move's 3 only
        {40, {0, -7}, true},  // later moves scroll by theirs
        {400, {0, 0}, true},  // cut at the upper bound
        {-1000, {0, -200}, true}, // raised to the lower bound
    };
    // Each step moves the press on from the previous y. From 44 to 40 the offset goes from -3 to
    // -7. The move to 400 would give -7 + 360 = 353, which is cut to 0. The move to -1000 gives 0
    // - 1400, which is raised to -200.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.y);
        press->setPosition(50, step.y);
        s->onInputMoved(*press);
        // The scroll offset and the content's position are expected to agree at every step.
        EXPECT_EQ(s->getScrollOffset(), step.offset);
        EXPECT_EQ(content->getPosition(), step.offset);
        EXPECT_EQ(s->isDragging(), step.dragging);
        // Once the pane captures the press, the other owner's input is cancelled; before the
        // threshold it is left alone.
        EXPECT_EQ(press->isCancelled(other.get()), step.dragging) << "the capture cancels the other owners";
    }
    s->onInputEnded(*press);
    EXPECT_FALSE(s->isDragging());
}

TEST_F(ScrollableTest, AWheelNotchScrollsTenUnitsAtOnce)
{
    auto s = pane("CONTENT=\"c\" VERTICAL_SCROLL=\"\"", tall(300));
    // A wheel delta of -1 on y moves the offset by ten units, to -10.
    auto down = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{0, -1});
    s->onInputBegan(*down);
    s->onInputMoved(*down);
    EXPECT_EQ(s->getScrollOffset(), (Vec2{0, -10}));
    EXPECT_FALSE(s->isDragging()) << "a wheel never drags";
    // A quarter notch gives -2.5 units, so the total is -10 - 2.5 = -12.5 with no threshold
    // applied.
    auto half = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{0, -0.25f});
    s->onInputMoved(*half);
    EXPECT_EQ(s->getScrollOffset(), (Vec2{0, -12.5f})) << "below the threshold a wheel still scrolls";
    // The pane has only VERTICAL_SCROLL, so this x delta of -3 is ignored.
    auto sideways = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{-3, 0});
    s->onInputMoved(*sideways);
    EXPECT_EQ(s->getScrollOffset(), (Vec2{0, -12.5f})) << "the horizontal axis is off";
}

TEST_F(ScrollableTest, PanesThatTakeNoInput)
{
    struct Case {
        const char* flags;
        int contentHeight;
        Vec2 contentPosition;
    };
    // The first two contents are only 50 high, so they fit. With ANCHOR_Y_HIGH the content sits at
    // y 100 - 50 = 50. SEPARATE_BOUNDS with no setSeparateBounds call, a missing scroll axis and a
    // missing CONTENT attribute each leave 300-high content unscrollable.
    const Case cases[] = {
        {"CONTENT=\"c\" VERTICAL_SCROLL=\"\"", 50, {0, 0}},
        {"CONTENT=\"c\" VERTICAL_SCROLL=\"\" ANCHOR_Y_HIGH=\"\"", 50, {0, 50}},
        {"CONTENT=\"c\" VERTICAL_SCROLL=\"\" SEPARATE_BOUNDS=\"\"", 300, {0, 0}},
        {"CONTENT=\"c\"", 300, {0, 0}},
        {"VERTICAL_SCROLL=\"\"", 300, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto s = pane(c.flags, tall(c.contentHeight));
        auto content = s->findDescendantByTag("c", true);
        // The content is expected where layout put it, both before and after the scrollBy call.
        EXPECT_EQ(content->getPosition(), c.contentPosition);
        auto press = VQTest::mouseAt(50, 50);
        auto wheel = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{0, -1});
        EXPECT_FALSE(s->acceptsInput(*press));
        EXPECT_FALSE(s->acceptsInput(*wheel));
        s->scrollBy({0, -30});
        EXPECT_EQ(content->getPosition(), c.contentPosition);
    }
}

TEST_F(ScrollableTest, WithoutAContentTagThePaneSimplyDoesNothing)
{
    auto s = pane("VERTICAL_SCROLL=\"\"", tall(300));
    // A second layout still sets no bounds, because no CONTENT attribute names the content.
    s->layout();
    s->scrollBy({0, -10});
    auto wheel = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{0, -1});
    s->onInputMoved(*wheel);
    // Neither scrollBy nor the wheel moves the offset, and the minimum offset stays at zero.
    EXPECT_EQ(s->getScrollOffset(), (Vec2{0, 0}));
    EXPECT_EQ(s->getMinOffset(), (Vec2{0, 0}));
}

TEST_F(ScrollableTest, AContentTagNamingNothingIsFatal)
{
    // EXPECT_DEATH runs the build in a child process and matches the message against what it
    // writes to stderr.
    EXPECT_DEATH(pane("CONTENT=\"nope\" VERTICAL_SCROLL=\"\"", tall(300)), "Could not find required tag: nope");
}

TEST_F(ScrollableTest, ContentLandsOnWholeDevicePixels)
{
    // At scale 2 one unit is two device pixels, so content positions snap to multiples of 0.5
    // units.
    services.scale = 2.0f;
    auto s = pane("CONTENT=\"c\" VERTICAL_SCROLL=\"\" HORIZONTAL_SCROLL=\"\" SEPARATE_BOUNDS=\"\"", tall(300));
    // Bounds of -10 to 10 on both axes keep these small deltas from being clipped.
    s->setSeparateBounds({-10, -10}, {10, 10});
    auto content = s->findDescendantByTag("c", true);
    struct Case {
        Vec2 delta;
        Vec2 position;
    };
    const Case cases[] = {
        {{0.3f, 0.0f}, {0.5f, 0.0f}},   // 0.6 device pixels rounds up to 1
        {{0.0f, -0.2f}, {0.5f, 0.0f}},  // -0.4 device pixels rounds to 0
        {{0.0f, -0.3f}, {0.5f, -0.5f}}, // each move starts from the rounded place: -0.6 rounds to -1
    };
    for (const Case& c : cases) {
        s->scrollBy(c.delta);
        EXPECT_EQ(content->getPosition(), c.position);
    }
    // A layout puts the content exactly at the unrounded offset.
    s->layout();
    // The stored offset is the sum of the deltas, 0.3 on x and -0.2 - 0.3 = -0.5 on y, and layout
    // places the content there without rounding.
    EXPECT_NEAR(content->getPosition().x, 0.3f, 1e-6f);
    EXPECT_NEAR(content->getPosition().y, -0.5f, 1e-6f);
}

} // namespace

// Sliders (travel, presses, wheel, step ranges) and draggable panes (the
// listener, the drag threshold, pixel flooring, snapping back).
#include "UITestSupport.h"

#include "engine/ui/Slider.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

namespace {

using VQ::Vec2;

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override { VQ::registerUINodeTypes(); }
    // A slider 100 x 20 at the origin with a 20 x 20 widget.
    std::shared_ptr<VQ::Slider> slider(const std::string& attributes, Vec2 size = {100, 20})
    {
        auto root = VQ::loadUIFromXML(VQTest::writeLayout(name() + std::to_string(n++) + ".xml",
            "<l><Slider TAG=\"s\" Widget=\"w\" " + attributes +
                "><Pane TAG=\"w\"><UILayout XSIZE=\"20\" YSIZE=\"20\" NOX=\"\" NOY=\"\"/></Pane></Slider></l>"));
        auto s = std::dynamic_pointer_cast<VQ::Slider>(root);
        EXPECT_TRUE(s);
        s->setSize(size);
        s->layout();
        return s;
    }
    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    VQTest::TestServices services;
    int n = 0;
};

Vec2 centreOf(const std::shared_ptr<VQ::UIElement>& e)
{
    // Position plus half the size.
    return e->getPosition() + Vec2{e->getSize().x / 2, e->getSize().y / 2};
}

TEST_F(SliderTest, PressesPickTheNearestStep)
{
    auto s = slider("Steps=\"5\"");
    // The travel runs from half a widget in from each end, 10 to 90, which is 80 units.
    const auto [start, end] = s->getSliderLimits();
    EXPECT_EQ(start, (Vec2{10, 10}));
    EXPECT_EQ(end, (Vec2{90, 10}));
    int calls = 0;
    s->setCallback([&](VQ::Slider&) { ++calls; });
    auto widget = s->findChildByTag("w");
    struct Press {
        float x;
        std::int32_t step;
        float centreX;
    };
    const Press presses[] = {
        {50, 3, 70},  // 0.5 x 5 = 2.5, halves away from zero
        {85, 4, 90},  // 4.69 rounds to 5, limited to 4
        {0, 0, 10},   // before the start
        {200, 4, 90}, // past the end
        {26, 1, 30},  // 16 / 80 x 5 = 1
    };
    int expectedCalls = 0;
    std::int32_t previous = s->getStep();
    // Step k puts the widget's centre at 10 + 20k, because the 80 units of travel are split into
    // Steps - 1 = 4 gaps. The step itself comes from (x - 10) / 80 x Steps, rounded and then
    // limited to [0, 4].
    for (const Press& p : presses) {
        SCOPED_TRACE(p.x);
        auto press = VQTest::mouseAt(p.x, 10);
        EXPECT_TRUE(s->acceptsInput(*press));
        s->onInputBegan(*press);
        EXPECT_EQ(s->getStep(), p.step);
        EXPECT_FLOAT_EQ(centreOf(widget).x, p.centreX);
        // Starting from step 0, the steps 3, 4, 0, 4 and 1 each differ from the one before, so
        // there are five calls.
        if (p.step != previous)
            ++expectedCalls;
        previous = p.step;
        EXPECT_EQ(calls, expectedCalls) << "the callback runs only when the step changes";
    }
}

TEST_F(SliderTest, DirectionsAndTheirTravel)
{
    struct Case {
        const char* degrees;
        Vec2 start, end;
    };
    // On a 100 x 100 slider, 0 runs left to right, 90 top to bottom, 180 right to left and 270
    // bottom to top. -90 and 450 give the same travel as 270 and 90.
    const Case cases[] = {{"0", {10, 50}, {90, 50}}, {"90", {50, 10}, {50, 90}}, {"180", {90, 50}, {10, 50}},
        {"270", {50, 90}, {50, 10}}, {"-90", {50, 90}, {50, 10}}, {"450", {50, 10}, {50, 90}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        auto s = slider(std::string("Steps=\"3\" Direction=\"") + c.degrees + "\"", {100, 100});
        const auto [start, end] = s->getSliderLimits();
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    // The widget is placed when the slider is built, so the layout stops there.
    EXPECT_DEATH(slider("Direction=\"45\""), "Slider::VQ::Slider::getSliderLimits:242 unimplemented.");
}

TEST_F(SliderTest, StepRangesAreKeptValid)
{
    struct Case {
        const char* attributes;
        std::int32_t steps, step;
    };
    // Fewer than one step becomes 1. A step outside [0, Steps - 1] is limited to that range.
    const Case cases[] = {
        {"Steps=\"0\"", 1, 0},
        {"Steps=\"-4\" Step=\"2\"", 1, 0},
        {"Steps=\"5\" Step=\"9\"", 5, 4},
        {"Steps=\"5\" Step=\"-1\"", 5, 0},
        {"Steps=\"5\" Step=\"2\"", 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        auto s = slider(c.attributes);
        EXPECT_EQ(s->getSteps(), c.steps);
        EXPECT_EQ(s->getStep(), c.step);
        auto press = VQTest::mouseAt(90, 10);
        s->onInputBegan(*press);
        // A press at x 90, the end of the travel, always selects the last step, which is 0 when
        // there is only one step.
        EXPECT_EQ(s->getStep(), c.steps - 1);
    }
}

TEST_F(SliderTest, TheWheelStepsByPointerHeight)
{
    auto s = slider("Steps=\"3\"");
    // The first notch at pointer y 10 begins the input.
    auto first = std::make_shared<VQ::ScrollInput>(Vec2{50, 10}, Vec2{0, 1});
    EXPECT_TRUE(s->acceptsInput(*first));
    s->onInputBegan(*first);
    auto higher = std::make_shared<VQ::ScrollInput>(Vec2{50, 14}, Vec2{0, 1});
    // Moving the pointer to y 14 gives step 1, y 16 stops at the last step, 2, and y 2 comes back
    // to step 1.
    s->onInputMoved(*higher);
    EXPECT_EQ(s->getStep(), 1);
    auto higherStill = std::make_shared<VQ::ScrollInput>(Vec2{50, 15}, Vec2{0, 1});
    s->onInputMoved(*higherStill);
    s->onInputMoved(*std::make_shared<VQ::ScrollInput>(Vec2{50, 16}, Vec2{0, 1}));
    EXPECT_EQ(s->getStep(), 2) << "limited to the last step";
    s->onInputMoved(*std::make_shared<VQ::ScrollInput>(Vec2{50, 2}, Vec2{0, 1}));
    EXPECT_EQ(s->getStep(), 1);
}

// Counts each listener callback.
struct CountingListener : VQ::UIElement::Listener {
    int began = 0, moved = 0, ended = 0;
    void onInputBegan(VQ::UIElement&) override { ++began; }
    void onInputMoved(VQ::UIElement&) override { ++moved; }
    void onInputEnded(VQ::UIElement&) override { ++ended; }
};

struct RecordingDelegate : VQ::DragDelegate {
    int started = 0, moved = 0, ended = 0;
    bool snapBack = true;
    void dragStarted(VQ::Draggable&) override { ++started; }
    void dragMoved(VQ::Draggable&) override { ++moved; }
    // The value returned here decides whether the pane goes back to its start; the test at the end
    // checks both cases.
    bool dragEnded(VQ::Draggable&, bool) override
    {
        ++ended;
        return snapBack;
    }
};

TEST_F(SliderTest, ADraggableWithoutDelegateOnlyReports)
{
    auto pane = std::make_shared<VQ::Draggable>();
    pane->setPosition({5, 5});
    auto listener = std::make_shared<CountingListener>();
    pane->setListener(listener);
    auto press = VQTest::mouseAt(10, 10);
    EXPECT_TRUE(pane->acceptsInput(*press));
    pane->onInputBegan(*press);
    press->setPosition(60, 70);
    pane->onInputMoved(*press);
    pane->onInputEnded(*press);
    // With no delegate the pane stays at (5, 5), while the listener still sees one began, one
    // moved and one ended.
    EXPECT_EQ(pane->getPosition(), (Vec2{5, 5}));
    EXPECT_EQ(listener->began, 1);
    EXPECT_EQ(listener->moved, 1);
    EXPECT_EQ(listener->ended, 1);
    pane->setVisible(false);
    // A hidden pane refuses input.
    EXPECT_FALSE(pane->acceptsInput(*press));
}

TEST_F(SliderTest, ADraggableFollowsPastTheThresholdAndMaySnapBack)
{
    // At scale 2 pointer pixels are halved to units, and the drag threshold is 10 units.
    services.scale = 2.0f;
    for (bool snapBack : {true, false}) {
        SCOPED_TRACE(snapBack);
        auto pane = std::make_shared<VQ::Draggable>();
        pane->setPosition({5, 5});
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->snapBack = snapBack;
        pane->setDelegate(delegate);
        auto other = std::make_shared<VQ::Pane>();
        auto press = VQTest::mouseAt(20, 20); // pixels: (10, 10) units
        press->addOwner(other, true);
        press->addOwner(pane, true);
        pane->onInputBegan(*press);
        press->setPosition(30, 30); // 5 units each way: 7.07 units, below 10
        pane->onInputMoved(*press);
        EXPECT_EQ(pane->getPosition(), (Vec2{5, 5}));
        EXPECT_FALSE(pane->isDragging());
        press->setPosition(35, 20); // 7.5 and 0 units: squared 56
        pane->onInputMoved(*press);
        EXPECT_FALSE(pane->isDragging());
        press->setPosition(41, 20); // 10.5 units along x: the drag starts with the whole offset
        pane->onInputMoved(*press);
        EXPECT_TRUE(pane->isDragging());
        EXPECT_TRUE(press->isCancelled(other.get()));
        // The drag applies the whole 10.5-unit offset at once, so x goes from 5 to 15.5.
        EXPECT_EQ(pane->getPosition(), (Vec2{15.5f, 5}));
        press->setPosition(41.5f, 20.3f); // a quarter unit and 0.15: floored to whole device pixels
        pane->onInputMoved(*press);
        // An offset of 10.75 and 0.15 units is 21.5 and 0.3 device pixels, floored to 21 and 0, so
        // the pane stays at 15.5.
        EXPECT_EQ(pane->getPosition(), (Vec2{15.5f, 5}));
        press->setPosition(42, 20.4f);
        pane->onInputMoved(*press);
        // 11 and 0.2 units are 22 and 0.4 device pixels, floored to 22 and 0, so x becomes 5 + 11
        // = 16.
        EXPECT_EQ(pane->getPosition(), (Vec2{16.0f, 5}));
        EXPECT_EQ(delegate->started, 1);
        // Three moves reach the delegate, one at each move from the drag's start onward; the two
        // moves below the threshold do not.
        EXPECT_EQ(delegate->moved, 3);
        pane->onInputEnded(*press);
        EXPECT_FALSE(pane->isDragging());
        EXPECT_EQ(delegate->ended, 1);
        EXPECT_EQ(pane->getPosition(), (snapBack ? Vec2{5, 5} : Vec2{16.0f, 5}));
    }
}

} // namespace

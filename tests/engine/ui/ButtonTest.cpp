// Buttons and toggles driven by press, move and release sequences of a
// mouse input, as the input manager delivers them.
#include "UITestSupport.h"

#include "engine/ui/Button.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

namespace {

using VQ::Vec2;

// A 100 x 100 root with a button at (10, 10) of size 50 x 50 and its two
// background children.
struct Rig {
    // root is the built tree; control is the element tagged "b" inside it, which the tests cast to
    // Button or ToggleButton.
    std::shared_ptr<VQ::UIElement> root;
    std::shared_ptr<VQ::UIElement> control;
};

// Builds "l" holding a Pane tagged root, which holds the control node, which holds one childType
// child per tag. It then sets sizes by hand: root 100 x 100, control at (10, 10) with size 50 x
// 50, so 10 to 60 on each axis is inside. The attributes must give the control TAG "b", since it
// is found by that tag.
Rig makeRig(const char* nodeName, std::initializer_list<std::pair<const char*, const char*>> attributes,
    std::vector<const char*> childTags, const char* childType = "Pane")
{
    VQ::registerUINodeTypes();
    auto outer = VQTest::node("l");
    auto rootNode = VQTest::node("Pane", {{"TAG", "root"}});
    auto buttonNode = VQTest::node(nodeName, attributes);
    for (const char* tag : childTags)
        buttonNode->children.push_back(VQTest::node(childType, {{"TAG", tag}}));
    rootNode->children.push_back(buttonNode);
    outer->children.push_back(rootNode);
    Rig rig;
    rig.root = VQ::buildUINodeTree(*outer, nullptr);
    rig.root->setSize({100, 100});
    rig.control = rig.root->findDescendantByTag("b", true);
    rig.control->setPosition({10, 10});
    rig.control->setSize({50, 50});
    return rig;
}

// One step of a gesture, and whether the control must look pressed once the step is done.
enum class Act { Press, Move, Release };
struct Step {
    Act act;
    Vec2 at;
    bool pressedAfter;
};

// Runs one gesture; the input is offered to the tree at the press.
std::shared_ptr<VQ::MouseInput> play(Rig& rig, const std::vector<Step>& steps, int button = 0,
    const std::function<void(const Step&)>& check = nullptr)
{
    // Only a Press creates the input, so every step list must start with a Press before any Move
    // or Release uses it.
    std::shared_ptr<VQ::MouseInput> input;
    for (const Step& s : steps) {
        switch (s.act) {
        case Act::Press:
            input = VQTest::mouseAt(s.at.x, s.at.y, button);
            // handleInput offers the input to the tree first, so whichever element takes it is in
            // place when notifyBegan reports the start.
            rig.root->handleInput(*input);
            input->notifyBegan();
            break;
        case Act::Move:
            // Move and Release only update the same input and notify its owners; the tree is not
            // asked again.
            input->setPosition(s.at.x, s.at.y);
            input->notifyMoved();
            break;
        case Act::Release:
            input->setPosition(s.at.x, s.at.y);
            input->notifyEnded();
            break;
        }
        // The check runs after every step, including the press.
        if (check)
            check(s);
    }
    return input;
}

// clicks is the number of callback calls expected over the whole gesture.
struct GestureCase {
    const char* what;
    std::vector<Step> steps;
    int clicks;
};

// A button or a toggle of the rig, with its clicks counted (a toggle's
// callback also reports the state it flipped to).
struct Counted {
    std::function<bool()> isPressed;
    int clicks = 0;
};

// Hooks the callback of whichever kind rig.control is and points isPressed at it. counted is
// captured by reference, so it must outlive every input that can still reach the control. Each
// callback also checks that it was handed the same control.
void countClicks(Rig& rig, Counted& counted)
{
    if (auto button = std::dynamic_pointer_cast<VQ::Button>(rig.control)) {
        counted.isPressed = [button] { return button->isPressed(); };
        button->setCallback([&counted, raw = button.get()](VQ::Button& b) {
            EXPECT_EQ(&b, raw);
            ++counted.clicks;
        });
    } else if (auto toggle = std::dynamic_pointer_cast<VQ::ToggleButton>(rig.control)) {
        counted.isPressed = [toggle] { return toggle->isPressed(); };
        toggle->setCallback([&counted, raw = toggle.get()](VQ::ToggleButton& t, bool on) {
            EXPECT_EQ(&t, raw);
            // The toggle has already flipped when its callback runs, so on matches isToggled at
            // that moment.
            EXPECT_EQ(on, raw->isToggled());
            ++counted.clicks;
        });
    } else {
        // Leaves an isPressed that returns false, so the test carries on and reports later
        // failures.
        ADD_FAILURE() << "the rig's control is neither a Button nor a Toggle";
        counted.isPressed = [] { return false; };
    }
}

// Both kinds track a press alike: pressed while the pointer that began inside
// is over them, a click only on a release inside.
TEST(Button, Gestures)
{
    // Coordinates are in the root. The control spans 10 to 60, so (80, 80) and (70, 70) lie
    // outside, and x = 60 on the right edge also counts as outside.
    const GestureCase cases[] = {
        {"press and release inside", {{Act::Press, {20, 20}, true}, {Act::Release, {30, 30}, false}}, 1},
        {"press inside, leave, release outside",
            {{Act::Press, {20, 20}, true}, {Act::Move, {80, 80}, false}, {Act::Release, {80, 80}, false}}, 0},
        {"press inside, out and back in, release inside",
            {{Act::Press, {20, 20}, true}, {Act::Move, {80, 80}, false}, {Act::Move, {40, 40}, true},
                {Act::Release, {40, 40}, false}},
            1},
        {"the right edge is outside", {{Act::Press, {20, 20}, true}, {Act::Release, {60, 20}, false}}, 0},
        {"press outside is never taken", {{Act::Press, {70, 70}, false}, {Act::Release, {20, 20}, false}}, 0},
    };
    // A fresh rig for each kind and case, so no pressed or toggled state carries over between
    // cases.
    for (const char* kind : {"Button", "Toggle"}) {
        for (const GestureCase& c : cases) {
            SCOPED_TRACE(kind);
            Rig rig = makeRig(kind, {{"TAG", "b"}, {"SELECTED_BG_CHILD", "down"}, {"UNSELECTED_BG_CHILD", "up"}},
                {"up", "down"});
            Counted counted;
            countClicks(rig, counted);
            auto up = rig.root->findDescendantByTag("up", true);
            auto down = rig.root->findDescendantByTag("down", true);
            // Before any input, the rest background "up" shows and the pressed one "down" is
            // hidden.
            EXPECT_TRUE(up->isVisible() && !down->isVisible()) << c.what << ": rest background after loading";
            // After each step, the pressed state and which background shows must both match
            // pressedAfter.
            play(rig, c.steps, 0, [&](const Step& s) {
                EXPECT_EQ(counted.isPressed(), s.pressedAfter) << c.what;
                EXPECT_EQ(down->isVisible(), s.pressedAfter) << c.what;
                EXPECT_EQ(up->isVisible(), !s.pressedAfter) << c.what;
            });
            EXPECT_EQ(counted.clicks, c.clicks) << c.what;
        }
    }
}

// A gesture another owner takes over (a scroll pane that starts scrolling)
// lets go of the press and never clicks.
TEST(Button, ACancelledGestureLetsGoWithoutAClick)
{
    // The press is taken first. cancelOtherOwners(nullptr) and processCancellations then end the
    // control's ownership, as when another owner takes the gesture. The control drops its pressed
    // look at once, and the later release inside gives no click.
    for (const char* kind : {"Button", "Toggle"}) {
        SCOPED_TRACE(kind);
        Rig rig = makeRig(kind, {{"TAG", "b"}, {"SELECTED_BG_CHILD", "down"}, {"UNSELECTED_BG_CHILD", "up"}},
            {"up", "down"});
        Counted counted;
        countClicks(rig, counted);
        auto input = play(rig, {{Act::Press, {20, 20}, true}});
        EXPECT_TRUE(counted.isPressed());
        input->cancelOtherOwners(nullptr);
        input->processCancellations();
        EXPECT_FALSE(counted.isPressed());
        EXPECT_TRUE(rig.root->findDescendantByTag("up", true)->isVisible());
        EXPECT_FALSE(rig.root->findDescendantByTag("down", true)->isVisible());
        input->setPosition(20, 20);
        input->notifyEnded();
        EXPECT_EQ(counted.clicks, 0);
    }
}

// Presses with buttons 1 and 2 leave the input with no owner and give no click. The same gesture
// with button 0 then clicks, so a rig without background children still works.
TEST(Button, OtherButtonsRefusedAndNoBackgroundsStillClicks)
{
    Rig rig = makeRig("Button", {{"TAG", "b"}}, {});
    auto button = std::dynamic_pointer_cast<VQ::Button>(rig.control);
    int clicks = 0;
    button->setCallback([&](VQ::Button&) { ++clicks; });
    for (int other : {1, 2}) {
        auto input = play(rig, {{Act::Press, {20, 20}, false}, {Act::Release, {20, 20}, false}}, other);
        EXPECT_FALSE(input->hasActiveOwners());
    }
    EXPECT_EQ(clicks, 0);
    play(rig, {{Act::Press, {20, 20}, true}, {Act::Release, {20, 20}, false}});
    EXPECT_EQ(clicks, 1);
}

// With only the rest child named, it stays visible while pressed, because there is no pressed face
// to swap in.
TEST(Button, OnlyRestChildKeepsShowingWhilePressed)
{
    Rig rig = makeRig("Button", {{"TAG", "b"}, {"UNSELECTED_BG_CHILD", "up"}}, {"up"});
    auto up = rig.root->findDescendantByTag("up", true);
    play(rig, {{Act::Press, {20, 20}, true}}, 0, [&](const Step&) { EXPECT_TRUE(up->isVisible()); });
}

// The root also takes the gesture here. After a release inside, the input has the root cancelled
// but not the button, so the parent does not act on a click as well.
TEST(Button, ReleaseInsideCancelsTheScrollingParent)
{
    Rig rig = makeRig("Button", {{"TAG", "b"}}, {});
    rig.root->setConsumeAll(true); // as a scroll pane sharing the gesture
    auto input = play(rig, {{Act::Press, {20, 20}, true}, {Act::Release, {20, 20}, false}});
    EXPECT_TRUE(input->isCancelled(rig.root.get()));
    EXPECT_FALSE(input->isCancelled(rig.control.get()));
}

// A layout may draw a button's face beyond the button itself (an ink edge
// and a face image with negative pads round a button sized to its caption):
// the button answers a press anywhere on what it draws. A picture it does
// not show (the pressed face at rest) and a bare pane draw nothing there.
TEST(Button, APressAnywhereOnTheDrawnFaceIsTheButtons)
{
    // The button is (10, 10) to (60, 60); its edge reaches 8 beyond at the
    // sides and 4 at the top and bottom, its faces 6 and 2.
    const struct {
        // Each case gives where the press lands, whether the control takes it, where it is
        // released and how many clicks follow.
        const char* what;
        Vec2 press;
        bool taken;
        Vec2 release;
        int clicks;
    } cases[] = {
        {"inside", {30, 30}, true, {30, 30}, 1},
        {"on the edge at the left, 7 beyond the button", {3, 30}, true, {3, 30}, 1},
        {"on the edge at the right", {67.5f, 30}, true, {67.5f, 30}, 1},
        {"on the edge at the top", {30, 63.5f}, true, {30, 63.5f}, 1},
        {"on the edge's bottom left corner", {2, 6}, true, {2, 6}, 1},
        {"pressed inside, let go on the edge", {30, 30}, true, {4, 62}, 1},
        {"pressed on the edge, let go beyond it", {3, 30}, true, {1, 30}, 0},
        {"beyond the edge", {1, 30}, false, {1, 30}, 0},
        {"under the pressed face only, which is hidden at rest", {30, 66}, false, {30, 66}, 0},
        {"on a bare pane the button holds", {85, 30}, false, {85, 30}, 0},
    };
    // The backgrounds are Images here, so they draw something the hit test can count.
    for (const char* kind : {"Button", "Toggle"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.what);
            Rig rig = makeRig(kind, {{"TAG", "b"}, {"SELECTED_BG_CHILD", "down"}, {"UNSELECTED_BG_CHILD", "up"}},
                {"edge", "up", "down"}, "Image");
            auto place = [&](const char* tag, Vec2 at, Vec2 size) {
                auto child = rig.control->findDescendantByTag(tag, true);
                child->setPosition(at);
                child->setSize(size);
            };
            // Child positions are relative to the control's (10, 10). The edge covers x 2 to 68
            // and y 6 to 64, the rest face x 4 to 66 and y 8 to 62, and the pressed face reaches y
            // 68. So (30, 66) lies only under the hidden pressed face.
            place("edge", {-8, -4}, {66, 58});
            place("up", {-6, -2}, {62, 54});
            place("down", {-6, -2}, {62, 60}); // taller, and hidden at rest
            // A bare pane at control-relative (60, 0) covers root x 70 to 110 and y 10 to 60; (85,
            // 30) lies on it and must not be taken.
            auto bare = std::make_shared<VQ::Pane>();
            rig.control->addChild(bare);
            bare->setPosition({60, 0});
            bare->setSize({40, 50});
            Counted counted;
            countClicks(rig, counted);
            // The hit test must agree with whether the press is taken: visible drawn children
            // count, hidden ones and bare panes do not.
            EXPECT_EQ(rig.control->hitsPoint(c.press), c.taken);
            auto input = play(rig, {{Act::Press, c.press, c.taken}, {Act::Release, c.release, false}},
                0, [&](const Step& step) { EXPECT_EQ(counted.isPressed(), step.pressedAfter); });
            // A press that is not taken leaves the input with no active owner.
            EXPECT_EQ(input->hasActiveOwners(), c.taken);
            EXPECT_EQ(counted.clicks, c.clicks);
        }
    }
}

// attributes maps background roles to child tags. shown is the one named tag that must be visible;
// every other named tag must be hidden.
struct ToggleCase {
    const char* what;
    std::initializer_list<std::pair<const char*, const char*>> attributes;
    bool toggled;
    bool pressed;
    const char* shown;
};

TEST(ToggleButton, BackgroundChoice)
{
    // Toggled and pressed shows TOGGLEDDOWN, else SELECTED. Toggled at rest shows TOGGLED, else
    // UNSELECTED. Pressed without SELECTED keeps the rest choice for the toggled state.
    const ToggleCase cases[] = {
        {"all four: rest", {{"SELECTED_BG_CHILD", "s"}, {"UNSELECTED_BG_CHILD", "u"}, {"TOGGLED_BG_CHILD", "t"},
                               {"TOGGLEDDOWN_BG_CHILD", "d"}},
            false, false, "u"},
        {"all four: toggled", {{"SELECTED_BG_CHILD", "s"}, {"UNSELECTED_BG_CHILD", "u"}, {"TOGGLED_BG_CHILD", "t"},
                                  {"TOGGLEDDOWN_BG_CHILD", "d"}},
            true, false, "t"},
        {"all four: toggled and pressed",
            {{"SELECTED_BG_CHILD", "s"}, {"UNSELECTED_BG_CHILD", "u"}, {"TOGGLED_BG_CHILD", "t"},
                {"TOGGLEDDOWN_BG_CHILD", "d"}},
            true, true, "d"},
        {"two only: toggled at rest", {{"SELECTED_BG_CHILD", "s"}, {"UNSELECTED_BG_CHILD", "u"}}, true, false, "u"},
        {"two only: toggled and pressed", {{"SELECTED_BG_CHILD", "s"}, {"UNSELECTED_BG_CHILD", "u"}}, true, true,
            "s"},
        {"toggled-down missing falls back to selected",
            {{"SELECTED_BG_CHILD", "s"}, {"UNSELECTED_BG_CHILD", "u"}, {"TOGGLED_BG_CHILD", "t"}}, true, true, "s"},
        {"no selected: pressed falls back to rest", {{"UNSELECTED_BG_CHILD", "u"}, {"TOGGLED_BG_CHILD", "t"}}, true,
            true, "t"},
    };
    for (const ToggleCase& c : cases) {
        // The initializer_list is copied into a vector so the TAG entry can be appended.
        std::vector<std::pair<const char*, const char*>> attributes(c.attributes);
        attributes.push_back({"TAG", "b"});
        VQ::registerUINodeTypes();
        auto outer = VQTest::node("l");
        auto rootNode = VQTest::node("Pane");
        auto toggleNode = VQTest::node("Toggle");
        for (auto& [k, v] : attributes)
            toggleNode->attributes[k] = v;
        // All four children exist in every case, whether or not an attribute names them.
        for (const char* tag : {"s", "u", "t", "d"})
            toggleNode->children.push_back(VQTest::node("Pane", {{"TAG", tag}}));
        rootNode->children.push_back(toggleNode);
        outer->children.push_back(rootNode);
        // Built inline rather than with makeRig, because the attributes here are a runtime vector.
        Rig rig{VQ::buildUINodeTree(*outer, nullptr), nullptr};
        auto toggle = rig.root->findDescendantByTag<VQ::ToggleButton>("b");
        toggle->setPosition({10, 10});
        toggle->setSize({50, 50});
        rig.control = toggle;
        // The state is set before the press, so the pressed background is chosen for that state.
        toggle->setToggled(c.toggled);
        if (c.pressed)
            play(rig, {{Act::Press, {20, 20}, true}});
        for (const char* tag : {"s", "u", "t", "d"}) {
            // Only tags named as a background are checked. The TAG entry "b" is excluded, and the
            // visibility of unnamed children is not checked.
            const bool named = std::any_of(attributes.begin(), attributes.end(),
                [&](auto& a) { return std::string(a.second) == tag && std::string(a.first) != "TAG"; });
            if (!named)
                continue;
            EXPECT_EQ(rig.root->findDescendantByTag(tag, true)->isVisible(), std::string(tag) == c.shown)
                << c.what << ": " << tag;
        }
    }
}

// setToggled changes the shown background without calling back. A click flips the state and calls
// back once with the new state, and a release outside neither flips it nor calls.
TEST(ToggleButton, SetToggledCallsNothingAndReleaseFlips)
{
    Rig rig = makeRig("Toggle", {{"TAG", "b"}, {"UNSELECTED_BG_CHILD", "u"}, {"TOGGLED_BG_CHILD", "t"}}, {"u", "t"});
    auto toggle = std::dynamic_pointer_cast<VQ::ToggleButton>(rig.control);
    std::vector<bool> calls;
    toggle->setCallback([&](VQ::ToggleButton&, bool on) { calls.push_back(on); });
    toggle->setToggled(true);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(rig.root->findDescendantByTag("t", true)->isVisible());
    play(rig, {{Act::Press, {20, 20}, true}, {Act::Release, {20, 20}, false}});
    EXPECT_EQ(calls, (std::vector<bool>{false}));
    EXPECT_FALSE(toggle->isToggled());
    EXPECT_TRUE(rig.root->findDescendantByTag("u", true)->isVisible());
    play(rig, {{Act::Press, {20, 20}, true}, {Act::Move, {90, 90}, false}, {Act::Release, {90, 90}, false}});
    EXPECT_EQ(calls.size(), 1u) << "a release outside does not flip";
}

} // namespace

// Gestures of a game space: presses, releases, moves and ticks scripted as
// tables, checked against the calls the space receives and when it gets them.
#include "RecordingSpace.h"
#include "game/world/GameSpace.h"
#include "game/world/SpaceInputController.h"

#include "engine/core/Input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Game {
namespace {

// Each kind of script step; Expect compares the space's calls with a list and then clears them.
enum class Op { Press, Move, Release, Tick, Key, Cancel, Expect };

struct Step {
    Op op;
    float x = 0, y = 0;  // Press/Move/Release position
    double value = 0;    // Tick: dt (repeated `count` times); Move: seconds since the press; Key: action
    int count = 1;
    std::vector<std::string> expected = {}; // Expect: the calls since the last Expect
};

// These build each Step by aggregate initialisation, so the order of the Step fields decides which
// value lands where.
Step press(float x, float y) { return {Op::Press, x, y}; }
Step move(float x, float y, double seconds) { return {Op::Move, x, y, seconds}; }
Step release(float x, float y) { return {Op::Release, x, y}; }
Step ticks(int count, double dt) { return {Op::Tick, 0, 0, dt, count}; }
Step key(int action) { return {Op::Key, 0, 0, static_cast<double>(action)}; }
Step cancel() { return {Op::Cancel}; }
Step expect(std::vector<std::string> calls) { return {Op::Expect, 0, 0, 0, 1, std::move(calls)}; }

struct Script {
    const char* name;
    int32_t type; // 5 mouse, 0 touch
    // The scripts that use pointer 2 or -1 expect no calls at all.
    int32_t pointerId;
    std::vector<Step> steps;
};

// Lets gtest print a failing parameter by its script name.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class GestureTest : public ::testing::TestWithParam<Script> {};

TEST_P(GestureTest, CallsArriveWhenExpected)
{
    const Script& script = GetParam();
    RecordingSpace space;
    ASSERT_TRUE(space.initialise());
    SpaceInputController& controller = *space.inputController();
    // start is the press point and last is the previous point: each move passes the delta from
    // last and the step's seconds since the press.
    VQ::Vec2 start, last;
    int stepIndex = 0;
    for (const Step& step : script.steps) {
        ++stepIndex;
        VQ::Vec2 p{step.x, step.y};
        switch (step.op) {
        case Op::Press:
            start = last = p;
            controller.pointerBegan(script.type, script.pointerId, p);
            break;
        case Op::Move:
            controller.pointerMoved(script.type, script.pointerId, p, start, p - last, step.value);
            last = p;
            break;
        case Op::Release:
            controller.pointerEnded(script.type, script.pointerId, p, start);
            break;
        case Op::Tick:
            for (int i = 0; i < step.count; ++i)
                space.tick(step.value);
            break;
        case Op::Key:
            controller.keyEnded(static_cast<int32_t>(step.value));
            break;
        case Op::Cancel:
            controller.inputCancelled();
            break;
        case Op::Expect:
            // The step index in the message shows which Expect failed.
            EXPECT_EQ(space.calls, step.expected) << "at step " << stepIndex;
            space.calls.clear();
            break;
        }
    }
    // Any call left after the last Expect fails the script.
    EXPECT_TRUE(space.calls.empty()) << "unchecked calls, first: " << (space.calls.empty() ? "" : space.calls[0]);
}

// With 0.02 s ticks, the mouse hold (0.25 s) fires on the 13th tick and the 0.325 s tap window
// closes on the 17th after a release. For touch, the hold (0.15 s) fires on the 8th tick and the
// window (0.225 s) closes on the 12th.
const double Tick = 0.02;

// Presses inside an open tap window merge into one tap, and five quick clicks still count 3. A
// swipe's angle goes in radians from the press to the release, kept in [0, 2π): (40, −40) gives
// 7π/4 ≈ 5.4978. 20 px in 0.005 s is too short for a swipe, and 40 px in 0.1 s is too slow.
const Script scripts[] = {
    // A click is a tap of count 1 once the 0.325 s window has closed.
    {"ClickIsOneTapAfterTheWindow", 5, 0,
     {press(10, 20), ticks(5, Tick), release(11, 21), ticks(16, Tick), expect({}), ticks(1, Tick),
      expect({"tap 1 @10,20"}), ticks(50, Tick), expect({})}},
    {"DoubleClickMergesIntoCountTwo", 5, 0,
     {press(5, 5), ticks(3, Tick), release(5, 5), ticks(10, Tick), press(6, 6), ticks(3, Tick), release(6, 6),
      ticks(16, Tick), expect({}), ticks(1, Tick), expect({"tap 2 @6,6"})}},
    {"FiveClicksAreCountThree", 5, 0,
     {press(1, 1), release(1, 1), ticks(2, Tick), press(1, 1), release(1, 1), ticks(2, Tick), press(1, 1),
      release(1, 1), ticks(2, Tick), press(1, 1), release(1, 1), ticks(2, Tick), press(1, 1), release(1, 1),
      ticks(30, Tick), expect({"tap 3 @1,1"})}},
    {"ClicksFartherApartThanTheWindowAreTwoTaps", 5, 0,
     {press(1, 1), release(1, 1), ticks(17, Tick), expect({"tap 1 @1,1"}), press(2, 2), release(2, 2),
      ticks(17, Tick), expect({"tap 1 @2,2"})}},
    // A held press: hold at the press point, drags while moving, drop on release, no tap.
    {"HoldDragDrop", 5, 0,
     {press(50, 60), ticks(12, Tick), expect({}), ticks(1, Tick), expect({"hold @50,60"}), move(55, 60, 0.3),
      move(55, 60, 0.32), move(58, 70, 0.34), release(59, 71), ticks(40, Tick),
      expect({"drag @55,60", "drag @58,70", "drop @59,71"})}},
    {"HoldThenReleaseIsADropAtTheRelease", 5, 0,
     {press(3, 4), ticks(13, Tick), release(3, 4), ticks(40, Tick), expect({"hold @3,4", "drop @3,4"})}},
    // Timers that reach exactly 0 fire on that tick, once.
    {"HoldTimerAtExactlyZeroFiresOnce", 5, 0,
     {press(7, 7), ticks(1, 0.125), expect({}), ticks(1, 0.125), expect({"hold @7,7"}), ticks(10, 0.125),
      expect({})}},
    {"TapWindowAtExactlyZeroFiresOnce", 5, 0,
     {press(8, 8), release(8, 8), ticks(1, static_cast<double>(0.325f)), expect({"tap 1 @8,8"}),
      ticks(10, Tick), expect({})}},
    {"TouchTimingIsShorter", 0, 0,
     {press(2, 2), ticks(7, Tick), expect({}), ticks(1, Tick), expect({"hold @2,2"}), release(2, 2), press(4, 4),
      ticks(2, Tick), release(4, 4), ticks(11, Tick), expect({"drop @2,2"}), ticks(1, Tick),
      expect({"tap 1 @4,4"})}},
    // A fast move becomes a swipe with the direction from start to end.
    {"SwipeUp", 5, 0,
     {press(100, 100), move(100, 140, 0.01), release(100, 140), ticks(40, Tick),
      expect({"swipe @100,100 1.5708"})}},
    {"SwipeLeft", 5, 0,
     {press(100, 100), move(60, 100, 0.01), release(55, 100), ticks(40, Tick),
      expect({"swipe @100,100 3.1416"})}},
    {"SwipeDownRight", 5, 0,
     {press(0, 0), ticks(1, Tick), move(30, -30, 0.02), release(40, -40), ticks(40, Tick),
      expect({"swipe @0,0 5.4978"})}},
    {"SwipeRightIsZero", 5, 0,
     {press(0, 0), move(31, 0, 0.001), release(50, 0), expect({"swipe @0,0 0.0000"})}},
    {"ShortFastMoveIsNoSwipe", 5, 0,
     {press(0, 0), move(20, 0, 0.005), ticks(13, Tick), expect({"hold @0,0"}), release(20, 0),
      expect({"drop @20,0"})}},
    {"LongSlowMoveIsNoSwipe", 5, 0,
     {press(0, 0), move(40, 0, 0.1), release(40, 0), ticks(17, Tick), expect({"tap 1 @0,0"})}},
    {"MoveWithoutDistanceDoesNotDrag", 5, 0,
     {press(0, 0), ticks(13, Tick), expect({"hold @0,0"}), move(0, 0, 0.3), cancel(),
      expect({"cancelDrag"}), release(0, 0), ticks(40, Tick), expect({})}},
    {"CancelBeforeHoldClearsEverything", 5, 0,
     {press(0, 0), release(0, 0), press(1, 1), cancel(), ticks(40, Tick), expect({})}},
    {"KeyReleaseReachesTheSpace", 6, 1, {key(1), key(0), ticks(20, Tick), expect({"key 1", "key 0"})}},
    {"OtherButtonsAreIgnored", 5, 2,
     {press(0, 0), ticks(20, Tick), release(0, 0), ticks(20, Tick), expect({})}},
    {"HoverIsIgnored", 5, -1, {press(0, 0), move(80, 0, 0.001), release(80, 0), ticks(20, Tick), expect({})}},
};

// The test name comes from each script's name, so names must be unique and valid in a gtest name.
INSTANTIATE_TEST_SUITE_P(Scripts, GestureTest, ::testing::ValuesIn(scripts),
                         [](const ::testing::TestParamInfo<Script>& p) { return std::string(p.param.name); });

TEST(GestureStateTest, KeyReleaseLeavesPointerStateAlone)
{
    RecordingSpace space;
    space.initialise();
    auto& controller = *space.inputController();
    controller.pointerBegan(5, 0, {1, 2});
    auto before = controller.state();
    // keyEnded touches no pointer state: the hold timer, the press flag and the press point are
    // all unchanged.
    controller.keyEnded(1);
    auto after = controller.state();
    EXPECT_EQ(before.holdTimer, after.holdTimer);
    EXPECT_TRUE(after.pressed);
    EXPECT_EQ(after.pressPoint, (VQ::Vec2{1, 2}));
}

TEST(GestureStateTest, CancelledDragClearsAllState)
{
    RecordingSpace space;
    space.initialise();
    auto& controller = *space.inputController();
    controller.pointerBegan(5, 0, {1, 2});
    controller.pointerEnded(5, 0, {1, 2}, {1, 2});
    controller.pointerBegan(5, 0, {1, 2});
    // The second press falls inside the tap window; 0.3 s passes the 0.25 s mouse hold, so the
    // hold fires and dragging begins.
    space.tick(0.3);
    ASSERT_TRUE(controller.state().dragging);
    controller.inputCancelled();
    auto s = controller.state();
    EXPECT_EQ(s.holdTimer, 0.0);
    EXPECT_EQ(s.tapWindow, 0.0);
    EXPECT_EQ(s.tapCount, 0);
    EXPECT_FALSE(s.pressed || s.swiping || s.dragging);
    EXPECT_EQ(space.calls, (std::vector<std::string>{"hold @1,2", "cancelDrag"}));
}

TEST(GestureStateTest, TimersWidenSinglePrecisionConstants)
{
    RecordingSpace space;
    space.initialise();
    auto& controller = *space.inputController();
    controller.pointerBegan(0, 0, {0, 0});
    // Timers hold doubles widened from float constants, so an exact compare needs the same
    // static_cast of 0.15f (touch hold) and 0.225f (touch tap window).
    EXPECT_EQ(controller.state().holdTimer, static_cast<double>(0.15f));
    controller.pointerEnded(0, 0, {0, 0}, {0, 0});
    EXPECT_EQ(controller.state().tapWindow, static_cast<double>(0.225f));
    EXPECT_EQ(controller.state().tapCount, 1);
}

TEST(GestureStateTest, InitialiseReplacesTheController)
{
    RecordingSpace space;
    // Before initialise there is no controller, and a tick does nothing.
    EXPECT_EQ(space.inputController(), nullptr);
    space.tick(1.0); // no controller yet: nothing happens
    ASSERT_TRUE(space.initialise());
    auto first = space.inputController();
    ASSERT_TRUE(space.initialise());
    // Each initialise builds a fresh controller.
    EXPECT_NE(space.inputController(), first);
    RecordingSpace other;
    EXPECT_NE(other.id(), space.id());
}

} // namespace
} // namespace Game

namespace Game {
namespace {

// The same gestures through real input records claimed by the space.
TEST(GestureInputRecordTest, ClaimedMouseRecordsBecomeGestures)
{
    auto space = std::make_shared<RecordingSpace>();
    space->initialise();
    {
        VQ::MouseInput click(0, {10, 20});
        // The position is set before the space claims the record, as on a real press.
        click.setPosition(10, 20); // as the input manager does on a press
        space->handleInput(click);
        click.notifyBegan();
        click.notifyEnded();
    }
    // 17 ticks are 0.34 s, past the 0.325 s mouse tap window.
    for (int i = 0; i < 17; ++i)
        space->tick(0.02);
    EXPECT_EQ(space->calls, (std::vector<std::string>{"tap 1 @10,20"}));
    space->calls.clear();

    // Held, dragged and dropped.
    VQ::MouseInput held(0, {5, 5});
    held.setPosition(5, 5);
    space->handleInput(held);
    held.notifyBegan();
    // 13 ticks are 0.26 s, past the 0.25 s mouse hold.
    for (int i = 0; i < 13; ++i)
        space->tick(0.02);
    held.setPosition(9, 7);
    held.notifyMoved();
    held.notifyEnded();
    EXPECT_EQ(space->calls, (std::vector<std::string>{"hold @5,5", "drag @9,7", "drop @9,7"}));
    space->calls.clear();

    // A fast flick right after the press is a swipe.
    VQ::MouseInput flick(0, {0, 0});
    flick.setPosition(0, 0);
    space->handleInput(flick);
    flick.notifyBegan();
    // No time passes between press and move, so the 200 px flick down to negative y is a swipe at
    // 3π/2 ≈ 4.7124.
    flick.setPosition(0, -200);
    flick.notifyMoved();
    flick.notifyEnded();
    EXPECT_EQ(space->calls, (std::vector<std::string>{"swipe @0,0 4.7124"}));
    space->calls.clear();

    // A bound key, and the right button (ignored).
    VQ::KeyInput spaceKey(1);
    space->handleInput(spaceKey);
    spaceKey.notifyBegan();
    spaceKey.notifyEnded();
    // Button 2 is ignored, like pointer 2 in the scripts.
    VQ::MouseInput right(2, {1, 1});
    space->handleInput(right);
    right.notifyBegan();
    right.notifyEnded();
    for (int i = 0; i < 20; ++i)
        space->tick(0.02);
    EXPECT_EQ(space->calls, (std::vector<std::string>{"key 1"}));
}

TEST(GestureInputRecordTest, DroppingTheSpaceReleasesItsClaims)
{
    // The record outlives the space that claims it.
    VQ::MouseInput input(0, {0, 0});
    {
        auto space = std::make_shared<RecordingSpace>();
        space->initialise();
        space->handleInput(input);
        EXPECT_TRUE(input.hasActiveOwners());
    }
    // Destroying the space releases its claim on the record.
    EXPECT_FALSE(input.hasActiveOwners());
    input.notifyBegan(); // nobody left to tell
}

} // namespace
} // namespace Game

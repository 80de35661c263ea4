// UI actions: positions, scales and used time step by step, sequences and
// repeats passing the frame's time on, and the edges of zero durations.
#include "UITestSupport.h"

#include "engine/ui/UIActions.h"
#include "engine/ui/UIElement.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using VQ::Vec2;

// Builds a Pane at the given point and returns it as the base element pointer that actions take as
// their target.
std::shared_ptr<VQ::UIElement> pane(Vec2 at = {})
{
    auto p = std::make_shared<VQ::Pane>();
    p->setPosition(at);
    return p;
}

// One update of a step case: the dt fed in, then the expected position, the time the action
// reports it used, and whether it is finished afterwards.
struct Step {
    double dt;
    Vec2 position;
    double used;
    bool finished;
};

// The action comes from a factory, so each case starts a fresh one. The element begins at start.
struct StepCase {
    const char* what;
    std::function<std::shared_ptr<VQ::UIAction>()> make;
    Vec2 start;
    std::vector<Step> steps;
};

TEST(UIActions, MovesStepByStep)
{
    // MoveTo (100, 50) over 1 s from the origin moves 40% per 0.4 s step: first (40, 20), then
    // (80, 40). The third step has only 0.2 s left, so it reports 0.2 and lands exactly on the end
    // point. MoveBy (30, -9) from (10, 10) is at (25, 5.5) after half its time. It is then given
    // 0.7 s but uses only the remaining 0.5 s, ending at (40, 1). Zero durations jump to the end,
    // use nothing and finish on the first update.
    const StepCase cases[] = {
        {"MoveTo over 1 s in three 0.4 s steps", [] { return VQ::MoveTo::create({100, 50}, 1.0); }, {0, 0},
            {{0.4, {40, 20}, 0.4, false}, {0.4, {80, 40}, 0.4, false}, {0.4, {100, 50}, 0.2, true}}},
        {"MoveTo of zero length in time", [] { return VQ::MoveTo::create({7, 8}, 0.0); }, {1, 1},
            {{0.1, {7, 8}, 0.0, true}}},
        {"MoveBy adds the exact remainder", [] { return VQ::MoveBy::create({30, -9}, 1.0); }, {10, 10},
            {{0.5, {25, 5.5f}, 0.5, false}, {0.7, {40, 1}, 0.5, true}}},
        {"MoveBy with duration 0 moves at once", [] { return VQ::MoveBy::create({5, 5}, 0.0); }, {0, 0},
            {{0.016, {5, 5}, 0.0, true}}},
    };
    for (const StepCase& c : cases) {
        auto e = pane(c.start);
        auto action = c.make();
        // start binds the action to the element. Each step's used time, position and finished flag
        // are then checked after its update.
        action->start(e);
        for (const Step& s : c.steps) {
            const double used = action->update(s.dt);
            EXPECT_NEAR(used, s.used, 1e-9) << c.what;
            EXPECT_NEAR(e->getPosition().x, s.position.x, 1e-4) << c.what;
            EXPECT_NEAR(e->getPosition().y, s.position.y, 1e-4) << c.what;
            EXPECT_EQ(action->isFinished(), s.finished) << c.what;
        }
    }
}

// Two MoveBys running together add up: each gives half its vector after 0.5 s, so the element is
// at (5, 5). The MoveTo is run at (5, 5) and keeps that as its start. Half-way from there to (100,
// 100) is 5 + 0.5 * 95 = 52.5. Because it runs last, it overwrites the MoveBys' further +5 on that
// pass.
TEST(UIActions, MoveToOverridesAndMoveByAddsUp)
{
    auto e = pane();
    e->runAction(VQ::MoveBy::create({10, 0}, 1.0));
    e->runAction(VQ::MoveBy::create({0, 10}, 1.0));
    e->updateTree(0.5);
    EXPECT_EQ(e->getPosition(), (Vec2{5, 5}));
    auto to = VQ::MoveTo::create({100, 100}, 1.0);
    e->runAction(to);
    e->updateTree(0.5);
    EXPECT_EQ(e->getPosition(), (Vec2{52.5f, 52.5f})) << "the MoveTo runs last and sets its own point";
}

TEST(UIActions, ScaleTo)
{
    auto e = pane();
    // Scale goes from 1 to 3 over 1 s: after 0.25 s it is 1 + 0.25 * 2 = 1.5. The next update of
    // 1.0 s uses only the 0.75 s left. reset clears the finished state again.
    auto s = VQ::ScaleTo::create(3.0f, 1.0);
    s->start(e);
    EXPECT_NEAR(s->update(0.25), 0.25, 1e-12);
    EXPECT_FLOAT_EQ(e->getScale().x, 1.5f);
    EXPECT_FLOAT_EQ(e->getScale().y, 1.5f);
    EXPECT_NEAR(s->update(1.0), 0.75, 1e-12);
    EXPECT_FLOAT_EQ(e->getScale().x, 3.0f);
    EXPECT_TRUE(s->isFinished());
    s->reset();
    EXPECT_FALSE(s->isFinished());
}

TEST(UIActions, DelayAndVisibility)
{
    auto e = pane();
    // A Delay used directly, not through a shared pointer. Of 0.5 s it uses 0.2 s, then only the
    // remaining 0.3 s of the next 0.5 s.
    VQ::Delay delay(0.5);
    delay.start(e);
    EXPECT_DOUBLE_EQ(delay.update(0.2), 0.2);
    EXPECT_NEAR(delay.update(0.5), 0.3, 1e-12);
    EXPECT_TRUE(delay.isFinished());
    // A visibility change is instant: it uses no time but is finished after its first update.
    VQ::Visibility hide(false);
    hide.start(e);
    EXPECT_EQ(hide.update(0.1), 0.0);
    EXPECT_FALSE(e->isVisible());
    EXPECT_TRUE(hide.isFinished());
}

TEST(UIActions, SequenceRunsWhatTheFrameCovers)
{
    auto e = pane();
    int calls = 0;
    // The MoveTo uses 0.5 s of the 0.6 s update. The 0.1 s left flows on to the callback and the
    // visibility change, which use none. All three finish in one update, and the reported used
    // time is 0.5.
    auto seq = VQ::Sequence::create();
    seq->add(VQ::MoveTo::create({10, 0}, 0.5));
    seq->add(VQ::CallbackAction::create([&] { ++calls; }));
    seq->add(std::make_shared<VQ::Visibility>(false));
    seq->start(e);
    EXPECT_EQ(seq->update(0.0), 0.0) << "dt 0 runs nothing";
    EXPECT_DOUBLE_EQ(seq->update(0.6), 0.5);
    EXPECT_EQ(e->getPosition(), (Vec2{10, 0}));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(e->isVisible());
    EXPECT_TRUE(seq->isFinished());
}

// Even an instant action at the head of a sequence waits for a non-zero dt.
TEST(UIActions, SequenceWithDtZeroDoesNotRunItsCallback)
{
    auto e = pane();
    int calls = 0;
    auto seq = VQ::Sequence::create();
    seq->add(VQ::CallbackAction::create([&] { ++calls; }));
    seq->start(e);
    seq->update(0.0);
    EXPECT_EQ(calls, 0);
}

TEST(UIActions, SequenceAddAfterStartIsIgnoredAndResetRestarts)
{
    auto e = pane();
    int calls = 0;
    auto seq = VQ::Sequence::create();
    seq->add(VQ::CallbackAction::create([&] { ++calls; }));
    // runAction starts the sequence, so the later add is not taken. Only one call happens, and the
    // finished sequence leaves the element's running list. After reset, a direct update runs the
    // single callback again, giving 2 and not 102.
    e->runAction(seq);
    seq->add(VQ::CallbackAction::create([&] { calls += 100; }));
    e->updateTree(0.1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e->getRunningActionCount(), 0u);
    seq->reset();
    EXPECT_FALSE(seq->isFinished());
    seq->update(0.1);
    EXPECT_EQ(calls, 2);
}

TEST(UIActions, RepeatCounts)
{
    struct Case {
        int count;
        int runs;
    };
    // A count of 0 or below still runs the action once. The callback uses no time, so every run
    // happens within the single 0.01 s update.
    for (const Case c : {Case{3, 3}, Case{1, 1}, Case{0, 1}, Case{-2, 1}}) {
        auto e = pane();
        int calls = 0;
        auto repeat = VQ::Repeat::create(VQ::CallbackAction::create([&] { ++calls; }), c.count);
        repeat->start(e);
        repeat->update(0.01);
        EXPECT_EQ(calls, c.runs) << "count " << c.count;
        EXPECT_TRUE(repeat->isFinished());
    }
}

TEST(UIActions, RepeatOfAMovePassesTheRestOn)
{
    auto e = pane();
    // MoveBy (10, 0) over 1 s, repeated three times. An update of 2.5 s covers two full runs and
    // half of the third, so x is 25 and all 2.5 s are used. The next 2.0 s update needs only 0.5 s
    // to reach 30 and finish.
    auto repeat = VQ::Repeat::create(VQ::MoveBy::create({10, 0}, 1.0), 3);
    repeat->start(e);
    EXPECT_DOUBLE_EQ(repeat->update(2.5), 2.5);
    EXPECT_NEAR(e->getPosition().x, 25.0f, 1e-4);
    EXPECT_FALSE(repeat->isFinished());
    EXPECT_DOUBLE_EQ(repeat->update(2.0), 0.5);
    EXPECT_NEAR(e->getPosition().x, 30.0f, 1e-4);
    EXPECT_TRUE(repeat->isFinished());
}

TEST(UIActionsDeath, RepeatWithoutAction)
{
    EXPECT_DEATH(VQ::Repeat::create(nullptr, 2), "Cannot create a repeat without an action.");
}

TEST(UIActions, EmptyCallbackThrows)
{
    auto e = pane();
    // An action made from an empty function starts without complaint. Calling that function on
    // update throws std::bad_function_call.
    auto callback = VQ::CallbackAction::create({});
    callback->start(e);
    EXPECT_THROW(callback->update(0.1), std::bad_function_call);
}

TEST(UIActions, FinishWhenTheTargetGoes)
{
    // One action of each kind. Every one has a duration or effect that would keep it running while
    // its target lives.
    std::vector<std::shared_ptr<VQ::UIAction>> actions{VQ::MoveTo::create({1, 1}, 5.0),
        VQ::MoveBy::create({1, 1}, 5.0), VQ::ScaleTo::create(2.0f, 5.0), std::make_shared<VQ::Delay>(5.0),
        VQ::CallbackAction::create([] {}), std::make_shared<VQ::Visibility>(true)};
    for (auto& a : actions) {
        auto e = pane();
        a->start(e);
        EXPECT_FALSE(a->isFinished());
        // Dropping the only owner of the element ends it; each action then reports finished. A
        // clone of a started action is itself not started.
        e.reset();
        EXPECT_TRUE(a->isFinished());
        EXPECT_FALSE(a->clone()->isStarted());
    }
}

TEST(UIActions, ActionStartedDuringAPassRunsNextPass)
{
    auto e = pane();
    int inner = 0;
    // The outer callback runs an inner action during the element's pass. The inner one is not run
    // in that pass, so inner stays 0 and one action is left running; the second pass runs it.
    e->runAction(VQ::CallbackAction::create([&] { e->runAction(VQ::CallbackAction::create([&] { ++inner; })); }));
    e->updateTree(0.1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(e->getRunningActionCount(), 1u);
    e->updateTree(0.1);
    EXPECT_EQ(inner, 1);
}

// A MoveTo on one axis leaves the other to whoever else moves the element;
// on both it overrides them.
TEST(UIActions, MoveToAxisModes)
{
    // mode 0 moves x only, mode 1 y only, mode 2 both. Half-way x is 10 + 0.5 * 100 = 60 and y is
    // 20 + 0.5 * 200 = 120. A quarter second after the nudge the moved axes are at 75%: x 85, y
    // 170. An axis a mode leaves alone keeps the nudged 0 or 500.
    struct Case {
        std::int32_t mode;
        Vec2 halfWay;    // from (10, 20) towards (110, 220), after 0.5 s of 1 s
        Vec2 afterNudge; // 0.25 s after something else put it at (0, 500)
        Vec2 end;
    };
    const Case cases[] = {
        {0, {60, 20}, {85, 500}, {110, 500}},
        {1, {10, 120}, {0, 170}, {0, 220}},
        {2, {60, 120}, {85, 170}, {110, 220}},
    };
    for (const Case& c : cases) {
        // Labels every failure inside this case with its axis mode.
        SCOPED_TRACE("axis mode " + std::to_string(c.mode));
        auto e = pane({10, 20});
        auto move = VQ::MoveTo::create({110, 220}, 1.0);
        move->setAxisMode(c.mode);
        e->runAction(move);
        e->updateTree(0.5);
        EXPECT_EQ(e->getPosition(), c.halfWay);
        e->setPosition({0, 500});
        e->updateTree(0.25);
        EXPECT_EQ(e->getPosition(), c.afterNudge);
        e->updateTree(0.25);
        EXPECT_EQ(e->getPosition(), c.end);
        // After the full second the move has finished and left the element's running list.
        EXPECT_EQ(e->getRunningActionCount(), 0u);
    }
}

// A clone (what a named action template hands out) keeps the end point, the
// duration and the axis mode, but not the progress, the target or the start
// point: it starts afresh from its own element.
TEST(UIActions, AMoveToCloneKeepsItsSettingsButNotItsRun)
{
    // The original moves y only from (0, 0) to (100, 100), so it reaches (0, 50) half-way. The
    // clone on an element at (10, 10) keeps x at 10 and goes half-way from 10 to 100 in y, which
    // is 55. The first element is never updated again, so its move is still counted as running.
    auto first = pane({0, 0});
    auto move = VQ::MoveTo::create({100, 100}, 1.0);
    move->setAxisMode(1);
    first->runAction(move);
    first->updateTree(0.5);
    ASSERT_EQ(first->getPosition(), (Vec2{0, 50}));
    auto copy = move->clone();
    EXPECT_FALSE(copy->isStarted());
    auto second = pane({10, 10});
    second->runAction(copy);
    second->updateTree(0.5);
    EXPECT_EQ(second->getPosition(), (Vec2{10, 55})) << "y only, half-way from its own start";
    EXPECT_EQ(first->getPosition(), (Vec2{0, 50})) << "the original's element is left alone";
    second->updateTree(0.5);
    EXPECT_EQ(second->getPosition(), (Vec2{10, 100}));
    EXPECT_EQ(first->getRunningActionCount(), 1u) << "the original is still half-way";
}

} // namespace

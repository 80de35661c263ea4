// The screen flow with fake views, screens and game: the transitions and
// their timings, a transition asked for while one runs, the screens made on
// request, plain messages shown one at a time, and the message of a save's
// wait, which outlasts transitions, all reached through the events'
// draw-thread listeners.
#include "ShellFakes.h"

#include "engine/app/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/ThreadIdentity.h"
#include "game/data/GameEvents.h"
#include "game/shell/TSViewManager.h"
#include "game/world/RouteEvents.h"

#include <gtest/gtest.h>

#include <functional>

namespace Game {
namespace {

using Lines = std::vector<std::string>;

class ScreenFlowTest : public ::testing::Test {
protected:
    ScreenFlowTest() : factory(journal), host(journal), screens(std::make_shared<FakeScreenStack>())
    {
        VQ::Engine::instance();
        factory.routeHide = 0.5;
        factory.routeShow = 0.3;
        flow = std::make_unique<TSViewManager>(factory, host, screens);
        flow->listen();
        VQ::ThreadEventListeners<TransitionOutUI>::addImmediateListener(
            outUiOwner, [this](TransitionOutUI&) { journal.add("TransitionOutUI"); });
    }
    ~ScreenFlowTest() override
    {
        VQ::ThreadEventListeners<TransitionOutUI>::immediateListeners.removeListener(outUiOwner);
        flow.reset();
        runDrawQueue(); // nothing left over for the next test
    }

    template <typename E>
    void deliver(E event)
    {
        VQ::ThreadEventListeners<E>::trigger(std::move(event));
        runDrawQueue();
    }
    // Frames of dt until the state is `wanted`; how many it took (-1: never).
    int framesUntil(int32_t wanted, double dt, int limit = 100)
    {
        for (int frame = 1; frame <= limit; ++frame) {
            flow->update(dt);
            if (flow->transitionState() == wanted)
                return frame;
        }
        return -1;
    }
    // From a fresh start to the given place, arrived, journal emptied.
    void arriveAtRoute()
    {
        deliver(TransitionFromInitialisation{true});
        ASSERT_NE(framesUntil(TSViewManager::Arrived, 0.1), -1);
        journal.take();
    }

    Journal journal;
    FakeFactory factory;
    FakeSpaceHost host;
    std::shared_ptr<FakeScreenStack> screens;
    std::unique_ptr<TSViewManager> flow;
    uint64_t outUiOwner = VQ::takeObjectId();
};

TEST_F(ScreenFlowTest, TheFirstTransitionLeavesTheLoadingScreenWithoutAViewToHide)
{
    struct Case {
        bool playIntro;
        Lines built;
        Lines screensAfter;
    };
    const Case cases[] = {
        {true,
         {"make route view", "route space intro intro_1", "make HUD", "route view show"},
         {"HUD"}},
        {false, {"make city view", "city space ''", "make MapScreen", "city view show"}, {"MapScreen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playIntro ? "intro" : "map");
        flow = std::make_unique<TSViewManager>(factory, host, screens);
        flow->listen();
        screens->clear();
        screens->push(std::make_shared<NamedScreen>("LoadingScreen"));
        journal.take();

        deliver(TransitionFromInitialisation{c.playIntro});
        // No view yet: nothing hidden, no TransitionOutUI; the space is ended.
        EXPECT_EQ(journal.take(), Lines{"end space"});
        EXPECT_TRUE(screens->names().empty());
        EXPECT_EQ(flow->transitionState(), TSViewManager::Leaving);

        // The next update builds the world at once.
        flow->update(0.016);
        Lines expected{"drop space"};
        expected.insert(expected.end(), c.built.begin(), c.built.end());
        EXPECT_EQ(journal.take(), expected);
        EXPECT_EQ(screens->names(), c.screensAfter);
        EXPECT_EQ(flow->transitionState(), TSViewManager::Entering);
        // Started once the show animation is over (0.3 s for a route, none
        // for the city).
        const int frames = framesUntil(TSViewManager::Arrived, 0.1);
        EXPECT_EQ(frames, c.playIntro ? 3 : 1);
        EXPECT_EQ(journal.take(), Lines{"start space"});
    }
}

TEST_F(ScreenFlowTest, FromARouteToTheMapWaitsForTheHideAnimation)
{
    arriveAtRoute();
    deliver(TransitionToMap{false, "park", "park_2"});
    EXPECT_EQ(journal.take(), (Lines{"route view hide", "TransitionOutUI", "end space"}));
    // The route view's hide lasts 0.5 s: four frames of 0.125 s; on the
    // fourth the timer reaches 0 and the map is built in the same update.
    for (int frame = 1; frame <= 3; ++frame) {
        flow->update(0.125);
        EXPECT_EQ(flow->transitionState(), TSViewManager::Leaving) << frame;
    }
    EXPECT_TRUE(journal.take().empty());
    flow->update(0.125);
    EXPECT_EQ(journal.take(),
              (Lines{"drop space", "make city view", "city space 'park'", "make MapScreen", "city view show"}));
    EXPECT_EQ(screens->names(), Lines{"MapScreen"});
    // The city view shows at once: the next frame starts the city.
    flow->update(0.125);
    EXPECT_EQ(flow->transitionState(), TSViewManager::Arrived);
    EXPECT_EQ(journal.take(), Lines{"start space"});
}

TEST_F(ScreenFlowTest, SkipTileFocusRefreshesEveryStorysTilesAndSkipCutsceneReachesTheRoute)
{
    arriveAtRoute();
    deliver(TransitionToMap{true, "park", "park_2"});
    ASSERT_NE(framesUntil(TSViewManager::Arrived, 0.1), -1);
    EXPECT_EQ(journal.count("city space ''"), 1u);
    journal.take();

    deliver(TransitionToRoute{"park", "park_3", true});
    // The city view hides at once; the route starts without its intro.
    ASSERT_NE(framesUntil(TSViewManager::Arrived, 0.1), -1);
    EXPECT_EQ(journal.take(), (Lines{"city view hide", "TransitionOutUI", "end space", "drop space",
                                     "make route view", "route space park park_3", "make HUD", "route view show",
                                     "start space skip"}));
}

TEST_F(ScreenFlowTest, ATransitionAskedForWhileOneRunsIsIgnored)
{
    arriveAtRoute();
    // A double click on a results button: two requests before the next frame.
    VQ::ThreadEventListeners<TransitionToMap>::trigger(TransitionToMap{false, "park", ""});
    VQ::ThreadEventListeners<TransitionToRoute>::trigger(TransitionToRoute{"park", "park_1", false});
    runDrawQueue();
    EXPECT_EQ(journal.take(), (Lines{"route view hide", "TransitionOutUI", "end space"}));
    ASSERT_EQ(framesUntil(TSViewManager::Entering, 0.125), 4);
    // And again while entering.
    deliver(TransitionToRoute{"park", "park_1", false});
    ASSERT_NE(framesUntil(TSViewManager::Arrived, 0.1), -1);
    EXPECT_EQ(journal.count("make route view"), 0u);
    EXPECT_EQ(journal.count("make city view"), 1u);
    EXPECT_EQ(journal.count("start space"), 1u);
    // Once arrived, the next request is heard.
    journal.take();
    deliver(TransitionToRoute{"park", "park_1", false});
    EXPECT_EQ(flow->transitionState(), TSViewManager::Leaving);
}

TEST_F(ScreenFlowTest, ScreensOnRequest)
{
    arriveAtRoute();
    screens->clear();
    deliver(TransitionInScreen{"About", "", nullptr});
    deliver(TransitionInScreen{"About", "", nullptr}); // replaces the first
    auto lock = std::make_shared<PlayerPauseLock>();
    deliver(TransitionInScreen{"ItemCollected", "gravy", lock});
    deliver(TransitionInScreen{"ItemCollected", "gravy", lock}); // two stack
    deliver(TransitionInScreen{"AbilityUnlocked", "run", lock});
    deliver(TransitionInScreen{"Screen", "", nullptr});
    deliver(TransitionInScreen{"NoSuchScreen", "x", nullptr}); // ignored
    EXPECT_EQ(screens->names(),
              (Lines{"About", "CollectedItem", "CollectedItem", "AbilityUnlocked", "Screen"}));
    // The item and ability screens keep the side's pause lock.
    EXPECT_EQ(factory.locksHeld.size(), 3u);
    EXPECT_EQ(factory.locksHeld[0], lock);

    deliver(TransitionOutScreen{"CollectedItem"}); // every screen of the name
    EXPECT_EQ(screens->names(), (Lines{"About", "AbilityUnlocked", "Screen"}));

    ShowConfirmation confirmation{"UI_CONFIRM_RESET", "UI_OK", "UI_CANCEL", {}, {}};
    deliver(confirmation);
    deliver(ShowTemporaryMessageEvent{"HELLO", {}});
    ShowLevelCompleteScreen complete;
    complete.storyId = "park";
    complete.routeId = "park_1";
    deliver(complete);
    EXPECT_EQ(screens->names(),
              (Lines{"About", "AbilityUnlocked", "Screen", "Confirmation", "Message", "LevelComplete"}));
    const Lines made = journal.take();
    EXPECT_NE(std::find(made.begin(), made.end(), "make Confirmation UI_CONFIRM_RESET UI_OK UI_CANCEL"), made.end());
    // With no time of its own: the flow times it.
    EXPECT_NE(std::find(made.begin(), made.end(), "make Message HELLO inf"), made.end());
    EXPECT_NE(std::find(made.begin(), made.end(), "make LevelComplete park park_1"), made.end());
}

// A save's wait may outlast a transition (the tick that ends a route saves,
// and the player leaves for the map meanwhile): its message comes back on
// top of whatever the cleared stack shows next, and goes with the wait.
TEST_F(ScreenFlowTest, TheWaitsMessageIsBackOverTheScreensOfATransitionUntilTheWaitEnds)
{
    struct Case {
        const char* name;
        std::function<void()> transition;
        Lines during;
        Lines after;
    };
    const Case cases[] = {
        {"route to map", [this] { deliver(TransitionToMap{false, "park", "park_2"}); },
         {"MapScreen", "WaitMessage"}, {"MapScreen"}},
        {"map to route",
         [this] {
             deliver(TransitionToMap{true, "", ""});
             ASSERT_NE(framesUntil(TSViewManager::Arrived, 0.1), -1);
             EXPECT_EQ(screens->names(), (Lines{"MapScreen", "WaitMessage"}));
             deliver(TransitionToRoute{"park", "park_1", false});
         },
         {"HUD", "WaitMessage"}, {"HUD"}},
        {"after loading",
         [this] {
             deliver(TransitionFromInitialisation{false});
             EXPECT_EQ(screens->names(), Lines{"WaitMessage"});
         },
         {"MapScreen", "WaitMessage"}, {"MapScreen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flow = std::make_unique<TSViewManager>(factory, host, screens);
        flow->listen();
        screens->clear();
        arriveAtRoute();
        deliver(SaveWaitStarted{"SAVE_PROGRESS_WAITING"});
        EXPECT_EQ(screens->names(), (Lines{"HUD", "WaitMessage"}));
        c.transition();
        ASSERT_NE(framesUntil(TSViewManager::Arrived, 0.1), -1);
        EXPECT_EQ(screens->names(), c.during);
        deliver(SaveWaitEnded{});
        EXPECT_EQ(screens->names(), c.after);
        // The next transition brings no message back.
        deliver(TransitionToMap{true, "", ""});
        ASSERT_NE(framesUntil(TSViewManager::Arrived, 0.1), -1);
        EXPECT_EQ(screens->names(), Lines{"MapScreen"});
        journal.take();
    }
}

// Plain messages show one at a time, in the order they came, each for its
// 3 s: counted from the frame after the one it showed in (that frame's time
// began before it), it goes on the first frame its time left is below 0
// (the seventh of 0.5 s), taking down itself alone (not the screen pushed
// over it), and the next shows in the same frame.
TEST_F(ScreenFlowTest, PlainMessagesShowOneAtATimeEachForItsTime)
{
    arriveAtRoute();
    deliver(ShowTemporaryMessageEvent{"SAVE_SETTINGS_SET_ASIDE", {"preferences.fb.bad"}});
    deliver(ShowTemporaryMessageEvent{"SAVE_PROGRESS_SET_ASIDE", {"player.fb.bad"}});
    deliver(ShowTemporaryMessageEvent{"SAVE_PROGRESS_NO_SPACE", {}});
    EXPECT_EQ(screens->names(), (Lines{"HUD", "Message"}));
    EXPECT_EQ(journal.take(), Lines{"make Message SAVE_SETTINGS_SET_ASIDE preferences.fb.bad inf"});
    deliver(TransitionInScreen{"ItemCollected", "gravy", nullptr});
    EXPECT_EQ(screens->names(), (Lines{"HUD", "Message", "CollectedItem"}));
    flow->update(0.5); // the frame the messages came in
    journal.take();

    struct Step {
        const char* made; // the next message, made as the one before goes
        Lines after;
    };
    const Step steps[] = {
        {"make Message SAVE_PROGRESS_SET_ASIDE player.fb.bad inf", {"HUD", "CollectedItem", "Message"}},
        {"make Message SAVE_PROGRESS_NO_SPACE inf", {"HUD", "CollectedItem", "Message"}},
        {nullptr, {"HUD", "CollectedItem"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.made ? step.made : "the last");
        const Lines before = screens->names();
        for (int frame = 1; frame <= 6; ++frame) {
            flow->update(0.5);
            ASSERT_EQ(screens->names(), before) << frame; // 0 left is not below 0
        }
        EXPECT_TRUE(journal.take().empty());
        flow->update(0.5);
        EXPECT_EQ(screens->names(), step.after);
        EXPECT_EQ(journal.take(), step.made ? Lines{step.made} : Lines{});
    }
    flow->update(10.0);
    EXPECT_EQ(screens->names(), (Lines{"HUD", "CollectedItem"}));
}

// A transition clears the stack; the message shown comes back on top of the
// new screens with the time it had left, and goes when it would have gone
// without the transition (here on the third frame after it, the seventh
// that counts), the next one following.
TEST_F(ScreenFlowTest, AMessageShownOutlastsATransitionWithTheTimeItHadLeft)
{
    struct Case {
        const char* name;
        std::function<void()> start;      // the flow as the message comes
        std::function<void()> transition; // asked for 2 s into its time
        Lines during;
    };
    const Case cases[] = {
        {"route to map", [this] { arriveAtRoute(); },
         [this] { deliver(TransitionToMap{false, "park", "park_2"}); }, {"MapScreen", "Message"}},
        {"after loading",
         [this] { screens->push(std::make_shared<NamedScreen>("LoadingScreen")); },
         [this] {
             deliver(TransitionFromInitialisation{false});
             EXPECT_EQ(screens->names(), Lines{"Message"});
         },
         {"MapScreen", "Message"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flow = std::make_unique<TSViewManager>(factory, host, screens);
        flow->listen();
        screens->clear();
        c.start();
        deliver(ShowTemporaryMessageEvent{"FIRST", {}});
        deliver(ShowTemporaryMessageEvent{"SECOND", {}});
        flow->update(0.5); // the frame they came in
        for (int frame = 0; frame < 4; ++frame)
            flow->update(0.5);
        journal.take();
        c.transition();
        flow->update(0.5); // the new screens, the message back over them
        EXPECT_EQ(screens->names(), c.during);
        flow->update(0.5); // arrived; no time left, but not below 0
        EXPECT_EQ(flow->transitionState(), TSViewManager::Arrived);
        EXPECT_EQ(screens->names(), c.during);
        EXPECT_EQ(journal.count("make Message FIRST inf"), 0u) << "the same screen, not made again";
        EXPECT_EQ(journal.count("make Message SECOND inf"), 0u);
        flow->update(0.5);
        EXPECT_EQ(screens->names(), c.during);
        EXPECT_EQ(journal.count("make Message SECOND inf"), 1u);
        journal.take();
    }
}

// The wait's message and a plain one never cover each other: a plain
// message shown when a wait starts is taken down, and plain messages wait,
// however long the wait, until its end; then the one taken down shows again
// first, for its full time, and the others follow. The end takes down the
// wait's message alone; waits that overlap keep one up until the last ends,
// and an end the flow heard no start of takes nothing down.
TEST_F(ScreenFlowTest, PlainMessagesWaitWhileTheWaitsMessageStands)
{
    arriveAtRoute();
    deliver(ShowTemporaryMessageEvent{"SAVE_SETTINGS_NO_SPACE", {}});
    flow->update(0.5);
    flow->update(0.5);
    deliver(SaveWaitStarted{"SAVE_PROGRESS_WAITING"});
    EXPECT_EQ(screens->names(), (Lines{"HUD", "WaitMessage"}));
    deliver(ShowTemporaryMessageEvent{"SAVE_PROGRESS_NO_SPACE", {}});
    deliver(SaveWaitStarted{"SAVE_PROGRESS_WAITING"});
    for (int frame = 0; frame < 20; ++frame)
        flow->update(0.5);
    EXPECT_EQ(screens->names(), (Lines{"HUD", "WaitMessage"}));
    deliver(SaveWaitEnded{});
    EXPECT_EQ(screens->names(), (Lines{"HUD", "WaitMessage"}));
    EXPECT_EQ(journal.count("make Message SAVE_PROGRESS_NO_SPACE inf"), 0u);
    deliver(SaveWaitEnded{});
    EXPECT_EQ(screens->names(), (Lines{"HUD", "Message"}));
    // The first again, the same screen, with 3 s from the next frame; then
    // the second.
    EXPECT_EQ(journal.count("make Message SAVE_SETTINGS_NO_SPACE inf"), 1u);
    for (int frame = 0; frame < 7; ++frame)
        flow->update(0.5);
    EXPECT_EQ(journal.count("make Message SAVE_PROGRESS_NO_SPACE inf"), 0u);
    flow->update(0.5);
    EXPECT_EQ(journal.count("make Message SAVE_PROGRESS_NO_SPACE inf"), 1u);
    EXPECT_EQ(screens->names(), (Lines{"HUD", "Message"}));
    deliver(SaveWaitEnded{});
    EXPECT_EQ(screens->names(), (Lines{"HUD", "Message"}));
    EXPECT_EQ(journal.count("make WaitMessage SAVE_PROGRESS_WAITING"), 1u);
}

TEST_F(ScreenFlowTest, StoryCompleteScreensWaitForTheMapScreenInArrivalOrder)
{
    screens->clear();
    deliver(ShowStoryComplete{"park", {"downtown"}});
    deliver(ShowStoryComplete{"downtown", {}});
    EXPECT_TRUE(screens->names().empty());
    EXPECT_EQ(flow->waitQueue().size(), 2u);
    EXPECT_TRUE(flow->showNextWaitingScreen());
    EXPECT_EQ(screens->names(), Lines{"StoryComplete"});
    EXPECT_TRUE(flow->showNextWaitingScreen());
    EXPECT_EQ(screens->names(), (Lines{"StoryComplete", "StoryComplete"}));
    EXPECT_FALSE(flow->showNextWaitingScreen());
    const Lines made = journal.take();
    EXPECT_EQ(made, (Lines{"make StoryComplete park", "make StoryComplete downtown"}));
}

TEST_F(ScreenFlowTest, InputGoesToTheScreensThenToTheViewWhenNoScreenTookIt)
{
    arriveAtRoute();
    VQ::KeyInput free(1);
    flow->handleInput(free);
    EXPECT_EQ(screens->inputs.load(), 1);
    EXPECT_EQ(factory.routeView->timing.inputs.load(), 1);

    class Owner : public VQ::InputOwner {};
    screens->claimant = std::make_shared<Owner>();
    VQ::KeyInput taken(1);
    flow->handleInput(taken);
    EXPECT_EQ(screens->inputs.load(), 2);
    EXPECT_EQ(factory.routeView->timing.inputs.load(), 1);
}

} // namespace
} // namespace Game

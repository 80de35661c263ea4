// The game object across its threads: shutdown and iconifying wait for a
// running tick (the first one, which loads the data, here held up on
// purpose), input does not wait for that tick, and a run with tick, draw and main threads at once
// ends cleanly through shutdown while the tick thread is still ticking. A
// wait for another copy's save lock (the save at a route's end, the start's
// read of a damaged progress file) holds none of the game's locks: input
// and the window's handlers come back while it lasts.
#include "SimFixture.h"

#include "engine/core/Files.h"
#include "engine/core/Input.h"
#include "engine/core/ThreadActivity.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/platform/Platform.h"
#include "game/data/GameEvents.h"
#include "game/data/Player.h"
#include "game/world/City.h"
#include "game/world/Route.h"

#include <fstream>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Game {
namespace {

using namespace std::chrono_literals;

// A one-way gate a thread can wait at.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool waitOpen(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

using TrambeoSimThreadTest = SimFixture;

TEST_F(TrambeoSimThreadTest, ShutdownAndIconifyWaitForTheRunningTickAndInputDoesNot)
{
    // Each step takes the next number, so the order in which things ended
    // can be read afterwards.
    std::atomic<int> order{0};
    std::atomic<int> loadLetGo{0}, iconifyReturned{0}, shutdownReturned{0};
    Gate loadingStarted, letLoadingFinish;
    makeSim([&] {
        loadingStarted.open();
        letLoadingFinish.waitOpen(60s);
        // Still inside the tick: whatever waits for the tick ends after this.
        loadLetGo.store(++order);
    });
    sim->initialise();
    std::thread tick([&] { sim->tick(0.02); });
    ASSERT_TRUE(loadingStarted.waitOpen(30s));

    // Input during the load returns while the tick is still held up.
    Gate inputDone;
    std::thread input([&] {
        VQ::KeyInput key(1);
        sim->handleInput(key);
        inputDone.open();
    });
    EXPECT_TRUE(inputDone.waitOpen(30s));

    // Iconifying and shutting down are both under way before the tick is let
    // go; each must come back only after it.
    Gate iconifyCalled, shutdownCalled;
    std::thread iconify([&] {
        iconifyCalled.open();
        sim->windowIconified();
        iconifyReturned.store(++order);
    });
    std::thread main([&] {
        shutdownCalled.open();
        sim->shutdown();
        shutdownReturned.store(++order);
    });
    EXPECT_TRUE(iconifyCalled.waitOpen(30s));
    EXPECT_TRUE(shutdownCalled.waitOpen(30s));
    EXPECT_NE(sim->screenFlow(), nullptr);

    letLoadingFinish.open();
    tick.join();
    iconify.join();
    main.join();
    input.join();
    ASSERT_NE(loadLetGo.load(), 0);
    EXPECT_GT(iconifyReturned.load(), loadLetGo.load()) << "iconifying did not wait for the tick";
    EXPECT_GT(shutdownReturned.load(), loadLetGo.load()) << "shutting down did not wait for the tick";
    EXPECT_EQ(sim->state(), TrambeoSim::ShutDown);
    EXPECT_EQ(sim->screenFlow(), nullptr);
    EXPECT_FALSE(sim->player());
    // The load finished and announced itself, but nobody is left to act on it.
    EXPECT_EQ(fromInitialisation.size(), 1u);
    runDrawQueue();
    sim->tick(0.02);
    EXPECT_FALSE(sim->currentSpace());
}

TEST_F(TrambeoSimThreadTest, TickDrawAndMainThreadsTogetherThenShutdown)
{
    makeSim();
    sim->initialise();
    // The tick and draw threads run flat out: the more they interleave with
    // the main thread, the better.
    std::atomic<bool> ticking{true}, drawing{true};
    std::atomic<int> ticks{0};
    std::thread tick([&] {
        while (ticking.load()) {
            sim->tick(0.005);
            ticks.fetch_add(1);
            std::this_thread::yield();
        }
    });
    std::thread draw([&] {
        while (drawing.load()) {
            runDrawQueue();
            sim->update(0.05);
            sim->draw();
            std::this_thread::yield();
        }
    });
    // Main thread: wait for the route, then go to the map and back, with
    // input and window changes on the way. A transition has arrived when its
    // view has been shown once more and the screen flow is at rest.
    auto waitArrived = [&](const std::string& shown, std::size_t before) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto flow = sim->screenFlow();
            if (journal.count(shown) > before && sim->state() == TrambeoSim::Running && flow
                && flow->transitionState() == TSViewManager::Arrived)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    };
    // (A failure stops the trips, not the test, so that the threads are
    // still stopped and joined.)
    EXPECT_TRUE(waitArrived("route view show", 0));
    for (int i = 0; i < 3 && !HasFailure(); ++i) {
        const std::size_t maps = journal.count("city view show");
        VQ::ThreadEventListeners<TransitionToMap>::trigger(TransitionToMap{true, "", ""});
        VQ::KeyInput key(1);
        sim->handleInput(key);
        sim->windowFocusLost();
        sim->windowFocusGained();
        if (!waitArrived("city view show", maps)) {
            ADD_FAILURE() << "no arrival on the map, trip " << i;
            break;
        }
        const std::size_t routes = journal.count("route view show");
        VQ::ThreadEventListeners<TransitionToRoute>::trigger(TransitionToRoute{"intro", "intro_1", true});
        sim->windowIconified();
        sim->windowRestored();
        EXPECT_TRUE(waitArrived("route view show", routes)) << "no arrival on the route, trip " << i;
    }
    // As the engine does: the draw thread stops, then shutdown runs while
    // the tick thread still ticks; a few more ticks come after it.
    drawing.store(false);
    draw.join();
    sim->shutdown();
    const int ticksAtShutdown = ticks.load();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ticks.load() < ticksAtShutdown + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GE(ticks.load(), ticksAtShutdown + 3);
    ticking.store(false);
    tick.join();
    EXPECT_EQ(sim->state(), TrambeoSim::ShutDown);
    EXPECT_FALSE(sim->currentSpace());
}

// Whether the thread is noted as waiting for another copy's lock.
bool waitsForTheLock(uint32_t thread)
{
    return thread != 0
        && VQ::threadActivity(thread).find("waiting for another copy of the game to release ") != std::string::npos;
}

// Waits until the thread waits for another copy's lock; false when it does
// not within a minute, or `gaveUp` says to stop looking.
bool waitForTheLockWait(const std::atomic<uint32_t>& thread, const std::function<bool()>& gaveUp)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && !gaveUp()) {
        if (waitsForTheLock(thread.load()))
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// What the main thread does while the tick thread waits for the lock; each
// call must come back during the wait, since none may take a lock that the
// waiting thread holds.
void mainThreadDuringTheWait(TrambeoSim& sim)
{
    VQ::MouseInput press(0, VQ::Vec2{400.0f, 300.0f});
    sim.handleInput(press);
    VQ::KeyInput space(1);
    sim.handleInput(space);
    sim.windowFocusLost();
    sim.windowFocusGained();
    sim.windowIconified();
    sim.windowRestored();
}

TEST_F(TrambeoSimThreadTest, TheSaveAtARoutesEndWaitsForAnotherCopyHoldingNoneOfTheGamesLocks)
{
    makeSim();
    startAndArrive();
    // The route again without its camera intro, so that play starts at once.
    const std::size_t shown = journal.count("route view show");
    VQ::ThreadEventListeners<TransitionToRoute>::trigger(TransitionToRoute{"intro", "intro_1", true});
    for (int frame = 0; frame < 200 && (journal.count("route view show") == shown
                                        || sim->screenFlow()->transitionState() != TSViewManager::Arrived);
         ++frame)
        frames(1);
    auto route = std::dynamic_pointer_cast<Route>(sim->currentSpace());
    ASSERT_TRUE(route);
    ASSERT_TRUE(route->isStarted());

    // Another copy of the game is saving: it holds the save lock.
    auto otherCopy = std::make_unique<VQ::Platform::SaveLock>(VQ::joinPath(VQ::preferencesFolder, "player.fb"));
    if (!otherCopy->held())
        GTEST_SKIP() << "no save lock here: " << otherCopy->problem();

    // The walker waits out every turn until the time is up, and the route's
    // end saves.
    std::atomic<uint32_t> tickThread{0};
    std::atomic<bool> ticking{true}, drawing{true};
    std::thread tick([&] {
        tickThread.store(VQ::currentThreadId());
        while (ticking.load()) {
            route->waitRequested.store(true);
            sim->tick(0.05);
        }
    });
    std::thread draw([&] {
        while (drawing.load()) {
            frames(1, 0.05);
            std::this_thread::yield();
        }
    });
    const bool waiting = waitForTheLockWait(tickThread, [] { return false; });
    EXPECT_TRUE(waiting) << "the route's end never waited for the lock";
    if (waiting) {
        mainThreadDuringTheWait(*sim);
        // Still waiting: the main thread's calls came back during the wait.
        EXPECT_TRUE(waitsForTheLock(tickThread.load()));
    }
    otherCopy.reset();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(preferences / "player.fb") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(std::filesystem::exists(preferences / "player.fb")) << "saved once the other copy was done";
    ticking.store(false);
    tick.join();
    drawing.store(false);
    draw.join();
    sim->shutdown();
}

TEST_F(TrambeoSimThreadTest, TheStartsReadOfADamagedFileWaitsForAnotherCopyHoldingNoneOfTheGamesLocks)
{
    {
        std::ofstream damaged(preferences / "player.fb", std::ios::binary);
        damaged << "this is no progress file";
    }
    auto otherCopy = std::make_unique<VQ::Platform::SaveLock>(VQ::joinPath(VQ::preferencesFolder, "player.fb"));
    if (!otherCopy->held())
        GTEST_SKIP() << "no save lock here: " << otherCopy->problem();
    makeSim();
    sim->initialise();
    std::atomic<uint32_t> tickThread{0};
    std::atomic<bool> loaded{false};
    std::thread tick([&] {
        tickThread.store(VQ::currentThreadId());
        sim->tick(0.02);
        loaded.store(true);
    });
    const bool waiting = waitForTheLockWait(tickThread, [&] { return loaded.load(); });
    EXPECT_TRUE(waiting) << "the start never waited for the lock";
    if (waiting) {
        mainThreadDuringTheWait(*sim);
        EXPECT_TRUE(waitsForTheLock(tickThread.load()));
    }
    otherCopy.reset();
    tick.join();
    EXPECT_EQ(sim->state(), TrambeoSim::Running);
    EXPECT_TRUE(std::filesystem::exists(preferences / "player.fb.bad")) << "the damaged file is kept aside";
    sim->shutdown();
}

} // namespace
} // namespace Game

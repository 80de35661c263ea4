// The game object across its threads: shutdown and iconifying wait for a
// running tick (the first one, which loads the data, here held up on
// purpose), input does not wait for that tick, and a run with tick, draw and main threads at once
// ends cleanly through shutdown while the tick thread is still ticking.
#include "SimFixture.h"

#include "engine/core/Input.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/world/City.h"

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

} // namespace
} // namespace Game

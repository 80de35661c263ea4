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
    Gate loadingStarted, letLoadingFinish;
    makeSim([&] {
        loadingStarted.open();
        letLoadingFinish.waitOpen(10s);
    });
    sim->initialise();
    std::thread tick([&] { sim->tick(0.02); });
    ASSERT_TRUE(loadingStarted.waitOpen(5s));

    // Input during the load returns at once.
    Gate inputDone;
    std::thread input([&] {
        VQ::KeyInput key(1);
        sim->handleInput(key);
        inputDone.open();
    });
    EXPECT_TRUE(inputDone.waitOpen(2s));

    // Iconifying waits for the running tick too.
    std::atomic<bool> iconified{false};
    std::thread iconify([&] {
        sim->windowIconified();
        iconified.store(true);
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(iconified.load());
    std::atomic<bool> shutDown{false};
    std::thread main([&] {
        sim->shutdown();
        shutDown.store(true);
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(shutDown.load());
    EXPECT_NE(sim->screenFlow(), nullptr);

    letLoadingFinish.open();
    tick.join();
    iconify.join();
    main.join();
    input.join();
    EXPECT_TRUE(iconified.load());
    EXPECT_TRUE(shutDown.load());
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
    std::atomic<bool> ticking{true}, drawing{true};
    std::thread tick([&] {
        while (ticking.load()) {
            sim->tick(0.005);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::thread draw([&] {
        while (drawing.load()) {
            runDrawQueue();
            sim->update(0.05);
            sim->draw();
            std::this_thread::sleep_for(1ms);
        }
    });
    // Main thread: wait for the route, then go to the map and back, with
    // input and window changes on the way.
    auto waitArrived = [&] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto flow = sim->screenFlow();
            if (sim->state() == TrambeoSim::Running && flow
                && flow->transitionState() == TSViewManager::Arrived)
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    };
    ASSERT_TRUE(waitArrived());
    for (int i = 0; i < 3; ++i) {
        VQ::ThreadEventListeners<TransitionToMap>::trigger(TransitionToMap{true, "", ""});
        VQ::KeyInput key(1);
        sim->handleInput(key);
        sim->windowFocusLost();
        sim->windowFocusGained();
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(waitArrived());
        VQ::ThreadEventListeners<TransitionToRoute>::trigger(TransitionToRoute{"intro", "intro_1", true});
        sim->windowIconified();
        sim->windowRestored();
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(waitArrived());
    }
    // As the engine does: the draw thread stops, then shutdown runs while
    // the tick thread still ticks.
    drawing.store(false);
    draw.join();
    sim->shutdown();
    std::this_thread::sleep_for(10ms);
    ticking.store(false);
    tick.join();
    EXPECT_EQ(sim->state(), TrambeoSim::ShutDown);
    EXPECT_FALSE(sim->currentSpace());
}

} // namespace
} // namespace Game

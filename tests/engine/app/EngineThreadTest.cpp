// The engine object: the display-scale rule, starting the game (its tick
// thread made once, at the game's rate) and shutting down in order (the tick
// thread paused, the game told, then the thread stopped, then the game
// deleted), with no tick pass begun once the shutdown has started.
#include "engine/audio/SoundEngine.h"
#include "engine/app/Engine.h"
#include "engine/app/ShutdownWatch.h"
#include "engine/core/Game.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(EngineTest, DisplayScaleTakesTheNearestCandidate)
{
    struct Case {
        float requested;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f},  // exact at the first candidate (1, 0, 2, 1.5)
        {1.4f, 1.5f},  // candidates 1, 0, 2, 1.5
        {1.25f, 1.5f}, // tie between 1 and 1.5 goes to the larger
        {2.2f, 2.0f},
        {2.9f, 3.0f},
        {3.0f, 3.0f},
        {0.3f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(VQ::chooseDisplayScale(c.requested), c.expected) << c.requested;
}

struct Journal {
    std::mutex mutex;
    std::vector<std::string> calls;
    void add(const std::string& s)
    {
        std::lock_guard lock(mutex);
        calls.push_back(s);
    }
    std::vector<std::string> copy()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

class LifecycleGame : public VQ::Game {
public:
    explicit LifecycleGame(Journal& j) : journal(j) {}
    ~LifecycleGame() override { journal.add("deleted"); }
    void initialise() override { journal.add("initialise"); }
    void shutdown() override
    {
        std::lock_guard lock(mutex);
        journal.add("shutdown");
        isShutDown = true;
    }
    void update(double) override {}
    void draw() override {}
    void tick(double elapsed) override
    {
        std::lock_guard lock(mutex);
        if (isShutDown)
            return;
        ticks.fetch_add(1);
        lastElapsed.store(elapsed);
    }
    double getTickRate() override { return 25.0; }

    Journal& journal;
    std::mutex mutex;
    bool isShutDown = false;
    std::atomic<int> ticks{0};
    std::atomic<double> lastElapsed{0.0};
};

TEST(EngineThreadTest, StartGameOnceThenShutDownInOrder)
{
    VQ::Engine& engine = VQ::Engine::instance();
    Journal journal;
    engine.game = std::make_unique<LifecycleGame>(journal);
    auto& game = static_cast<LifecycleGame&>(*engine.game);
    engine.soundEngine->initialise();

    engine.startGame();
    ASSERT_TRUE(engine.tickThread);
    const VQ::GameThread* first = engine.tickThread.get();
    EXPECT_DOUBLE_EQ(engine.tickThread->getPeriod(), 0.04);
    engine.startGame(); // initialises again, no second tick thread
    EXPECT_EQ(engine.tickThread.get(), first);

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (game.ticks.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(game.ticks.load(), 2);
    EXPECT_GE(game.lastElapsed.load(), 0.04);

    engine.shutdown();
    EXPECT_EQ(journal.copy(), (std::vector<std::string>{"initialise", "initialise", "shutdown", "deleted"}));
    EXPECT_FALSE(engine.game);
    EXPECT_FALSE(engine.tickThread);
    EXPECT_FALSE(engine.graphicsEngine);
    EXPECT_FALSE(engine.soundEngine);
    // The IO thread is stopped (the engine keeps the object) before the
    // fonts it loads are freed.
    EXPECT_TRUE(engine.ioEngine);
    EXPECT_TRUE(engine.eventDispatcher);
    // The fonts and FreeType went after the IO thread stopped.
    EXPECT_TRUE(engine.fontLibrary.getFonts().empty());
    EXPECT_FALSE(engine.fontLibrary.getFreeType());
}

// What the test waits for, from any of its threads.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    bool passBegun = false;        // a tick pass began
    bool passAfterQuit = false;    // one began after the shutdown started
    bool shutdownReturned = false; // guarded by mutex, all four
    bool watchFired = false;

    void set(bool Events::*flag)
    {
        std::lock_guard lock(mutex);
        this->*flag = true;
        changed.notify_all();
    }
    // Waits until `done` holds, for a long while at most; false when it did not.
    bool waitFor(const std::function<bool()>& done)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, done);
    }
};

// The tick thread's clock: it stands still, so that the first pass never
// falls due by itself. The test makes it due once, at the moment it
// chooses; the thread's wait towards the pass then tells whether the thread
// goes on to the pass or was paused or stopped meanwhile.
class HeldClock : public VQ::GameThread::Timer {
public:
    enum Answer { NoAnswer, GoesOn, Held };

    std::int64_t now() override { return time.load(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t,
        const std::function<bool()>& woken) override
    {
        {
            std::lock_guard guard(mutex);
            sleeping = true;
            changed.notify_all();
        }
        // Looks every millisecond: the test cannot wake the thread itself.
        while (!woken() && !due.load())
            wake.wait_for(lock, 1ms);
        const bool goesOn = !woken() && due.exchange(false);
        if (goesOn)
            time.store(dueAt);
        std::lock_guard guard(mutex);
        answer = goesOn ? GoesOn : Held;
        changed.notify_all();
    }
    // Test thread: true once the thread sleeps towards its first pass.
    bool waitUntilSleeping()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return sleeping; });
    }
    // The first pass falls due now; returns once the thread has answered.
    Answer makeFirstPassDue()
    {
        due.store(true);
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 60s, [&] { return answer != NoAnswer; });
        return answer;
    }

    static constexpr std::int64_t startTime = 1'000'000'000;
    static constexpr std::int64_t dueAt = startTime + 10'000'000; // one second on

private:
    std::atomic<std::int64_t> time{startTime};
    std::atomic<bool> due{false}; // the first pass is to fall due
    std::mutex mutex;
    std::condition_variable changed;
    bool sleeping = false;    // guarded by mutex
    Answer answer = NoAnswer; // guarded by mutex
};

// A game whose first tick pass would load everything and never returns (a
// read that hangs); a pass holds the game's lock, as the game's shutdown
// does. Its shutdown lets the first pass fall due at the worst moment (the
// shutdown has begun, the game's own shutdown not yet) and, when the tick
// thread goes on to it, waits until it has begun.
class HeldGame : public VQ::Game {
public:
    HeldGame(HeldClock& clockIn, Events& eventsIn, std::shared_future<void> letGoIn)
        : clock(clockIn), events(eventsIn), letGo(std::move(letGoIn))
    {
    }
    void initialise() override {}
    void update(double) override {}
    void draw() override {}
    void tick(double) override
    {
        std::lock_guard lock(mutex);
        if (!isShutDown)
            letGo.wait();
    }
    void shutdown() override
    {
        if (clock.makeFirstPassDue() == HeldClock::GoesOn)
            events.waitFor([&] { return events.passBegun; });
        std::lock_guard lock(mutex);
        isShutDown = true;
    }

    HeldClock& clock;
    Events& events;
    std::shared_future<void> letGo;
    std::mutex mutex;
    bool isShutDown = false; // guarded by mutex
};

// A quit before the first tick pass (which would load all the data, and
// here never returns): no pass begins once the shutdown has started, so the
// game's shutdown never waits for one, and the quit ends by itself, without
// the watch having to end it.
TEST(EngineThreadTest, NoTickPassBeginsOnceTheShutdownHasStarted)
{
    VQ::Engine& engine = VQ::Engine::instance();
    Events events;
    std::promise<void> letGo;
    std::shared_future<void> letGoNow = letGo.get_future().share();
    std::once_flag letGoOnce;
    auto release = [&] { std::call_once(letGoOnce, [&] { letGo.set_value(); }); };
    auto clock = std::make_shared<HeldClock>();
    engine.game = std::make_unique<HeldGame>(*clock, events, letGoNow);
    std::atomic<bool> quitting{false};
    engine.tickThread = std::make_shared<VQ::GameThread>(
        [&](double elapsed) {
            if (quitting.load())
                events.set(&Events::passAfterQuit);
            events.set(&Events::passBegun);
            engine.game->tick(elapsed);
        },
        clock);
    engine.tickThread->setPeriod(1.0);
    engine.tickThread->start();
    ASSERT_TRUE(clock->waitUntilSleeping());

    VQ::ShutdownWatch watch(30s, [&] {
        events.set(&Events::watchFired);
        release();
    });
    quitting.store(true);
    std::thread quit([&] {
        engine.shutdown(&watch);
        events.set(&Events::shutdownReturned);
    });
    const bool settled = events.waitFor([&] { return events.shutdownReturned || events.passAfterQuit; });
    {
        std::lock_guard lock(events.mutex);
        EXPECT_FALSE(events.passAfterQuit) << "a tick pass began after the shutdown had started";
        EXPECT_TRUE(settled) << "the shutdown did not end";
    }
    // Whatever went wrong, the held pass goes now, so that the shutdown ends.
    release();
    quit.join();
    EXPECT_FALSE(events.watchFired) << "the quit waited for the limit";
    EXPECT_FALSE(engine.tickThread);
    EXPECT_FALSE(engine.game);
}

} // namespace

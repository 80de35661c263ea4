// The tick thread's pacing: one pass per period, late passes not made up,
// pause and resume, stopping (also while paused), and the fatal report of an
// exception. Most tests run the loop on a clock of their own that the waits
// move on, so they count passes and wake-ups instead of timing them.
#include "engine/app/GameThread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using VQ::GameThread;

constexpr std::int64_t ticksPerSecond = 10'000'000;
constexpr std::int64_t startTime = 1'000 * ticksPerSecond;

std::int64_t ticks(double seconds)
{
    return static_cast<std::int64_t>(seconds * static_cast<double>(ticksPerSecond));
}

// A clock that stands still but for one tick (100 ns) per reading, so that a
// loop polling it still gets on. A wait moves it on to its deadline at once,
// as many times as allowed; the wait after those blocks on the thread's own
// condition variable until the thread is woken (paused, resumed or stopped),
// which holds the thread at a known pass.
class FakeTimer : public GameThread::Timer {
public:
    explicit FakeTimer(int allowedWaits) : allowed(allowedWaits) {}

    std::int64_t now() override
    {
        readings.fetch_add(1);
        return time.fetch_add(1);
    }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t due,
        const std::function<bool()>& woken) override
    {
        {
            std::lock_guard guard(mutex);
            deadlines.push_back(due);
            changed.notify_all();
        }
        if (static_cast<int>(waits.fetch_add(1)) < allowed.load()) {
            std::int64_t t = time.load();
            while (t < due && !time.compare_exchange_weak(t, due)) {
            }
            return;
        }
        wake.wait(lock, woken);
    }
    void waitWhilePaused(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
        const std::function<bool()>& resumed) override
    {
        {
            std::lock_guard guard(mutex);
            ++pausedWaits;
            changed.notify_all();
        }
        GameThread::Timer::waitWhilePaused(lock, wake, resumed);
    }
    // Test thread: true once the thread has begun to wait paused.
    bool waitForPausedWait()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return pausedWaits > 0; });
    }
    // Moves the clock on, as a slow pass or time spent paused would.
    void advance(double seconds) { time.fetch_add(ticks(seconds)); }
    // Test thread: true once the thread has asked for `count` waits.
    bool waitForWaits(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return static_cast<int>(deadlines.size()) >= count; });
    }
    std::vector<std::int64_t> copyDeadlines()
    {
        std::lock_guard guard(mutex);
        return deadlines;
    }

    std::atomic<std::int64_t> time{startTime};
    std::atomic<int> readings{0};
    std::atomic<int> waits{0};
    std::atomic<int> allowed;

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::int64_t> deadlines; // guarded by mutex
    int pausedWaits = 0;                  // guarded by mutex
};

struct Pass {
    std::int64_t at;     // the fake clock when the pass ran
    double elapsed;
    int readingsBefore;  // clock readings and waits before the pass
    int waitsBefore;
};

class PassLog {
public:
    void add(const FakeTimer& timer, double elapsed)
    {
        std::lock_guard lock(mutex);
        passes.push_back({timer.time.load(), elapsed, timer.readings.load(), timer.waits.load()});
        changed.notify_all();
    }
    std::vector<Pass> copy()
    {
        std::lock_guard lock(mutex);
        return passes;
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return passes.size();
    }
    bool waitForPasses(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return passes.size() >= count; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Pass> passes;
};

// A period with half a millisecond beyond the whole milliseconds: a loop that
// slept whole milliseconds and polled the clock for the rest would read the
// clock thousands of times a pass. Waiting for the deadline itself wakes the
// thread once a pass, and reads the clock once before and once after.
TEST(GameThreadThreadTest, IsNamedAndWaitsForTheDeadlineWithoutPolling)
{
    const double periods[] = {0.0105, 0.02, 0.04};
    for (double period : periods) {
        SCOPED_TRACE(period);
        constexpr int passCount = 20;
        auto timer = std::make_shared<FakeTimer>(passCount);
        PassLog log;
        std::mutex nameMutex;
        std::string name;
        {
            GameThread thread(
                [&](double elapsed) {
                    {
                        std::lock_guard lock(nameMutex);
                        if (name.empty()) {
                            char buffer[16] = {};
                            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                            name = buffer;
                        }
                    }
                    log.add(*timer, elapsed);
                },
                timer);
            thread.setPeriod(period);
            thread.start();
            EXPECT_EQ(thread.getState(), VQ::ThreadRunning);
            // The wait after the allowed ones holds the thread.
            ASSERT_TRUE(timer->waitForWaits(passCount + 1));
        }
        EXPECT_EQ(name, "vq-tick");
        const auto passes = log.copy();
        ASSERT_EQ(passes.size(), static_cast<std::size_t>(passCount));
        const auto deadlines = timer->copyDeadlines();
        ASSERT_EQ(deadlines.size(), static_cast<std::size_t>(passCount + 1));
        // The first pass comes one period after the start.
        EXPECT_EQ(deadlines[0], startTime + ticks(period));
        for (int i = 0; i < passCount; ++i) {
            SCOPED_TRACE(i);
            const Pass& pass = passes[i];
            // One wake-up per pass, at the deadline: each pass one period
            // after the one before, and given that period.
            EXPECT_EQ(pass.waitsBefore, i + 1);
            EXPECT_EQ(pass.at, deadlines[i] + 1);
            EXPECT_NEAR(pass.elapsed, period, 1e-9);
            if (i > 0) {
                EXPECT_EQ(deadlines[i], deadlines[i - 1] + ticks(period));
            }
            EXPECT_LE(pass.readingsBefore, 1 + 2 * (i + 1)) << "the loop reads the clock more than twice a pass";
        }
    }
}

TEST(GameThreadThreadTest, ALatePassIsNotMadeUp)
{
    auto timer = std::make_shared<FakeTimer>(3);
    PassLog log;
    {
        GameThread thread(
            [&](double elapsed) {
                log.add(*timer, elapsed);
                if (log.count() == 2)
                    timer->advance(0.06); // a slow pass
            },
            timer);
        thread.setPeriod(0.02);
        thread.start();
        ASSERT_TRUE(timer->waitForWaits(4));
    }
    const auto passes = log.copy();
    ASSERT_EQ(passes.size(), 4u);
    // The pass after the slow one comes at once, without a wait, and carries
    // the longer time...
    EXPECT_EQ(passes[2].waitsBefore, passes[1].waitsBefore);
    EXPECT_NEAR(passes[2].elapsed, 0.06, 1e-6);
    // ...and the one after it is a normal period again: no burst of catch-up
    // passes.
    EXPECT_EQ(passes[3].waitsBefore, passes[2].waitsBefore + 1);
    EXPECT_NEAR(passes[3].elapsed, 0.02, 1e-6);
}

TEST(GameThreadThreadTest, NoPassWhilePausedAndTheNextComesOnePeriodAfterResume)
{
    // The thread pauses itself from inside its second pass, so that pass is
    // known to be the last one before the pause.
    auto timer = std::make_shared<FakeTimer>(3);
    PassLog log;
    std::promise<void> pausedInPass;
    GameThread* self = nullptr;
    GameThread thread(
        [&](double elapsed) {
            log.add(*timer, elapsed);
            if (log.count() == 2) {
                self->pause();
                pausedInPass.set_value();
            }
        },
        timer);
    self = &thread;
    thread.setPeriod(0.02);
    thread.start();
    ASSERT_EQ(pausedInPass.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(thread.getState(), VQ::ThreadPaused);
    // Seven periods go by while paused.
    timer->advance(0.14);
    const std::int64_t resumedAt = timer->time.load();
    thread.resume();
    EXPECT_EQ(thread.getState(), VQ::ThreadRunning);
    ASSERT_TRUE(log.waitForPasses(3));
    const auto passes = log.copy();
    ASSERT_GE(passes.size(), 3u);
    // The pass after the pause is the first after the resume, one period
    // later, and its elapsed time is measured from the resume.
    EXPECT_EQ(passes[2].waitsBefore, passes[1].waitsBefore + 1);
    EXPECT_GE(passes[2].at, resumedAt + ticks(0.02));
    EXPECT_NEAR(passes[2].elapsed, 0.02, 1e-6);
}

// A stop asks for no more passes: the thread stops without beginning one,
// even when one is due, whether it was sleeping towards it or paused (the
// stop comes at the end of the run, after the game shut down).
TEST(GameThreadThreadTest, AStopBeginsNoPassEvenWhenOneIsDue)
{
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "sleeping");
        // The first wait moves the clock to the first pass; the thread then
        // pauses itself in that pass, or sleeps towards the second.
        auto timer = std::make_shared<FakeTimer>(1);
        PassLog log;
        GameThread* self = nullptr;
        auto thread = std::make_unique<GameThread>(
            [&](double elapsed) {
                log.add(*timer, elapsed);
                if (paused)
                    self->pause();
            },
            timer);
        self = thread.get();
        thread->setPeriod(0.02);
        thread->start();
        if (paused)
            ASSERT_TRUE(timer->waitForPausedWait());
        else
            ASSERT_TRUE(timer->waitForWaits(2));
        // The next pass is long due when the stop comes.
        timer->advance(1.0);
        thread.reset();
        EXPECT_EQ(log.count(), 1u);
    }
}

TEST(GameThreadThreadTest, PauseAndResumeOnlyChangeTheMatchingState)
{
    GameThread thread([](double) {});
    thread.pause(); // not running: nothing
    EXPECT_EQ(thread.getState(), VQ::ThreadConstructed);
    thread.resume(); // not paused: nothing
    EXPECT_EQ(thread.getState(), VQ::ThreadConstructed);
}

// A pass may wait a long time on something outside the program (a save
// waiting for another copy's lock): restoring the window resumes the thread
// without waiting for that pass, and waitUntilIdle (a shutdown) still waits
// for it. The pass waits on a gate the test opens; a resume that waited for
// the pass would never come back, so it is made from a helper thread that
// the test gives up on (opening the gate) rather than hang.
TEST(GameThreadThreadTest, AResumeDoesNotWaitForAPassInProgressButWaitUntilIdleDoes)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool inPass = false;  // guarded by mutex
        bool gateOpen = false; // guarded by mutex
        std::atomic<bool> passEnded{false};
        void open()
        {
            std::lock_guard lock(mutex);
            gateOpen = true;
            changed.notify_all();
        }
    };
    auto shared = std::make_shared<Shared>();
    GameThread thread([shared](double) {
        std::unique_lock lock(shared->mutex);
        if (shared->passEnded.load())
            return;
        shared->inPass = true;
        shared->changed.notify_all();
        shared->changed.wait(lock, [&] { return shared->gateOpen; });
        shared->passEnded.store(true);
    });
    thread.setPeriod(0.001);
    thread.start();
    {
        std::unique_lock lock(shared->mutex);
        ASSERT_TRUE(shared->changed.wait_for(lock, 30s, [&] { return shared->inPass; }));
    }
    thread.pause();
    std::promise<void> resumed;
    auto resumeReturned = resumed.get_future();
    std::thread restore([&thread, &resumed] {
        thread.resume();
        resumed.set_value();
    });
    const bool returned = resumeReturned.wait_for(60s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "resume waited for the pass in progress";
    EXPECT_FALSE(shared->passEnded.load());
    EXPECT_EQ(thread.getState(), VQ::ThreadRunning);
    // waitUntilIdle comes back only once the pass has ended.
    std::thread opener([shared] { shared->open(); });
    thread.waitUntilIdle();
    EXPECT_TRUE(shared->passEnded.load()) << "waitUntilIdle came back during a pass";
    opener.join();
    restore.join();
}

// The engine's clock and wait, noting when the thread has begun to wait.
class NotingTimer : public GameThread::Timer {
public:
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t due,
        const std::function<bool()>& woken) override
    {
        // Noted with the thread's mutex held: a stop made after this is seen
        // by the wait.
        if (!noted.exchange(true))
            waiting.set_value();
        GameThread::Timer::waitUntil(lock, wake, due, woken);
    }
    std::promise<void> waiting;
    std::atomic<bool> noted{false};
};

// Stopping wakes a thread that sleeps towards a pass an hour away, paused or
// not; without the wake-up the destructor would wait the hour. The thread is
// destroyed from a helper thread so that a destructor that hangs fails the
// test instead of hanging it; everything the helper and the tick thread
// touch is shared with them, so on that failure the helper can be left
// behind (still waiting) without reaching into the test's finished frame.
TEST(GameThreadThreadTest, DestroyingAPausedOrSleepingThreadReturnsPromptly)
{
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        struct Shared {
            std::atomic<int> passes{0};
            std::unique_ptr<GameThread> thread;
            std::promise<void> destroyed;
        };
        auto shared = std::make_shared<Shared>();
        auto timer = std::make_shared<NotingTimer>();
        auto waiting = timer->waiting.get_future();
        // The pass holds the shared state weakly: the state owns the thread.
        std::weak_ptr<Shared> weak = shared;
        shared->thread = std::make_unique<GameThread>(
            [weak](double) {
                if (auto s = weak.lock())
                    s->passes.fetch_add(1);
            },
            timer);
        shared->thread->setPeriod(3600.0);
        shared->thread->start();
        ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
        if (paused)
            shared->thread->pause();
        auto done = shared->destroyed.get_future();
        std::thread destroyer([shared] {
            shared->thread.reset();
            shared->destroyed.set_value();
        });
        if (done.wait_for(60s) != std::future_status::ready) {
            destroyer.detach();
            FAIL() << "the destructor did not wake the sleeping thread";
        }
        destroyer.join();
        EXPECT_EQ(shared->passes.load(), 0);
    }
}

TEST(GameThreadDeathTest, AnExceptionInAPassIsFatal)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        const char* message;
    };
    const Case cases[] = {
        {"standard", [] { throw std::runtime_error("rules broke"); }, "^Exception in tick thread: rules broke"},
        {"other", [] { throw 42; }, "^Exception in tick thread\\."},
        {"empty function", [] { std::function<void()> empty; empty(); }, "^Exception in tick thread: bad_function_call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                // The first pass comes at once on the fake clock; the child
                // waits for the end that pass brings.
                std::promise<void> never;
                GameThread thread([&](double) { c.thrower(); }, std::make_shared<FakeTimer>(1));
                thread.setPeriod(0.02);
                thread.start();
                never.get_future().wait_for(60s);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

} // namespace

// The tick thread's pacing: one pass per period, late passes not made up,
// pause and resume, stopping (also while paused), and the fatal report of an
// exception. Timing checks leave generous margins for loaded machines.
#include "engine/app/GameThread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using VQ::GameThread;

struct Pass {
    Clock::time_point at;
    double elapsed;
};

struct PassLog {
    std::mutex mutex;
    std::vector<Pass> passes;
    void add(double elapsed)
    {
        std::lock_guard lock(mutex);
        passes.push_back({Clock::now(), elapsed});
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
};

void waitForPasses(PassLog& log, std::size_t count)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (log.count() < count && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(GameThreadThreadTest, PassesComeOncePerPeriodWithTheElapsedTime)
{
    const double periods[] = {0.02, 0.04};
    for (double period : periods) {
        SCOPED_TRACE(period);
        PassLog log;
        const auto started = Clock::now();
        {
            GameThread thread([&](double elapsed) { log.add(elapsed); });
            thread.setPeriod(period);
            thread.start();
            EXPECT_EQ(thread.getState(), VQ::ThreadRunning);
            waitForPasses(log, 6);
        }
        const auto passes = log.copy();
        ASSERT_GE(passes.size(), 6u);
        // The first pass comes one period after the start.
        EXPECT_GE(std::chrono::duration<double>(passes[0].at - started).count(), period * 0.95);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_GE(passes[i].elapsed, period) << i;
            EXPECT_LT(passes[i].elapsed, period + 0.25) << i;
        }
        const double span = std::chrono::duration<double>(passes[5].at - passes[0].at).count();
        EXPECT_GE(span, 5 * period * 0.95);
    }
}

TEST(GameThreadThreadTest, ALatePassIsNotMadeUp)
{
    PassLog log;
    {
        GameThread thread([&](double elapsed) {
            log.add(elapsed);
            if (log.count() == 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(60)); // a slow pass
        });
        thread.setPeriod(0.02);
        thread.start();
        waitForPasses(log, 5);
    }
    const auto passes = log.copy();
    ASSERT_GE(passes.size(), 5u);
    // The pass after the slow one comes at once and carries the longer time...
    EXPECT_GE(passes[2].elapsed, 0.06);
    // ...and the one after it is a normal period again: no burst of catch-up passes.
    EXPECT_GE(passes[3].elapsed, 0.02);
    EXPECT_LT(passes[3].elapsed, 0.2);
    const double gap = std::chrono::duration<double>(passes[3].at - passes[2].at).count();
    EXPECT_GE(gap, 0.019);
}

TEST(GameThreadThreadTest, NoPassWhilePausedAndTheNextComesOnePeriodAfterResume)
{
    // The thread pauses itself from inside its second pass, so that pass is
    // known to be the last one before the pause, whatever the machine's load.
    PassLog log;
    std::atomic<bool> pausedInPass{false};
    GameThread* self = nullptr;
    GameThread thread([&](double elapsed) {
        log.add(elapsed);
        if (log.count() == 2) {
            self->pause();
            pausedInPass.store(true);
        }
    });
    self = &thread;
    thread.setPeriod(0.02);
    thread.start();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!pausedInPass.load() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(pausedInPass.load());
    EXPECT_EQ(thread.getState(), VQ::ThreadPaused);
    // Seven periods without a pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(log.count(), 2u);
    const auto resumed = Clock::now();
    thread.resume();
    EXPECT_EQ(thread.getState(), VQ::ThreadRunning);
    waitForPasses(log, 3);
    const auto passes = log.copy();
    ASSERT_GE(passes.size(), 3u);
    const Pass& next = passes[2];
    EXPECT_GE(std::chrono::duration<double>(next.at - resumed).count(), 0.019);
    // Elapsed time is measured from the resume, not from the last pass.
    EXPECT_LT(next.elapsed, 0.1);
}

TEST(GameThreadThreadTest, PauseAndResumeOnlyChangeTheMatchingState)
{
    GameThread thread([](double) {});
    thread.pause(); // not running: nothing
    EXPECT_EQ(thread.getState(), VQ::ThreadConstructed);
    thread.resume(); // not paused: nothing
    EXPECT_EQ(thread.getState(), VQ::ThreadConstructed);
}

TEST(GameThreadThreadTest, DestroyingAPausedOrSleepingThreadReturnsPromptly)
{
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        PassLog log;
        auto thread = std::make_unique<GameThread>([&](double elapsed) { log.add(elapsed); });
        thread->setPeriod(0.5); // a long sleep between passes
        thread->start();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (paused)
            thread->pause();
        const auto before = Clock::now();
        thread.reset();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 0.3);
        EXPECT_LE(log.count(), 1u);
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
                GameThread thread([&](double) { c.thrower(); });
                thread.setPeriod(0.001);
                thread.start();
                std::this_thread::sleep_for(std::chrono::seconds(5));
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

} // namespace

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A period with half a millisecond beyond the whole milliseconds: a loop that
// slept whole milliseconds and polled the clock for the rest would burn about
// 5% of a core here; waiting for the deadline itself costs next to nothing.
TEST(GameThreadThreadTest, IsNamedAndWaitsForTheDeadlineWithoutPolling)
{
    std::mutex mutex;
    std::string name;
    std::vector<double> cpu;
    {
        GameThread thread([&](double) {
            std::lock_guard lock(mutex);
            if (name.empty()) {
                char buffer[16] = {};
                pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                name = buffer;
            }
            cpu.push_back(threadCpuSeconds());
        });
        thread.setPeriod(0.0105);
        thread.start();
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (cpu.size() >= 21 || Clock::now() > deadline)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_EQ(name, "vq-tick");
    ASSERT_GE(cpu.size(), 21u);
    const double busy = cpu[20] - cpu[0];
    EXPECT_LT(busy, 20 * 0.0105 * 0.02) << "seconds of CPU over 20 periods";
}

} // namespace

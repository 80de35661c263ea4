// The shutdown's watcher thread; see ShutdownWatch.h.
#include "engine/app/ShutdownWatch.h"

#include "engine/core/Log.h"
#include "engine/core/StartThread.h"
#include "engine/core/ThreadActivity.h"
#include "engine/platform/Platform.h"

#include <cstdio>

namespace VQ {

ShutdownWatch::Clock::time_point ShutdownWatch::Timer::now()
{
    return Clock::now();
}

void ShutdownWatch::Timer::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
    Clock::time_point due)
{
    changed.wait_until(lock, due);
}

ShutdownWatch::ShutdownWatch(std::chrono::milliseconds limitIn, Ending endIn, std::shared_ptr<Timer> timerIn)
    : limit(limitIn), end(endIn ? std::move(endIn) : Ending([] { Platform::exitImmediately(); })),
      timer(std::move(timerIn))
{
    watcher = startThread("the shutdown watch", [this] { watch(); });
}

ShutdownWatch::~ShutdownWatch()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    watcher.join();
}

void ShutdownWatch::waitingFor(const std::string& whoIn, std::uint32_t threadIdIn, const std::string& usuallyIn)
{
    {
        std::lock_guard lock(mutex);
        const Clock::time_point now = timer->now();
        if (waiting)
            waitedBefore += now - waitBegan;
        waiting = true;
        waitBegan = now;
        who = whoIn;
        threadId = threadIdIn;
        usually = usuallyIn;
    }
    changed.notify_all();
}

void ShutdownWatch::doneWaiting()
{
    {
        std::lock_guard lock(mutex);
        if (!waiting)
            return;
        waitedBefore += timer->now() - waitBegan;
        waiting = false;
    }
    changed.notify_all();
}

void ShutdownWatch::forgetWaits()
{
    {
        std::lock_guard lock(mutex);
        waiting = false;
        waitedBefore = Clock::duration::zero();
        who.clear();
        threadId = 0;
        usually.clear();
    }
    changed.notify_all();
}

std::string ShutdownWatch::expiryLine() const
{
    std::string waitedFor;
    std::string doing;
    {
        std::lock_guard lock(mutex);
        waitedFor = who.empty() ? "the engine's threads" : who;
        doing = threadId != 0 ? threadActivity(threadId) : std::string();
        if (doing.empty())
            doing = usually;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(limit).count();
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    std::string line = "MainThread: could not wait for " + waitedFor;
    if (!doing.empty())
        line += ", busy with " + doing + ",";
    return line + " for " + text + " s; ending the program without it.";
}

void ShutdownWatch::watch()
{
    Platform::setCurrentThreadName("vq-shutdown");
    std::unique_lock lock(mutex);
    for (;;) {
        if (stopping)
            return;
        if (!waiting) {
            changed.wait(lock);
            continue;
        }
        // The time left to the waits in all, from the start of this one.
        const Clock::time_point due = waitBegan + (limit - waitedBefore);
        if (timer->now() < due) {
            timer->waitUntil(lock, changed, due);
            continue;
        }
        break;
    }
    lock.unlock();
    const std::string line = expiryLine();
    logMessage(LogProblem, "%s", line.c_str());
    end();
}

} // namespace VQ

// The shutdown's watcher thread; see ShutdownWatch.h.
#include "engine/app/ShutdownWatch.h"

#include "engine/core/Log.h"
#include "engine/core/StartThread.h"
#include "engine/core/ThreadActivity.h"
#include "engine/platform/Platform.h"

#include <algorithm>
#include <cstdio>

namespace VQ {

namespace {

// How often the watcher looks whether the thread waited for is writing a
// save: a save's mark cannot wake it, and a stretch between two looks is
// counted by what the first saw.
constexpr std::chrono::milliseconds saveLookInterval{50};

std::string secondsText(std::chrono::milliseconds time)
{
    // Formats as seconds with one decimal: 6000 ms gives "6.0".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(time).count());
    return text;
}

} // namespace

ShutdownWatch::Clock::time_point ShutdownWatch::Timer::now()
{
    return Clock::now();
}

void ShutdownWatch::Timer::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
    Clock::time_point due)
{
    // No predicate: the watcher checks its state and the clock itself after every return.
    changed.wait_until(lock, due);
}

ShutdownWatch::ShutdownWatch(std::chrono::milliseconds limitIn, Ending endIn, std::shared_ptr<Timer> timerIn,
    std::chrono::milliseconds saveLimitIn)
    : limit(limitIn), saveLimit(saveLimitIn),
      end(endIn ? std::move(endIn) : Ending([] { Platform::exitImmediately(); })), timer(std::move(timerIn))
{
    watcher = startThread("the shutdown watch", [this] { watch(); });
}

ShutdownWatch::~ShutdownWatch()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    // stopping is stored under the mutex before the notify, so the watcher cannot miss it between
    // its check and its wait.
    changed.notify_all();
    watcher.join();
}

// Adds the time since the last count to one budget, chosen by the save seen at the last look: from
// 10.00 s to 10.05 s with no save adds 50 ms to counted. A clock reading not past countedUpTo adds
// nothing.
void ShutdownWatch::countUpToLocked(Clock::time_point now)
{
    if (now <= countedUpTo)
        return;
    (savedFile.empty() ? counted : savesCounted) += now - countedUpTo;
    countedUpTo = now;
}

void ShutdownWatch::lookAtThreadLocked()
{
    savedFile = threadId != 0 ? saveBeingWritten(threadId) : std::string();
}

void ShutdownWatch::waitingFor(const std::string& whoIn, std::uint32_t threadIdIn, const std::string& usuallyIn)
{
    {
        std::lock_guard lock(mutex);
        const Clock::time_point now = timer->now();
        // A new wait over an open one closes its stretch first; counting then restarts at now, so
        // the main thread's own work between doneWaiting and this call is never counted.
        if (waiting)
            countUpToLocked(now);
        waiting = true;
        countedUpTo = now;
        who = whoIn;
        threadId = threadIdIn;
        usually = usuallyIn;
        lookAtThreadLocked();
    }
    changed.notify_all();
}

void ShutdownWatch::doneWaiting()
{
    {
        std::lock_guard lock(mutex);
        if (!waiting)
            return;
        countUpToLocked(timer->now());
        waiting = false;
    }
    changed.notify_all();
}

// Also clears toldOfSave, so a later quit may log the save line again.
void ShutdownWatch::forgetWaits()
{
    {
        std::lock_guard lock(mutex);
        waiting = false;
        counted = Clock::duration::zero();
        savesCounted = Clock::duration::zero();
        savedFile.clear();
        toldOfSave = false;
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
    std::chrono::milliseconds bound = limit;
    {
        std::lock_guard lock(mutex);
        // What the thread is doing comes from its activity note, then from a save it is writing,
        // then from the caller's usual text.
        waitedFor = who.empty() ? "the engine's threads" : who;
        doing = threadId != 0 ? threadActivity(threadId) : std::string();
        if (doing.empty() && threadId != 0) {
            const std::string file = saveBeingWritten(threadId);
            if (!file.empty())
                doing = "writing " + file;
        }
        if (doing.empty())
            doing = usually;
        // The reported bound is the save limit only when the save budget ran out.
        if (savesCounted >= saveLimit)
            bound = saveLimit;
    }
    std::string line = "MainThread: could not wait for " + waitedFor;
    if (!doing.empty())
        line += ", busy with " + doing + ",";
    return line + " for " + secondsText(bound) + " s; ending the program without it.";
}

std::string ShutdownWatch::saveWaitLineLocked() const
{
    return "MainThread: " + who + " is still writing " + savedFile + " after " + secondsText(limit)
        + " s; the quit waits for the save to land, up to " + secondsText(saveLimit) + " s.";
}

void ShutdownWatch::watch()
{
    Platform::setCurrentThreadName("vq-shutdown");
    std::unique_lock lock(mutex);
    for (;;) {
        if (stopping)
            return;
        if (!waiting) {
            // With no open wait the watcher sleeps with no timeout until notified.
            changed.wait(lock);
            continue;
        }
        const Clock::time_point now = timer->now();
        // The stretch just ended is counted by the previous look; the new look decides where the
        // next stretch goes.
        countUpToLocked(now);
        lookAtThreadLocked();
        // Either budget running out alone ends the wait.
        if (counted >= limit || savesCounted >= saveLimit)
            break;
        const bool writingSave = !savedFile.empty();
        // Said once, when the save has held the quit longer than anything
        // else may: on a slow disk, that is what the quit is waiting for.
        if (writingSave && !toldOfSave && counted + savesCounted >= limit) {
            toldOfSave = true;
            const std::string line = saveWaitLineLocked();
            lock.unlock();
            logMessage(LogProblem, "%s", line.c_str());
            lock.lock();
            continue;
        }
        // The time left to the waits in all, from now.
        Clock::time_point due = writingSave ? now + (saveLimit - savesCounted) : now + (limit - counted);
        if (writingSave && !toldOfSave)
            due = std::min(due, now + (limit - counted - savesCounted));
        // With a known thread it looks at least every 50 ms, since a save starting or landing
        // sends no notification.
        if (threadId != 0)
            due = std::min<Clock::time_point>(due, now + saveLookInterval);
        timer->waitUntil(lock, changed, due);
    }
    // expiryLine takes the mutex itself, and std::mutex is not recursive.
    lock.unlock();
    const std::string line = expiryLine();
    logMessage(LogProblem, "%s", line.c_str());
    // Runs on the watcher thread; if the ending returns, watch returns and the thread ends.
    end();
}

} // namespace VQ

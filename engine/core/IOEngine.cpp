// The IO worker and the load states of its objects.
#include "engine/core/IOEngine.h"

#include "engine/core/Log.h"
#include "engine/core/StartThread.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/platform/Platform.h"

#include <exception>

namespace VQ {

IOObject::~IOObject() = default;

bool IOObject::load()
{
    return true;
}

std::int32_t IOObject::getLoadState()
{
    std::lock_guard lock(mutex);
    return loadState;
}

void IOObject::setLoadState(std::int32_t newState)
{
    std::lock_guard lock(mutex);
    loadState = newState;
    changed.notify_all();
}

std::int32_t IOObject::waitUntilDone(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex);
    // The predicate guards against spurious wake-ups. When the time runs out first, the state at
    // that moment comes back, so a caller still sees Loading or NotQueued and must check the
    // result.
    changed.wait_for(lock, timeout, [this] { return loadState == Loaded || loadState == Failed; });
    return loadState;
}

IOEngine::IOEngine()
{
    // The thread starts only after every member is built, so running is already true when run()
    // first tests it.
    thread = startThread("the IO thread", [this] { run(); });
}

IOEngine::~IOEngine()
{
    stop();
}

void IOEngine::stop()
{
    {
        std::lock_guard lock(mutex);
        // Stored under the mutex so the worker cannot test its wait predicate between this store
        // and the notify and then sleep through the wake.
        running.store(false);
        wake.notify_all();
    }
    // After the first join the thread is no longer joinable, so the destructor's second stop()
    // returns at once.
    if (thread.joinable())
        thread.join();
}

void IOEngine::queueLoad(const std::shared_ptr<IOObject>& object)
{
    std::lock_guard lock(mutex);
    // Tested under the same mutex as the store in stop(), so no job is pushed after the worker has
    // stopped taking jobs.
    if (!running.load()) {
        logMessage(LogProblem, "IOEngine: stopped; a load queued now is dropped.");
        object->setLoadState(IOObject::Failed);
        return;
    }
    object->setLoadState(IOObject::Loading);
    std::weak_ptr<IOObject> weak = object;
    // The job holds the object weakly: a queued job does not keep it alive, and an object dropped
    // before its turn is simply skipped by loadObject.
    jobs.push_back([weak] { return loadObject(weak); });
    wake.notify_one();
}

void IOEngine::run()
{
    Platform::setCurrentThreadName("vq-io");
    threadId.store(currentThreadId());
    while (running.load()) {
        Job job;
        {
            std::unique_lock lock(mutex);
            // A stop wakes the worker even while jobs remain; the break below then leaves them
            // queued.
            wake.wait(lock, [this] { return !running.load() || !jobs.empty(); });
            if (!running.load())
                break;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Run outside the lock, so queueLoad from other threads is not held up by a slow load.
        job();
    }
    {
        std::lock_guard lock(mutex);
        // Jobs dropped here never run, so their objects keep the Loading state set by queueLoad.
        jobs.clear();
    }
    done.store(true);
}

bool IOEngine::loadObject(const std::weak_ptr<IOObject>& weak)
{
    std::shared_ptr<IOObject> object = weak.lock();
    if (!object)
        return false;
    bool loaded = false;
    try {
        loaded = object->load();
    } catch (const std::exception& e) {
        logMessage(LogProblem, "IOEngine: loading failed with an exception: %s", e.what());
    } catch (...) {
        logMessage(LogProblem, "IOEngine: loading failed with an exception.");
    }
    // An exception leaves loaded false, so the object is marked Failed and its waiters wake.
    object->setLoadState(loaded ? IOObject::Loaded : IOObject::Failed);
    return loaded;
}

} // namespace VQ

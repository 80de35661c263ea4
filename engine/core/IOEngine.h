// The IO thread: loads resources (the fonts) in the background, one job at a
// time, in the order queued. A resource is an IOObject with a load state that
// its users check before use.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace VQ {

class IOObject {
public:
    enum LoadState : std::int32_t { NotQueued = 0, Loading = 1, Loaded = 2, Failed = 3 };

    IOObject() = default;
    IOObject(const IOObject&) = delete;
    IOObject& operator=(const IOObject&) = delete;
    virtual ~IOObject();
    // IO thread: reads and prepares the resource; true when it succeeded.
    virtual bool load();

    // Any thread; takes the object's mutex.
    std::int32_t getLoadState();
    // Sets the state and wakes the waiters. Any thread; takes the object's mutex.
    void setLoadState(std::int32_t newState);
    // Any thread: waits until the state is Loaded or Failed or the time is up;
    // returns the state then.
    std::int32_t waitUntilDone(std::chrono::milliseconds timeout);

private:
    std::int32_t loadState = NotQueued; // guarded by mutex
    std::mutex mutex;
    std::condition_variable changed;
};

class IOEngine {
public:
    using Job = std::function<bool()>;

    // Starts the worker thread; one that cannot be made ends the program
    // (startThread).
    IOEngine();
    IOEngine(const IOEngine&) = delete;
    IOEngine& operator=(const IOEngine&) = delete;
    // Stops the worker and waits for it; jobs still queued are dropped unrun.
    ~IOEngine();

    // Main thread, at shutdown: stops the worker and waits until a running
    // load has finished; jobs still queued are dropped unrun. Later calls do
    // nothing. Not from the IO thread.
    void stop();

    // Any thread: marks the object loading and queues a job that holds it
    // weakly. Takes the IO engine's mutex, then the object's. Once stopped,
    // the object is marked failed instead.
    void queueLoad(const std::shared_ptr<IOObject>& object);

    // The worker's currentThreadId once it runs, 0 before. Any thread.
    std::uint32_t getThreadId() const { return threadId.load(); }

private:
    void run();
    // IO thread: loads the object if it still exists. An exception thrown by
    // its load marks it failed and is logged.
    static bool loadObject(const std::weak_ptr<IOObject>& object);

    std::atomic<bool> running{true};
    std::atomic<bool> done{false};
    std::atomic<std::uint32_t> threadId{0};
    std::deque<Job> jobs; // guarded by mutex
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
};

} // namespace VQ

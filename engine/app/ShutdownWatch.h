// A bound on how long the end of a run waits for the engine's threads. Once
// a quit is decided, the main thread names each thread it is about to wait
// for (the draw thread, the tick thread's last pass, the IO thread's load); a
// watcher thread ends the process when the waits together take longer than
// the limit, after one log line naming the thread waited for and what it was
// doing. The player's saved files stay whole however the process ends: each
// save replaces its file with one rename, and a thread stuck on reading
// writes nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace VQ {

class ShutdownWatch {
public:
    // What the watch does when the time is up, after logging; the default
    // ends the process at once with a failure status.
    using Ending = std::function<void()>;

    // How long a quit may wait for the engine's threads in all.
    static constexpr std::chrono::milliseconds defaultLimit{6000};

    // Starts counting at once. `end` runs on the watcher thread.
    explicit ShutdownWatch(std::chrono::milliseconds limit = defaultLimit, Ending end = {});
    // Stops the watcher: the waits are over. Not from the watcher thread.
    ~ShutdownWatch();
    ShutdownWatch(const ShutdownWatch&) = delete;
    ShutdownWatch& operator=(const ShutdownWatch&) = delete;

    // The waiting thread is now waiting for the thread called `who` ("the
    // tick thread"); `threadId` (its currentThreadId, 0 when unknown) gives
    // what it is doing, and `usually` says it when the thread left no note.
    // Any thread; takes the watch's mutex.
    void waitingFor(const std::string& who, std::uint32_t threadId, const std::string& usually);

    // The line logged when the time is up; exposed for tests.
    std::string expiryLine() const;

private:
    void watch();

    const std::chrono::milliseconds limit;
    const Ending end;
    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;       // guarded by mutex
    std::string who;             // guarded by mutex
    std::uint32_t threadId = 0;  // guarded by mutex
    std::string usually;         // guarded by mutex
    std::thread watcher;
};

} // namespace VQ

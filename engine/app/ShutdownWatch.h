// A bound on how long the end of a run waits for the engine's threads. Once
// a quit is decided, the main thread brackets each wait for another thread
// (the draw thread's last frame, the tick thread's pass in progress, the IO
// thread's load) with waitingFor and doneWaiting; a watcher thread ends the
// process when those waits together take longer than the limit, after one
// log line naming the thread waited for and what it was doing. The main
// thread's own shutdown work between the waits is not counted. Nor is the
// time the thread waited for spends writing a save (SaveWriteMark, looked
// at every 50 ms): a save on a slow disk is waited for, up to a
// bound of its own, so that a win is not lost to a quit that came as it was
// being saved; once the save has landed, the thread still has the time left
// of the usual limit to finish. The player's saved files stay whole however
// the process ends: each save replaces its file with one rename, and a
// thread stuck on reading writes nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace VQ {

class ShutdownWatch {
public:
    using Clock = std::chrono::steady_clock;

    // What the watch does when the time is up, after logging; the default
    // ends the process at once with a failure status.
    using Ending = std::function<void()>;

    // The clock the watch reads and the watcher's wait for the time to be
    // up. Tests give their own, to move time on themselves.
    class Timer {
    public:
        virtual ~Timer() = default;
        // Any thread.
        virtual Clock::time_point now();
        // Watcher thread, with the watch's mutex held through `lock`: waits
        // on `changed` until `due` or a notification (or spuriously); the
        // watcher then looks at the clock and its state again.
        virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
            Clock::time_point due);
    };

    // How long a quit may wait for the engine's threads in all, saves left out.
    static constexpr std::chrono::milliseconds defaultLimit{6000};
    // How long a quit may wait for the saves they write, in all.
    static constexpr std::chrono::milliseconds defaultSaveLimit{60000};

    // The watcher starts at once (a thread that cannot be made ends the
    // program, see startThread); nothing is counted before the first wait.
    // `end` runs on the watcher thread.
    explicit ShutdownWatch(std::chrono::milliseconds limit = defaultLimit, Ending end = {},
        std::shared_ptr<Timer> timer = std::make_shared<Timer>(),
        std::chrono::milliseconds saveLimit = defaultSaveLimit);
    // Stops the watcher. Not from the watcher thread.
    ~ShutdownWatch();
    ShutdownWatch(const ShutdownWatch&) = delete;
    ShutdownWatch& operator=(const ShutdownWatch&) = delete;

    // The calling thread now waits for the thread called `who` ("the tick
    // thread"); `threadId` (its currentThreadId, 0 when unknown) gives what
    // it is doing and whether it is writing a save, and `usually` says what
    // it does when it left no note. Any thread; takes the watch's mutex, then
    // the activity mutex.
    void waitingFor(const std::string& who, std::uint32_t threadId, const std::string& usually);
    // The wait begun by waitingFor is over. Any thread; takes the watch's mutex.
    void doneWaiting();
    // Forgets the waits counted so far, as if none had been made (a close
    // that the game refused: the run goes on). Any thread; takes the watch's
    // mutex.
    void forgetWaits();

    // The line logged when the time is up; exposed for tests.
    std::string expiryLine() const;

private:
    void watch();
    void countUpToLocked(Clock::time_point now);
    void lookAtThreadLocked();
    std::string saveWaitLineLocked() const;

    const std::chrono::milliseconds limit;
    const std::chrono::milliseconds saveLimit;
    const Ending end;
    const std::shared_ptr<Timer> timer;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false; // guarded by mutex
    bool waiting = false;  // guarded by mutex
    // The waits so far, counted up to countedUpTo: each stretch between two
    // looks goes to savesCounted when the thread was writing a save at its
    // start, else to counted.
    Clock::time_point countedUpTo;  // guarded by mutex
    Clock::duration counted{};      // guarded by mutex
    Clock::duration savesCounted{}; // guarded by mutex
    std::string savedFile;          // guarded by mutex: what the thread was saving at the last look, or empty
    bool toldOfSave = false;        // guarded by mutex
    std::string who;                // guarded by mutex
    std::uint32_t threadId = 0;     // guarded by mutex
    std::string usually;            // guarded by mutex
    std::thread watcher;
};

} // namespace VQ

// The tick thread: runs the game's rules at a fixed rate (50 passes a second
// by default). A pass comes when one period has passed since the start of the
// previous pass; a late pass is not made up, the next one gets the longer
// elapsed time. It can be paused (iconified window) and resumed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace VQ {

// States shared by the tick and draw threads.
enum ThreadState : std::int32_t {
    ThreadConstructed = 0,
    ThreadRunning = 1,
    ThreadPaused = 2,
    ThreadStopRequested = 3,
    ThreadStopped = 4,
};

class GameThread {
public:
    // The work of one pass, given the elapsed seconds.
    using Pass = std::function<void(double)>;

    // The clock the loop reads and its waits: the engine's clock, a timed
    // wait on the thread's condition variable between passes and a wait on
    // it while paused. Tests give their own, to count the wake-ups, to move
    // time on themselves or to know where the thread waits.
    class Timer {
    public:
        virtual ~Timer() = default;
        // Any thread: a reading in clock ticks (100 ns).
        virtual std::int64_t now();
        // Tick thread only, with the thread's mutex held through `lock`:
        // waits on `wake` until the reading `due`, or until `woken` holds
        // after a wake-up.
        virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t due,
            const std::function<bool()>& woken);
        // Tick thread only, with the thread's mutex held through `lock`:
        // waits on `wake` until `resumed` holds (the thread is no longer
        // paused).
        virtual void waitWhilePaused(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
            const std::function<bool()>& resumed);
    };

    // The default pass runs the dispatcher's tick queue, the game's tick, the
    // graphics engine's timed records and the sound engine's update.
    GameThread();
    // For tests: a thread running another pass, and on another timer.
    explicit GameThread(Pass pass, std::shared_ptr<Timer> timer = std::make_shared<Timer>());
    GameThread(const GameThread&) = delete;
    GameThread& operator=(const GameThread&) = delete;
    // Any thread but this one: stops the thread and returns once it stopped.
    // A pass in progress finishes; no new pass begins, not even a due one of
    // a paused thread.
    ~GameThread();

    // Creator's thread, before start.
    void setPeriod(double seconds) { period.store(seconds); }
    double getPeriod() const { return period.load(); }
    // Sets the state to running and starts the thread. Once. A thread that
    // cannot be made ends the program (startThread).
    void start();

    // Main thread: running to paused (a pass in progress finishes first).
    void pause();
    // Main thread: paused to running; the next pass comes one period from now.
    // Takes the thread's mutex, never waits for a pass in progress (a pass may
    // wait for another process: a save for another copy's lock).
    void resume();
    // Any thread but this one: returns once no pass is in progress (at once
    // when none is). A running thread may begin its next pass right after;
    // pause it first to keep it from doing so. Takes the thread's mutex, then
    // the pass mutex, which the thread holds through each pass.
    void waitUntilIdle();

    std::int32_t getState() const { return state.load(); }
    // The thread's currentThreadId once it runs, 0 before. Any thread.
    std::uint32_t getThreadId() const { return threadId.load(); }

private:
    void run();
    void runPass(double elapsedSeconds);

    std::atomic<std::int32_t> state{ThreadConstructed};
    std::atomic<std::uint32_t> threadId{0};
    std::mutex mutex;
    // Held through each pass, and taken before `mutex` is let go, so that a
    // pass begun under `mutex` is waited for by whoever takes both.
    std::mutex passMutex;
    std::condition_variable wake;
    std::int64_t lastPass = 0; // guarded by mutex
    std::atomic<double> period{0.02};
    Pass pass;
    const std::shared_ptr<Timer> timer;
    std::thread thread;
};

} // namespace VQ

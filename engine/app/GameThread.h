// The tick thread: runs the game's rules at a fixed rate (50 passes a second
// by default). A pass comes when one period has passed since the start of the
// previous pass; a late pass is not made up, the next one gets the longer
// elapsed time. It can be paused (iconified window) and resumed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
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

    // The default pass runs the dispatcher's tick queue, the game's tick, the
    // graphics engine's timed records and the sound engine's update.
    GameThread();
    // For tests: a thread running another pass.
    explicit GameThread(Pass pass);
    GameThread(const GameThread&) = delete;
    GameThread& operator=(const GameThread&) = delete;
    // Any thread but this one: stops the thread and returns once it stopped.
    // A paused thread wakes and may run one last pass first.
    ~GameThread();

    // Creator's thread, before start.
    void setPeriod(double seconds) { period.store(seconds); }
    double getPeriod() const { return period.load(); }
    // Sets the state to running and starts the thread. Once.
    void start();

    // Main thread: running to paused (a pass in progress finishes first).
    void pause();
    // Main thread: paused to running; the next pass comes one period from now.
    // Takes the thread's mutex.
    void resume();

    std::int32_t getState() const { return state.load(); }

private:
    void run();
    void runPass(double elapsedSeconds);

    std::atomic<std::int32_t> state{ThreadConstructed};
    std::mutex mutex;
    std::condition_variable wake;
    std::int64_t lastPass = 0; // guarded by mutex
    std::atomic<double> period{0.02};
    Pass pass;
    std::thread thread;
};

} // namespace VQ

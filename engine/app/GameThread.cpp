// The tick thread's loop and pass.
#include "engine/app/GameThread.h"

#include "engine/audio/SoundEngine.h"
#include "engine/core/Clock.h"
#include "engine/app/Engine.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/StartThread.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/platform/Platform.h"

#include <exception>

namespace VQ {

namespace {
void engineTickPass(double elapsedSeconds)
{
    Engine& engine = Engine::instance();
    engine.eventDispatcher->runTickQueue();
    if (engine.game)
        engine.game->tick(elapsedSeconds);
    if (engine.graphicsEngine)
        engine.graphicsEngine->updateTimedRecords(elapsedSeconds);
    if (engine.soundEngine)
        engine.soundEngine->update(elapsedSeconds);
}
} // namespace

std::int64_t GameThread::Timer::now()
{
    return clockTicksNow();
}

void GameThread::Timer::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t due,
    const std::function<bool()>& woken)
{
    wake.wait_until(lock, clockTimePoint(due), woken);
}

void GameThread::Timer::waitWhilePaused(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
    const std::function<bool()>& resumed)
{
    wake.wait(lock, resumed);
}

GameThread::GameThread() : GameThread(engineTickPass) {}

GameThread::GameThread(Pass passIn, std::shared_ptr<Timer> timerIn) : pass(std::move(passIn)), timer(std::move(timerIn))
{
}

GameThread::~GameThread()
{
    // The stop state is stored before the mutex is taken, so the thread sees
    // it even while it is about to wait.
    state.store(ThreadStopRequested);
    {
        std::lock_guard lock(mutex);
        wake.notify_all();
    }
    if (thread.joinable())
        thread.join();
}

void GameThread::start()
{
    state.store(ThreadRunning);
    thread = startThread("the tick thread", [this] { run(); });
}

void GameThread::pause()
{
    std::int32_t expected = ThreadRunning;
    state.compare_exchange_strong(expected, ThreadPaused);
}

void GameThread::resume()
{
    std::lock_guard lock(mutex);
    std::int32_t expected = ThreadPaused;
    if (state.compare_exchange_strong(expected, ThreadRunning)) {
        lastPass = timer->now();
        wake.notify_all();
    }
}

void GameThread::waitUntilIdle()
{
    // With the thread's mutex held no pass begins; one begun before holds
    // the pass mutex until it ends.
    std::lock_guard lock(mutex);
    std::lock_guard passing(passMutex);
}

void GameThread::run()
{
    Platform::setCurrentThreadName("vq-tick");
    threadId.store(currentThreadId());
    {
        std::lock_guard lock(mutex);
        lastPass = timer->now();
    }
    for (;;) {
        const std::int32_t now = state.load();
        if (now != ThreadRunning && now != ThreadPaused)
            break;
        std::unique_lock lock(mutex);
        if (state.load() == ThreadPaused)
            timer->waitWhilePaused(lock, wake, [this] { return state.load() != ThreadPaused; });
        // Woken by a stop: no new pass begins once one is asked for, even
        // when a pass is due (the stop comes with the end of the run, when
        // the game has shut down).
        if (state.load() != ThreadRunning)
            continue;
        const std::int64_t reading = timer->now();
        const double elapsed = static_cast<double>(reading - lastPass) / ticksPerSecond;
        const double periodSeconds = period.load();
        if (!(periodSeconds > elapsed)) {
            lastPass = reading;
            // The pass runs without the thread's mutex: a resume or a stop
            // never waits for it.
            std::lock_guard passing(passMutex);
            lock.unlock();
            runPass(elapsed);
        } else {
            // Sleep until the pass is due, to the clock's own resolution, so
            // the thread never polls the clock; a pause or a stop wakes it
            // early.
            const std::int64_t due = lastPass + static_cast<std::int64_t>(periodSeconds * ticksPerSecond);
            timer->waitUntil(lock, wake, due, [this] { return state.load() != ThreadRunning; });
        }
    }
    state.store(ThreadStopped);
}

void GameThread::runPass(double elapsedSeconds)
{
    try {
        pass(elapsedSeconds);
    } catch (const std::exception& e) {
        fatalError("Exception in tick thread: %s", e.what());
    } catch (...) {
        fatalError("Exception in tick thread.");
    }
}

} // namespace VQ

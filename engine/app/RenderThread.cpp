// The draw thread's loop, resize step and frame pass.
#include "engine/app/RenderThread.h"

#include "engine/core/Clock.h"
#include "engine/app/Engine.h"
#include "engine/core/EngineEvents.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/StartThread.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/platform/Platform.h"
#include "engine/text/GlyphAtlas.h"

#include <exception>

namespace VQ {

// The given size seeds the pending size, and run always makes a resize step on its first turn, so
// the first viewport uses it unless a newer size was set before then.
RenderThread::RenderThread(RenderSurface& surfaceIn, double intervalSeconds, std::int32_t width, std::int32_t height)
    : interval(intervalSeconds), surface(surfaceIn), pendingWidth(width), pendingHeight(height)
{
}

RenderThread::~RenderThread()
{
    // Stored before the mutex is taken, so the thread cannot miss it.
    state.store(ThreadStopRequested);
    {
        std::lock_guard lock(mutex);
        wake.notify_all();
    }
    // A RenderThread whose start was never called has no joinable thread, so destroying it returns
    // at once.
    if (thread.joinable())
        thread.join();
}

void RenderThread::start()
{
    state.store(ThreadRunning);
    // The state is set to running before the thread exists; otherwise run's first check could
    // still read ThreadConstructed and leave the loop at once.
    thread = startThread("the draw thread", [this] { run(); });
}

void RenderThread::setFramebufferSize(std::int32_t width, std::int32_t height)
{
    pendingWidth.store(width);
    pendingHeight.store(height);
    // The flag is stored last, so a draw thread that sees it has the new width and height stored
    // already; later calls overwrite the size, and one flag covers them all.
    resized.store(true);
}

namespace {
// Any exception out of a step ends the program through fatalError, with the message when it is a
// std::exception, so none leaves the thread.
template <typename Step>
void guarded(Step step)
{
    try {
        step();
    } catch (const std::exception& e) {
        fatalError("Exception in draw thread: %s", e.what());
    } catch (...) {
        fatalError("Exception in draw thread.");
    }
}
} // namespace

void RenderThread::run()
{
    Platform::setCurrentThreadName("vq-draw");
    threadId.store(currentThreadId());
    surface.makeContextCurrent();
    surface.loadGLEntryPoints();
    guarded([] { Engine::instance().graphicsEngine->initialiseGL(); });
    // Forces the first resize step, whether or not setFramebufferSize was called.
    resized.store(true);
    // The first frame is due at once: nothing is on screen yet.
    lastFrame = clockTicksNow() - static_cast<std::int64_t>(interval.load() * ticksPerSecond);
    for (;;) {
        const std::int32_t now = state.load();
        if (now != ThreadRunning && now != ThreadPaused)
            break;
        std::unique_lock lock(mutex);
        // Blocks while paused; the mutex then stays held for the rest of the turn, through the
        // resize step and the frame pass.
        wake.wait(lock, [this] { return state.load() != ThreadPaused; });
        const std::int64_t reading = clockTicksNow();
        const double elapsed = static_cast<double>(reading - lastFrame) / ticksPerSecond;
        if (resized.exchange(false))
            guarded([this] { resizeStep(); });
        const double intervalSeconds = interval.load();
        // True when elapsed is at least the interval: with 1/60 s, 0.010 s elapsed sleeps and
        // 0.017 s draws. lastFrame takes the reading from before the resize step, so that step's
        // time counts toward the next interval.
        if (!(intervalSeconds > elapsed)) {
            lastFrame = reading;
            guarded([this] { framePass(); });
        } else {
            // Sleep until the next frame is due; a stop wakes the thread.
            const std::int64_t due = lastFrame + static_cast<std::int64_t>(intervalSeconds * ticksPerSecond);
            // setFramebufferSize does not notify, so a resize is seen at the latest when the frame
            // is due; the flag stays set and the next turn makes the step.
            wake.wait_until(lock, clockTimePoint(due), [this] { return state.load() != ThreadRunning || resized.load(); });
        }
    }
    // The context is released before the state reads stopped.
    surface.releaseContext();
    state.store(ThreadStopped);
}

void RenderThread::resizeStep()
{
    Engine& engine = Engine::instance();
    GraphicsEngine& graphics = *engine.graphicsEngine;
    const std::int32_t width = pendingWidth.load();
    const std::int32_t height = pendingHeight.load();
    graphics.restoreGraphics();
    graphics.setViewportAndPixelSize(
        ViewportRect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, width, height);
    graphics.applyViewport();
    const float scale = graphics.getDisplayScale();
    // Listeners get the size divided by the display scale: a 2560 by 1440 framebuffer at scale 2
    // gives 1280 by 720.
    ThreadEventListeners<ScreenSizeChangedEvent>::trigger(
        ScreenSizeChangedEvent{static_cast<float>(width) / scale, static_cast<float>(height) / scale});
}

void RenderThread::framePass()
{
    Engine& engine = Engine::instance();
    GraphicsEngine& graphics = *engine.graphicsEngine;
    graphics.recordRenderThread();
    graphics.saveDefaultFramebuffer();
    graphics.getDrawList().flush();
    graphics.getDrawList().run();
    engine.eventDispatcher->runDrawQueue();
    const std::int64_t reading = clockTicksNow();
    // Seconds since the previous frame pass, whose reading the graphics engine keeps as its frame
    // clock.
    const double frameSeconds = static_cast<double>(reading - graphics.getFrameClock()) / ticksPerSecond;
    graphics.setFrameClock(reading);
    // Glyph atlas pages go up at most once per frame.
    GlyphPageTexture::setFrameClock(reading);
    // Without a game the update is skipped, but the frame is still drawn and swapped.
    if (engine.game)
        engine.game->update(frameSeconds);
    graphics.renderFrame();
    surface.swapBuffers();
    // The start-up benchmark and anyone reading the log see when the window
    // first showed something.
    if (frameCount.fetch_add(1) == 0)
        logMessage(LogInfo, "RenderThread: first frame drawn.");
}

} // namespace VQ

// The draw thread: owns the window's OpenGL context and draws at most one
// frame per interval (1/60 s). On its first turn and after every resize it
// resizes the view; a frame runs the graphics engine's queued work, the
// dispatcher's draw queue, the game's update and the frame itself, then swaps
// buffers. Between frames it sleeps until the next one is due. Nothing pauses it.
#pragma once

#include "engine/app/GameThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace VQ {

// What the draw thread needs of the window; the window code implements it.
class RenderSurface {
public:
    virtual ~RenderSurface() = default;
    // Draw thread: make the window's context current on the calling thread.
    virtual void makeContextCurrent() = 0;
    // Draw thread, once the context is current: look up the OpenGL entry
    // points beyond OpenGL 1.1.
    virtual void loadGLEntryPoints() = 0;
    // Draw thread: release the context before the thread ends.
    virtual void releaseContext() = 0;
    // Draw thread: show the drawn frame.
    virtual void swapBuffers() = 0;
};

class RenderThread {
public:
    // Caller keeps ownership of the surface; it must outlive the thread.
    // `width` and `height` are the framebuffer's size at creation.
    RenderThread(RenderSurface& surface, double intervalSeconds, std::int32_t width, std::int32_t height);
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;
    // Any thread but this one: stops the thread and returns once it stopped.
    ~RenderThread();

    // Sets the state to running and starts the thread. Once. A thread that
    // cannot be made ends the program (startThread).
    void start();

    // Main thread: the framebuffer size changed. Several changes between two
    // frames give one resize step, with the latest size.
    void setFramebufferSize(std::int32_t width, std::int32_t height);

    std::int32_t getState() const { return state.load(); }
    // Frames drawn so far. Any thread.
    std::uint64_t getFrameCount() const { return frameCount.load(); }
    // The draw thread's currentThreadId, 0 until it has begun. Any thread.
    std::uint32_t getThreadId() const { return threadId.load(); }

private:
    void run();
    void resizeStep();
    void framePass();

    std::atomic<std::int32_t> state{ThreadConstructed};
    std::mutex mutex;
    std::condition_variable wake;
    std::int64_t lastFrame = 0; // draw thread only
    std::atomic<double> interval;
    RenderSurface& surface;
    std::atomic<bool> resized{false};
    std::atomic<std::int32_t> pendingWidth;
    std::atomic<std::int32_t> pendingHeight;
    std::atomic<std::uint64_t> frameCount{0};
    std::atomic<std::uint32_t> threadId{0};
    std::thread thread;
};

} // namespace VQ

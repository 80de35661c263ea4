// The hand-off of GPU work to the draw thread, as the graphics objects of
// this folder use it (textures, buffers, shadow maps, shaders). Any thread.
#pragma once

#include <cstdint>
#include <functional>

namespace VQ {

// Runs `work` at once when the caller is the draw thread, else queues it for
// the draw thread's next frame (in posting order). Any thread.
void postToRenderThread(std::function<void()> work);

// Whether the caller is the recorded draw thread. Any thread.
bool onRenderThread();

// Where posted work goes. The graphics engine installs itself; without one
// (headless tests, or before the engine exists) work waits in a local queue
// that runLocalRenderQueue empties, and the draw thread is whichever thread
// called setLocalRenderThread.
struct RenderThreadTarget {
    std::function<void(std::function<void()>)> post;
    std::function<bool()> isRenderThread;
};
void setRenderThreadTarget(RenderThreadTarget target);
void clearRenderThreadTarget();

// The local queue: marks the caller as the draw thread, and runs everything
// queued so far on the calling thread, in order.
void setLocalRenderThread();
void runLocalRenderQueue();
// How many functions wait in the local queue. Any thread.
size_t localRenderQueueSize();

} // namespace VQ

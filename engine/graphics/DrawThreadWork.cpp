// The hand-off of GPU work to the draw thread: through the installed target
// (the graphics engine), else through a small local queue.
#include "engine/graphics/DrawThreadWork.h"

#include <mutex>
#include <thread>
#include <vector>

namespace VQ {

namespace {

// The installed target; callers copy its functions out under this lock and call them after
// releasing it.
std::mutex targetMutex;
RenderThreadTarget target; // guarded by targetMutex

std::mutex localMutex;
std::vector<std::function<void()>> localQueue; // guarded by localMutex
// A default id matches no thread, so until setLocalRenderThread runs, onRenderThread returns false
// when no target is installed.
std::thread::id localRenderThread;            // guarded by localMutex

} // namespace

void setRenderThreadTarget(RenderThreadTarget t)
{
    std::lock_guard<std::mutex> lock(targetMutex);
    target = std::move(t);
}

void clearRenderThreadTarget()
{
    std::lock_guard<std::mutex> lock(targetMutex);
    target = {};
}

bool onRenderThread()
{
    std::function<bool()> ask;
    {
        std::lock_guard<std::mutex> lock(targetMutex);
        // The copy is called without targetMutex held, so the callback may itself set or clear the
        // target.
        ask = target.isRenderThread;
    }
    if (ask) {
        return ask();
    }
    std::lock_guard<std::mutex> lock(localMutex);
    return localRenderThread == std::this_thread::get_id();
}

void postToRenderThread(std::function<void()> work)
{
    std::function<void(std::function<void()>)> post;
    {
        std::lock_guard<std::mutex> lock(targetMutex);
        post = target.post;
    }
    if (post) {
        post(std::move(work));
        return;
    }
    // With no target, the local draw thread runs the work inline; onRenderThread takes localMutex
    // itself, so it is called before the lock below.
    if (onRenderThread()) {
        work();
        return;
    }
    std::lock_guard<std::mutex> lock(localMutex);
    localQueue.push_back(std::move(work));
}

void setLocalRenderThread()
{
    std::lock_guard<std::mutex> lock(localMutex);
    localRenderThread = std::this_thread::get_id();
}

void runLocalRenderQueue()
{
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(localMutex);
        // The swap lets work run without the lock held; work posted while it runs waits for the
        // next call.
        work.swap(localQueue);
    }
    for (auto& w : work) {
        w();
    }
}

size_t localRenderQueueSize()
{
    std::lock_guard<std::mutex> lock(localMutex);
    return localQueue.size();
}

} // namespace VQ

// Batches of draw-thread work.
#include "engine/core/DrawListQueue.h"

#include "engine/core/ThreadIdentity.h"

#include <utility>

namespace VQ {

DrawListQueue::DrawListQueue(const std::atomic<std::uint32_t>& drawThreadIdIn)
    : drawThreadId(drawThreadIdIn)
{
}

bool DrawListQueue::onDrawThread() const
{
    const std::uint32_t id = drawThreadId.load(std::memory_order_acquire);
    return id != 0 && id == currentThreadId();
}

void DrawListQueue::push(const Work& work)
{
    if (onDrawThread()) {
        // Runs inline without a lock, so work that pushes more work from the draw thread also runs
        // at once.
        work();
        return;
    }
    append(work);
}

void DrawListQueue::append(const Work& work)
{
    std::lock_guard lock(pendingMutex);
    pending.push_back(work);
}

void DrawListQueue::flush()
{
    std::vector<Work> batch;
    {
        std::lock_guard lock(pendingMutex);
        // Swapping leaves pending empty, so the next push starts a new batch.
        batch.swap(pending);
    }
    std::lock_guard lock(batchMutex);
    batches.push_back(std::move(batch));
}

void DrawListQueue::run()
{
    std::vector<std::vector<Work>> taken;
    {
        std::lock_guard lock(batchMutex);
        // Batches are swapped out before running, so work that appends or flushes from inside run
        // files new batches for the next run instead of blocking on batchMutex.
        taken.swap(batches);
    }
    for (std::vector<Work>& batch : taken)
        for (Work& work : batch)
            work();
}

} // namespace VQ

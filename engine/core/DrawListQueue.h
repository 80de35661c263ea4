// Work for the draw thread gathered in batches. A push made on the draw thread
// runs at once; a push from any other thread joins the open batch, a flush
// closes the batch, and the draw thread runs the closed batches in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace VQ {

class DrawListQueue {
public:
    using Work = std::function<void()>;

    // `drawThreadId` is where the draw thread records its thread number
    // (0 until it has done so, and then no caller counts as the draw thread).
    // Caller keeps ownership; it must outlive the queue.
    explicit DrawListQueue(const std::atomic<std::uint32_t>& drawThreadId);
    DrawListQueue(const DrawListQueue&) = delete;
    DrawListQueue& operator=(const DrawListQueue&) = delete;

    // Any thread. On the draw thread the work runs before push returns (also
    // from inside run); otherwise a copy joins the open batch. Takes the
    // pending mutex.
    void push(const Work& work);
    // Any thread: always adds the work to the open batch, also on the draw
    // thread, for work that must wait for the batch's turn.
    void append(const Work& work);
    // Any thread: closes the open batch (even an empty one). Takes the pending
    // mutex, then the batch mutex, never both at once.
    void flush();
    // Draw thread only: runs every closed batch, oldest first, outside the locks.
    void run();

    // Any thread: whether the caller is the recorded draw thread.
    bool onDrawThread() const;

private:
    const std::atomic<std::uint32_t>& drawThreadId;
    std::mutex pendingMutex;
    std::mutex batchMutex;
    std::vector<Work> pending;             // guarded by pendingMutex
    std::vector<std::vector<Work>> batches; // guarded by batchMutex
};

} // namespace VQ

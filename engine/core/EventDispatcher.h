// The two cross-thread work queues of the process: one run by the tick thread
// at the start of every tick pass, one run by the draw thread in every frame.
// Each is double-buffered: producers append under the queue's mutex, the
// consumer swaps the lists and runs the taken one outside the lock.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace VQ {

class EventDispatcher {
public:
    using Work = std::function<void()>;

    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Any thread; takes the tick (draw) mutex.
    void postTick(Work work);
    void postDraw(Work work);

    // Tick thread only. Runs everything posted before the swap, in posting
    // order; work posted meanwhile runs in the next pass. An empty function
    // raises std::bad_function_call.
    void runTickQueue();
    // Draw thread only; the same for the draw queue.
    void runDrawQueue();

private:
    static void runSwapped(std::mutex& mutex, std::vector<Work>*& write, std::vector<Work>*& read);

    std::mutex tickMutex;
    std::mutex drawMutex;
    std::vector<Work> firstDrawList;
    std::vector<Work> secondDrawList;
    std::vector<Work>* drawWriteList = &firstDrawList; // guarded by drawMutex
    std::vector<Work>* drawReadList = &secondDrawList; // draw thread only
    std::vector<Work> firstTickList;
    std::vector<Work> secondTickList;
    std::vector<Work>* tickWriteList = &firstTickList; // guarded by tickMutex
    std::vector<Work>* tickReadList = &secondTickList; // tick thread only
};

} // namespace VQ

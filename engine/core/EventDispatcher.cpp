// The tick and draw work queues.
#include "engine/core/EventDispatcher.h"

#include <utility>

namespace VQ {

void EventDispatcher::postTick(Work work)
{
    std::lock_guard lock(tickMutex);
    tickWriteList->push_back(std::move(work));
}

void EventDispatcher::postDraw(Work work)
{
    std::lock_guard lock(drawMutex);
    drawWriteList->push_back(std::move(work));
}

void EventDispatcher::runTickQueue()
{
    runSwapped(tickMutex, tickWriteList, tickReadList);
}

void EventDispatcher::runDrawQueue()
{
    runSwapped(drawMutex, drawWriteList, drawReadList);
}

void EventDispatcher::runSwapped(std::mutex& mutex, std::vector<Work>*& write, std::vector<Work>*& read)
{
    std::vector<Work>* taken;
    {
        std::lock_guard lock(mutex);
        std::swap(write, read);
        taken = read;
    }
    // Empty the taken list even when a function throws, so no work is run twice.
    struct Clear {
        std::vector<Work>* list;
        ~Clear() { list->clear(); }
    } clear{taken};
    for (Work& work : *taken)
        work();
}

} // namespace VQ

// The room the run needs for its threads from the window on; see
// ThreadHeadroom.h.
#include "engine/app/ThreadHeadroom.h"

#include <algorithm>
#include <cstdio>

namespace VQ {

ThreadsNeeded threadsNeededFromTheWindowOn(unsigned cores)
{
    ThreadsNeeded needed;
    needed.own = 4;
    needed.renderer = 2 * std::max(cores, 1u);
    needed.spare = 4;
    return needed;
}

std::string threadRoomShortage(const Platform::UserThreads& threads, unsigned cores)
{
    const ThreadsNeeded needed = threadsNeededFromTheWindowOn(cores);
    if (!threads.limited || (threads.inUse < threads.limit && threads.limit - threads.inUse >= needed.total()))
        return {};
    char line[256];
    std::snprintf(line, sizeof line,
        "MainThread: this user may have %llu processes and threads (ulimit -u) and has %llu; the window and play "
        "need %u more: %u of the game's own, %u for the software renderer (two per core on %u), %u to spare.",
        static_cast<unsigned long long>(threads.limit), static_cast<unsigned long long>(threads.inUse),
        needed.total(), needed.own, needed.renderer, std::max(cores, 1u), needed.spare);
    return line;
}

} // namespace VQ

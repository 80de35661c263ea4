// The room the run needs for its threads from the window on; see
// ThreadHeadroom.h.
#include "engine/app/ThreadHeadroom.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace VQ {
namespace {

// The renderer makes no more than this many threads per pool, and takes a
// negative LP_NUM_THREADS for as many.
constexpr unsigned rendererMostPerPool = 32;
// Larger counts are taken as this, the most threads Linux can number at
// once (pid_max's ceiling), so that the sums cannot overflow.
constexpr unsigned long long largestCount = 1u << 22;

// The count LP_NUM_THREADS gives, read as the renderer reads it; nullopt
// when it holds no number.
std::optional<unsigned> threadsAskedFor(const char* lpNumThreads)
{
    if (lpNumThreads == nullptr)
        return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(lpNumThreads, &end, 0);
    if (end == lpNumThreads)
        return std::nullopt;
    if (value < 0)
        return rendererMostPerPool;
    // Above the renderer's most only asks for more room than it takes.
    return static_cast<unsigned>(std::min(static_cast<unsigned long long>(value), largestCount));
}

} // namespace

ThreadsNeeded threadsNeededFromTheWindowOn(unsigned usableCores, const char* lpNumThreads)
{
    ThreadsNeeded needed;
    needed.own = 4;
    needed.renderer = 2 * threadsAskedFor(lpNumThreads).value_or(std::max(usableCores, 1u));
    needed.spare = 4;
    return needed;
}

std::string threadRoomShortage(const Platform::UserThreads& threads, unsigned usableCores, const char* lpNumThreads)
{
    const ThreadsNeeded needed = threadsNeededFromTheWindowOn(usableCores, lpNumThreads);
    if (!threads.limited || (threads.inUse < threads.limit && threads.limit - threads.inUse >= needed.total()))
        return {};
    const std::optional<unsigned> asked = threadsAskedFor(lpNumThreads);
    char per[64];
    if (asked)
        std::snprintf(per, sizeof per, "two per thread LP_NUM_THREADS asks for: %u", *asked);
    else
        std::snprintf(per, sizeof per, "two per core it may run on: %u", std::max(usableCores, 1u));
    char line[256];
    std::snprintf(line, sizeof line,
        "MainThread: this user may have %llu processes and threads (ulimit -u) and has %llu; the window and play "
        "need %u more: %u of the game's own, %u for the software renderer (%s), %u to spare.",
        static_cast<unsigned long long>(threads.limit), static_cast<unsigned long long>(threads.inUse),
        needed.total(), needed.own, needed.renderer, per, needed.spare);
    return line;
}

} // namespace VQ

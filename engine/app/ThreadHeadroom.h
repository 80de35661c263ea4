// Whether the user's limit on processes and threads leaves room for the
// threads that the run makes from the window on. Mesa's software renderer
// makes two threads per core the program may run on (its CPU affinity, not
// every core of the machine; none on a single core, where two are counted
// all the same) as the window's context is created (one to rasterise, one
// for compute work), or two per thread LP_NUM_THREADS asks for, and waits
// for ever for those it could not make, so a limit that leaves the game's
// own threads room but not the renderer's would hang the window's creation
// without a word. The main thread checks before it opens the window and
// ends the run with one line when the room is short.
#pragma once

#include "engine/platform/UserThreads.h"

#include <string>

namespace VQ {

// The threads made from the window on.
struct ThreadsNeeded {
    unsigned own = 0;      // the game's: draw, tick, quit-signal watcher, shutdown watch
    unsigned renderer = 0; // the software renderer's, two per core or per LP_NUM_THREADS
    unsigned spare = 0;    // for what the drivers make later (a shader cache's writers)
    unsigned total() const { return own + renderer + spare; }
};

// `usableCores`: the cores the program may run on, 0 (not known) counting
// as one. `lpNumThreads`: LP_NUM_THREADS, null when it is not set; read as
// the renderer reads it (a number in decimal, octal or hex, anything after
// it ignored), it replaces the cores, and what holds no number is ignored.
ThreadsNeeded threadsNeededFromTheWindowOn(unsigned usableCores, const char* lpNumThreads = nullptr);

// Any thread. The line that says what is short (the limit, the threads in
// use, what is needed), or empty when the user's room suffices: no limit,
// or one that leaves at least what is needed. Arguments as above.
std::string threadRoomShortage(
    const Platform::UserThreads& threads, unsigned usableCores, const char* lpNumThreads = nullptr);

} // namespace VQ

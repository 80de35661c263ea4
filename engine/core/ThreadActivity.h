// What each thread of the engine is busy with, noted by the thread itself at
// the few places where it may wait on the outside world (loading the game
// data, reading a saved file, loading a font), so that a shutdown that cannot
// wait for a thread can say what it was doing.
// Any thread; every operation takes the activity mutex.
#pragma once

#include <cstdint>
#include <string>

namespace VQ {

// While it lives, the calling thread is doing `what`. Notes nest: the
// thread's activity is its notes in order, joined by ": ". Made and destroyed
// on one thread, innermost first.
class ActivityNote {
public:
    explicit ActivityNote(std::string what);
    ~ActivityNote();
    ActivityNote(const ActivityNote&) = delete;
    ActivityNote& operator=(const ActivityNote&) = delete;
};

// What the thread of that id (currentThreadId) is doing now; empty when it
// has no note.
std::string threadActivity(std::uint32_t threadId);

} // namespace VQ

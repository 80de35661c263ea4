// What each thread of the engine is busy with, noted by the thread itself at
// the few places where it may wait on the outside world (loading the game
// data, reading a saved file, loading a font), so that a shutdown that cannot
// wait for a thread can say what it was doing; and whether it is writing a
// save, which a shutdown waits for longer than for anything else.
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

// While it lives, the calling thread is writing a save of the file `path`
// (reading what is there to merge it, the new file's bytes, their flush, the
// rename), past any wait for another copy's save lock: a quit waits for the
// save to land rather than end the run in the middle of it (ShutdownWatch).
// Marks nest; made and destroyed on one thread, innermost first.
class SaveWriteMark {
public:
    explicit SaveWriteMark(std::string path);
    ~SaveWriteMark();
    SaveWriteMark(const SaveWriteMark&) = delete;
    SaveWriteMark& operator=(const SaveWriteMark&) = delete;
};

// The file the thread of that id is writing a save of (its outermost mark);
// empty when it is writing none.
std::string saveBeingWritten(std::uint32_t threadId);

} // namespace VQ

// Troubles with the saved files, to be told to the player once each: saves
// that failed, once per kind of file and cause, and each damaged file set
// aside, by the name it was kept under; and waits for another copy of the
// program's save, while they last. The settings store and the player's
// progress report here; the game installs the function that shows the
// message once play has started, and gets at once whatever was reported
// before.
// Any thread; every operation takes the save-problems mutex.
#pragma once

#include "engine/platform/Platform.h"

#include <cstddef>
#include <functional>
#include <string>

namespace VQ {

enum class SavedFile { Progress, Settings };

enum class SaveProblem {
    NoSpace,    // the disk is full (or the user's quota, or a file-size limit)
    NotAllowed, // the folder or file may not be written
    Unreadable, // the saved file exists but cannot be read, so it is left alone and not saved over
    SetAside,   // the saved file was damaged and is kept under another name (the detail)
    NoResources, // the saved file could not be opened for want of descriptors or memory; the next save tries again
    Other,
};

// The cause of a failed write as the player is told it.
SaveProblem saveProblemFor(Platform::WriteProblem problem);

// Records a trouble. Each (file, problem, detail) is passed on once per run:
// to the handler when one is installed, else kept until one is. `detail` is
// the name a damaged file was set aside under (SetAside), else empty.
void reportSaveProblem(SavedFile file, SaveProblem problem, const std::string& detail = {});

// Installs the function that tells the player; problems kept so far are
// passed to it at once, in the order reported. An empty function keeps later
// problems until the next one is installed. The handler runs on the thread
// that reports, outside the mutex. The second form is for handlers that
// need no detail; the third (`{}` or nullptr) installs none.
void setSaveProblemHandler(std::function<void(SavedFile, SaveProblem, const std::string&)> handler);
void setSaveProblemHandler(std::function<void(SavedFile, SaveProblem)> handler);
void setSaveProblemHandler(std::nullptr_t);

// While one lives, problems are kept rather than told, even with a handler
// installed; when the last one goes, those kept are told in order (on the
// thread that lets it go). A route holds one from the moment it ends until
// its results have been asked for, so that a save that failed at the end is
// told over the results rather than under them.
class SaveProblemHold {
public:
    SaveProblemHold();
    ~SaveProblemHold();
    SaveProblemHold(const SaveProblemHold&) = delete;
    SaveProblemHold& operator=(const SaveProblemHold&) = delete;
};

// A save that waits for another copy of the program to release the file's
// lock. Unlike the problems above, every wait is told, at once, whatever
// holds them: Started when it has lasted long enough for the player to
// wonder, Ended when it is over (after a Started only). The handler runs on
// the waiting thread, outside the mutex; with none installed the wait is
// told to nobody, since it is over by the time one is.
enum class SaveWait { Started, Ended };
void tellSaveWait(SavedFile file, SaveWait stage);
// Installs the function that tells the player of waits; empty installs none.
void setSaveWaitHandler(std::function<void(SavedFile, SaveWait)> handler);

// Forgets every problem reported and the handlers (tests).
void resetSaveProblems();

} // namespace VQ

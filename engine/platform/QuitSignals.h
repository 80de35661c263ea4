// The operating system's requests to end the program: SIGTERM, SIGINT
// (Ctrl-C) and SIGHUP (the terminal closed). During start-up there is
// nothing to save yet, so one ends the process at once, after one line; only
// a save in progress is let finish first. Once the main loop hears them,
// they only raise a flag and release a waiting watcher, so the program ends
// through its ordinary shutdown, exactly as when the window is closed.
#pragma once

namespace VQ::Platform {

// Installs the handlers of SIGTERM, SIGINT and SIGHUP, in the start-up
// phase. Main thread, first thing at start-up; calling it again changes
// nothing.
void installQuitSignalHandlers();

// Who acts on a quit signal.
enum class QuitSignalPhase {
    // The handler itself: it logs one line and ends the process with status
    // 0, at once, or when no save is in progress any more (SaveInProgress).
    StartUp,
    // The main loop: the handler only raises the flag and releases the
    // watcher (waitForQuitSignal).
    MainLoop,
};
// Main thread: the program hands the signals to the main loop once the loop
// and its watcher are ready, and never back. Any thread may call it; tests
// set either phase.
void setQuitSignalPhase(QuitSignalPhase phase);

// While one lives, a quit signal in the start-up phase does not end the
// process: the last one to go ends it then, so that a save is either whole
// or not begun. Every save of a file holds one (writeFileAtomically). Any
// thread; its operations are lock-free atomics.
class SaveInProgress {
public:
    SaveInProgress();
    ~SaveInProgress();
    SaveInProgress(const SaveInProgress&) = delete;
    SaveInProgress& operator=(const SaveInProgress&) = delete;
};

// Whether a quit signal has arrived since start-up. Any thread (the flag is
// a lock-free atomic, the only thing the handler touches).
bool quitSignalReceived();

// The signal number of the first quit signal received, 0 when none.
int quitSignalNumber();

// Blocks the calling thread until a quit signal arrives (true; at once when
// one already came) or cancelQuitSignalWait is called (false). For a watcher
// thread that wakes a loop which cannot be woken from a signal handler.
bool waitForQuitSignal();
// Any thread: ends every present and later waitForQuitSignal with false,
// unless a signal already ended it.
void cancelQuitSignalWait();

} // namespace VQ::Platform

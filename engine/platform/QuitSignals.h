// The operating system's requests to end the program (SIGTERM, SIGINT): they
// only raise a flag and release a waiting watcher, so the program ends
// through its ordinary shutdown, exactly as when the window is closed.
#pragma once

namespace VQ::Platform {

// Installs the handlers of SIGTERM and SIGINT. Main thread, at start-up;
// calling it again changes nothing.
void installQuitSignalHandlers();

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

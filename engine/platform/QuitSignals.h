// The operating system's requests to end the program (SIGTERM, SIGINT): they
// only raise a flag that the main loop reads, so the program ends through
// its ordinary shutdown, exactly as when the window is closed.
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

} // namespace VQ::Platform

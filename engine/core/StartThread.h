// How the engine makes its threads (draw, tick, IO, the quit-signal watcher
// and the shutdown watch). The program cannot run without any of them, so a
// thread that the system refuses to make (its limit on the user's processes
// and threads reached, or no memory for a stack) ends the program at once
// with one line naming the thread, instead of an uncaught exception.
#pragma once

#include <functional>
#include <thread>

namespace VQ {

// Any thread: starts a thread running `body`. `role` names it for the line
// ("the draw thread"). When it cannot be made: the fatal error "Engine:
// cannot start <role> (<reason>); ..." and status 1. Never returns an empty
// thread.
std::thread startThread(const char* role, std::function<void()> body);

} // namespace VQ

// SIGTERM and SIGINT handlers. The handler does nothing but store into
// lock-free atomics, which is safe in a signal handler; the main loop turns
// the flag into a window close on its next turn (it wakes every millisecond).
#include "engine/platform/QuitSignals.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace VQ::Platform {

namespace {

std::atomic<bool> received{false};
std::atomic<int> firstSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the quit signal handler needs lock-free atomics");

extern "C" void onQuitSignal(int number)
{
    int none = 0;
    firstSignal.compare_exchange_strong(none, number);
    received.store(true);
}

} // namespace

void installQuitSignalHandlers()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Restart interrupted system calls: the other threads' reads and waits
    // must not fail because a signal passed by.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool quitSignalReceived()
{
    return received.load();
}

int quitSignalNumber()
{
    return firstSignal.load();
}

} // namespace VQ::Platform

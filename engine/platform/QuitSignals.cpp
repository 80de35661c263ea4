// SIGTERM and SIGINT handlers. The handler only stores into lock-free
// atomics and posts a semaphore, both safe in a signal handler; a watcher
// thread waiting on the semaphore then wakes the main loop in the ordinary
// way, and the main loop turns the flag into a window close.
#include "engine/platform/QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <semaphore.h>

namespace VQ::Platform {

namespace {

std::atomic<bool> received{false};
std::atomic<bool> cancelled{false};
std::atomic<int> firstSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the quit signal handler needs lock-free atomics");

sem_t wakeSemaphore;
std::once_flag semaphoreReady;

void prepareSemaphore()
{
    std::call_once(semaphoreReady, [] { sem_init(&wakeSemaphore, 0, 0); });
}

extern "C" void onQuitSignal(int number)
{
    const int savedErrno = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, number);
    received.store(true);
    sem_post(&wakeSemaphore);
    errno = savedErrno;
}

} // namespace

void installQuitSignalHandlers()
{
    prepareSemaphore();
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

bool waitForQuitSignal()
{
    prepareSemaphore();
    for (;;) {
        if (received.load())
            return true;
        if (cancelled.load())
            return false;
        if (sem_wait(&wakeSemaphore) != 0) {
            if (errno == EINTR)
                continue;
            return received.load();
        }
        // Every post comes after one of the flags was set; pass it on so
        // that other waiters see it too.
        sem_post(&wakeSemaphore);
    }
}

void cancelQuitSignalWait()
{
    prepareSemaphore();
    cancelled.store(true);
    sem_post(&wakeSemaphore);
}

} // namespace VQ::Platform

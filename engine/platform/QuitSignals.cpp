// SIGTERM, SIGINT and SIGHUP handlers. The handler only touches lock-free
// atomics, posts a semaphore, and in the start-up phase writes one line and
// calls _exit, all safe in a signal handler. In the main-loop phase a
// watcher thread waiting on the semaphore wakes the main loop in the
// ordinary way, and the main loop turns the flag into a window close.
#include "engine/platform/QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <semaphore.h>
#include <unistd.h>

namespace VQ::Platform {

namespace {

std::atomic<bool> received{false};
std::atomic<bool> cancelled{false};
std::atomic<int> firstSignal{0};
std::atomic<int> phase{static_cast<int>(QuitSignalPhase::StartUp)};
// Saves in progress (SaveInProgress objects alive).
std::atomic<int> saves{0};
// A start-up signal came while a save was in progress: the end of the last
// save ends the process.
std::atomic<bool> endAfterSave{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the quit signal handler needs lock-free atomics");

const char* signalName(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a quit signal";
    }
}

// Appends `text` to `line` at `length`, within `size`. Safe in a signal handler.
void append(char* line, std::size_t size, std::size_t& length, const char* text)
{
    for (; *text != '\0' && length + 1 < size; ++text)
        line[length++] = *text;
}

// One log line with a single write(2), as every log line is written. Safe in
// a signal handler.
void sayStartUpQuit(int number, const char* outcome)
{
    char line[160];
    std::size_t length = 0;
    append(line, sizeof line, length, "QuitSignals: ");
    append(line, sizeof line, length, signalName(number));
    append(line, sizeof line, length, " during start-up; ");
    append(line, sizeof line, length, outcome);
    append(line, sizeof line, length, "\n");
    if (write(STDERR_FILENO, line, length) < 0) {
        // Nothing to do: the program ends all the same.
    }
}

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
    const bool first = firstSignal.compare_exchange_strong(none, number);
    received.store(true);
    if (phase.load() == static_cast<int>(QuitSignalPhase::StartUp)) {
        // The flag is raised before the count is read, and a save lowers the
        // count before it reads the flag: one of the two sees the other.
        endAfterSave.store(true);
        if (saves.load() == 0) {
            if (first)
                sayStartUpQuit(number, "ending at once, with nothing to save yet.");
            _exit(0);
        }
        if (first)
            sayStartUpQuit(number, "ending as soon as the save in progress is done.");
    }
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
    // One handler at a time: the others wait until it returns.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGHUP);
    // Restart interrupted system calls: the other threads' reads and waits
    // must not fail because a signal passed by.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void setQuitSignalPhase(QuitSignalPhase next)
{
    phase.store(static_cast<int>(next));
}

SaveInProgress::SaveInProgress()
{
    saves.fetch_add(1);
}

SaveInProgress::~SaveInProgress()
{
    if (saves.fetch_sub(1) == 1 && endAfterSave.load())
        _exit(0);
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

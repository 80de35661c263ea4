// A stand-in for a file system that never answers, for the program tests:
// preloaded into the program (LD_PRELOAD), it makes every open(2) or fopen(3)
// of the path in VQ_TEST_STUCK_OPEN wait for ever, as an open on a hung
// network mount would. It says so on standard error first, so that the test knows the
// thread is held. Every other open goes through untouched.
// With VQ_TEST_NO_MORE_THREADS naming a path, the first open of that path
// lowers the process's limit on its user's processes and threads
// (RLIMIT_NPROC) to the threads it has at that moment, so that the next
// thread it makes is refused, as by a system at its limit; it says so, and
// the open goes on.
// With VQ_TEST_HELD_RENAME naming a path, a rename(2) onto that path (the
// last step of a save) waits until the file named by
// VQ_TEST_HELD_RENAME_RELEASE exists, looked for every 10 ms, saying so
// first: a test holds a save in the middle and lets it go.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

void holdIfStuck(const char* path)
{
    const char* stuck = getenv("VQ_TEST_STUCK_OPEN");
    if (stuck == nullptr || path == nullptr || strcmp(stuck, path) != 0)
        return;
    static const char said[] = "StuckOpen: holding this open for ever.\n";
    if (write(2, said, sizeof said - 1) < 0) {
        // Nothing to do: the hold goes on all the same.
    }
    for (;;)
        pause();
}

// The threads of this process now.
rlim_t threadsNow()
{
    rlim_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const struct dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(tasks);
    }
    return count;
}

void limitThreadsAt(const char* path)
{
    static int done = 0;
    const char* at = getenv("VQ_TEST_NO_MORE_THREADS");
    if (at == nullptr || path == nullptr || strcmp(at, path) != 0 || __atomic_exchange_n(&done, 1, __ATOMIC_SEQ_CST))
        return;
    const rlim_t threads = threadsNow();
    const struct rlimit limit = {threads, threads};
    static const char said[] = "StuckOpen: no more threads from now on.\n";
    if (threads == 0 || setrlimit(RLIMIT_NPROC, &limit) != 0)
        return;
    if (write(2, said, sizeof said - 1) < 0) {
        // Nothing to do: the limit holds all the same.
    }
}

void holdRename(const char* to)
{
    const char* held = getenv("VQ_TEST_HELD_RENAME");
    const char* release = getenv("VQ_TEST_HELD_RENAME_RELEASE");
    if (held == nullptr || release == nullptr || to == nullptr || strcmp(held, to) != 0 || access(release, F_OK) == 0)
        return;
    static const char said[] = "StuckOpen: holding this rename until released.\n";
    if (write(2, said, sizeof said - 1) < 0) {
        // Nothing to do: the hold goes on all the same.
    }
    while (access(release, F_OK) != 0) {
        const struct timespec step = {0, 10 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
}

using OpenFunction = int (*)(const char*, int, ...);

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    holdIfStuck(path);
    limitThreadsAt(path);
    static const auto next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    holdIfStuck(path);
    limitThreadsAt(path);
    static const auto next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open64"));
    return next(path, flags, mode);
}

FILE* fopen(const char* path, const char* mode)
{
    holdIfStuck(path);
    limitThreadsAt(path);
    using Next = FILE* (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "fopen"));
    return next(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    holdIfStuck(path);
    limitThreadsAt(path);
    using Next = FILE* (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "fopen64"));
    return next(path, mode);
}

int rename(const char* from, const char* to)
{
    holdRename(to);
    using Next = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}

} // extern "C"

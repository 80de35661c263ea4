// The system's limit on a user's processes and threads (RLIMIT_NPROC, as
// `ulimit -u` sets it), and how many the user has now: what a program that
// is about to make many threads (a software GL driver makes them by the
// core) has room for; and what that driver counts its threads by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VQ::Platform {

struct UserThreads {
    // False when nothing holds the user to a limit: none is set, or the
    // process's real user is root, whom the system does not hold to it.
    bool limited = false;
    // The processes and threads the user may have, all programs together.
    std::uint64_t limit = 0;
    // The processes and threads the user has now; only counted when limited.
    std::uint64_t inUse = 0;
};

// Any thread. Linux holds the limit against every process and thread of the
// process's real user; they are counted from /proc, in which processes of
// other users that the system hides from this one are not of the user
// anyway.
UserThreads userThreads();

// Any thread. The cores the calling thread may run on: its CPU affinity (as
// taskset or a container's cpu set limits it), or the cores online when that
// cannot be read; at least one. Mesa's software renderer makes its threads
// by these.
unsigned usableCores();

// Any thread. LP_NUM_THREADS, by which the user tells Mesa's software
// renderer how many threads to make; nullopt when it is not set.
std::optional<std::string> rendererThreadSetting();

} // namespace VQ::Platform

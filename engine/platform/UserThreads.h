// The system's limit on a user's processes and threads (RLIMIT_NPROC, as
// `ulimit -u` sets it), and how many the user has now: what a program that
// is about to make many threads (a software GL driver makes them by the
// core) has room for.
#pragma once

#include <cstdint>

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

} // namespace VQ::Platform

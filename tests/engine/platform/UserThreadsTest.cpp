// Platform::userThreads: the user's limit on processes and threads and how
// many the user has, counted over all the user's programs; and
// Platform::usableCores, the cores the process may run on. As root each
// count runs in a child process as a user of its own, whose only processes
// and threads are the child's, so the count is exact (root is not held to
// the limit). An ordinary user's other programs count too and come and go
// as they will: the child counts them just before and after it asks, and a
// case holds when what it is told is theirs and the child's, tried again
// while they change under it.
#include "engine/platform/UserThreads.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PinnedCores.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int cannotSetTheLimit = 2;
constexpr int toldOtherwise = 1;

// Sets the soft limit on the user's processes and threads, the hard one
// with it where it lies below (which only root may raise).
bool setProcessLimit(rlim_t value)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NPROC, &limit) != 0)
        return false;
    limit.rlim_cur = value;
    if (limit.rlim_max != RLIM_INFINITY && (value == RLIM_INFINITY || value > limit.rlim_max))
        limit.rlim_max = value;
    return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// `extra` more threads of this process, each waiting until the object goes.
class WaitingThreads {
public:
    // Throws std::system_error when a thread cannot be made (the limit).
    explicit WaitingThreads(unsigned extra)
    {
        try {
            for (unsigned i = 0; i < extra; ++i) {
                threads.emplace_back([this] {
                    std::unique_lock lock(mutex);
                    ++waiting;
                    changed.notify_all();
                    changed.wait(lock, [this] { return done; });
                });
            }
        } catch (...) {
            release();
            throw;
        }
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting == extra; });
    }
    ~WaitingThreads() { release(); }
    WaitingThreads(const WaitingThreads&) = delete;
    WaitingThreads& operator=(const WaitingThreads&) = delete;

private:
    void release()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
            changed.notify_all();
        }
        for (std::thread& thread : threads)
            thread.join();
        threads.clear();
    }

    std::mutex mutex;
    std::condition_variable changed;
    unsigned waiting = 0;
    bool done = false;
    std::vector<std::thread> threads;
};

struct CountCase {
    const char* name;
    bool asRoot;
    // The limit over what the user's other programs have (nothing, for a
    // user of its own).
    rlim_t limit;
    unsigned extraThreads;
    bool limited;
};

// In the child: has `c.extraThreads` more threads wait while it asks, and
// compares what it is told with what is expected. `ownUser`: the child is
// a user of its own with its limit set; otherwise it sets it over the
// user's other programs for each try. 0 when they agree; otherwise what
// was told goes to standard error.
int askWithThreads(const CountCase& c, bool ownUser)
{
    constexpr int tries = 100;
    VQ::Platform::UserThreads told;
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    std::uint64_t limit = c.limit;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (!ownUser && c.limit == RLIM_INFINITY && !setProcessLimit(RLIM_INFINITY))
            return cannotSetTheLimit;
        if (!ownUser && c.limit != RLIM_INFINITY) {
            // The user's other programs, counted under a limit as high as
            // may be set.
            rlimit highest{};
            if (getrlimit(RLIMIT_NPROC, &highest) != 0
                || !setProcessLimit(highest.rlim_max != RLIM_INFINITY ? highest.rlim_max : rlim_t{1} << 30))
                return cannotSetTheLimit;
            const std::uint64_t others = VQ::Platform::userThreads().inUse - 1;
            limit = others + c.limit;
            if (!setProcessLimit(limit))
                return cannotSetTheLimit;
        }
        before = VQ::Platform::userThreads().inUse;
        try {
            const WaitingThreads waiting(c.extraThreads);
            told = VQ::Platform::userThreads();
        } catch (const std::system_error&) {
            continue; // the user's other programs took the room meanwhile
        }
        after = VQ::Platform::userThreads().inUse;
        const std::uint64_t expectedInUse = c.limited ? before + c.extraThreads : 0;
        const bool alone = !ownUser || !c.limited || before == 1;
        if (told.limited == c.limited && told.limit == (c.limited ? limit : 0) && told.inUse == expectedInUse
            && before == after && alone)
            return 0;
    }
    std::fprintf(stderr, "told: limited %d, limit %llu, in use %llu (%llu before, %llu after, limit set %llu)\n",
        told.limited ? 1 : 0, static_cast<unsigned long long>(told.limit),
        static_cast<unsigned long long>(told.inUse), static_cast<unsigned long long>(before),
        static_cast<unsigned long long>(after), static_cast<unsigned long long>(limit));
    return toldOtherwise;
}

TEST(UserThreads, CountsEveryProcessAndThreadOfTheUserAgainstItsLimit)
{
    const bool root = geteuid() == 0;
    const uid_t user = VQTest::userOfItsOwn();
    if (root && !VQTest::canBecome(user))
        GTEST_SKIP() << "this system does not let the test become user " << user;
    const CountCase cases[] = {
        {"one process", false, 50, 0, true},
        {"one process and three more threads", false, 50, 3, true},
        {"one process and three more threads, under the limit's edge", false, 4, 3, true},
        {"no limit", false, RLIM_INFINITY, 3, false},
        {"root, whom the limit does not hold", true, 50, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRoot && !root) {
            std::printf("%s: not tried, it needs root\n", c.name);
            continue;
        }
        const int status = VQTest::runInChild(
            [&] {
                if (!root)
                    return askWithThreads(c, false);
                // Set first: only root may raise a limit.
                const rlimit limit{c.limit, c.limit};
                if (setrlimit(RLIMIT_NPROC, &limit) != 0)
                    return cannotSetTheLimit;
                if (!c.asRoot && (setgid(user) != 0 || setuid(user) != 0))
                    return VQTest::childCannotDropPrivileges;
                return askWithThreads(c, true);
            },
            std::chrono::seconds(60));
        if (c.limit == RLIM_INFINITY && status == cannotSetTheLimit) {
            // Lifting the limit takes CAP_SYS_RESOURCE, which a container may
            // withhold even from root; an ordinary user can lift only a soft
            // limit under no hard one.
            std::printf("%s: not tried, the limit cannot be lifted here\n", c.name);
            continue;
        }
        EXPECT_EQ(status, 0);
    }
}

// The cores are those of the process's affinity (as taskset sets it), not
// all the machine's. Each case runs in a child pinned to the first cores
// the test may use.
TEST(UserThreads, CountsTheCoresTheProcessMayRunOn)
{
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    const unsigned usable = static_cast<unsigned>(CPU_COUNT(&mine));
    EXPECT_EQ(VQ::Platform::usableCores(), usable);
    for (unsigned pinned : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(pinned) + " cores");
        if (pinned >= usable) {
            std::printf("pinned to %u: not tried, the test may use only %u\n", pinned, usable);
            continue;
        }
        const int status = VQTest::runInChild([&] {
            if (!VQTest::pinToFirstCores(pinned))
                return 2;
            const unsigned told = VQ::Platform::usableCores();
            if (told == pinned)
                return 0;
            std::fprintf(stderr, "told %u cores\n", told);
            return 1;
        });
        EXPECT_EQ(status, 0);
    }
}

} // namespace

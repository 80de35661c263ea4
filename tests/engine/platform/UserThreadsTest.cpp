// Platform::userThreads: the user's limit on processes and threads and how
// many the user has, counted over all the user's programs. Each case runs in
// a child process as a user of its own, whose only processes and threads
// are the child's, so the count is exact; root is not held to the limit.
// And Platform::usableCores, the cores the process may run on.
#include "engine/platform/UserThreads.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// In the child: has `extra` more threads wait while it asks, and compares
// what it is told with what is expected. 0 when they agree; otherwise what
// was told goes to standard error.
int askWithThreads(unsigned extra, bool limited, std::uint64_t limit, std::uint64_t inUse)
{
    std::mutex mutex;
    std::condition_variable changed;
    unsigned waiting = 0;
    bool done = false;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < extra; ++i) {
        threads.emplace_back([&] {
            std::unique_lock lock(mutex);
            ++waiting;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
        });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting == extra; });
    }
    const VQ::Platform::UserThreads told = VQ::Platform::userThreads();
    {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
    for (std::thread& thread : threads)
        thread.join();
    if (told.limited == limited && told.limit == limit && told.inUse == inUse)
        return 0;
    std::fprintf(stderr, "told: limited %d, limit %llu, in use %llu\n", told.limited ? 1 : 0,
        static_cast<unsigned long long>(told.limit), static_cast<unsigned long long>(told.inUse));
    return 1;
}

TEST(UserThreads, CountsEveryProcessAndThreadOfTheUserAgainstItsLimit)
{
    constexpr int cannotSetTheLimit = 2;
    if (geteuid() != 0)
        GTEST_SKIP() << "runs as a user of its own and as root, which needs root";
    const uid_t user = VQTest::userOfItsOwn();
    if (!VQTest::canBecome(user))
        GTEST_SKIP() << "this system does not let the test become user " << user;
    const struct {
        const char* name;
        bool asRoot;
        rlim_t limit;
        unsigned extraThreads;
        bool limited;
        std::uint64_t inUse;
    } cases[] = {
        {"one process", false, 50, 0, true, 1},
        {"one process and three more threads", false, 50, 3, true, 4},
        {"one process and three more threads, under the limit's edge", false, 4, 3, true, 4},
        {"no limit", false, RLIM_INFINITY, 3, false, 0},
        {"root, whom the limit does not hold", true, 50, 3, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = VQTest::runInChild(
            [&] {
                // Set first: only root may raise a limit.
                const rlimit limit{c.limit, c.limit};
                if (setrlimit(RLIMIT_NPROC, &limit) != 0)
                    return cannotSetTheLimit;
                if (!c.asRoot && (setgid(user) != 0 || setuid(user) != 0))
                    return VQTest::childCannotDropPrivileges;
                return askWithThreads(c.extraThreads, c.limited, c.limited ? c.limit : 0, c.inUse);
            },
            std::chrono::seconds(60));
        if (c.limit == RLIM_INFINITY && status == cannotSetTheLimit) {
            // Lifting the limit takes CAP_SYS_RESOURCE, which a container may
            // withhold even from root.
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
            cpu_set_t some;
            CPU_ZERO(&some);
            unsigned taken = 0;
            for (int cpu = 0; cpu < CPU_SETSIZE && taken < pinned; ++cpu) {
                if (CPU_ISSET(cpu, &mine)) {
                    CPU_SET(cpu, &some);
                    ++taken;
                }
            }
            if (sched_setaffinity(0, sizeof some, &some) != 0)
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

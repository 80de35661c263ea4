// LeakSanitizer's check in an AddressSanitizer build, with threads that hold
// the thread-local block of a library loaded at run time (as every thread of
// the GL drivers does): the check gets through, and still finds a leak. Each
// check runs in a child of its own, its report in a file. Skipped in other
// builds.
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)

// Where the planted block's address is kept, turned inside out so that no
// word in memory points at it.
volatile std::uintptr_t hiddenBlock = 0;

__attribute__((noinline)) void plantLeak()
{
    hiddenBlock = ~reinterpret_cast<std::uintptr_t>(new char[40]);
}

// In the child: loads the library, has `threads` threads take its
// thread-local block and wait, and runs a leak check while they wait. The
// status: 0 for no leak, 1 for a leak found, 2 or 3 when the library could
// not be loaded. A check that crashes ends the child with the runtime's own
// status.
int checkWithThreadsHoldingThreadLocals(int threads, bool leak)
{
    void* library = dlopen(VQ_THREAD_LOCAL_LIBRARY, RTLD_NOW);
    if (library == nullptr)
        return 2;
    auto block = reinterpret_cast<char* (*)()>(dlsym(library, "threadLocalBlock"));
    if (block == nullptr)
        return 3;
    block();
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool done = false;
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&] {
            block();
            std::unique_lock lock(mutex);
            ++waiting;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
        });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting == threads; });
    }
    if (leak)
        plantLeak();
    const int found = __lsan_do_recoverable_leak_check();
    {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
    for (std::thread& t : running)
        t.join();
    return found != 0 ? 1 : 0;
}

#endif

class LeakCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#if !defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "an AddressSanitizer build's check";
#endif
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The child's exit status and what it wrote on standard error.
    std::pair<int, std::string> runCheck([[maybe_unused]] int threads, [[maybe_unused]] bool leak)
    {
        const std::string report = folder + "/report.txt";
        int status = -1;
#if defined(__SANITIZE_ADDRESS__)
        status = VQTest::runInChild(
            [&] {
                const int fd = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || dup2(fd, 2) < 0)
                    return 4;
                return checkWithThreadsHoldingThreadLocals(threads, leak);
            },
            std::chrono::seconds(120));
#endif
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        return {status, text.str()};
    }

    std::string folder = "/tmp/vq-leak-check-XXXXXX";
};

// A check over threads holding a loaded library's thread-local blocks ends
// without a report (a crash of the check's tracer ends the child otherwise).
TEST_F(LeakCheckTest, GetsThroughThreadsHoldingALoadedLibrarysThreadLocals)
{
    for (int threads : {1, 64}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const auto [status, report] = runCheck(threads, false);
        EXPECT_EQ(status, 0) << report;
        EXPECT_EQ(report.find("Tracer caught signal"), std::string::npos) << report;
    }
}

// The same check finds a block that nothing points at, and names where it
// was allocated.
TEST_F(LeakCheckTest, StillFindsABlockNothingPointsAt)
{
    const auto [status, report] = runCheck(64, true);
    EXPECT_EQ(status, 1) << report;
    EXPECT_NE(report.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << report;
    EXPECT_NE(report.find("40 byte(s)"), std::string::npos) << report;
    EXPECT_NE(report.find("plantLeak"), std::string::npos) << report;
}

} // namespace

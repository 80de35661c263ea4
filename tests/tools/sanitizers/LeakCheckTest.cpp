// LeakSanitizer's check in an AddressSanitizer build, with threads that hold
// the thread-local block of a library loaded at run time (as every thread of
// the GL drivers does): with the build's own options the check gets through,
// and still finds a leak; with the runtime's old setting
// (intercept_tls_get_addr=1) its tracer crashes, which is why the build
// starts without it. Each check runs in a program of its own
// (child/LeakCheckChild.cpp), its report in a file. Skipped in other builds.
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace {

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

    // The check's exit status and what it wrote on standard error, run with
    // `threads` threads holding the library's thread-locals, a planted leak
    // or none, and the runtime options `options` after the test's own.
    std::pair<int, std::string> runCheck(int threads, bool leak, const std::string& options = "")
    {
        const std::string report = folder + "/report.txt";
        const int status = VQTest::runInChild(
            [&] {
                const int fd = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || dup2(fd, 2) < 0)
                    return 6;
                if (!options.empty()) {
                    const char* given = std::getenv("ASAN_OPTIONS");
                    const std::string all = (given != nullptr ? std::string(given) + ":" : std::string()) + options;
                    setenv("ASAN_OPTIONS", all.c_str(), 1);
                }
                const std::string count = std::to_string(threads);
                execl(VQ_LEAK_CHECK_CHILD, VQ_LEAK_CHECK_CHILD, count.c_str(), leak ? "leak" : "no-leak",
                    static_cast<char*>(nullptr));
                return 7;
            },
            std::chrono::seconds(120));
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

// With the runtime's old setting, the same check over the same threads
// crashes in its tracer: what the build's options keep away.
TEST_F(LeakCheckTest, TheOldSettingCrashesTheTracer)
{
    for (int threads : {1, 64}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const auto [status, report] = runCheck(threads, false, "intercept_tls_get_addr=1");
        EXPECT_NE(status, 0) << report;
        EXPECT_NE(status, VQTest::childTimedOut) << report;
        EXPECT_NE(report.find("Tracer caught signal"), std::string::npos) << report;
        EXPECT_NE(report.find("LeakSanitizer has encountered a fatal error"), std::string::npos) << report;
    }
}

} // namespace

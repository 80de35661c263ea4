// startThread: a thread the system makes runs its body; one it refuses (the
// limit on the user's processes and threads reached) ends the process with
// one line naming the thread and status 1, instead of an uncaught
// exception. Each case runs in a child process of its own, as an
// unprivileged user (root is not held to the limit).
#include "engine/core/StartThread.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// What the child returns when startThread came back from a refused thread,
// and when an exception escaped it.
constexpr int returnedWithoutAThread = 102;
constexpr int exceptionEscaped = 103;

TEST(StartThread, ARefusedThreadEndsTheProcessWithOneLineNamingIt)
{
    const struct {
        const char* role;
        bool limited; // to one process or thread for the user: none can be made
        int status;
        std::string line;
    } cases[] = {
        {"the draw thread", true, 1,
            "Engine: cannot start the draw thread (Resource temporarily unavailable); the system allows this user no "
            "more threads or has no memory for one (see ulimit -u).\n"},
        {"the quit-signal watcher", true, 1,
            "Engine: cannot start the quit-signal watcher (Resource temporarily unavailable); the system allows this "
            "user no more threads or has no memory for one (see ulimit -u).\n"},
        {"a thread the system makes", false, 0, ""},
    };
    const fs::path log = fs::temp_directory_path() / ("vq_start_thread_" + std::to_string(getpid()) + ".log");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const int status = VQTest::runInChild(
            [&] {
                const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
                    return 100;
                const rlimit one{1, 1};
                if (c.limited && setrlimit(RLIMIT_NPROC, &one) != 0)
                    return 101;
                std::atomic<bool> ran{false};
                try {
                    std::thread thread = VQ::startThread(c.role, [&] { ran = true; });
                    if (!thread.joinable())
                        return returnedWithoutAThread;
                    thread.join();
                } catch (...) {
                    return exceptionEscaped;
                }
                return ran ? 0 : 104;
            },
            std::chrono::seconds(30), true);
        std::ifstream in(log);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(log);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(written, c.line);
    }
}

} // namespace

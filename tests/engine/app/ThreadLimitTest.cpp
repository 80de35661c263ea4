// Every thread the engine makes, refused by the system (the limit on the
// user's processes and threads reached), ends the program with one line
// naming the thread and status 1, not with an uncaught exception. Each case
// runs in a child process of its own, as an unprivileged user (root is not
// held to the limit) whose limit is one: no thread at all can be made.
#include "engine/app/GameThread.h"
#include "engine/app/RenderThread.h"
#include "engine/app/ShutdownWatch.h"
#include "engine/core/IOEngine.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// A window that is never drawn to: its thread is never made.
class NoSurface : public VQ::RenderSurface {
public:
    void makeContextCurrent() override {}
    void loadGLEntryPoints() override {}
    void releaseContext() override {}
    void swapBuffers() override {}
};

TEST(ThreadLimit, AThreadThatCannotBeMadeEndsTheProgramWithOneLine)
{
    const struct {
        const char* role;
        std::function<void()> make;
    } cases[] = {
        {"the tick thread",
            [] {
                VQ::GameThread thread([](double) {});
                thread.start();
            }},
        {"the draw thread",
            [] {
                NoSurface surface;
                VQ::RenderThread thread(surface, 1.0 / 60.0, 800, 600);
                thread.start();
            }},
        {"the IO thread", [] { VQ::IOEngine io; }},
        {"the shutdown watch", [] { VQ::ShutdownWatch watch; }},
    };
    const fs::path log = fs::temp_directory_path() / ("vq_thread_limit_" + std::to_string(getpid()) + ".log");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const int status = VQTest::runInChild(
            [&] {
                const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
                    return 100;
                const rlimit one{1, 1};
                if (setrlimit(RLIMIT_NPROC, &one) != 0)
                    return 101;
                try {
                    c.make();
                } catch (...) {
                    return 103; // what escaped would have ended the program by abort()
                }
                return 102; // not reached: the thread could not be made
            },
            std::chrono::seconds(30), true);
        std::ifstream in(log);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(log);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(written, std::string("Engine: cannot start ") + c.role
                               + " (Resource temporarily unavailable); the system allows this user no more threads "
                                 "or has no memory for one (see ulimit -u).\n");
    }
}

} // namespace

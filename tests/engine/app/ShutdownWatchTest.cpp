// The end of a run as the program has it: a thread that never stops, and a
// watch with its own ending, which ends the process at once after the line.
// In a child process of its own (the thread tests run without forks).
#include "engine/app/GameThread.h"
#include "engine/app/ShutdownWatch.h"
#include "engine/core/ThreadActivity.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(ShutdownWatch, ByDefaultItEndsTheProcessAfterTheLine)
{
    const auto log = std::filesystem::temp_directory_path() / ("vq_watch_" + std::to_string(getpid()) + ".log");
    const int status = VQTest::runInChild([&] {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0)
            return 100;
        // A tick pass that never returns.
        std::promise<void> started;
        std::promise<void> never;
        std::shared_future<void> letGo = never.get_future().share();
        auto thread = std::make_shared<VQ::GameThread>([&started, letGo](double) {
            const VQ::ActivityNote note("reading /saves/player.fb");
            started.set_value();
            letGo.wait();
        });
        thread->setPeriod(0.0);
        thread->start();
        started.get_future().wait();
        VQ::ShutdownWatch watch(300ms);
        watch.waitingFor("the tick thread", thread->getThreadId(), "a tick");
        thread.reset();
        return 101; // not reached: the thread never stops
    });
    std::ifstream in(log);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    EXPECT_EQ(status, 1) << (status == VQTest::childTimedOut ? "the process did not end" : "");
    EXPECT_EQ(written,
        "MainThread: could not wait for the tick thread, busy with reading /saves/player.fb, for 0.3 s; ending the "
        "program without it.\n");
}

} // namespace

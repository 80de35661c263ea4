// SIGTERM, SIGINT and SIGHUP: during start-up each ends the process at once
// with one line (a save in progress is let finish first); once the main
// loop hears them, they only raise the quit flag and the process goes on.
// Each case runs in a child process of its own, which starts with no signal
// received and ends as the case needs; its checks are reported there and its
// exit status says whether they held.
#include "engine/platform/Platform.h"
#include "engine/platform/QuitSignals.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

const struct {
    int number;
    const char* name;
} quitSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `body` in a child with the checks of GoogleTest: their failures are
// reported by the child, and its status is 1 when one of them failed there,
// else what the body returns.
int inChild(const std::function<int()>& body)
{
    std::fflush(stdout);
    return VQTest::runInChild([&] {
        const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int before = result.total_part_count();
        int status = body();
        for (int i = before; i < result.total_part_count(); ++i) {
            if (result.GetTestPartResult(i).failed())
                status = 1;
        }
        std::fflush(stdout);
        return status;
    });
}

// A folder of the test's own, removed at the end.
struct Scratch {
    Scratch() : path(fs::temp_directory_path() / ("vq_quit_" + std::to_string(getpid())))
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() { fs::remove_all(path); }
    fs::path path;
};

// In a child: standard error (where the line goes) into `log`.
bool sendErrorsTo(const fs::path& log)
{
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return fd >= 0 && dup2(fd, STDERR_FILENO) >= 0;
}

TEST(QuitSignals, InTheMainLoopTheyRaiseTheFlagInsteadOfEndingTheProcess)
{
    for (const auto& s : quitSignals) {
        SCOPED_TRACE(s.name);
        const int status = inChild([&] {
            EXPECT_FALSE(VQ::Platform::quitSignalReceived());
            EXPECT_EQ(VQ::Platform::quitSignalNumber(), 0);
            VQ::Platform::installQuitSignalHandlers();
            VQ::Platform::installQuitSignalHandlers(); // twice changes nothing
            VQ::Platform::setQuitSignalPhase(VQ::Platform::QuitSignalPhase::MainLoop);
            if (std::raise(s.number) != 0)
                return 2;
            EXPECT_TRUE(VQ::Platform::quitSignalReceived());
            EXPECT_EQ(VQ::Platform::quitSignalNumber(), s.number);
            // A second signal keeps the first one's number and still ends nothing.
            const int other = s.number == SIGTERM ? SIGINT : SIGTERM;
            if (std::raise(other) != 0)
                return 3;
            EXPECT_TRUE(VQ::Platform::quitSignalReceived());
            EXPECT_EQ(VQ::Platform::quitSignalNumber(), s.number);
            return 0;
        });
        EXPECT_EQ(status, 0) << (status > 128 ? "the signal ended the process" : "");
    }
}

TEST(QuitSignals, AWaitingWatcherIsReleasedByTheSignal)
{
    for (const auto& s : quitSignals) {
        SCOPED_TRACE(s.name);
        const int status = inChild([&] {
            VQ::Platform::installQuitSignalHandlers();
            VQ::Platform::setQuitSignalPhase(VQ::Platform::QuitSignalPhase::MainLoop);
            std::atomic<int> result{-1};
            std::thread watcher([&] { result.store(VQ::Platform::waitForQuitSignal() ? 1 : 0); });
            if (std::raise(s.number) != 0)
                return 2;
            watcher.join();
            EXPECT_EQ(result.load(), 1);
            // A later wait returns at once, and cancelling does not undo a signal.
            VQ::Platform::cancelQuitSignalWait();
            EXPECT_TRUE(VQ::Platform::waitForQuitSignal());
            return 0;
        });
        EXPECT_EQ(status, 0);
    }
}

// Nothing is saved yet during start-up: the signal ends the process at once,
// with status 0 and one line naming it.
TEST(QuitSignals, DuringStartUpTheyEndTheProcessAtOnce)
{
    const Scratch scratch;
    for (const auto& s : quitSignals) {
        SCOPED_TRACE(s.name);
        const fs::path log = scratch.path / (std::string(s.name) + ".log");
        const int status = VQTest::runInChild([&] {
            if (!sendErrorsTo(log))
                return 100;
            VQ::Platform::installQuitSignalHandlers(); // in the start-up phase
            std::raise(s.number);
            return 101; // not reached
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(readWhole(log),
            std::string("QuitSignals: ") + s.name + " during start-up; ending at once, with nothing to save yet.\n");
    }
}

// A signal that comes while a file is being saved waits for the save: the
// process ends as the save is done, the file whole and nothing left beside it.
TEST(QuitSignals, DuringStartUpASaveInProgressIsFinishedFirst)
{
    const Scratch scratch;
    const fs::path log = scratch.path / "save.log";
    const fs::path saved = scratch.path / "preferences.fb";
    const int status = VQTest::runInChild([&] {
        if (!sendErrorsTo(log))
            return 100;
        VQ::Platform::installQuitSignalHandlers();
        // The signal comes in the middle of the save, once its temporary
        // file exists and before its bytes are written.
        VQ::Platform::setAtomicWritePause([](const std::string&) {
            std::raise(SIGTERM);
            static const char goesOn[] = "the save goes on\n";
            if (write(STDERR_FILENO, goesOn, sizeof goesOn - 1) < 0)
                _exit(102);
        });
        std::string error;
        VQ::Platform::writeFileAtomically(saved.string(), "whole", 5, error);
        return 101; // not reached: the end of the save ends the process
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readWhole(log), "QuitSignals: SIGTERM during start-up; ending as soon as the save in progress is "
                              "done.\nthe save goes on\n");
    EXPECT_EQ(readWhole(saved), "whole");
    for (const auto& entry : fs::directory_iterator(scratch.path))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// The last of several saves in progress ends the process, whichever thread
// it is on; a signal after the hand-over to the main loop ends nothing.
TEST(QuitSignals, TheLastSaveInProgressEndsTheStartUp)
{
    const Scratch scratch;
    const fs::path log = scratch.path / "saves.log";
    const int status = VQTest::runInChild([&] {
        if (!sendErrorsTo(log))
            return 100;
        VQ::Platform::installQuitSignalHandlers();
        auto first = std::make_unique<VQ::Platform::SaveInProgress>();
        std::atomic<bool> signalled{false};
        std::thread other([&] {
            const VQ::Platform::SaveInProgress second;
            std::raise(SIGINT);
            signalled.store(true);
        }); // `second` ends here, with `first` still in progress
        other.join();
        if (!signalled.load())
            return 102;
        static const char between[] = "one save still in progress\n";
        if (write(STDERR_FILENO, between, sizeof between - 1) < 0)
            return 103;
        first.reset();
        return 101; // not reached
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readWhole(log), "QuitSignals: SIGINT during start-up; ending as soon as the save in progress is "
                              "done.\none save still in progress\n");

    const int mainLoop = inChild([] {
        VQ::Platform::installQuitSignalHandlers();
        VQ::Platform::setQuitSignalPhase(VQ::Platform::QuitSignalPhase::MainLoop);
        {
            const VQ::Platform::SaveInProgress saving;
            std::raise(SIGTERM);
        }
        EXPECT_TRUE(VQ::Platform::quitSignalReceived());
        return 0;
    });
    EXPECT_EQ(mainLoop, 0);
}

} // namespace

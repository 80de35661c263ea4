// SIGTERM and SIGINT only raise the quit flag: the process goes on and its
// main loop decides when to end.
#include "engine/platform/QuitSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

TEST(QuitSignals, RaiseTheFlagInsteadOfEndingTheProcess)
{
    EXPECT_FALSE(VQ::Platform::quitSignalReceived());
    EXPECT_EQ(VQ::Platform::quitSignalNumber(), 0);
    VQ::Platform::installQuitSignalHandlers();
    VQ::Platform::installQuitSignalHandlers(); // twice changes nothing
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(VQ::Platform::quitSignalReceived());
    EXPECT_EQ(VQ::Platform::quitSignalNumber(), SIGTERM);
    // A second signal keeps the first one's number and still ends nothing.
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(VQ::Platform::quitSignalReceived());
    EXPECT_EQ(VQ::Platform::quitSignalNumber(), SIGTERM);
}

TEST(QuitSignals, AWaitingWatcherIsReleasedByTheSignal)
{
    VQ::Platform::installQuitSignalHandlers();
    std::atomic<int> result{-1};
    std::thread watcher([&] { result.store(VQ::Platform::waitForQuitSignal() ? 1 : 0); });
    ASSERT_EQ(std::raise(SIGINT), 0);
    watcher.join();
    EXPECT_EQ(result.load(), 1);
    // A later wait returns at once, and cancelling does not undo a signal.
    VQ::Platform::cancelQuitSignalWait();
    EXPECT_TRUE(VQ::Platform::waitForQuitSignal());
}

} // namespace

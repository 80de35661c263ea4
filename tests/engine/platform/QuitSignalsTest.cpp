// SIGTERM and SIGINT only raise the quit flag: the process goes on and its
// main loop decides when to end.
#include "engine/platform/QuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>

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

} // namespace

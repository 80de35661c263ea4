// The X server goes away under the running game (a remote session dropped,
// the display server restarted): the program says so in one line naming the
// display and ends at once with a failure status, neither hanging nor killed
// by a signal. The test runs its own Xvfb, so it can stop it.
#include "tests/game/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(XServerLossProgramTest, LosingTheXServerEndsTheRunAtOnce)
{
    if (!onPath("Xvfb"))
        GTEST_SKIP() << "needs Xvfb";
    VQTest::ScratchFolder scratch{"/tmp/trambeo-test-XXXXXX"};
    ASSERT_FALSE(scratch.path.empty());
    auto server = std::make_unique<VQTest::PrivateXServer>();
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display);
    const std::string name = display;
    VQTest::Program program(scratch.path);
    ASSERT_TRUE(program.waitForLog(VQTest::playStarts, 120s)) << program.log();
    const std::size_t beforeLoss = program.mark();
    server.reset();
    // The ending itself is immediate (well under a second), but the wait is
    // the program tests' shared deadline: a loaded machine may be slow to
    // schedule the program. The status and the line show how it ended; a
    // hang shows as no end by the deadline.
    const int status = program.waitForExit();
    const std::string log = program.log();
    ASSERT_NE(status, -1) << "the program did not end\n" << log;
    EXPECT_EQ(status, EXIT_FAILURE) << "an exit status, not a signal (128 + its number)\n" << log;
    EXPECT_NE(log.find("MainThread: lost the connection to the X server " + name + "; ending now.", beforeLoss),
        std::string::npos)
        << log;
    EXPECT_EQ(program.count("the X server"), 1u) << log;
}

} // namespace

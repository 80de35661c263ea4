// The real program while a save waits for another copy of the game to let
// go of the save lock: the wait's message shows once the wait has lasted a
// second and goes when the wait ends, whatever else the screens do. The
// waits here come at the start, where a damaged progress file is moved
// aside only under the lock; the screen flow's own tests cover a wait that
// outlasts a transition. Checked by the "UIStack:" lines the program logs as
// screens come and go.
#include "tests/game/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;



// A damaged progress file at the start, while another copy holds the save
// lock: the start waits for the lock on the loading screen and says so. Let
// go once the message shows, the message goes with the wait (on a machine
// slow enough, the wait may run out first: it goes then), before the first
// transition clears the loading screen; that transition does not bring it
// back, and the damaged file's own message comes over the play.
TEST(SaveWaitProgramTest, TheWaitsMessageGoesWhenTheWaitEnds)
{
    VQTest::ScratchFolder scratch("/tmp/trambeo-save-wait-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    const fs::path progress = home / "qor" / "ts" / "player.fb";
    int held = VQTest::holdSaveLock(home);
    ASSERT_GE(held, 0) << std::strerror(errno);
    VQTest::writeFile(progress, "this is no progress file");

    VQTest::Program program(VQTest::ProgramEnvironment::silentFromBuild(home), home / "run.log");
    const std::string shown = "UIStack: WaitMessage shown.";
    const std::string closed = "UIStack: WaitMessage closed.";
    const bool told = program.waitForLog(shown, 60s);
    const std::size_t letGo = program.mark();
    close(held);
    held = -1;
    ASSERT_TRUE(told) << program.log();
    ASSERT_TRUE(program.waitForLog(closed, 60s, letGo)) << program.log();
    ASSERT_TRUE(program.waitForLog(VQTest::playStarts, 60s)) << program.log();
    ASSERT_TRUE(program.waitForLog("UIStack: Message shown.", 60s)) << program.log();

    const std::string log = program.log();
    const std::size_t goes = log.find(closed, letGo);
    EXPECT_LT(goes, log.find("UIStack: LoadingScreen closed.")) << log;
    EXPECT_EQ(program.count(shown), 1u) << log;
    EXPECT_EQ(program.count("Screens: Message SAVE_PROGRESS_WAITING."), 1u) << log;
    EXPECT_EQ(program.count("Screens: Message SAVE_PROGRESS_SET_ASIDE"), 1u) << log;
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(60s), 0) << program.log();
}

} // namespace

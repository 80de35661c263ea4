// The real program on a hostile system: threads that the system will not
// make (the limit on the user's processes and threads), and SIGTERM, SIGINT
// and SIGHUP while the start-up is held. A thread that cannot be made, or a
// limit without room for the GL driver's threads, ends the run with one line
// saying so and status 1; a quit signal during
// start-up ends it at once with status 0, after a save in progress; in
// play, SIGHUP (the terminal closed) ends the run as SIGTERM does.
#include "engine/platform/UserThreads.h"
#include "tests/game/support/ProgramHarness.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using VQTest::Program;

constexpr uid_t nobodyId = 65534;

// Opened on the main thread during start-up, once the window is open and
// before the draw thread is made: holding it holds the start-up there, and
// the threads that exist when it is opened are all the program has made
// before the draw thread.
const fs::path windowIcon = fs::path(VQ_TEST_BINARY_DIR) / "assets" / "images" / "icon_picture.png";

class SignalsAndThreadsProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        ASSERT_FALSE(scratch.path.empty());
        // Runs as another user need to reach the scratch folder and the X
        // server.
        fs::permissions(scratch.path, fs::perms::all);
        if (const char* authority = std::getenv("XAUTHORITY")) {
            fs::copy_file(authority, scratch.path / "Xauthority");
            fs::permissions(scratch.path / "Xauthority",
                fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        }
    }

    // A new profile in `name`, the program started with the test library
    // preloaded, given `variables` (which say what it does).
    VQTest::ProgramEnvironment environment(
        const std::string& name, const std::map<std::string, std::string>& variables = {})
    {
        const fs::path home = scratch.path / name;
        fs::create_directories(home);
        fs::permissions(home, fs::perms::all);
        auto environment = VQTest::ProgramEnvironment::withDataHome(home);
        environment.variables["ALSOFT_DRIVERS"] = "null";
        if (fs::exists(scratch.path / "Xauthority"))
            environment.variables["XAUTHORITY"] = (scratch.path / "Xauthority").string();
        if (!variables.empty())
            environment.preloadTestLibrary();
        for (const auto& [variable, value] : variables)
            environment.variables[variable] = value;
        return environment;
    }

    VQTest::ScratchFolder scratch{"/tmp/trambeo-signals-XXXXXX"};
};

// The limit counts every process and thread of the program's user; root is
// not held to it, so a test run as root runs the program as "nobody". First
// the very first thread (the IO thread, made with the engine object) under
// a limit of one; then the draw thread, the one made just after the window
// opened: there the limit is lowered to the threads the program has, so
// that the next one cannot be made.
TEST_F(SignalsAndThreadsProgramTest, AThreadThatCannotBeMadeEndsTheRunWithOneLine)
{
    const struct {
        const char* role;
        bool limitedAtTheWindow; // else limited from the start
    } cases[] = {
        {"the IO thread", false},
        {"the draw thread", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        std::map<std::string, std::string> variables;
        if (c.limitedAtTheWindow)
            variables["VQ_TEST_NO_MORE_THREADS"] = windowIcon.string();
        auto environment = this->environment(c.role, variables);
        if (geteuid() == 0)
            environment.user = nobodyId;
        if (!c.limitedAtTheWindow)
            environment.processLimit = 1;
        Program program(environment, scratch.path / (std::string(c.role) + ".log"));
        EXPECT_EQ(program.waitForExit(60s), 1) << program.log();
        if (c.limitedAtTheWindow) {
            EXPECT_EQ(program.count("StuckOpen: no more threads from now on.\n"), 1u) << program.log();
        }
        EXPECT_EQ(program.count(std::string("Engine: cannot start ") + c.role
                      + " (Resource temporarily unavailable); the system allows this user no more threads or has no "
                        "memory for one (see ulimit -u).\n"),
            1u)
            << program.log();
        EXPECT_EQ(program.count("Engine: cannot start"), 1u) << program.log();
        EXPECT_EQ(program.count("terminate called"), 0u) << program.log();
    }
}

// The threads the user's programs have now, as the program counts them: in
// a child under a limit (without one the count is not made), less the child.
std::optional<std::uint64_t> threadsOfTheUser()
{
    VQTest::ChildPipe pipe;
    const int status = VQTest::runInChild([&] {
        pipe.closeReadEnd();
        rlimit limit{};
        if (getrlimit(RLIMIT_NPROC, &limit) != 0)
            return 1;
        if (limit.rlim_cur == RLIM_INFINITY) {
            limit.rlim_cur = limit.rlim_max != RLIM_INFINITY ? limit.rlim_max : rlim_t{1} << 30;
            if (setrlimit(RLIMIT_NPROC, &limit) != 0)
                return 1;
        }
        const std::string count = std::to_string(VQ::Platform::userThreads().inUse - 1);
        return write(pipe.writeEnd(), count.c_str(), count.size() + 1) == static_cast<ssize_t>(count.size() + 1) ? 0 : 1;
    });
    pipe.closeWriteEnd();
    const std::optional<std::string> count = VQTest::readTextUntilNul(pipe.readEnd());
    if (status != 0 || !count || count->empty())
        return std::nullopt;
    return std::stoull(*count);
}

// A limit that leaves the game's own threads room but not the GL driver's
// (the software renderer makes two per core the program may run on as the
// window's context is made, and waits for ever for those it cannot make)
// ends the run before the window opens, with one line saying what is short
// and status 1; a limit with room enough opens the window, and so does one
// with room for the renderer's threads on two cores when the program is
// pinned to two, though not on all the test's. As root the program runs as
// a user of its own, so that the threads the limit counts are the
// program's alone. An ordinary user's other programs count too: each limit
// is set over what they have as the case starts, and a case that their
// coming and going upset is tried again.
TEST_F(SignalsAndThreadsProgramTest, ALimitWithoutRoomForTheDriversThreadsEndsTheRunWithOneLine)
{
    const bool root = geteuid() == 0;
    const uid_t user = VQTest::userOfItsOwn();
    if (root && !VQTest::canBecome(user))
        GTEST_SKIP() << "this system does not let the test become user " << user;
    cpu_set_t usable;
    CPU_ZERO(&usable);
    ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
    const unsigned cores = static_cast<unsigned>(CPU_COUNT(&usable));
    const unsigned twoCores = std::min(cores, 2u);
    const struct {
        const char* name;
        unsigned long limit; // over what the user's other programs have
        std::optional<unsigned> pinned;
        bool opens;
    } cases[] = {
        {"room for two threads", 2, std::nullopt, false},
        {"room for a thread per core", cores + 1, std::nullopt, false},
        {"room for the renderer's threads, not the game's", 2 * cores + 4, std::nullopt, false},
        {"room enough", 4 * cores + 32, std::nullopt, true},
        // Four of the program's at the check, four of its own, four for the
        // renderer, four to spare and four more: less than the renderer
        // would need on every core of a machine of more than four.
        {"pinned to two cores, room for the renderer's threads on two", 20, 2u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string coresSaid = std::to_string(c.pinned ? twoCores : cores);
        // Empty when the run went as the case says; else what went otherwise.
        const auto tryOnce = [&](int attempt) -> std::string {
            std::uint64_t others = 0;
            if (!root) {
                const std::optional<std::uint64_t> counted = threadsOfTheUser();
                if (!counted)
                    return "the user's threads could not be counted";
                others = *counted;
            }
            const std::string limit = std::to_string(others + c.limit);
            const std::string folder = std::string(c.name) + "." + std::to_string(attempt);
            auto environment = this->environment(folder);
            if (root)
                environment.user = user;
            environment.processLimit = others + c.limit;
            environment.cores = c.pinned;
            Program program(environment, scratch.path / (folder + ".log"));
            if (c.opens) {
                if (!program.waitForLog("MainThread: window open", 60s))
                    return "the window did not open\n" + program.log();
                if (!program.signal(SIGTERM) || program.waitForExit(30s) != 0)
                    return "the run did not end with status 0 on SIGTERM\n" + program.log();
                if (program.count("processes and threads (ulimit -u)") != 0)
                    return "a shortage was logged\n" + program.log();
                return {};
            }
            if (program.waitForExit(60s) != 1)
                return "the run did not end with status 1\n" + program.log();
            if (program.count("MainThread: this user may have " + limit + " processes and threads (ulimit -u) and has ")
                != 1)
                return "no line with the limit " + limit + "\n" + program.log();
            if (program.count(" for the software renderer (two per core it may run on: " + coresSaid
                    + "), 4 to spare.\n")
                != 1)
                return "no line with the renderer's threads on " + coresSaid + " cores\n" + program.log();
            if (program.count("MainThread: window open") != 0 || program.count("Engine: cannot start") != 0)
                return "the run went past the check\n" + program.log();
            return {};
        };
        const int tries = root ? 1 : 10;
        std::string problem;
        for (int attempt = 0; attempt < tries; ++attempt) {
            problem = tryOnce(attempt);
            if (problem.empty())
                break;
            std::printf("%s: tried again after: %s\n", c.name, problem.substr(0, problem.find('\n')).c_str());
        }
        EXPECT_EQ(problem, "");
    }
}

// Nothing is saved yet: a quit signal while the start-up is held (as by a
// window system or a driver that does not answer) ends the program at once.
TEST_F(SignalsAndThreadsProgramTest, AQuitSignalDuringStartUpEndsTheRunAtOnce)
{
    const struct {
        int number;
        const char* name;
    } signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& s : signals) {
        SCOPED_TRACE(s.name);
        Program program(environment(s.name, {{"VQ_TEST_STUCK_OPEN", windowIcon.string()}}),
            scratch.path / (std::string(s.name) + ".log"));
        ASSERT_TRUE(program.waitForLog("StuckOpen: holding this open for ever.", 60s)) << program.log();
        ASSERT_TRUE(program.signal(s.number));
        EXPECT_EQ(program.waitForExit(30s), 0) << program.log();
        EXPECT_EQ(program.count(std::string("QuitSignals: ") + s.name
                      + " during start-up; ending at once, with nothing to save yet.\n"),
            1u)
            << program.log();
    }
}

// A first run saves the default settings during start-up: a quit signal in
// the middle of that save waits for it, and the program ends as the save is
// done, the settings whole and nothing left beside them.
TEST_F(SignalsAndThreadsProgramTest, AQuitSignalDuringStartUpWaitsForTheSaveInProgress)
{
    const fs::path folder = scratch.path / "saving" / "qor" / "ts";
    const fs::path release = scratch.path / "saving.release";
    Program program(environment("saving",
                        {{"VQ_TEST_HELD_RENAME", (folder / "preferences.fb").string()},
                            {"VQ_TEST_HELD_RENAME_RELEASE", release.string()}}),
        scratch.path / "saving.log");
    ASSERT_TRUE(program.waitForLog("StuckOpen: holding this rename until released.", 60s)) << program.log();
    ASSERT_TRUE(program.signal(SIGTERM));
    ASSERT_TRUE(program.waitForLog(
        "QuitSignals: SIGTERM during start-up; ending as soon as the save in progress is done.\n", 30s))
        << program.log();
    VQTest::writeFile(release, "");
    EXPECT_EQ(program.waitForExit(30s), 0) << program.log();
    EXPECT_NE(VQTest::readFile(folder / "preferences.fb").find("game_title"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    EXPECT_EQ(program.count("MainThread: window open"), 0u) << "the start-up went on\n" << program.log();
}

// The terminal closed under a run in play: the window closes and the run
// ends through its shutdown, as for SIGTERM.
TEST_F(SignalsAndThreadsProgramTest, SIGHUPInPlayEndsTheRunAsSIGTERMDoes)
{
    Program program(environment("hangup"), scratch.path / "hangup.log");
    ASSERT_TRUE(program.waitForLog(VQTest::playStarts, 60s)) << program.log();
    ASSERT_TRUE(program.signal(SIGHUP));
    EXPECT_EQ(program.waitForExit(30s), 0) << program.log();
    EXPECT_EQ(program.count("MainThread: quit signal 1 received; closing the window.\n"), 1u) << program.log();
    EXPECT_EQ(program.count("TrambeoSim: shut down.\n"), 1u) << program.log();
}

} // namespace

// The real program under the test's X server with settings and folders in
// every bad state a user's machine can offer: window sizes that make no
// sense, a folder where "preferences.fb" should be, a folder or file the
// program may not write or read, no home folder at all. Each run either opens
// its window with the right title, size and icon, or exits with a clear
// message and a failure status; a file it could read is never lost, and one
// it could not read is never overwritten.
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "tests/game/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using VQTest::Program;
using VQTest::readFile;
using VQTest::WindowId;
using VQTest::writeFile;
using Environment = VQTest::ProgramEnvironment;

// An account without any privileges, and a user id that has no account (so
// no home folder can be found for it).
constexpr uid_t nobodyId = 65534;
constexpr uid_t noAccountId = 54321;

// The bytes of a preferences file holding the given int settings after the
// title "Stored".
std::string preferencesWith(const std::map<std::string, int>& ints)
{
    VQ::FileBlockFile file;
    auto root = std::make_shared<VQ::ContainerBlock>("");
    root->children.push_back(std::make_shared<VQ::StringBlock>("game_title", "Stored"));
    root->children.push_back(std::make_shared<VQ::StringBlock>("game_icon", "images/icon_picture.png"));
    for (const auto& [key, value] : ints)
        root->children.push_back(std::make_shared<VQ::IntBlock>(key, value));
    file.root = root;
    VQ::MemoryWriter bytes;
    file.write(bytes);
    return std::string(bytes.getBytes().begin(), bytes.getBytes().end());
}

// An int setting as stored in a preferences file; nullopt when absent.
std::optional<int> storedInt(const fs::path& path, const std::string& key)
{
    VQ::FSReader reader(path.string(), true);
    VQ::FileBlockFile file;
    file.read(reader);
    for (const auto& child : static_cast<const VQ::ContainerBlock&>(*file.root).children) {
        if (auto value = std::dynamic_pointer_cast<VQ::IntBlock>(child); value && value->name == key)
            return value->value;
    }
    return std::nullopt;
}

class PreferencesProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        ASSERT_FALSE(scratchFolder.path.empty());
        scratch = scratchFolder.path;
        // Runs as another user need to reach the scratch folder, the program
        // and the X server.
        fs::permissions(scratch, fs::perms::all);
        if (const char* authority = std::getenv("XAUTHORITY")) {
            fs::copy_file(authority, scratch / "Xauthority");
            fs::permissions(scratch / "Xauthority", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        }
        ASSERT_TRUE(x.connected());
    }
public:
    Environment environmentFor(const fs::path& dataHome) const
    {
        Environment environment = Environment::withDataHome(dataHome);
        if (fs::exists(scratch / "Xauthority"))
            environment.variables["XAUTHORITY"] = (scratch / "Xauthority").string();
        return environment;
    }
    bool canSwitchUser() const { return geteuid() == 0; }

protected:
    // Folders made read-only for a case are made writable again to remove.
    VQTest::ScratchFolder scratchFolder{"/tmp/trambeo-prefs-XXXXXX"};
    fs::path scratch;
    VQTest::XDisplay x;
};

// The stored window size reaches the window system only once it makes sense.
TEST_F(PreferencesProgramTest, WindowSizesThatMakeNoSenseAreReplaced)
{
    const auto screen = x.screenSize();
    const struct {
        const char* name;
        int width, height;
        std::pair<int, int> expected;
    } cases[] = {
        {"negative", -300, 400, {800, 600}},
        {"zero", 0, 0, {800, 600}},
        {"huge", 100000, 100000, screen},
        {"below the smallest window", 640, 400, {800, 480}},
        {"sane", 1000, 700, {1000, 700}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dataHome = scratch / ("home" + std::to_string(round++));
        const fs::path folder = dataHome / "qor" / "ts";
        fs::create_directories(folder);
        const std::string stored = preferencesWith({{"game_screen_xsize", c.width}, {"game_screen_ysize", c.height}});
        writeFile(folder / "preferences.fb", stored);

        Program program(environmentFor(dataHome), scratch / ("log" + std::to_string(round)));
        const WindowId window = x.findWindow(program.pid());
        ASSERT_NE(window, 0u) << program.log();
        EXPECT_EQ(x.title(window), "Stored");
        EXPECT_EQ(x.size(window), c.expected);
        ASSERT_TRUE(program.waitForLog("TrambeoSim: first frame drawn.")) << program.log();
        if (c.expected != std::make_pair(c.width, c.height)) {
            const std::string line = "MainThread: window size " + std::to_string(c.width) + "x"
                + std::to_string(c.height) + " in preferences.fb cannot be used; opening at "
                + std::to_string(c.expected.first) + "x" + std::to_string(c.expected.second) + ".";
            EXPECT_NE(program.log().find(line), std::string::npos) << program.log();
        }
        program.signal(SIGTERM);
        program.waitForExit();
        // The user's stored size is reported, not rewritten.
        EXPECT_EQ(storedInt(folder / "preferences.fb", "game_screen_xsize"), c.width);
        EXPECT_EQ(storedInt(folder / "preferences.fb", "game_screen_ysize"), c.height);
    }
}

// Wherever the settings cannot be saved or read, the window still has its
// title, size and icon from the defaults held in memory, and the run goes on.
TEST_F(PreferencesProgramTest, FoldersAndFilesThatCannotBeUsedLeaveTheDefaultsInMemory)
{
    struct Case {
        const char* name;
        // Makes the bad state under `home`; returns the environment to run in.
        std::function<Environment(PreferencesProgramTest& test, const fs::path& home)> prepare;
        bool needsUserSwitch;
        const char* logged; // a part of the line that explains the state
    };
    const std::string unreadable = preferencesWith({{"game_screen_xsize", 640}, {"game_screen_ysize", 480}});
    const Case cases[] = {
        {"preferences.fb is a folder",
            [](PreferencesProgramTest& test, const fs::path& home) {
                fs::create_directories(home / "qor" / "ts" / "preferences.fb" / "inside");
                return test.environmentFor(home);
            },
            false, "preferences.fb cannot be read (it is a folder, not a file); it is left alone"},
        {"XDG_DATA_HOME is a file",
            [](PreferencesProgramTest& test, const fs::path& home) {
                writeFile(home, "a file, not a folder");
                return test.environmentFor(home);
            },
            false, "Platform: Cannot create the preferences folder"},
        {"a path of 4 kB",
            [](PreferencesProgramTest& test, const fs::path& home) {
                return test.environmentFor(home / std::string(250, 'd') / std::string(250, 'd') / std::string(4000, 'x'));
            },
            false, "Platform: Cannot create the preferences folder"},
        {"a read-only preferences folder",
            [](PreferencesProgramTest& test, const fs::path& home) {
                fs::create_directories(home / "qor" / "ts");
                for (const fs::path& p : {home, home / "qor", home / "qor" / "ts"})
                    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                            | fs::perms::others_read | fs::perms::others_exec);
                auto environment = test.environmentFor(home);
                environment.user = nobodyId;
                return environment;
            },
            true, "Preferences: Not saved"},
        {"an unreadable preferences file",
            [&unreadable](PreferencesProgramTest& test, const fs::path& home) {
                fs::create_directories(home / "qor" / "ts");
                writeFile(home / "qor" / "ts" / "preferences.fb", unreadable);
                fs::permissions(home / "qor" / "ts" / "preferences.fb", fs::perms::owner_read | fs::perms::owner_write);
                for (const fs::path& p : {home, home / "qor", home / "qor" / "ts"})
                    fs::permissions(p, fs::perms::all);
                auto environment = test.environmentFor(home);
                environment.user = nobodyId;
                return environment;
            },
            true, "preferences.fb cannot be read (its owner or permissions do not allow it); it is left alone"},
        {"no HOME, no XDG_DATA_HOME, a home that does not exist",
            [](PreferencesProgramTest& test, const fs::path& home) {
                auto environment = test.environmentFor(home);
                environment.variables["XDG_DATA_HOME"] = std::nullopt;
                environment.variables["HOME"] = std::nullopt;
                environment.user = nobodyId; // whose home is /nonexistent
                return environment;
            },
            true, "Platform: Cannot create the preferences folder"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUserSwitch && !canSwitchUser()) {
            std::cout << "skipped (needs root to switch user): " << c.name << "\n";
            continue;
        }
        const fs::path home = scratch / ("home" + std::to_string(round++));
        const Environment environment = c.prepare(*this, home);
        Program program(environment, scratch / ("log" + std::to_string(round)));
        const WindowId window = x.findWindow(program.pid());
        ASSERT_NE(window, 0u) << program.log();
        EXPECT_EQ(x.title(window), "Trambeo");
        EXPECT_EQ(x.size(window), std::make_pair(800, 600));
        // The icon is set after the window appears, before the first frame.
        ASSERT_TRUE(program.waitForLog("TrambeoSim: first frame drawn.")) << program.log();
        EXPECT_TRUE(x.hasIcon(window));
        EXPECT_NE(program.log().find(c.logged), std::string::npos) << program.log();
        program.signal(SIGTERM);
        program.waitForExit();
    }
    // What could not be read is still there, unchanged.
    const fs::path unreadableFile = scratch / "home4" / "qor" / "ts" / "preferences.fb";
    if (canSwitchUser()) {
        EXPECT_EQ(readFile(unreadableFile), unreadable);
    }
    EXPECT_TRUE(fs::is_directory(scratch / "home0" / "qor" / "ts" / "preferences.fb" / "inside"));
}

// Without any home folder at all the program cannot keep settings or
// progress anywhere: it says so and ends with a failure status.
TEST_F(PreferencesProgramTest, NoHomeFolderAtAllEndsWithAClearMessage)
{
    if (!canSwitchUser())
        GTEST_SKIP() << "needs root to run as a user without an account";
    Environment environment = environmentFor(scratch);
    environment.variables["XDG_DATA_HOME"] = std::nullopt;
    environment.variables["HOME"] = std::nullopt;
    environment.user = noAccountId;
    Program program(environment, scratch / "log");
    EXPECT_EQ(program.waitForExit(), 1) << program.log();
    // The start-up line, then the reason, and nothing else.
    const std::string log = program.log();
    const std::string reason = "Platform: Cannot locate local preferences folder.\n";
    EXPECT_EQ(log.rfind("Trambeo ", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_TRUE(log.size() > reason.size() && log.compare(log.size() - reason.size(), reason.size(), reason) == 0)
        << log;
}

// A window system that refuses the window ends the run with its reason and a
// failure status, not a run without a window.
TEST_F(PreferencesProgramTest, AWindowThatCannotOpenEndsTheRunWithAFailureStatus)
{
    Environment environment = environmentFor(scratch / "home");
    environment.variables["DISPLAY"] = ":4097"; // no such server
    Program program(environment, scratch / "log");
    EXPECT_EQ(program.waitForExit(), 1) << program.log();
    const std::string log = program.log();
    EXPECT_NE(log.find("GLFW failed to initialise."), std::string::npos) << log;
}

} // namespace

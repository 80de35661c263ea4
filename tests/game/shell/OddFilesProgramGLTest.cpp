// The real program with odd things where it reads its files: a named pipe in
// place of "player.fb", "preferences.fb" or a font copied into the save
// folder, a saved file of gigabytes, both saved files cut short, a garbage
// font there, an open that never returns, no assets folder at all. The start
// never hangs, the file is named by its full path with what is wrong with
// it, what cannot be read is left as it is, the player is told of each
// damaged file in turn, and a quit (SIGTERM) ends the program whatever a
// loader is stuck on.
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "engine/core/SaveFileBlocks.h"
#include "game/data/Player.h"
#include "tests/game/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using VQTest::playStarts;
using VQTest::Program;

// How long the test waits for a quit to end the program, whatever the
// program is waiting for: as long as the other program tests wait for a
// clean quit, since a sanitizer build on a busy machine may take that long
// to end (the program itself gives up on a stuck thread after six seconds).
constexpr std::chrono::seconds quitDeadline{30};

class OddFilesProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        ASSERT_FALSE(scratch.path.empty());
        dataHome = scratch.path;
        fs::create_directories(saveFolder());
    }
    fs::path saveFolder() const { return dataHome / "qor" / "ts"; }

    VQTest::ScratchFolder scratch{"/tmp/trambeo-odd-XXXXXX"};
    fs::path dataHome;
};

// A named pipe in place of a saved file is refused at once (opening it would
// wait for a writer for ever), named with its reason, and left as it is:
// play starts on the defaults and a quit ends the run as usual.
TEST_F(OddFilesProgramTest, APipeInPlaceOfASavedFileNeitherHoldsTheStartNorTheQuit)
{
    const struct {
        const char* file;
        const char* says; // what the line goes on to say after the reason
    } cases[] = {
        {"player.fb", "; it is left alone and this run's progress is not saved."},
        {"preferences.fb", "; it is left alone, defaults are used, changes are not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new profile each: the first run writes both files.
        const fs::path home = dataHome / c.file;
        const fs::path pipe = home / "qor" / "ts" / c.file;
        fs::create_directories(pipe.parent_path());
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        Program program(VQTest::ProgramEnvironment::withDataHome(home), home / "stderr.log");
        const std::string owner = std::string(c.file) == "player.fb" ? "Player: " : "Preferences: ";
        const std::string line = owner + pipe.string() + " cannot be read (it is a named pipe, not a file)" + c.says;
        ASSERT_TRUE(program.waitForLog(line, 60s)) << program.log();
        ASSERT_TRUE(program.waitForLog(playStarts, 60s)) << program.log();
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitForExit(quitDeadline), 0) << program.log();
        EXPECT_EQ(program.count(line), 1u) << program.log();
        EXPECT_TRUE(fs::is_fifo(pipe)) << "left as it was";
    }
}

// A crafted saved file of 2 GiB (sparse: nothing of it is on the disk) whose
// root claims 300 million children does not hold the start: it is larger
// than any save, so it is set aside unread, named with its size in the log,
// and the player is told once play has started.
TEST_F(OddFilesProgramTest, ASavedFileLargerThanAnySaveIsSetAsideAndPlayStarts)
{
    const struct {
        const char* file;
        const char* owner;
        const char* message;
    } cases[] = {
        {"player.fb", "Player: ", "Screens: Message SAVE_PROGRESS_SET_ASIDE"},
        {"preferences.fb", "Preferences: ", "Screens: Message SAVE_SETTINGS_SET_ASIDE"},
    };
    constexpr std::uintmax_t size = std::uintmax_t{2} << 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path home = dataHome / c.file;
        const fs::path path = home / "qor" / "ts" / c.file;
        fs::create_directories(path.parent_path());
        VQTest::writeFile(path, std::string("\0\0\0\0\0\0\0\0\x05\0\0\x11\xE1\xA3\0", 15));
        fs::resize_file(path, size);
        Program program(VQTest::ProgramEnvironment::withDataHome(home), home / "stderr.log");
        const std::string line = c.owner + path.string() + " is damaged (it is 2147483648 bytes long, more than the "
            + "1048576 any saved file may be; it was not read); moved ";
        ASSERT_TRUE(program.waitForLog(line, 60s)) << program.log();
        ASSERT_TRUE(program.waitForLog(playStarts, 60s)) << program.log();
        ASSERT_TRUE(program.waitForLog(c.message, 60s)) << program.log();
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitForExit(quitDeadline), 0) << program.log();
        EXPECT_EQ(program.count(line), 1u) << program.log();
        EXPECT_EQ(program.count(c.message), 1u) << program.log();
        const fs::path aside = path.string() + ".bad";
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_EQ(fs::file_size(aside), size);
    }
}

// The first half of a saved file, as a save stopped part way would leave it.
std::string firstHalf(const VQ::FileBlockFile& file)
{
    const std::vector<std::uint8_t> bytes = VQ::saveFileBytes(file);
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
}

// How many times `text` stands in `log`, and where its n-th (from 1) stands
// (npos when it does not).
std::size_t occurrences(const std::string& log, const std::string& text)
{
    std::size_t found = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++found;
    return found;
}
std::size_t nthPlace(const std::string& log, const std::string& text, std::size_t n)
{
    std::size_t at = log.find(text);
    for (std::size_t i = 1; i < n && at != std::string::npos; ++i)
        at = log.find(text, at + text.size());
    return at;
}

// Both saved files cut short at the start: each is set aside, and the player
// is told of each in turn, the second message showing only once the first
// has gone, each standing its 3 s. The log carries no times, so the test's
// clock takes each message's time from the last look at the log that did
// not yet find it shown to the first look that found it closed: a slow look
// can make a message seem longer, never shorter.
TEST_F(OddFilesProgramTest, TwoDamagedSavedFilesAreToldOneAfterTheOther)
{
    VQ::FileBlockFile settings;
    auto root = std::make_shared<VQ::ContainerBlock>("");
    root->children.push_back(std::make_shared<VQ::StringBlock>("game_title", "Stored"));
    root->children.push_back(std::make_shared<VQ::IntBlock>("game_screen_xsize", 1000));
    root->children.push_back(std::make_shared<VQ::IntBlock>("game_screen_ysize", 700));
    settings.root = root;
    Game::Player progress;
    progress.items = {"energy_bar"};
    VQTest::writeFile(saveFolder() / "preferences.fb", firstHalf(settings));
    VQTest::writeFile(saveFolder() / "player.fb", firstHalf(progress.toFile()));

    using Clock = std::chrono::steady_clock;
    const std::string shown = "UIStack: Message shown.";
    const std::string closed = "UIStack: Message closed.";
    struct Awaited {
        const std::string& text;
        std::size_t times;
        Clock::time_point notYet; // the last look that did not find it
        Clock::time_point found{}; // the first look that did
        bool seen = false;
    };
    // Before the program can write anything.
    const Clock::time_point start = Clock::now();
    std::array<Awaited, 4> awaited{{{shown, 1, start}, {closed, 1, start}, {shown, 2, start}, {closed, 2, start}}};
    Program program(VQTest::ProgramEnvironment::silentFromBuild(dataHome), dataHome / "run.log");
    VQTest::waitUntil(120s, 10ms, [&] {
        const Clock::time_point look = Clock::now();
        const std::string log = program.log();
        const Clock::time_point looked = Clock::now();
        bool all = true;
        for (Awaited& a : awaited) {
            if (a.seen)
                continue;
            if (occurrences(log, a.text) >= a.times) {
                a.seen = true;
                a.found = looked;
            } else {
                a.notYet = look;
                all = false;
            }
        }
        return all;
    });
    for (const Awaited& a : awaited)
        ASSERT_TRUE(a.seen) << a.text << " x" << a.times << "\n" << program.log();
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(quitDeadline), 0) << program.log();

    const std::string log = program.log();
    EXPECT_EQ(program.count("Screens: Message SAVE_SETTINGS_SET_ASIDE (preferences.fb.bad)."), 1u) << log;
    EXPECT_EQ(program.count("Screens: Message SAVE_PROGRESS_SET_ASIDE (player.fb.bad)."), 1u) << log;
    EXPECT_EQ(program.count(shown), 2u) << log;
    EXPECT_LT(nthPlace(log, closed, 1), nthPlace(log, shown, 2)) << "one over the other\n" << log;
    // From its "shown" to its "closed": the first message, then the second.
    for (std::size_t shownAt : {std::size_t{0}, std::size_t{2}}) {
        const auto stood = awaited[shownAt + 1].found - awaited[shownAt].notYet;
        EXPECT_GE(stood, 2500ms) << "message " << shownAt / 2 + 1 << " stood "
                                 << std::chrono::duration<double>(stood).count() << " s\n" << log;
    }
}

// A font copied into the save folder (which is read before the shipped
// fonts) that cannot be used stops the run with a message naming it by its
// full path, so that it is not taken for the shipped font; a named pipe
// there does not hold the IO thread, nor the quit.
TEST_F(OddFilesProgramTest, AFontInTheSaveFolderThatCannotBeUsedIsNamedInFull)
{
    const fs::path copy = saveFolder() / "fonts" / "Slapa" / "Slapa.otf";
    const struct {
        const char* name;
        std::function<void()> make;
        std::string first; // the line about the file itself
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(copy.c_str(), 0600), 0); },
            "Files: " + copy.string() + " cannot be read (it is a named pipe, not a file); it is taken for a damaged file."},
        {"garbage", [&] { VQTest::writeFile(copy, std::string(4096, 'x')); },
            "OTFFont: " + copy.string() + " is not a font FreeType can open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(copy.parent_path());
        c.make();
        Program program(VQTest::ProgramEnvironment::withDataHome(dataHome), dataHome / "font.log");
        ASSERT_TRUE(program.waitForLog(c.first, 60s)) << program.log();
        // The font is needed for the first text shown: the run ends there,
        // by itself or at the quit.
        program.signal(SIGTERM);
        const int status = program.waitForExit(quitDeadline);
        EXPECT_NE(status, -1) << "the program did not end\n" << program.log();
        EXPECT_EQ(program.count("fonts/Slapa/Slapa.otf"), program.count(copy.string())) << "named in full\n"
                                                                                          << program.log();
        if (status == 1) {
            EXPECT_EQ(program.count("OTFFont: Font not loaded: " + copy.string() + " could not be read as a font"), 1u)
                << program.log();
        }
        fs::remove(copy);
    }
}

// An open that never returns (as on a hung network mount), here of
// "player.fb" while the tick thread loads: the quit still ends the program
// within the deadline, after one line naming the thread it could not wait
// for and what it was doing; the saved files stay as they were.
TEST_F(OddFilesProgramTest, AQuitEndsTheRunWhenALoaderNeverReturns)
{
    const fs::path progress = saveFolder() / "player.fb";
    VQTest::writeFile(progress, "the progress of an earlier run");
    auto environment = VQTest::ProgramEnvironment::withDataHome(dataHome);
    environment.preloadTestLibrary();
    environment.variables["VQ_TEST_STUCK_OPEN"] = progress.string();
    Program program(environment, dataHome / "stuck.log");
    ASSERT_TRUE(program.waitForLog("StuckOpen: holding this open for ever.", 60s)) << program.log();
    ASSERT_TRUE(program.waitForLog("TrambeoSim: first frame drawn.", 60s)) << program.log();
    const std::string settings = VQTest::readFile(saveFolder() / "preferences.fb");
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(quitDeadline), 1) << program.log();
    EXPECT_EQ(program.count("MainThread: could not wait for the tick thread, busy with loading the player's "
                            "progress: reading "
                  + progress.string() + ", for 6.0 s; ending the program without it."),
        1u)
        << program.log();
    EXPECT_EQ(VQTest::readFile(progress), "the progress of an earlier run");
    EXPECT_EQ(VQTest::readFile(saveFolder() / "preferences.fb"), settings);
    for (const auto& entry : fs::directory_iterator(saveFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Started where no assets folder stands beside it, the program says that the
// folder is missing and where it looked, not which file failed first.
TEST_F(OddFilesProgramTest, AMissingAssetsFolderIsNamedWhereItWasLookedFor)
{
    const fs::path bin = scratch.path / "bin";
    fs::create_directories(bin);
    std::error_code linked;
    fs::create_hard_link(VQ_TEST_BINARY_DIR "/trambeo", bin / "trambeo", linked);
    if (linked)
        fs::copy_file(VQ_TEST_BINARY_DIR "/trambeo", bin / "trambeo");
    auto environment = VQTest::ProgramEnvironment::withDataHome(dataHome);
    environment.executable = bin / "trambeo";
    Program program(environment, dataHome / "assets.log");
    EXPECT_EQ(program.waitForExit(60s), 1) << program.log();
    EXPECT_EQ(program.count("Files: The assets folder is missing: looked for it at " + (bin / "assets").string()
                  + ", beside the executable.\n"),
        1u)
        << program.log();
    EXPECT_EQ(program.count("Invalid bad texture"), 0u) << program.log();
}

} // namespace

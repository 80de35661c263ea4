// The preference store: defaults, getters and setters, damaged files moved
// aside, failed saves, and saves interrupted by SIGKILL.
#include "engine/core/Preferences.h"

#include "FileBlockSamples.h"
#include "engine/core/Log.h"
#include "engine/core/SaveProblems.h"
#include "engine/core/ThreadActivity.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/platform/Platform.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DescriptorShortage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using VQ::Test::describe;

std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeWhole(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::pair<int, std::string>> logLines;

std::string payloadOf(int writer, int i)
{
    return std::string(1000 + (i * 53) % 4000, static_cast<char>('a' + writer));
}

// For a child process about to run short of descriptors: the save problems
// the player is told of from now on, with room made for them beforehand, and
// the log kept quiet or, with `lines`, its lines kept there (room made
// likewise).
std::vector<VQ::SaveProblem>& toldFromNowOn(std::vector<std::string>* lines = nullptr)
{
    static std::vector<VQ::SaveProblem> told;
    static std::vector<std::string>* logged = nullptr;
    told.clear();
    told.reserve(16);
    logged = lines;
    if (logged) {
        logged->reserve(16);
        VQ::setLogObserver([](int, const char* line) { logged->emplace_back(line); });
    } else {
        VQ::setLogObserver(nullptr);
    }
    VQ::resetSaveProblems();
    VQ::setSaveProblemHandler([](VQ::SavedFile, VQ::SaveProblem problem) { told.push_back(problem); });
    return told;
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path()
            / ("vq_prefs_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        saved = VQ::preferencesFolder;
        VQ::preferencesFolder = folder.string();
        logLines.clear();
        VQ::setLogObserver([](int level, const char* line) { logLines.emplace_back(level, line); });
    }
    void TearDown() override
    {
        VQ::setLogObserver(nullptr);
        VQ::preferencesFolder = saved;
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path file() const { return folder / "preferences.fb"; }
    std::string rootText() { return describe(*VQ::loadPreferences()->root); }

    static void addStartDefaults() { EXPECT_TRUE(VQ::addDefaultWindowPreferences()); }

    std::filesystem::path folder;
    std::string saved;
};

const char* const startDefaults = "Container 05 '' {String 04 'game_title' 'Trambeo', "
                                  "String 04 'game_icon' 'images/icon_picture.png', "
                                  "Bool 26 'game_fullscreen' false, Int 62 'game_screen_xsize' 800, "
                                  "Int 62 'game_screen_ysize' 600}";

TEST_F(PreferencesTest, NoFileGivesAnEmptyRootAndTheDefaultsOfEveryGetter)
{
    EXPECT_EQ(rootText(), "Container 05 '' {}");
    EXPECT_EQ(VQ::getIntPreference("game_screen_xsize", 800), 800);
    EXPECT_EQ(VQ::getFloatPreference("SystemVolume", 0.25f), 0.25f);
    EXPECT_EQ(VQ::getStringPreference("game_title", "x"), "x");
    EXPECT_FALSE(std::filesystem::exists(file())) << "getters write nothing";
}

TEST_F(PreferencesTest, StartDefaultsAreWrittenInOrderAndOnlyWhenMissing)
{
    addStartDefaults();
    EXPECT_EQ(rootText(), startDefaults);
    // Starting again writes nothing: the file keeps its old time stamp.
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(file(), old);
    addStartDefaults();
    EXPECT_EQ(std::filesystem::last_write_time(file()), old);
    EXPECT_EQ(rootText(), startDefaults);
}

// A quit waits for the settings being written rather than cut their save
// short: the thread is marked as writing the file inside the write (seen
// through Platform::setAtomicWritePause), and no longer once it is saved.
TEST_F(PreferencesTest, TheWriteIsMarkedAsASaveBeingWritten)
{
    static std::string markedInside;
    markedInside = "-";
    VQ::Platform::setAtomicWritePause(
        [](const std::string&) { markedInside = VQ::saveBeingWritten(VQ::currentThreadId()); });
    const bool written = VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_xsize", 1024));
    VQ::Platform::setAtomicWritePause({});
    EXPECT_TRUE(written);
    EXPECT_EQ(markedInside, file().string());
    EXPECT_EQ(VQ::saveBeingWritten(VQ::currentThreadId()), "");
}

TEST_F(PreferencesTest, StoredValuesWinOverDefaults)
{
    VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_xsize", 1024));
    VQ::setPreference(std::make_shared<VQ::BoolBlock>("game_fullscreen", true));
    addStartDefaults();
    EXPECT_EQ(VQ::getIntPreference("game_screen_xsize", 800), 1024);
    EXPECT_EQ(rootText(), "Container 05 '' {Int 62 'game_screen_xsize' 1024, Bool 26 'game_fullscreen' true, "
                          "String 04 'game_title' 'Trambeo', String 04 'game_icon' 'images/icon_picture.png', "
                          "Int 62 'game_screen_ysize' 600}");
}

TEST_F(PreferencesTest, SettingMovesTheSettingToTheEnd)
{
    addStartDefaults();
    VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.0f));
    VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_xsize", 640));
    VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 1.0f));
    EXPECT_EQ(VQ::getFloatPreference("SystemVolume", 0.5f), 1.0f);
    EXPECT_EQ(rootText(), "Container 05 '' {String 04 'game_title' 'Trambeo', "
                          "String 04 'game_icon' 'images/icon_picture.png', Bool 26 'game_fullscreen' false, "
                          "Int 62 'game_screen_ysize' 600, Int 62 'game_screen_xsize' 640, "
                          "Float 63 'SystemVolume' 1}");
}

struct GetterCase {
    const char* name;
    std::shared_ptr<VQ::FileBlock> stored; // the first "key" in the file
    int intValue;
    float floatValue;
    std::string stringValue;
};

TEST_F(PreferencesTest, GettersTakeTheFirstSettingOfTheirClass)
{
    const GetterCase cases[] = {
        {"int", std::make_shared<VQ::IntBlock>("key", 5), 5, -1.0f, "def"},
        {"float", std::make_shared<VQ::FloatBlock>("key", 0.5f), -1, 0.5f, "def"},
        {"string", std::make_shared<VQ::StringBlock>("key", "text"), -1, -1.0f, "text"},
        {"bool", std::make_shared<VQ::BoolBlock>("key", true), -1, -1.0f, "def"},
        {"short", std::make_shared<VQ::ShortBlock>("key", 5), -1, -1.0f, "def"},
    };
    for (const auto& c : cases) {
        auto prefs = VQ::loadPreferences();
        auto& children = static_cast<VQ::ContainerBlock&>(*prefs->root).children;
        children.clear();
        children.push_back(c.stored);
        // A later setting of the same name is never looked at.
        children.push_back(std::make_shared<VQ::IntBlock>("key", 99));
        children.push_back(std::make_shared<VQ::FloatBlock>("key", 99.0f));
        children.push_back(std::make_shared<VQ::StringBlock>("key", "later"));
        ASSERT_TRUE(VQ::savePreferences(prefs));
        EXPECT_EQ(VQ::getIntPreference("key", -1), c.intValue) << c.name;
        EXPECT_EQ(VQ::getFloatPreference("key", -1.0f), c.floatValue) << c.name;
        EXPECT_EQ(VQ::getStringPreference("key", "def"), c.stringValue) << c.name;
        EXPECT_EQ(VQ::getIntPreference("absent", 42), 42) << c.name;
    }
}

TEST_F(PreferencesTest, ASettingOfAnotherClassIsNotReplacedByItsDefault)
{
    VQ::setPreference(std::make_shared<VQ::StringBlock>("game_screen_xsize", "wide"));
    auto before = readWhole(file());
    EXPECT_EQ(VQ::getIntPreference("game_screen_xsize", 800), 800);
    EXPECT_TRUE(VQ::addDefaultIntPreference("game_screen_xsize", 800));
    EXPECT_EQ(readWhole(file()), before);
}

TEST_F(PreferencesTest, SetRemovesOnlyTheFirstSettingOfItsName)
{
    auto prefs = VQ::loadPreferences();
    auto& children = static_cast<VQ::ContainerBlock&>(*prefs->root).children;
    children.push_back(std::make_shared<VQ::IntBlock>("k", 1));
    children.push_back(std::make_shared<VQ::IntBlock>("k", 2));
    VQ::savePreferences(prefs);
    VQ::setPreference(std::make_shared<VQ::IntBlock>("k", 3));
    EXPECT_EQ(rootText(), "Container 05 '' {Int 62 'k' 2, Int 62 'k' 3}");
}

// ---------------------------------------------------------------- damaged files

struct DamagedCase {
    const char* name;
    std::string bytes;
    const char* problem; // part of the logged line
};

std::string bytesOf(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TEST_F(PreferencesTest, DamagedFilesAreMovedAsideAndDefaultsWrittenAfresh)
{
    VQ::MemoryWriter good;
    VQ::FileBlockFile sample;
    sample.root = VQ::Test::realisticTree(1);
    sample.write(good);
    std::string whole(good.getBytes().begin(), good.getBytes().end());

    const DamagedCase cases[] = {
        {"truncated", whole.substr(0, whole.size() / 2), "reading past end of file"},
        {"empty", "", "reading past end of file"},
        {"wrong root class", bytesOf({0, 0, 0, 0, 0, 0, 0, 0, 0x62, 0, 1, 'a', 0, 0, 0, 1}), "root is not a container"},
        {"garbage", "this is not a preferences file at all, just some text", "FileBlock"},
        {"bad name index", bytesOf({0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 'x', 0x05, 0, 0, 0, 9, 0, 0, 0, 0}),
            "outside the name table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "preferences.fb.bad");
        writeWhole(file(), c.bytes);
        logLines.clear();
        EXPECT_EQ(rootText(), "Container 05 '' {}");
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_EQ(logLines[0].first, 3);
        EXPECT_NE(logLines[0].second.find(file().string()), std::string::npos) << logLines[0].second;
        EXPECT_NE(logLines[0].second.find(c.problem), std::string::npos) << logLines[0].second;
        EXPECT_FALSE(std::filesystem::exists(file()));
        EXPECT_EQ(readWhole(folder / "preferences.fb.bad"), c.bytes);
        addStartDefaults();
        EXPECT_EQ(rootText(), startDefaults);
    }
}

using Told = std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>>;
Told toldSoFar;

void watchWhatIsTold()
{
    toldSoFar.clear();
    VQ::resetSaveProblems();
    VQ::setSaveProblemHandler([](VQ::SavedFile f, VQ::SaveProblem problem) { toldSoFar.emplace_back(f, problem); });
}

const Told settingsSetAside = {{VQ::SavedFile::Settings, VQ::SaveProblem::SetAside}};

// Every single-bit flip of a real settings file either still reads as the
// same settings or sets the file aside and tells the player; never other
// settings, and never the defaults with the file left to be saved over.
TEST_F(PreferencesTest, EverySingleBitFlipOfARealFileReadsTheSameSettingsOrIsSetAside)
{
    addStartDefaults();
    EXPECT_TRUE(VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.0f)));
    EXPECT_TRUE(VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_xsize", 1024)));
    const std::string stored = rootText();
    const std::string good = readWhole(file());
    int setAside = 0;
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        std::string bytes = good;
        bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
        std::filesystem::remove(folder / "preferences.fb.bad");
        writeWhole(file(), bytes);
        watchWhatIsTold();
        logLines.clear();
        const std::string read = rootText();
        const std::string where = "byte " + std::to_string(bit / 8) + " bit " + std::to_string(bit % 8);
        if (std::filesystem::exists(folder / "preferences.fb.bad")) {
            ++setAside;
            EXPECT_EQ(read, "Container 05 '' {}") << where;
            EXPECT_FALSE(std::filesystem::exists(file())) << where;
            EXPECT_EQ(readWhole(folder / "preferences.fb.bad"), bytes) << where;
            EXPECT_EQ(toldSoFar, settingsSetAside) << where;
            EXPECT_EQ(logLines.size(), 1u) << where;
        } else {
            EXPECT_EQ(read, stored) << where;
            EXPECT_TRUE(toldSoFar.empty()) << where;
            EXPECT_TRUE(logLines.empty()) << where;
        }
        if (HasFailure())
            break;
    }
    VQ::resetSaveProblems();
    std::cout << setAside << " of " << good.size() * 8 << " flips set the file aside\n";
}

// A crafted settings file of 2 GiB (sparse, so nothing of it is on the
// disk) is larger than any save: it is set aside unread and the player
// told. In a child process with a deadline, since a reader that took it a
// field at a time would run for minutes.
TEST_F(PreferencesTest, AFileLargerThanAnySaveIsSetAsideUnread)
{
    writeWhole(file(), bytesOf({0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0x11, 0xE1, 0xA3, 0x00}));
    constexpr std::uint64_t size = std::uint64_t{2} << 30;
    ASSERT_EQ(::truncate(file().c_str(), static_cast<off_t>(size)), 0);
    const int outcome = VQTest::runInChild(
        [this] {
            watchWhatIsTold();
            logLines.clear();
            if (rootText() != "Container 05 '' {}")
                return 11;
            if (toldSoFar != settingsSetAside)
                return 12;
            if (logLines.size() != 1
                || logLines[0].second.find("it is 2147483648 bytes long, more than the 1048576 any saved file may "
                                           "be; it was not read") == std::string::npos)
                return 13;
            return 0;
        },
        std::chrono::seconds(120));
    // 11: the settings; 12: what the player was told; 13: the log line.
    EXPECT_EQ(outcome, 0) << (outcome == VQTest::childTimedOut ? "the load did not end" : "");
    EXPECT_FALSE(std::filesystem::exists(file()));
    ASSERT_TRUE(std::filesystem::exists(folder / "preferences.fb.bad"));
    EXPECT_EQ(std::filesystem::file_size(folder / "preferences.fb.bad"), size);
}

TEST_F(PreferencesTest, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    addStartDefaults();
    auto before = readWhole(file());
    logLines.clear();
    // A tree that cannot be stored at all is refused, in memory too.
    EXPECT_FALSE(VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", std::string(70000, 't'))));
    EXPECT_EQ(readWhole(file()), before);
    EXPECT_EQ(VQ::getStringPreference("game_title", ""), "Trambeo");
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0].first, 3);

    // A folder that cannot be written: the values hold in memory, the failure
    // is reported by every call and logged once.
    VQ::preferencesFolder = (folder / "missing").string();
    logLines.clear();
    EXPECT_FALSE(VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_xsize", 1)));
    EXPECT_FALSE(VQ::addDefaultIntPreference("game_screen_ysize", 2));
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_EQ(VQ::getIntPreference("game_screen_xsize", 7), 1);
    EXPECT_EQ(VQ::getIntPreference("game_screen_ysize", 7), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// Start-up's defaults hold in memory whatever becomes of the file, so the
// window is titled and sized even when nothing can be saved.
TEST_F(PreferencesTest, DefaultsHoldInMemoryWhenTheFileCannotBeWritten)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> prepare;
    };
    const Case cases[] = {
        {"missing folder", [](const std::filesystem::path&) {}},
        {"preferences.fb is a folder", [](const std::filesystem::path& f) {
             std::filesystem::create_directories(f / "preferences.fb" / "inside");
         }},
        {"the folder is a file", [](const std::filesystem::path& f) {
             std::filesystem::create_directories(f.parent_path());
             writeWhole(f, "not a folder");
         }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto where = folder / ("case" + std::to_string(round++)) / "qor";
        c.prepare(where);
        VQ::preferencesFolder = where.string();
        logLines.clear();
        EXPECT_FALSE(VQ::addDefaultWindowPreferences());
        EXPECT_EQ(VQ::getStringPreference("game_title", ""), "Trambeo");
        EXPECT_EQ(VQ::getStringPreference("game_icon", ""), "images/icon_picture.png");
        EXPECT_EQ(VQ::getIntPreference("game_screen_xsize", 0), 800);
        EXPECT_EQ(VQ::getIntPreference("game_screen_ysize", 0), 600);
        EXPECT_EQ(logLines.size(), 1u) << "one line, not one per setting";
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "case1" / "qor" / "preferences.fb" / "inside"))
        << "the folder in the file's place is left alone";
}

// Runs `body` in a child process as an unprivileged user (root reads every
// file, so permissions only bite without it); true when it returned true.
bool runUnprivileged(const std::function<bool()>& body)
{
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PreferencesTest, AFileThatCannotBeReadIsLeftAloneAndDefaultsHold)
{
    VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", "Mine"));
    const std::string before = readWhole(file());
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    std::filesystem::permissions(file(), std::filesystem::perms::none);
    const std::string path = file().string();
    EXPECT_TRUE(runUnprivileged([path] {
        std::vector<std::string> lines;
        static std::vector<std::string>* seen = nullptr;
        seen = &lines;
        VQ::setLogObserver([](int, const char* line) { seen->emplace_back(line); });
        VQ::loadPreferences();
        const bool wasSaved = VQ::addDefaultWindowPreferences();
        const bool inMemory = VQ::getStringPreference("game_title", "") == "Trambeo"
            && VQ::getIntPreference("game_screen_xsize", 0) == 800;
        const bool oneLine = lines.size() == 1 && lines[0].find(path) != std::string::npos
            && lines[0].find("cannot be read") != std::string::npos;
        return !wasSaved && inMemory && oneLine;
    })) << "defaults in memory, one line naming the file, no save";
    std::filesystem::permissions(file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readWhole(file()), before) << "what could not be read is never overwritten";
    EXPECT_FALSE(std::filesystem::exists(folder / "preferences.fb.bad"));
}

// A start that finds no descriptor to spare for the file (a passing shortage,
// EMFILE) says nothing of the file: it is neither left alone for the run nor
// saved over unread. A change made meanwhile is kept in memory, and once the
// file can be opened it is read again and the change laid over it and saved.
TEST_F(PreferencesTest, AShortageAtTheStartKeepsTheFileAndTheChangesMadeMeanwhile)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's type check needs descriptors of its own (see the same
    // case of the files' tests); the plain build runs this one.
    GTEST_SKIP() << "UndefinedBehaviorSanitizer's type check needs descriptors of its own";
#endif
    VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", "Mine"));
    const std::string before = readWhole(file());
    const std::string path = file().string();
    const int outcome = VQTest::runInChild([&] {
        static std::vector<std::string> lines;
        const std::vector<VQ::SaveProblem>& told = toldFromNowOn(&lines);
        VQTest::DescriptorShortage shortage;
        if (shortage.failure != 0)
            return shortage.failure;
        VQ::loadPreferences();
        const bool shortChangeSaved = VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.25f));
        const bool shortReadsDefaults = VQ::getStringPreference("game_title", "none") == "none";
        shortage.end();
        if (shortChangeSaved || !shortReadsDefaults)
            return 1;
        if (told != std::vector<VQ::SaveProblem>{VQ::SaveProblem::NoResources})
            return 2;
        if (lines.empty() || lines[0].rfind("Preferences: " + path + " cannot be opened for want of resources", 0) != 0) {
            for (const auto& line : lines)
                fprintf(stderr, "logged: %s\n", line.c_str());
            return 3;
        }
        // The shortage has passed: the next use reads the file, keeps the
        // change and saves both.
        if (VQ::getStringPreference("game_title", "") != "Mine" || VQ::getFloatPreference("SystemVolume", 1.0f) != 0.25f)
            return 4;
        return 0;
    });
    // 1: the change was saved or the file was read while short; 2: what the
    // player was told; 3: the log; 4: the file and the change after it.
    ASSERT_EQ(outcome, 0);
    const std::string after = readWhole(file());
    EXPECT_NE(after, before) << "the change made while short was saved once the file could be read";
    VQ::loadPreferences();
    EXPECT_EQ(VQ::getStringPreference("game_title", ""), "Mine");
    EXPECT_EQ(VQ::getFloatPreference("SystemVolume", 1.0f), 0.25f);
    EXPECT_FALSE(std::filesystem::exists(folder / "preferences.fb.bad"));
}

// The same shortage while start-up registers its defaults: once the file
// reads, a default lands only where the file has no setting of its name, so
// a stored window size of 1024 x 700 stays; what the player changed
// meanwhile (setPreference, or a setting savePreferences replaced) still
// wins over the file, laid over it in the order made.
TEST_F(PreferencesTest, AShortageAtTheStartKeepsTheStoredSettingsOverTheDefaults)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "UndefinedBehaviorSanitizer's type check needs descriptors of its own";
#endif
    VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", "Mine"));
    VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_xsize", 1024));
    VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_ysize", 700));
    VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 1.0f));
    VQ::setPreference(std::make_shared<VQ::FloatBlock>("music", 1.0f));
    const int outcome = VQTest::runInChild([] {
        const std::vector<VQ::SaveProblem>& told = toldFromNowOn();
        VQTest::DescriptorShortage shortage;
        if (shortage.failure != 0)
            return shortage.failure;
        VQ::loadPreferences();
        const bool defaultsSaved = VQ::addDefaultWindowPreferences();
        const bool volumeSaved = VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.25f));
        auto whole = VQ::loadPreferences();
        auto& wholeChildren = static_cast<VQ::ContainerBlock&>(*whole->root).children;
        wholeChildren.push_back(std::make_shared<VQ::FloatBlock>("music", 0.5f));
        const bool wholeSaved = VQ::savePreferences(whole);
        const bool shortReadsDefaults = VQ::getIntPreference("game_screen_xsize", 0) == 800;
        shortage.end();
        if (defaultsSaved || volumeSaved || wholeSaved || !shortReadsDefaults)
            return 1;
        const auto shortageTold = [](VQ::SaveProblem problem) { return problem == VQ::SaveProblem::NoResources; };
        if (told.empty() || !std::all_of(told.begin(), told.end(), shortageTold))
            return 2;
        // The shortage has passed: the next use reads the file and saves it
        // with what was done meanwhile laid over it.
        if (VQ::getIntPreference("game_screen_xsize", 0) != 1024 || VQ::getIntPreference("game_screen_ysize", 0) != 700)
            return 3;
        return 0;
    });
    // 1: something was saved or the file read while short; 2: what the
    // player was told; 3: the defaults won in memory once the file read.
    EXPECT_EQ(outcome, 0);

    struct Case {
        const char* what;
        const char* key;
        std::string setting; // as the file holds it afterwards
    };
    const Case cases[] = {
        {"a default for a stored key", "game_screen_xsize", "Int 62 'game_screen_xsize' 1024"},
        {"a default for a stored key", "game_screen_ysize", "Int 62 'game_screen_ysize' 700"},
        {"a default for a stored key", "game_title", "String 04 'game_title' 'Mine'"},
        {"a default for a missing key", "game_icon", "String 04 'game_icon' 'images/icon_picture.png'"},
        {"a default for a missing key", "game_fullscreen", "Bool 26 'game_fullscreen' false"},
        {"a set for a stored key", "SystemVolume", "Float 63 'SystemVolume' 0.25"},
        {"a stored key replaced by a saved tree", "music", "Float 63 'music' 0.5"},
    };
    const auto stored = VQ::loadPreferences();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.key);
        const auto& children = static_cast<const VQ::ContainerBlock&>(*stored->root).children;
        auto found = std::find_if(
            children.begin(), children.end(), [&](const auto& child) { return child->name == c.key; });
        ASSERT_NE(found, children.end());
        EXPECT_EQ(describe(**found), c.setting);
    }
    // The file's order, with the new defaults and then the changes after it.
    EXPECT_EQ(rootText(), "Container 05 '' {String 04 'game_title' 'Mine', Int 62 'game_screen_xsize' 1024, "
                          "Int 62 'game_screen_ysize' 700, String 04 'game_icon' 'images/icon_picture.png', "
                          "Bool 26 'game_fullscreen' false, Float 63 'SystemVolume' 0.25, Float 63 'music' 0.5}");
}

// The same shortage, after which the file proves to be something that cannot
// be read (a folder took its place): what was set and registered meanwhile
// stays in memory over the defaults, in the order made, and the getters give
// it; nothing is written, then or later.
TEST_F(PreferencesTest, ChangesMadeDuringAShortageHoldWhenTheFileThenProvesUnreadable)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "UndefinedBehaviorSanitizer's type check needs descriptors of its own";
#endif
    VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", "Mine"));
    const std::filesystem::path path = file();
    const int outcome = VQTest::runInChild([&] {
        const std::vector<VQ::SaveProblem>& told = toldFromNowOn();
        VQTest::DescriptorShortage shortage;
        if (shortage.failure != 0)
            return shortage.failure;
        VQ::loadPreferences();
        const bool defaultsSaved = VQ::addDefaultWindowPreferences();
        const bool titleSaved = VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", "Changed"));
        const bool volumeSaved = VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.5f));
        const bool volumeSavedAgain = VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.25f));
        shortage.end();
        if (defaultsSaved || titleSaved || volumeSaved || volumeSavedAgain)
            return 1;
        std::filesystem::remove(path);
        std::filesystem::create_directories(path / "inside");
        if (VQ::getStringPreference("game_title", "") != "Changed" || VQ::getFloatPreference("SystemVolume", 1.0f) != 0.25f
            || VQ::getIntPreference("game_screen_xsize", 0) != 800)
            return 2;
        if (told.empty() || told.back() != VQ::SaveProblem::Unreadable)
            return 3;
        // Later changes hold in memory as ever, and are not written either.
        if (VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_xsize", 1024))
            || VQ::getIntPreference("game_screen_xsize", 0) != 1024 || VQ::getStringPreference("game_title", "") != "Changed")
            return 4;
        return 0;
    });
    // 1: something was saved while short; 2: the getters lost what was
    // changed meanwhile; 3: the unreadable file was not told; 4: a later
    // change.
    EXPECT_EQ(outcome, 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"preferences.fb", "preferences.fb/inside"})) << "something was written";
}

// Whatever stands at "preferences.fb", the settings decide by the one rule
// the progress follows too: nothing there is saved afresh; a file is read;
// anything else is there but cannot be read, so it is left exactly as it is,
// named with its reason in one line, told to the player once, and the run
// goes on with the defaults in memory. Each case runs in a child with a
// deadline (a named pipe must not hold the start), the one without
// permission as an unprivileged user.
TEST_F(PreferencesTest, WhatStandsAtTheFileDecidesBetweenReadingSavingAfreshAndLeavingItAlone)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& at)> make;
        const char* why; // nullptr: the file is read or made
        bool unprivileged;
    };
    const Case cases[] = {
        {"absent", [](const fs::path&) {}, nullptr, false},
        {"a file",
            [](const fs::path& at) {
                VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", "Mine"));
                ASSERT_TRUE(fs::exists(at));
            },
            nullptr, false},
        {"a link that leads nowhere", [](const fs::path& at) { fs::create_symlink("elsewhere/preferences.fb", at); },
            "it is a link to elsewhere/preferences.fb, which does not exist", false},
        {"a link to itself", [](const fs::path& at) { fs::create_symlink("preferences.fb", at); },
            "Too many levels of symbolic links", false},
        {"a folder", [](const fs::path& at) { fs::create_directories(at / "inside"); }, "it is a folder, not a file",
            false},
        {"a named pipe", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
            "it is a named pipe, not a file", false},
        {"no permission",
            [](const fs::path& at) {
                VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", "Mine"));
                fs::permissions(at, fs::perms::none);
            },
            "its owner or permissions do not allow it", true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Short, so that the line naming the file is not cut.
        const fs::path caseFolder = fs::temp_directory_path() / ("vq_prefs_" + std::to_string(getpid()) + "_" + std::to_string(round++));
        fs::remove_all(caseFolder);
        fs::create_directories(caseFolder);
        fs::permissions(caseFolder, fs::perms::all);
        VQ::preferencesFolder = caseFolder.string();
        const fs::path at = caseFolder / "preferences.fb";
        c.make(at);
        const auto before = fs::symlink_status(at);
        const std::string link = fs::is_symlink(before) ? fs::read_symlink(at).string() : "";
        const int outcome = VQTest::runInChild(
            [&] {
                static std::vector<std::string> problems;
                static std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>> told;
                VQ::setLogObserver([](int level, const char* line) {
                    if (level == VQ::LogProblem)
                        problems.emplace_back(line);
                });
                VQ::resetSaveProblems();
                VQ::setSaveProblemHandler([](VQ::SavedFile f, VQ::SaveProblem p) { told.emplace_back(f, p); });
                VQ::loadPreferences();
                const bool written = VQ::addDefaultWindowPreferences();
                const std::string title = VQ::getStringPreference("game_title", "");
                if (c.why == nullptr) {
                    const std::string expectedTitle = std::string(c.name) == "a file" ? "Mine" : "Trambeo";
                    return written && title == expectedTitle && problems.empty() && told.empty() ? 0 : 1;
                }
                const std::string line = "Preferences: " + at.string() + " cannot be read (" + c.why
                    + "); it is left alone, defaults are used, changes are not saved.";
                if (problems != std::vector<std::string>{line}) {
                    for (const auto& p : problems)
                        fprintf(stderr, "logged: %s\n", p.c_str());
                    return 2;
                }
                if (written || title != "Trambeo")
                    return 3;
                return told == std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>>{
                           {VQ::SavedFile::Settings, VQ::SaveProblem::Unreadable}}
                    ? 0
                    : 4;
            },
            std::chrono::seconds(20), c.unprivileged);
        // 1: read or saved afresh; 2: the line; 3: saved over or no defaults; 4: what the player was told.
        EXPECT_EQ(outcome, 0) << (outcome == VQTest::childTimedOut ? "the start blocked" : "");
        if (c.why != nullptr) {
            const auto after = fs::symlink_status(at);
            EXPECT_EQ(after.type(), before.type()) << "left as it was";
            if (!link.empty() && fs::is_symlink(after)) {
                EXPECT_EQ(fs::read_symlink(at).string(), link);
            }
            for (const auto& entry : fs::directory_iterator(caseFolder))
                EXPECT_EQ(entry.path().filename(), "preferences.fb") << "nothing else was written";
        } else {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
        }
        fs::remove_all(caseFolder);
    }
}

// A new profile, two copies started together, ten times over: one copy is
// held in the middle of one of its saves (a different one each round) while
// the other starts, tidies the folder and saves its defaults. No save of
// either copy fails, and the file reads whole at the end.
TEST_F(PreferencesTest, TwoCopiesStartedTogetherTenTimesFailNoSave)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto profile = folder / ("profile" + std::to_string(round));
        std::filesystem::create_directories(profile);
        VQ::preferencesFolder = profile.string();
        // Each side keeps only its own ends of the two pipes, so that a copy
        // that ends without telling (or a test that stops early) ends the
        // other side's wait instead of holding it for ever.
        VQTest::ChildPipe told;
        VQTest::ChildPipe go;
        ASSERT_TRUE(told.isOpen() && go.isOpen());
        // Copy one holds save number `held` (of the five defaults) until told to go on.
        const int held = round % 5;
        const pid_t slow = fork();
        ASSERT_GE(slow, 0);
        if (slow == 0) {
            VQ::setLogObserver(nullptr);
            told.closeReadEnd();
            go.closeWriteEnd();
            static int saves = 0;
            static int toldFd = told.writeEnd();
            static int goFd = go.readEnd();
            static int heldSave = held;
            VQ::Platform::setAtomicWritePause([](const std::string& temporary) {
                if (saves++ != heldSave)
                    return;
                if (write(toldFd, temporary.c_str(), temporary.size() + 1) < 0)
                    _exit(10);
                char word = 0;
                if (read(goFd, &word, 1) != 1)
                    _exit(11);
            });
            VQ::loadPreferences();
            _exit(VQ::addDefaultWindowPreferences() ? 0 : 1);
        }
        told.closeWriteEnd();
        go.closeReadEnd();
        const std::optional<std::string> temporary = VQTest::readTextUntilNul(told.readEnd());
        if (!temporary) {
            ADD_FAILURE() << "the slow copy never saved (it ended with status " << VQTest::waitForChild(slow) << ")";
            return;
        }
        const int quick = VQTest::runInChild([] {
            VQ::setLogObserver(nullptr);
            VQ::loadPreferences();
            return VQ::addDefaultWindowPreferences() ? 0 : 1;
        });
        EXPECT_EQ(quick, 0) << "a save of the copy that started second failed";
        EXPECT_TRUE(std::filesystem::exists(*temporary)) << "the held save's file was removed";
        EXPECT_EQ(write(go.writeEnd(), "g", 1), 1);
        go.closeWriteEnd();
        EXPECT_EQ(VQTest::waitForChild(slow), 0) << "a save of the held copy failed";
        EXPECT_EQ(rootText(), startDefaults);
        for (const auto& entry : std::filesystem::directory_iterator(profile))
            EXPECT_EQ(entry.path().filename(), "preferences.fb") << "a temporary file is left behind";
    }
}

// A full disk (here a file-size limit, which binds root too and needs no
// privilege to set) fails a save: the player is told once, the setting holds
// in memory, and the next save of any setting writes it too.
TEST_F(PreferencesTest, AFailedWriteIsToldOnceAndTheUnsavedSettingGoesWithTheNextSave)
{
    addStartDefaults();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VQ::setLogObserver(nullptr);
        static std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>> told;
        VQ::resetSaveProblems();
        VQ::setSaveProblemHandler([](VQ::SavedFile file, VQ::SaveProblem problem) { told.emplace_back(file, problem); });
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit tight{16, before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &tight);
        const bool savedVolume = VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.25f));
        const bool savedAgain = VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.5f));
        const bool inMemory = VQ::getFloatPreference("SystemVolume", 1.0f) == 0.5f;
        setrlimit(RLIMIT_FSIZE, &before);
        const bool savedTitle = VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", "Later"));
        VQ::loadPreferences();
        const bool bothOnDisk = VQ::getFloatPreference("SystemVolume", 1.0f) == 0.5f
            && VQ::getStringPreference("game_title", "") == "Later";
        const bool toldOnce = told == std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>>{
            {VQ::SavedFile::Settings, VQ::SaveProblem::NoSpace}};
        _exit(!savedVolume && !savedAgain && inMemory ? (savedTitle && bothOnDisk ? (toldOnce ? 0 : 3) : 2) : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: the failed saves; 2: the later save with the unsaved setting; 3: what the player was told.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// What a save cut short leaves beside "preferences.fb" is removed when the
// file is first read, and nothing else in the folder is.
TEST_F(PreferencesTest, TheFirstReadRemovesTheLeftoversOfSavesCutShortAndNothingElse)
{
    addStartDefaults();
    writeWhole(folder / "preferences.fb.tmp-Q1w2E3", "half a save");
    const std::vector<std::string> others = {"preferences.fb.tmp-Q1w2E", "player.fb.tmp-Q1w2E3", "preferences.fb.bad"};
    for (const auto& name : others)
        writeWhole(folder / name, "x");
    logLines.clear();
    VQ::loadPreferences();
    EXPECT_FALSE(std::filesystem::exists(folder / "preferences.fb.tmp-Q1w2E3"));
    for (const auto& name : others)
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0], std::make_pair(4, std::string("Preferences: removed preferences.fb.tmp-Q1w2E3, left by a save that was cut short.")));
    EXPECT_EQ(rootText(), startDefaults);
}

TEST_F(PreferencesTest, ADamagedFileThatCannotBeMovedAsideIsReportedOnceAndKept)
{
    writeWhole(file(), "damaged");
    // Folders in the way of every name it could be moved to make the move fail.
    std::filesystem::create_directories(folder / "preferences.fb.bad" / "inside");
    for (int n = 2; n <= VQ::Platform::setAsideNameLimit; ++n)
        std::filesystem::create_directories(folder / ("preferences.fb.bad-" + std::to_string(n)) / "inside");
    EXPECT_FALSE(VQ::addDefaultWindowPreferences());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(VQ::getStringPreference("game_title", ""), "Trambeo");
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].second.find("cannot be moved aside"), std::string::npos) << logLines[0].second;
    EXPECT_EQ(logLines[0].second.find("moved to"), std::string::npos) << "no success claimed: " << logLines[0].second;
    EXPECT_EQ(readWhole(file()), "damaged");
}

TEST_F(PreferencesTest, TheFileIsReadOnceAndThenServedFromMemory)
{
    addStartDefaults();
    // A change made behind the store's back is not seen by the getters...
    writeWhole(file(), "damaged");
    EXPECT_EQ(VQ::getStringPreference("game_title", ""), "Trambeo");
    EXPECT_EQ(VQ::getIntPreference("game_screen_xsize", 0), 800);
    EXPECT_TRUE(logLines.empty());
    // ...until the file is loaded again.
    EXPECT_EQ(rootText(), "Container 05 '' {}");
    EXPECT_EQ(logLines.size(), 1u);
}

TEST_F(PreferencesTest, AFileWithANameTableCanBeSavedAgain)
{
    // As another writer might store it: every name through the table.
    VQ::FileBlockFile tabled;
    tabled.names = {"", "game_title", "Tabled"};
    auto root = std::make_shared<VQ::ContainerBlock>("");
    root->children.push_back(std::make_shared<VQ::StringBlock>("game_title", "Tabled"));
    tabled.root = root;
    VQ::MemoryWriter bytes;
    tabled.write(bytes);
    writeWhole(file(), std::string(bytes.getBytes().begin(), bytes.getBytes().end()));
    VQ::loadPreferences();

    logLines.clear();
    EXPECT_TRUE(VQ::addDefaultWindowPreferences());
    EXPECT_TRUE(VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.0f)));
    EXPECT_TRUE(logLines.empty()) << logLines.front().second;
    EXPECT_EQ(rootText(), "Container 05 '' {String 04 'game_title' 'Tabled', "
                          "String 04 'game_icon' 'images/icon_picture.png', Bool 26 'game_fullscreen' false, "
                          "Int 62 'game_screen_xsize' 800, Int 62 'game_screen_ysize' 600, "
                          "Float 63 'SystemVolume' 0}");
    EXPECT_EQ(VQ::loadPreferences()->names.size(), 9u) << "the table grew by the five new names and one value";
}

// Two copies of the program changing their settings at once: every save
// lands (or is reported), and the file is whole at every moment.
TEST_F(PreferencesTest, TwoProcessesSavingAtOnceKeepTheFileWhole)
{
    addStartDefaults();
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            VQ::setLogObserver(nullptr);
            int failures = 0;
            for (int i = 0; i < 150; ++i) {
                if (!VQ::setPreference(std::make_shared<VQ::StringBlock>("payload", payloadOf(c, i))))
                    ++failures;
            }
            _exit(failures == 0 ? 0 : 1);
        }
    }
    // Meanwhile the file must read whole whenever it is looked at.
    int exitStatus[2] = {-1, -1};
    bool done[2] = {false, false};
    int looks = 0;
    while (!done[0] || !done[1]) {
        for (int c = 0; c < 2; ++c) {
            int status = 0;
            if (!done[c] && waitpid(children[c], &status, WNOHANG) == children[c]) {
                done[c] = true;
                exitStatus[c] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        VQ::FSReader reader(file().string(), true);
        ASSERT_TRUE(reader.isOpen());
        VQ::FileBlockFile seen;
        ASSERT_NO_THROW(seen.read(reader)) << "look " << looks;
        ++looks;
    }
    EXPECT_EQ(exitStatus[0], 0) << "every save of the first process landed";
    EXPECT_EQ(exitStatus[1], 0) << "every save of the second process landed";
    VQ::loadPreferences();
    const std::string payload = VQ::getStringPreference("payload", "");
    EXPECT_TRUE(payload == payloadOf(0, 149) || payload == payloadOf(1, 149)) << payload.size() << " bytes";
    EXPECT_EQ(VQ::getStringPreference("game_title", ""), "Trambeo");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "preferences.fb") << "a temporary file is left behind";
    RecordProperty("looks", looks);
}

// ---------------------------------------------------------------- interrupted saves

// The value a child writes with counter i: its length and contents both
// depend on i, so a file mixing two versions cannot pass for either.
std::string payloadFor(int i)
{
    return std::string(2000 + (i * 37) % 3000, static_cast<char>('a' + i % 26));
}

TEST_F(PreferencesTest, SavesKilledAtRandomMomentsLeaveTheOldOrTheNewFile)
{
    addStartDefaults();
    std::mt19937 random(12345);
    int lastSeen = 0;
    int kills = 0;
    // Kill at random moments for a while. Each child tells the test through a
    // pipe once it has finished its first save, so every round kills a child
    // that is busy saving, however slow the build or the machine.
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    while (elapsed() < std::chrono::milliseconds(1500) || kills < 5) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            VQ::setLogObserver(nullptr);
            close(ready[0]);
            for (int i = lastSeen + 1;; ++i) {
                VQ::setPreference(std::make_shared<VQ::StringBlock>("payload", payloadFor(i)));
                VQ::setPreference(std::make_shared<VQ::IntBlock>("counter", i));
                if (i == lastSeen + 1) {
                    char one = 1;
                    (void)!write(ready[1], &one, 1);
                    close(ready[1]);
                }
            }
        }
        close(ready[1]);
        char signal = 0;
        pollfd waitReady{ready[0], POLLIN, 0};
        ASSERT_EQ(poll(&waitReady, 1, 30000), 1) << "the child saved once within 30 s";
        ASSERT_EQ(read(ready[0], &signal, 1), 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, kills % 4 == 3 ? 150000 : 30000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ++kills;

        VQ::FSReader reader(file().string(), true);
        ASSERT_TRUE(reader.isOpen()) << "after kill " << kills;
        VQ::FileBlockFile loaded;
        ASSERT_NO_THROW(loaded.read(reader)) << "after kill " << kills;
        VQ::loadPreferences(); // the child changed the file behind this process's back
        int counter = VQ::getIntPreference("counter", 0);
        std::string payload = VQ::getStringPreference("payload", "");
        ASSERT_GE(counter, lastSeen);
        // The payload is saved before the counter: it is the counter's or the next one.
        EXPECT_TRUE(payload == payloadFor(counter) || payload == payloadFor(counter + 1) || (counter == 0 && payload.empty()))
            << "counter " << counter << ", payload of " << payload.size() << " bytes";
        EXPECT_EQ(VQ::getStringPreference("game_title", ""), "Trambeo");
        lastSeen = counter;
    }
    EXPECT_GT(lastSeen, 0) << "the children saved something";
    RecordProperty("kills", kills);
    RecordProperty("saves", lastSeen);
    EXPECT_FALSE(std::filesystem::exists(folder / "preferences.fb.bad"));
    // Every read after a kill took away what the killed save left behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "preferences.fb") << "a leftover stays";
}

} // namespace

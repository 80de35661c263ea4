// The preference store: defaults, getters and setters, damaged files moved
// aside, failed saves, and saves interrupted by SIGKILL.
#include "engine/core/Preferences.h"

#include "FileBlockSamples.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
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

TEST_F(PreferencesTest, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    addStartDefaults();
    auto before = readWhole(file());
    logLines.clear();
    EXPECT_FALSE(VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", std::string(70000, 't'))));
    EXPECT_EQ(readWhole(file()), before);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0].first, 3);

    VQ::preferencesFolder = (folder / "missing").string();
    logLines.clear();
    EXPECT_FALSE(VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_xsize", 1)));
    EXPECT_FALSE(VQ::addDefaultIntPreference("game_screen_xsize", 1));
    EXPECT_EQ(logLines.size(), 2u);
    EXPECT_EQ(VQ::getIntPreference("game_screen_xsize", 7), 7);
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
}

} // namespace

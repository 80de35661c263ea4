// "player.fb": the tree the progress is saved as, reading it back, files
// with missing or damaged entries, and saves that are interrupted.
#include "DataTestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/SaveFileBlocks.h"
#include "engine/core/SaveProblems.h"
#include "engine/platform/Platform.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DescriptorShortage.h"
#include "tools/datatool/FileBlockText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <tuple>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/file.h>

namespace {

using Game::JerkKind;
using Game::Player;
namespace fs = std::filesystem;

void fillCompletedIntro(Player& p) {
    Game::StoryRouteResult intro;
    intro.plays = 0;
    intro.completion = 1;
    intro.turns = 3;
    intro.steps = 6;
    intro.jerk = 2;
    intro.jerkPoints = {{JerkKind::Blocked, 0}, {JerkKind::ReRouted, 1}, {JerkKind::Shoved, 0},
                        {JerkKind::WalkOnGrass, 1}, {JerkKind::WalkOnRoad, 0}};
    p.routeResults["intro_1"] = intro;
    p.jerkStats = {{JerkKind::ReRouted, 1}, {JerkKind::WalkOnGrass, 1}};
    p.storyTiles = {"intro"};
    p.routeTiles["intro"] = {"intro_1", "intro_2"};
}

void fillEverything(Player& p) {
    fillCompletedIntro(p);
    Game::StoryRouteResult park;
    park.plays = 7;
    park.completion = 3;
    park.turns = 0;
    park.steps = std::numeric_limits<std::int32_t>::max();
    park.jerk = 0;
    park.jerkPoints = {{JerkKind::Shoved, 12}};
    p.routeResults["park_1"] = park;
    p.items = {"energy_bar", "city_pass", "step_stool"};
    p.oneTimeEvents = {"intro_2_slips", "park_1_pass", "z"};
    p.jerkStats[JerkKind::WalkOnRoad] = 40;
    p.energyUnlocked = true;
    p.shovesUnlocked = false;
    p.slipsUnlocked = true;
    p.runUnlocked = true;
    p.routeTiles["park"] = {"park_1"};
}

void expectSame(const Player& a, const Player& b) {
    EXPECT_EQ(a.routeResults, b.routeResults);
    EXPECT_EQ(a.items, b.items);
    EXPECT_EQ(a.oneTimeEvents, b.oneTimeEvents);
    EXPECT_EQ(a.jerkStats, b.jerkStats);
    EXPECT_EQ(a.storyTiles, b.storyTiles);
    EXPECT_EQ(a.routeTiles, b.routeTiles);
    EXPECT_EQ(a.energyUnlocked.load(), b.energyUnlocked.load());
    EXPECT_EQ(a.shovesUnlocked.load(), b.shovesUnlocked.load());
    EXPECT_EQ(a.slipsUnlocked.load(), b.slipsUnlocked.load());
    EXPECT_EQ(a.runUnlocked.load(), b.runUnlocked.load());
}

// What a save folder holds after saves, however they ended: the file and the
// lock its saves take, which stays.
bool isSavedFileOrItsLock(const fs::path& path) {
    return path.filename() == "player.fb" || path.filename() == "player.fb.lock";
}

void expectEmpty(const Player& p) {
    Player empty;
    expectSame(p, empty);
}

TEST(PlayerFile, NoFileGivesEmptyProgressSilently) {
    DataTest::ScratchPreferences prefs;
    DataTest::LogWatch log;
    Player p;
    fillEverything(p);
    p.load();
    expectEmpty(p);
    EXPECT_TRUE(log.lines().empty());
}

TEST(PlayerFile, EmptyPlayerTree) {
    Player p;
    const std::string expected = "container \"\" {\n"
                                 "  container \"StoryRoutesResults\" {\n  }\n"
                                 "  container \"Items\" {\n  }\n"
                                 "  bool \"EnergyUnlocked\" = false\n"
                                 "  bool \"ShovesUnlocked\" = false\n"
                                 "  bool \"SlipsUnlocked\" = false\n"
                                 "  bool \"RunUnlocked\" = false\n"
                                 "  container \"Stats\" {\n  }\n"
                                 "  container \"StoryTiles\" {\n  }\n"
                                 "  container \"StoryRouteTiles\" {\n  }\n"
                                 "}\n";
    EXPECT_EQ(DataTool::dumpFileBlock(p.toFile()), expected);
}

TEST(PlayerFile, CompletedIntroTree) {
    Player p;
    fillCompletedIntro(p);
    p.oneTimeEvents = {"b", "a"};
    const std::string expected = "container \"\" {\n"
                                 "  container \"StoryRoutesResults\" {\n"
                                 "    container \"StoryRoute\" {\n"
                                 "      string \"Id\" = \"intro_1\"\n"
                                 "      int \"Plays\" = 0\n"
                                 "      int \"Completion\" = 1\n"
                                 "      int \"Turns\" = 3\n"
                                 "      int \"Steps\" = 6\n"
                                 "      int \"Jerk\" = 2\n"
                                 "      container \"Jerkpoints\" {\n        string \"Id\" = \"Blocked\"\n        int \"Count\" = 0\n      }\n"
                                 "      container \"Jerkpoints\" {\n        string \"Id\" = \"ReRouted\"\n        int \"Count\" = 1\n      }\n"
                                 "      container \"Jerkpoints\" {\n        string \"Id\" = \"Shoved\"\n        int \"Count\" = 0\n      }\n"
                                 "      container \"Jerkpoints\" {\n        string \"Id\" = \"WalkOnGrass\"\n        int \"Count\" = 1\n      }\n"
                                 "      container \"Jerkpoints\" {\n        string \"Id\" = \"WalkOnRoad\"\n        int \"Count\" = 0\n      }\n"
                                 "    }\n"
                                 "  }\n"
                                 "  container \"Items\" {\n  }\n"
                                 "  bool \"EnergyUnlocked\" = false\n"
                                 "  bool \"ShovesUnlocked\" = false\n"
                                 "  bool \"SlipsUnlocked\" = false\n"
                                 "  bool \"RunUnlocked\" = false\n"
                                 "  container \"Stats\" {\n    int \"ReRouted\" = 1\n    int \"WalkOnGrass\" = 1\n  }\n"
                                 "  container \"StoryTiles\" {\n    string \"StoryId\" = \"intro\"\n  }\n"
                                 "  container \"StoryRouteTiles\" {\n"
                                 "    container \"RouteTiles\" {\n"
                                 "      string \"Id\" = \"intro\"\n"
                                 "      string \"RouteId\" = \"intro_1\"\n"
                                 "      string \"RouteId\" = \"intro_2\"\n"
                                 "    }\n"
                                 "  }\n"
                                 "  string \"OneTimeEvent\" = \"a\"\n"
                                 "  string \"OneTimeEvent\" = \"b\"\n"
                                 "}\n";
    EXPECT_EQ(DataTool::dumpFileBlock(p.toFile()), expected);
    // Names are inline (no table): the Bool "EnergyUnlocked" false is tag,
    // 16-bit length, name, payload.
    const auto bytes = DataTool::fileBlockBytes(p.toFile());
    const std::vector<std::uint8_t> flag = {0x26, 0x00, 0x0E, 'E', 'n', 'e', 'r', 'g', 'y', 'U',
                                            'n', 'l', 'o', 'c', 'k', 'e', 'd', 0x00};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), flag.begin(), flag.end()), bytes.end());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PlayerFile, SaveThenLoadGivesTheSamePlayer) {
    DataTest::ScratchPreferences prefs;
    struct Case {
        const char* name;
        void (*fill)(Player&);
    };
    const Case cases[] = {
        {"fresh", [](Player&) {}},
        {"completed intro", fillCompletedIntro},
        {"everything", fillEverything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player saved;
        c.fill(saved);
        ASSERT_TRUE(saved.save());
        EXPECT_TRUE(fs::exists(prefs.file("player.fb")));
        for (const auto& entry : fs::directory_iterator(prefs.file("")))
            EXPECT_NE(entry.path().filename().string().rfind("player.fb.tmp", 0), 0u) << "a temporary file is left behind";
        Player loaded;
        fillEverything(loaded); // load replaces whatever was there
        loaded.load();
        expectSame(saved, loaded);
        // And the bytes are stable: saving what was loaded writes them again.
        const auto first = DataTest::readBytes(prefs.file("player.fb"));
        ASSERT_TRUE(loaded.save());
        EXPECT_EQ(DataTest::readBytes(prefs.file("player.fb")), first);
    }
}

TEST(PlayerFile, StoryWithEmptyRouteTileSetIsNotRestored) {
    Player saved;
    saved.routeTiles["intro"] = {};
    saved.routeTiles["park"] = {"park_1"};
    Player loaded;
    std::string problem;
    ASSERT_TRUE(loaded.fromFile(saved.toFile(), problem));
    EXPECT_EQ(loaded.routeTiles.size(), 1u);
    EXPECT_EQ(loaded.routeTiles.count("park"), 1u);
}

// A tree with every entry the reader requires, around the given lists.
std::string progressText(const std::string& results, const std::string& items, const std::string& stats,
                         const std::string& rest) {
    return R"(container "" { container "StoryRoutesResults" { )" + results + R"( } container "Items" { )" + items +
           R"( } bool "EnergyUnlocked" = false bool "ShovesUnlocked" = false bool "SlipsUnlocked" = false
           container "Stats" { )" + stats + " } " + rest + " }";
}

// Files that lack the entries early versions did not write, or hold them
// with another class, or hold what the reader does not look at: those
// entries read as empty or false and everything else loads.
TEST(PlayerFile, OptionalAndUnlookedAtEntries) {
    struct Case {
        const char* name;
        std::string text;
        void (*check)(const Player&);
    };
    const Case cases[] = {
        {"no RunUnlocked",
         R"(container "" {
              container "StoryRoutesResults" { container "StoryRoute" { string "Id" = "intro_1" int "Plays" = 0
                int "Completion" = 1 int "Turns" = 3 int "Steps" = 5 int "Jerk" = 0 } }
              container "Items" { string "Id" = "city_pass" }
              bool "EnergyUnlocked" = true bool "ShovesUnlocked" = true bool "SlipsUnlocked" = true
              container "Stats" { int "Shoved" = 2 } container "StoryTiles" { } container "StoryRouteTiles" { } })",
         [](const Player& p) {
             EXPECT_FALSE(p.runUnlocked.load());
             EXPECT_TRUE(p.energyUnlocked.load());
             EXPECT_TRUE(p.shovesUnlocked.load());
             EXPECT_TRUE(p.slipsUnlocked.load());
             EXPECT_EQ(p.routeResults.at("intro_1").steps, 5);
             EXPECT_EQ(p.items, std::vector<std::string>{"city_pass"});
             EXPECT_EQ(p.jerkStats.at(JerkKind::Shoved), 2);
         }},
        {"RunUnlocked of another class", progressText("", "", "", R"(int "RunUnlocked" = 1)"),
         [](const Player& p) { EXPECT_FALSE(p.runUnlocked.load()); }},
        {"no map tiles and no one-time events", progressText("", "", "", ""),
         [](const Player& p) { expectEmpty(p); }},
        {"Stats with a name that is no kind",
         progressText("", "", R"(int "Walk" = 9 int "WalkOnRoad" = 4 short "walkOnRoad" = 1)", ""),
         [](const Player& p) {
             EXPECT_EQ(p.jerkStats, (std::map<JerkKind, std::int32_t>{{JerkKind::WalkOnRoad, 4}}));
         }},
        {"one StoryRoute twice: later values win, jerk points merge",
         progressText(R"(
              container "StoryRoute" { string "Id" = "r" int "Plays" = 1 int "Completion" = 1 int "Turns" = 9
                int "Steps" = 9 int "Jerk" = 9 container "Jerkpoints" { string "Id" = "Blocked" int "Count" = 3 }
                container "Jerkpoints" { string "Id" = "Shoved" int "Count" = 1 } }
              container "Other" { string "Id" = "r" int "Plays" = 2 int "Completion" = 2 int "Turns" = 4
                int "Steps" = 5 int "Jerk" = 6 container "Jerkpoints" { string "Id" = "Shoved" int "Count" = 7 } })",
                      "", "", ""),
         [](const Player& p) {
             const auto& r = p.routeResults.at("r");
             EXPECT_EQ(r.plays, 2);
             EXPECT_EQ(r.turns, 4);
             EXPECT_EQ(r.jerkPoints, (std::map<JerkKind, std::int32_t>{{JerkKind::Blocked, 3}, {JerkKind::Shoved, 7}}));
         }},
        {"lists with children of other names, and entries of other classes that are not looked at",
         progressText(R"(container "StoryRoute" { string "Id" = "r" int "Plays" = 0 int "Completion" = 1
                int "Turns" = 1 int "Steps" = 1 int "Jerk" = 0 int "Jerkpoints" = 4 })",
                      R"(string "Id" = "a" string "x" = "b")", "",
                      R"(container "StoryTiles" { string "StoryId" = "s" string "x" = "t" }
              container "StoryRouteTiles" { container "RouteTiles" { string "Id" = "s" string "RouteId" = "r1" int "RouteId" = 2 }
                                           container "x" { string "Id" = "u" string "RouteId" = "r2" } }
              string "OneTimeEvent" = "e1" int "OneTimeEvent" = 5 container "x" { string "OneTimeEvent" = "nested" })"),
         [](const Player& p) {
             EXPECT_TRUE(p.routeResults.at("r").jerkPoints.empty());
             EXPECT_EQ(p.items, (std::vector<std::string>{"a", "b"}));
             EXPECT_EQ(p.storyTiles, (std::set<std::string>{"s", "t"}));
             EXPECT_EQ(p.routeTiles, (std::map<std::string, std::set<std::string>>{{"s", {"r1"}}, {"u", {"r2"}}}));
             EXPECT_EQ(p.oneTimeEvents, std::set<std::string>{"e1"});
         }},
        {"an item listed twice is held once",
         progressText("", R"(string "Id" = "a" string "Id" = "b" string "Id" = "a")", "", ""),
         [](const Player& p) { EXPECT_EQ(p.items, (std::vector<std::string>{"a", "b"})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        DataTest::LogWatch log;
        DataTest::writeBytes(prefs.file("player.fb"), DataTool::fileBlockBytes(DataTest::fileFromText(c.text)));
        Player p;
        p.load();
        c.check(p);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_TRUE(fs::exists(prefs.file("player.fb")));
        EXPECT_FALSE(fs::exists(prefs.file("player.fb.bad")));
    }
}

// A damaged file is logged, moved aside and gives empty progress, so the
// next start is not stopped by it again.
TEST(PlayerFile, DamagedFileIsMovedAsideAndProgressIsEmpty) {
    Player full;
    fillEverything(full);
    const auto good = DataTool::fileBlockBytes(full.toFile());
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string why; // part of the log line
    };
    std::vector<Case> cases;
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{8}, std::size_t{40}, good.size() / 2,
                            good.size() - 1}) {
        cases.push_back({"truncated to " + std::to_string(cut) + " bytes",
                         std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)),
                         ""});
    }
    cases.push_back({"root of another class", DataTool::fileBlockBytes(DataTest::fileFromText("int \"\" = 1")),
                     "not a container"});
    cases.push_back({"unknown jerk kind name",
                     DataTool::fileBlockBytes(DataTest::fileFromText(progressText(
                         R"(container "StoryRoute" { string "Id" = "r" int "Plays" = 0 int "Completion" = 1
                              int "Turns" = 1 int "Steps" = 1 int "Jerk" = 0
                              container "Jerkpoints" { string "Id" = "Sprinted" int "Count" = 1 } })",
                         "", "", ""))),
                     "JerkScoring: Unknown name Sprinted"});
    cases.push_back({"garbage", std::vector<std::uint8_t>(64, 0xFF), ""});
    {
        // Each empty name costs 2 bytes in the file and a std::string in memory.
        std::vector<std::uint8_t> table = {0, 0, 0, 0, 0, 0, 0x40, 0x01};
        table.resize(table.size() + 2 * 16385, 0);
        table.insert(table.end(), {0x05, 0, 0, 0, 0, 0, 0, 0, 0});
        cases.push_back({"a name table of 16385 empty names", table, "a name table of 16385 entries"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        DataTest::writeBytes(prefs.file("player.fb"), c.bytes);
        Player p;
        fillEverything(p);
        {
            DataTest::LogWatch log;
            p.load();
            const auto lines = log.lines();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].first, 3);
            EXPECT_NE(lines[0].second.find("player.fb"), std::string::npos) << lines[0].second;
            EXPECT_NE(lines[0].second.find(c.why), std::string::npos) << lines[0].second;
        }
        expectEmpty(p);
        EXPECT_FALSE(fs::exists(prefs.file("player.fb")));
        EXPECT_EQ(DataTest::readBytes(prefs.file("player.fb.bad")), c.bytes);
        // The next start finds no file and says nothing.
        DataTest::LogWatch again;
        p.load();
        expectEmpty(p);
        EXPECT_TRUE(again.lines().empty());
        // Saving afterwards writes a good file again.
        fillCompletedIntro(p);
        ASSERT_TRUE(p.save());
        Player reloaded;
        reloaded.load();
        expectSame(p, reloaded);
    }
}

// A save that cannot complete (here: the disk takes no more than a few bytes,
// as a full disk would) reports failure and leaves the previous progress
// untouched. The limit is set in a child process so that it binds root too.
TEST(PlayerFile, FailedSaveKeepsThePreviousFile) {
    DataTest::ScratchPreferences prefs;
    Player first;
    fillCompletedIntro(first);
    ASSERT_TRUE(first.save());
    const auto before = DataTest::readBytes(prefs.file("player.fb"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        Player second;
        fillEverything(second);
        static std::vector<VQ::SaveProblem> told;
        VQ::resetSaveProblems();
        VQ::setSaveProblemHandler([](VQ::SavedFile file, VQ::SaveProblem problem) {
            if (file == VQ::SavedFile::Progress)
                told.push_back(problem);
        });
        DataTest::LogWatch log;
        const bool saved = second.save() || second.save();
        const bool toldOnce = told == std::vector<VQ::SaveProblem>{VQ::SaveProblem::NoSpace};
        _exit(!saved && !log.lines().empty() && toldOnce ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported its failure, logged it and told of no space once";
    EXPECT_EQ(DataTest::readBytes(prefs.file("player.fb")), before);
    for (const auto& entry : fs::directory_iterator(prefs.file("")))
        EXPECT_TRUE(isSavedFileOrItsLock(entry.path())) << entry.path() << ": a temporary file is left behind";
}

// A process killed at any moment while it saves leaves either the old or
// the new progress, never a damaged file.
TEST(PlayerFile, ProcessKilledDuringSavesLeavesOldOrNew) {
    DataTest::ScratchPreferences prefs;
    Player a;
    fillCompletedIntro(a);
    ASSERT_TRUE(a.save());
    const std::vector<std::uint8_t> old = DataTest::readBytes(prefs.file("player.fb"));
    // b plays on from a's file, so that a save of either leaves a's
    // progress or b's, never their counts added up; every round starts
    // again from a's file.
    Player b;
    b.load();
    fillEverything(b);
    std::mt19937 random(20261214);
    for (int round = 0; round < 12; ++round) {
        DataTest::writeBytes(prefs.file("player.fb"), old);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                (i % 2 ? a : b).save();
        }
        usleep(static_cast<useconds_t>(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        DataTest::LogWatch log;
        Player loaded;
        loaded.load();
        for (const auto& [level, line] : log.lines()) {
            EXPECT_EQ(level, 4) << line;
            EXPECT_EQ(line.rfind("Player: removed player.fb.tmp-", 0), 0u) << line;
        }
        for (const auto& entry : fs::directory_iterator(prefs.path()))
            EXPECT_TRUE(isSavedFileOrItsLock(entry.path())) << entry.path() << ": round " << round << ": a leftover stays";
        ASSERT_TRUE(fs::exists(prefs.file("player.fb")));
        const bool isA = loaded.routeResults == a.routeResults && loaded.items == a.items;
        const bool isB = loaded.routeResults == b.routeResults && loaded.items == b.items;
        EXPECT_TRUE(isA || isB) << "round " << round;
        expectSame(loaded, isA ? a : b);
    }
}

} // namespace

namespace {

// Random damage to a good file never stops a start: the file either still
// reads (the damage hit a value) or is moved aside with empty progress.
TEST(PlayerFile, RandomlyDamagedFilesNeverStopAStart) {
    Game::Player full;
    fillEverything(full);
    const auto good = DataTool::fileBlockBytes(full.toFile());
    std::mt19937 random(4);
    int movedAside = 0;
    for (int round = 0; round < 150; ++round) {
        auto bytes = good;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        DataTest::ScratchPreferences prefs;
        DataTest::writeBytes(prefs.file("player.fb"), bytes);
        DataTest::LogWatch log;
        Game::Player p;
        p.load();
        const bool aside = fs::exists(prefs.file("player.fb.bad"));
        EXPECT_NE(aside, fs::exists(prefs.file("player.fb"))) << "round " << round;
        EXPECT_EQ(aside, !log.lines().empty()) << "round " << round;
        if (aside) {
            ++movedAside;
            expectEmpty(p);
        }
    }
    EXPECT_GT(movedAside, 10);
}

} // namespace

namespace {

// What a save cut short leaves beside "player.fb" goes at the next start, and
// nothing else in the folder does.
TEST(PlayerFile, LoadingRemovesTheLeftoversOfSavesCutShortAndNothingElse) {
    DataTest::ScratchPreferences prefs;
    Player saved;
    fillCompletedIntro(saved);
    ASSERT_TRUE(saved.save());
    DataTest::writeBytes(prefs.file("player.fb.tmp-Ab3xYz"), {1, 2, 3});
    const std::vector<std::string> others = {"player.fb.tmp-Ab3xY", "preferences.fb.tmp-Ab3xYz", "player.fb.bad",
                                             "notes.txt"};
    for (const auto& name : others)
        DataTest::writeBytes(prefs.file(name), {4});
    DataTest::LogWatch log;
    Player loaded;
    loaded.load();
    expectSame(loaded, saved);
    EXPECT_FALSE(fs::exists(prefs.file("player.fb.tmp-Ab3xYz")));
    for (const auto& name : others)
        EXPECT_TRUE(fs::exists(prefs.file(name))) << name;
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, 4);
    EXPECT_EQ(log.lines()[0].second, "Player: removed player.fb.tmp-Ab3xYz, left by a save that was cut short.");
}

// A damaged file that cannot be moved aside (folders hold every name it
// could be moved to) stays where it is, and no save of the run replaces it.
TEST(PlayerFile, ADamagedFileThatCannotBeMovedAsideIsNeverSavedOver) {
    DataTest::ScratchPreferences prefs;
    const std::vector<std::uint8_t> damaged(40, 0xFF);
    DataTest::writeBytes(prefs.file("player.fb"), damaged);
    fs::create_directories(prefs.file("player.fb.bad") / "inside");
    for (int n = 2; n <= VQ::Platform::setAsideNameLimit; ++n)
        fs::create_directories(prefs.file("player.fb.bad-" + std::to_string(n)) / "inside");
    Player p;
    {
        DataTest::LogWatch log;
        p.load();
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].second.find("cannot be moved aside (every name from "), std::string::npos)
            << log.lines()[0].second;
        EXPECT_NE(log.lines()[0].second.find(" is taken); it is left alone"), std::string::npos)
            << log.lines()[0].second;
    }
    expectEmpty(p);
    fillCompletedIntro(p);
    EXPECT_FALSE(p.save());
    EXPECT_EQ(DataTest::readBytes(prefs.file("player.fb")), damaged);
}

// A "player.fb" that is there but cannot be read (another owner's file, a
// folder, a link in a loop or to nothing, a named pipe) may hold every route
// the player won, or lead to it: it is logged, told to the player once, and
// no save of the run touches it. Each case runs in a child process with a
// deadline (a named pipe must not hold the loading), which for another
// owner's file runs as an unprivileged user when the test runs as root.
TEST(PlayerFile, AFileThatCannotBeReadIsLeftAloneAndNeverSavedOver) {
    constexpr uid_t nobody = 65534;
    Player stored;
    fillEverything(stored);
    const auto storedBytes = DataTool::fileBlockBytes(stored.toFile());
    struct Case {
        std::string name;
        std::function<void(const fs::path& folder)> make;
        bool asAnotherUser;
        std::string why;
    };
    const Case cases[] = {
        {"another owner's file",
         [&](const fs::path& folder) {
             DataTest::writeBytes(folder / "player.fb", storedBytes);
             fs::permissions(folder / "player.fb", fs::perms::none);
         },
         true, "its owner or permissions do not allow it"},
        {"a folder", [](const fs::path& folder) { fs::create_directories(folder / "player.fb" / "inside"); }, false,
         "it is a folder, not a file"},
        {"a link to itself", [](const fs::path& folder) { fs::create_symlink("player.fb", folder / "player.fb"); },
         false, "Too many levels of symbolic links"},
        {"a link to a drive not mounted",
         [](const fs::path& folder) { fs::create_symlink("/media/backup/player.fb", folder / "player.fb"); }, false,
         "it is a link to /media/backup/player.fb, which does not exist"},
        {"a named pipe", [](const fs::path& folder) { ASSERT_EQ(mkfifo((folder / "player.fb").c_str(), 0600), 0); },
         false, "it is a named pipe, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        // The player's own folder: whoever runs may write in it.
        fs::permissions(prefs.path(), fs::perms::all);
        c.make(prefs.path());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.asAnotherUser && geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
                _exit(10);
            static std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>> told;
            VQ::resetSaveProblems();
            VQ::setSaveProblemHandler([](VQ::SavedFile file, VQ::SaveProblem problem) {
                told.emplace_back(file, problem);
            });
            DataTest::LogWatch log;
            Player p;
            fillEverything(p);
            p.load();
            const auto lines = log.lines();
            const std::string expected = "Player: " + prefs.file("player.fb").string() + " cannot be read (" + c.why +
                                         "); it is left alone and this run's progress is not saved.";
            if (lines.size() != 1 || lines[0].first != 3 || lines[0].second != expected) {
                for (const auto& line : lines)
                    fprintf(stderr, "logged: %s\n", line.second.c_str());
                _exit(11);
            }
            Player empty;
            if (p.routeResults != empty.routeResults || !p.items.empty())
                _exit(12);
            fillCompletedIntro(p);
            if (p.save() || p.save())
                _exit(13);
            if (told != std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>>{
                            {VQ::SavedFile::Progress, VQ::SaveProblem::Unreadable}})
                _exit(14);
            _exit(0);
        }
        // 11: the log line; 12: the progress; 13: a save that succeeded; 14: what the player was told.
        const int outcome = VQTest::waitForChild(child);
        EXPECT_EQ(outcome, 0) << (outcome == VQTest::childTimedOut ? "loading blocked" : "");
        const fs::path path = prefs.file("player.fb");
        if (c.name == "another owner's file") {
            fs::permissions(path, fs::perms::owner_read);
            EXPECT_EQ(DataTest::readBytes(path), storedBytes);
        } else if (c.name == "a folder") {
            EXPECT_TRUE(fs::is_directory(path / "inside"));
        } else if (c.name == "a named pipe") {
            EXPECT_TRUE(fs::is_fifo(path));
        } else {
            EXPECT_TRUE(fs::is_symlink(path));
            EXPECT_EQ(fs::read_symlink(path), c.name == "a link to itself" ? "player.fb" : "/media/backup/player.fb");
        }
        for (const auto& entry : fs::directory_iterator(prefs.path()))
            EXPECT_EQ(entry.path().filename(), "player.fb") << "nothing else was written";
    }
}

} // namespace

namespace {

Game::StoryRouteResult record(std::int32_t plays, std::int32_t completion, std::int32_t turns, std::int32_t steps,
                              std::int32_t jerk, std::map<JerkKind, std::int32_t> points) {
    Game::StoryRouteResult r;
    r.plays = plays;
    r.completion = completion;
    r.turns = turns;
    r.steps = steps;
    r.jerk = jerk;
    r.jerkPoints = std::move(points);
    return r;
}

// Another copy of the game saved while this one ran: this copy's save keeps
// everything the other saved. Each route keeps the best of each record and
// the larger play count; completions and jerk totals are the other's plus
// what this copy added (here all of its own: it started on an empty
// profile); items, abilities, one-time events and the stories and routes
// already unlocked on the map are the union of both; the running copy holds
// the merged progress afterwards, as the file does.
TEST(PlayerFile, ASaveKeepsTheProgressAnotherCopySavedMeanwhile) {
    struct Case {
        const char* name;
        std::function<void(Player&)> other; // what the other copy saved
        std::function<void(Player&)> mine;  // what this copy holds when it saves
        std::function<void(Player&)> both;  // the merged progress
    };
    const Case cases[] = {
        {"the other won a route, this one lost one",
         [](Player& p) { fillCompletedIntro(p); },
         [](Player&) {},
         [](Player& p) { fillCompletedIntro(p); }},
        {"each won a route of its own",
         [](Player& p) { p.routeResults["intro_1"] = record(0, 1, 3, 6, 2, {{JerkKind::Shoved, 1}}); },
         [](Player& p) { p.routeResults["park_1"] = record(0, 2, 9, 9, 9, {}); },
         [](Player& p) {
             p.routeResults["intro_1"] = record(0, 1, 3, 6, 2, {{JerkKind::Shoved, 1}});
             p.routeResults["park_1"] = record(0, 2, 9, 9, 9, {});
         }},
        {"both won the same route: the best of each record, the completions of both",
         [](Player& p) {
             p.routeResults["intro_1"] = record(2, 3, 4, 9, 5,
                                                {{JerkKind::Blocked, 0}, {JerkKind::Shoved, 4}, {JerkKind::WalkOnRoad, 1}});
         },
         [](Player& p) {
             p.routeResults["intro_1"] = record(1, 2, 6, 7, 8,
                                                {{JerkKind::Blocked, 2}, {JerkKind::Shoved, 1}, {JerkKind::ReRouted, 3}});
         },
         [](Player& p) {
             p.routeResults["intro_1"] = record(2, 5, 4, 7, 5,
                                                {{JerkKind::Blocked, 0}, {JerkKind::ReRouted, 3}, {JerkKind::Shoved, 1},
                                                 {JerkKind::WalkOnRoad, 1}});
         }},
        {"items: this copy's in its order, then the other's new ones in theirs",
         [](Player& p) { p.items = {"city_pass", "map", "energy_bar"}; },
         [](Player& p) { p.items = {"energy_bar", "step_stool"}; },
         [](Player& p) { p.items = {"energy_bar", "step_stool", "city_pass", "map"}; }},
        {"abilities: either copy's unlock holds",
         [](Player& p) {
             p.energyUnlocked = true;
             p.runUnlocked = true;
         },
         [](Player& p) { p.shovesUnlocked = true; },
         [](Player& p) {
             p.energyUnlocked = true;
             p.shovesUnlocked = true;
             p.runUnlocked = true;
         }},
        {"events, unlocked stories and routes: the union; jerk totals: the acts of both",
         [](Player& p) {
             p.oneTimeEvents = {"a", "b"};
             p.storyTiles = {"intro"};
             p.routeTiles = {{"intro", {"intro_1", "intro_2"}}};
             p.jerkStats = {{JerkKind::Shoved, 5}, {JerkKind::Blocked, 1}};
         },
         [](Player& p) {
             p.oneTimeEvents = {"b", "c"};
             p.storyTiles = {"park"};
             p.routeTiles = {{"intro", {"intro_3"}}, {"park", {"park_1"}}};
             p.jerkStats = {{JerkKind::Shoved, 2}, {JerkKind::WalkOnRoad, 7}};
         },
         [](Player& p) {
             p.oneTimeEvents = {"a", "b", "c"};
             p.storyTiles = {"intro", "park"};
             p.routeTiles = {{"intro", {"intro_1", "intro_2", "intro_3"}}, {"park", {"park_1"}}};
             p.jerkStats = {{JerkKind::Shoved, 7}, {JerkKind::Blocked, 1}, {JerkKind::WalkOnRoad, 7}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        Player mine;
        mine.load(); // started first, on a profile with nothing saved yet
        Player other;
        c.other(other);
        ASSERT_TRUE(other.save());
        c.mine(mine);
        ASSERT_TRUE(mine.save());
        Player expected;
        c.both(expected);
        expectSame(mine, expected);
        Player reloaded;
        reloaded.load();
        expectSame(reloaded, expected);
    }
}

// The routes as the game ships them, for a player that records a win of a
// route it holds no record of yet.
std::shared_ptr<Game::RouteLibrary> shippedRoutes() {
    const std::string savedAssets = VQ::assetsFolder;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    auto routes = std::make_shared<Game::RouteLibrary>();
    routes->load();
    VQ::assetsFolder = savedAssets;
    return routes;
}

// Completions and jerk totals add up over every copy's play: a save adds to
// the file's counts what this run added since it last read or wrote the
// file. Each case starts on a file where intro_1 was completed 3 times with
// 4 shoves in all, wins intro_1 once (one shove), and then saves; meanwhile
// another copy may save. Each runs in a child (for the descriptors a
// shortage uses up, and the file-size limit a failed write needs).
TEST(PlayerFile, ASaveAddsWhatThisRunAddedToTheCountsInTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "UndefinedBehaviorSanitizer's type check needs descriptors of its own";
#endif
    // Another copy starts from the file as it is, wins intro_1 once with two
    // shoves and saves.
    const auto anotherCopyWins = [] {
        Player other;
        other.load();
        other.recordRouteResult("intro_1", Game::RouteRunStats{9, 20, {{JerkKind::Shoved, 2}}});
        return other.save();
    };
    struct Case {
        const char* name;
        bool shortAtStart;            // this copy's load finds no descriptor to spare
        std::function<bool()> meanwhile; // what happens between its win and its first save
        bool firstWriteFails;
        int saves;
        std::int32_t completions; // of intro_1 in the file at the end
        std::int32_t shoves;      // the jerk total
        std::vector<std::string> kept; // the accounts of "kept the progress another copy saved"
    };
    const Case cases[] = {
        {"two copies each win the route once", false, anotherCopyWins, false, 1, 5, 7,
         {"routes intro_1; jerk totals"}},
        {"a run that read nothing at start adds all of its own", true, [] { return true; }, false, 1, 4, 5,
         {"routes intro_1; jerk totals"}},
        {"a second save of the same run adds nothing twice", false, [] { return true; }, false, 2, 4, 5, {}},
        {"a save whose write failed counts from what it read", false, anotherCopyWins, true, 2, 5, 7,
         {"routes intro_1; jerk totals"}},
        {"a file smaller than this run's counts (set aside by another copy) keeps them",
         false,
         [] {
             fs::remove(fs::path(VQ::preferencesFolder) / "player.fb");
             Player fresh;
             fresh.routeResults["intro_1"] = record(0, 1, 9, 9, 9, {});
             fresh.jerkStats = {{JerkKind::Shoved, 1}};
             return fresh.save();
         },
         false, 1, 4, 5, {}},
        {"a count another copy raised to the largest int32 stays there",
         false,
         [] {
             Player other;
             other.load();
             {
                 std::lock_guard lock(other.mutex);
                 other.routeResults.at("intro_1").completion = std::numeric_limits<std::int32_t>::max();
                 other.jerkStats[JerkKind::Shoved] = std::numeric_limits<std::int32_t>::max();
             }
             return other.save();
         },
         false, 1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
         {"routes intro_1; jerk totals"}},
    };
    const auto routes = shippedRoutes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        {
            Player earlier;
            earlier.routeResults["intro_1"] = record(2, 3, 3, 6, 2, {{JerkKind::Shoved, 0}});
            earlier.jerkStats = {{JerkKind::Shoved, 4}};
            ASSERT_TRUE(earlier.save());
        }
        const std::string keptLine = "Player: kept the progress another copy saved in " + prefs.file("player.fb").string() + ": ";
        const int outcome = VQTest::runInChild([&] {
            static std::vector<std::string> kept;
            kept.reserve(8);
            VQ::setLogObserver([](int, const char* line) { kept.emplace_back(line); });
            Player mine;
            mine.setRouteLibrary(routes);
            if (c.shortAtStart) {
                VQTest::DescriptorShortage shortage;
                if (shortage.failure != 0)
                    return shortage.failure;
                mine.load();
            } else {
                mine.load();
            }
            mine.recordRouteResult("intro_1", Game::RouteRunStats{5, 9, {{JerkKind::Shoved, 1}}});
            if (!c.meanwhile())
                return 1;
            for (int save = 0; save < c.saves; ++save) {
                const bool failing = save == 0 && c.firstWriteFails;
                rlimit before{};
                getrlimit(RLIMIT_FSIZE, &before);
                if (failing) {
                    std::signal(SIGXFSZ, SIG_IGN);
                    rlimit tight{16, before.rlim_max};
                    setrlimit(RLIMIT_FSIZE, &tight);
                }
                const bool saved = mine.save();
                setrlimit(RLIMIT_FSIZE, &before);
                if (saved == failing)
                    return 2;
            }
            VQ::setLogObserver(nullptr);
            std::vector<std::string> accounts;
            for (const auto& line : kept) {
                if (line.rfind(keptLine, 0) == 0)
                    accounts.push_back(line.substr(keptLine.size()));
            }
            if (accounts.size() != c.kept.size())
                return 3;
            for (std::size_t i = 0; i < accounts.size(); ++i) {
                if (accounts[i] != c.kept[i] + ".")
                    return 3;
            }
            Player reread;
            reread.load();
            std::lock_guard lock(mine.mutex);
            return reread.routeResults == mine.routeResults && reread.jerkStats == mine.jerkStats ? 0 : 4;
        });
        // 1: the other copy's save failed; 2: a save of this copy did not
        // fail or land as meant; 3: the log's account of what came in; 4:
        // this copy plays on with other progress than it saved.
        EXPECT_EQ(outcome, 0);
        DataTest::LogWatch log;
        Player saved;
        saved.load();
        EXPECT_TRUE(log.lines().empty()) << log.lines().front().second;
        EXPECT_FALSE(fs::exists(prefs.file("player.fb.bad"))) << "the file saved was damaged";
        ASSERT_EQ(saved.routeResults.count("intro_1"), 1u);
        EXPECT_EQ(saved.routeResults.at("intro_1").completion, c.completions);
        EXPECT_EQ(saved.routeResults.at("intro_1").plays, 2) << "plays are carried as read";
        EXPECT_EQ(saved.routeResults.at("intro_1").turns, 3) << "bests stay the best";
        EXPECT_EQ(saved.jerkStats[JerkKind::Shoved], c.shoves);
    }
}

// A copy that saves without the lock (here one that is quitting:
// SaveLock::endWaits) may land its save while the copy holding the lock is
// between its read of the file and its rename, as on a slow disk. The held
// save finds, just before its rename, that the file is no longer the one it
// read, and reads, merges and writes again, so both copies' wins are kept.
// Should the file be replaced in every round, the third round puts its file
// in place all the same, dropping the last of the other's wins, and says so.
// Both copies are players of this process: the other's saves run inside the
// held save's write (Platform::setAtomicWritePause).
TEST(PlayerFile, ASaveWithoutTheLockLandingWhileAnotherWritesIsMergedAgain) {
    struct Case {
        const char* name;
        int otherWins;            // one in each of the held save's first rounds
        int heldWrites;           // the held save's writes
        std::int32_t completions; // of intro_1 in the file at the end
        bool wentAhead;           // the held save said it saved over a replaced file
    };
    const Case cases[] = {
        {"another copy wins once", 1, 2, 5, false},
        {"another copy wins in every round", 3, 3, 6, true},
    };
    struct PauseReset {
        ~PauseReset() { VQ::Platform::setAtomicWritePause({}); }
    } pauseReset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        {
            Player earlier;
            earlier.routeResults["intro_1"] = record(2, 3, 3, 6, 2, {});
            ASSERT_TRUE(earlier.save());
        }
        Player held;
        held.load();
        Player other;
        other.load();
        const auto win = [](Player& p) {
            std::lock_guard lock(p.mutex);
            ++p.routeResults.at("intro_1").completion;
        };
        win(held);
        int heldWrites = 0;
        int otherWins = 0;
        bool otherSaving = false;
        bool otherSaved = true;
        VQ::Platform::setAtomicWritePause([&](const std::string&) {
            if (otherSaving)
                return;
            ++heldWrites;
            if (otherWins == c.otherWins)
                return;
            otherSaving = true;
            win(other);
            ++otherWins;
            VQ::Platform::SaveLock::endWaits();
            otherSaved = other.save() && otherSaved;
            VQ::Platform::SaveLock::allowWaits();
            otherSaving = false;
        });
        DataTest::LogWatch log;
        EXPECT_TRUE(held.save());
        VQ::Platform::setAtomicWritePause({});
        EXPECT_TRUE(otherSaved);
        EXPECT_EQ(heldWrites, c.heldWrites);
        bool wentAhead = false;
        const std::string aheadLine = "Player: " + prefs.file("player.fb").string() + " was replaced while this save";
        for (const auto& [level, line] : log.lines())
            wentAhead = wentAhead || line.rfind(aheadLine, 0) == 0;
        EXPECT_EQ(wentAhead, c.wentAhead);
        Player saved;
        saved.load();
        ASSERT_EQ(saved.routeResults.count("intro_1"), 1u);
        EXPECT_EQ(saved.routeResults.at("intro_1").completion, c.completions);
        std::lock_guard lock(held.mutex);
        EXPECT_EQ(held.routeResults.at("intro_1").completion, c.completions) << "the held copy plays on with what it saved";
    }
}

// Two copies saving over and over on one profile, each holding progress the
// other does not, never drop what the other saved: each save reads, merges
// and writes under the file's lock.
TEST(PlayerFile, TwoProcessesSavingOverAndOverLoseNothing) {
    DataTest::ScratchPreferences prefs;
    constexpr int saves = 60;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            Player p;
            p.load();
            for (int i = 0; i < saves; ++i) {
                {
                    std::lock_guard lock(p.mutex);
                    p.oneTimeEvents.insert("copy" + std::to_string(c) + "_" + std::to_string(i));
                }
                if (!p.save())
                    _exit(2);
            }
            _exit(0);
        }
    }
    for (pid_t child : children)
        EXPECT_EQ(VQTest::waitForChild(child, std::chrono::seconds(120)), 0);
    Player loaded;
    loaded.load();
    EXPECT_EQ(loaded.oneTimeEvents.size(), 2u * saves);
}

// What stands at "player.fb" when a save finds it follows the rules of a
// start: a damaged file is set aside under a name of its own and the player
// told of it, and this copy's progress is saved in its place; something
// that cannot be read is never saved over, now or later in the run.
TEST(PlayerFile, ASaveThatFindsTheFileDamagedOrUnreadableFollowsTheRulesOfAStart) {
    const std::vector<std::uint8_t> damaged(40, 0xFF);
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> spoil;
        bool saved;
        std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>> told;
    };
    const Case cases[] = {
        {"damaged", [&](const fs::path& file) { DataTest::writeBytes(file, damaged); }, true,
         {{VQ::SavedFile::Progress, VQ::SaveProblem::SetAside}}},
        {"a folder", [](const fs::path& file) { fs::create_directories(file / "inside"); }, false,
         {{VQ::SavedFile::Progress, VQ::SaveProblem::Unreadable}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>> told;
        std::vector<std::string> named;
        VQ::resetSaveProblems();
        VQ::setSaveProblemHandler([&](VQ::SavedFile file, VQ::SaveProblem problem, const std::string& detail) {
            told.emplace_back(file, problem);
            named.push_back(detail);
        });
        Player p;
        p.load();
        fs::remove(prefs.file("player.fb"));
        c.spoil(prefs.file("player.fb"));
        fillCompletedIntro(p);
        DataTest::LogWatch log;
        EXPECT_EQ(p.save(), c.saved);
        EXPECT_EQ(p.save(), c.saved) << "the second save";
        EXPECT_EQ(told, c.told);
        if (c.saved) {
            EXPECT_EQ(DataTest::readBytes(prefs.file("player.fb.bad")), damaged);
            EXPECT_EQ(named, std::vector<std::string>{"player.fb.bad"});
            ASSERT_FALSE(log.lines().empty());
            const std::string line = log.lines()[0].second;
            EXPECT_EQ(line.rfind("Player: " + prefs.file("player.fb").string() + " is damaged (", 0), 0u) << line;
            EXPECT_NE(line.find("); moved it to " + prefs.file("player.fb.bad").string() + ";"), std::string::npos) << line;
            Player reloaded;
            reloaded.load();
            expectSame(reloaded, p);
        } else {
            EXPECT_TRUE(fs::is_directory(prefs.file("player.fb") / "inside"));
        }
        VQ::resetSaveProblems();
    }
}

// A save that goes ahead without the file's lock says so, whatever kept it
// from the lock: a lock file that cannot be made (a folder in its place), or
// the program ending while another copy holds the lock. The save lands all
// the same.
TEST(PlayerFile, ASaveWithoutTheLockSaysWhy) {
    struct Case {
        const char* name;
        // Takes the lock away from the save; gives back what undoes it.
        std::function<std::function<void()>(const fs::path& lock)> prevent;
        // What the log says.
        std::function<std::vector<std::string>(const fs::path& lock)> logged;
    };
    const Case cases[] = {
        {"the lock file cannot be made",
         [](const fs::path& lock) {
             fs::create_directories(lock / "inside");
             return [] {};
         },
         [](const fs::path& lock) {
             return std::vector<std::string>{"Player: saving without the lock: cannot open " + lock.string()
                                             + ": Is a directory."};
         }},
        {"the program ends while another copy holds the lock",
         [](const fs::path& lock) {
             const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             EXPECT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
             VQ::Platform::SaveLock::endWaits();
             return [held] {
                 VQ::Platform::SaveLock::allowWaits();
                 close(held);
             };
         },
         [](const fs::path& lock) {
             return std::vector<std::string>{
                 "Player: waiting for another copy of the game to release " + lock.string() + ".",
                 "Player: saving without the lock: the program is ending and waits no longer for " + lock.string()
                     + ", which another process holds."};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        const fs::path lock = prefs.file("player.fb.lock");
        const std::function<void()> undo = c.prevent(lock);
        Player p;
        fillCompletedIntro(p);
        DataTest::LogWatch log;
        EXPECT_TRUE(p.save());
        undo();
        std::vector<std::string> lines;
        for (const auto& [level, line] : log.lines())
            lines.push_back(line);
        EXPECT_EQ(lines, c.logged(lock));
        Player reloaded;
        reloaded.load();
        expectSame(reloaded, p);
    }
}

// A file that cannot be opened because the process has no descriptor to
// spare is no unreadable file: at a start or at a save, the log and the
// player hear of a want of resources, that save alone fails, and the next
// save reads the file again and keeps what it holds. Each case runs in a
// child, whose descriptors it uses up: all of them for a start, all but the
// one the save's lock takes for a save.
TEST(PlayerFile, AShortageOfDescriptorsFailsOneSaveAndTheNextKeepsTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's type check needs descriptors of its own (see the same
    // case of the files' tests); the plain build runs this one.
    GTEST_SKIP() << "UndefinedBehaviorSanitizer's type check needs descriptors of its own";
#endif
    struct Case {
        const char* name;
        bool atStart;
    };
    const Case cases[] = {{"at the start", true}, {"at a save", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        {
            Player earlier;
            fillCompletedIntro(earlier);
            ASSERT_TRUE(earlier.save());
        }
        const std::string path = prefs.file("player.fb").string();
        const int outcome = VQTest::runInChild([&] {
            static std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>> told;
            told.reserve(8);
            VQ::resetSaveProblems();
            VQ::setSaveProblemHandler([](VQ::SavedFile file, VQ::SaveProblem problem) { told.emplace_back(file, problem); });
            Player p;
            if (!c.atStart)
                p.load();
            DataTest::LogWatch log;
            VQTest::DescriptorShortage shortage;
            if (shortage.failure != 0)
                return shortage.failure;
            bool shortSaveFailed = true;
            if (c.atStart) {
                p.load();
            } else {
                shortage.easeByOne();
                {
                    std::lock_guard lock(p.mutex);
                    p.items.push_back("city_pass");
                }
                shortSaveFailed = !p.save();
            }
            shortage.end();
            if (!shortSaveFailed)
                return 1;
            const auto lines = log.lines();
            const std::string expected = c.atStart ? "Player: " + path + " cannot be opened for want of resources"
                                                   : "Player: not saved: " + path + " cannot be opened for want of resources";
            if (lines.size() != 1 || lines[0].second.rfind(expected, 0) != 0) {
                for (const auto& line : lines)
                    fprintf(stderr, "logged: %s\n", line.second.c_str());
                return 2;
            }
            if (told != std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>>{{VQ::SavedFile::Progress,
                                                                                 VQ::SaveProblem::NoResources}})
                return 3;
            {
                std::lock_guard lock(p.mutex);
                p.oneTimeEvents.insert("park_1_pass");
            }
            return p.save() ? 0 : 4;
        });
        // 1: the save went ahead; 2: the log; 3: what the player was told;
        // 4: the next save failed.
        EXPECT_EQ(outcome, 0);
        Player reloaded;
        reloaded.load();
        EXPECT_TRUE(reloaded.routeResults.count("intro_1")) << "what the file held was lost";
        EXPECT_EQ(reloaded.oneTimeEvents, std::set<std::string>{"park_1_pass"});
        EXPECT_EQ(reloaded.items, c.atStart ? std::vector<std::string>{} : std::vector<std::string>{"city_pass"});
    }
}

// What the player was told while it lives.
class ToldWatch {
public:
    ToldWatch() {
        told().clear();
        VQ::resetSaveProblems();
        VQ::setSaveProblemHandler([](VQ::SavedFile file, VQ::SaveProblem problem) {
            told().emplace_back(file, problem);
        });
    }
    ~ToldWatch() { VQ::resetSaveProblems(); }
    static std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>>& told() {
        static std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>> reports;
        return reports;
    }
};

const std::vector<std::pair<VQ::SavedFile, VQ::SaveProblem>> progressSetAside = {
    {VQ::SavedFile::Progress, VQ::SaveProblem::SetAside}};

// Progress as play leaves it, through the game's own recording on the
// shipped routes, then saved by the game.
void playAndSave(Player& p) {
    p.setRouteLibrary(shippedRoutes());
    p.recordRouteResult("intro_1", Game::RouteRunStats{5, 9, {{JerkKind::WalkOnGrass, 2}}});
    p.recordRouteResult("intro_1", Game::RouteRunStats{3, 7, {{JerkKind::Blocked, 1}}});
    p.recordRouteResult("intro_2", Game::RouteRunStats{4, 11, {{JerkKind::Shoved, 1}, {JerkKind::WalkOnRoad, 3}}});
    p.recordRouteResult("park_1", Game::RouteRunStats{6, 12, {}});
    p.addItem("energy_bar");
    p.energyUnlocked = true;
    p.slipsUnlocked = true;
    p.storyTiles = {"intro"};
    p.routeTiles["intro"] = {"intro_1", "intro_2"};
    p.oneTimeEvents = {"intro_2_slips"};
    ASSERT_TRUE(p.save());
}

// Every single-bit flip of a real progress file either still loads the same
// progress or sets the file aside and tells the player; never other
// progress, and never a fresh start with the file left to be saved over.
TEST(PlayerFile, EverySingleBitFlipOfARealFileLoadsTheSameProgressOrIsSetAside) {
    DataTest::ScratchPreferences prefs;
    Player played;
    playAndSave(played);
    const auto good = DataTest::readBytes(prefs.file("player.fb"));
    ASSERT_GT(good.size(), 400u);
    int setAside = 0;
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        auto bytes = good;
        bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        fs::remove(prefs.file("player.fb.bad"));
        DataTest::writeBytes(prefs.file("player.fb"), bytes);
        ToldWatch told;
        DataTest::LogWatch log;
        Player p;
        fillEverything(p);
        p.load();
        const std::string where = "byte " + std::to_string(bit / 8) + " bit " + std::to_string(bit % 8);
        if (fs::exists(prefs.file("player.fb.bad"))) {
            ++setAside;
            EXPECT_FALSE(fs::exists(prefs.file("player.fb"))) << where;
            EXPECT_EQ(DataTest::readBytes(prefs.file("player.fb.bad")), bytes) << where;
            expectEmpty(p);
            EXPECT_EQ(ToldWatch::told(), progressSetAside) << where;
            EXPECT_EQ(log.lines().size(), 1u) << where;
        } else {
            SCOPED_TRACE(where);
            expectSame(p, played);
            EXPECT_TRUE(ToldWatch::told().empty());
            EXPECT_TRUE(log.lines().empty());
        }
        if (HasFailure())
            break;
    }
    std::cout << setAside << " of " << good.size() * 8 << " flips set the file aside\n";
}

// A real progress file as an earlier version left it: written by the
// game's own save, with zero in the check field, so it is read unchecked.
VQ::FileBlockFile uncheckedRealFile(Player& played) {
    playAndSave(played);
    auto bytes = DataTest::readBytes(VQ::joinPath(VQ::preferencesFolder, "player.fb"));
    std::fill(bytes.begin(), bytes.begin() + 4, std::uint8_t{0});
    VQ::MemoryReader reader(bytes);
    VQ::FileBlockFile file;
    file.read(reader);
    return file;
}

// The block a path leads to, as its parent's child: each step names a
// child ("StoryRoute#2" is the second child of that name).
std::shared_ptr<VQ::FileBlock>& blockAt(VQ::FileBlockFile& file, const std::vector<std::string>& path) {
    std::shared_ptr<VQ::FileBlock>* at = &file.root;
    for (const std::string& step : path) {
        auto* container = dynamic_cast<VQ::ContainerBlock*>(at->get());
        if (!container)
            throw std::logic_error("no container on the way to " + step);
        const std::size_t hash = step.find('#');
        const std::string name = step.substr(0, hash);
        int wanted = hash == std::string::npos ? 1 : std::stoi(step.substr(hash + 1));
        std::shared_ptr<VQ::FileBlock>* found = nullptr;
        for (auto& child : container->children) {
            if (child->name == name && --wanted == 0) {
                found = &child;
                break;
            }
        }
        if (!found)
            throw std::logic_error("no " + step + " in the tree");
        at = found;
    }
    return *at;
}

std::string pathText(const std::vector<std::string>& path) {
    std::string text;
    for (const auto& step : path)
        text += (text.empty() ? "" : "/") + step;
    return text;
}

// A required block renamed (by one flipped bit), holding a count play never
// gives, or of another class: the file is damaged, whatever its age. It is
// set aside and told like any damaged file, and the start is a fresh one
// that no save turns into the player's only progress.
TEST(PlayerFile, AnUncheckedFileMissingARequiredBlockOrHoldingANegativeCountIsSetAside) {
    struct Case {
        std::string name;
        std::function<void(VQ::FileBlockFile&)> spoil;
        std::string problem; // in the log line
    };
    std::vector<Case> cases;
    const std::vector<std::pair<std::vector<std::string>, std::string>> renamed = {
        {{"StoryRoutesResults"}, R"("StoryRoutesResults" is missing)"},
        {{"StoryRoutesResults", "StoryRoute#2", "Id"}, R"("Id" of entry 2 of "StoryRoutesResults" is missing)"},
        {{"StoryRoutesResults", "StoryRoute#1", "Plays"}, R"("Plays" of story route "intro_1" is missing)"},
        {{"StoryRoutesResults", "StoryRoute#1", "Completion"}, R"("Completion" of story route "intro_1" is missing)"},
        {{"StoryRoutesResults", "StoryRoute#3", "Turns"}, R"("Turns" of story route "park_1" is missing)"},
        {{"StoryRoutesResults", "StoryRoute#3", "Steps"}, R"("Steps" of story route "park_1" is missing)"},
        {{"StoryRoutesResults", "StoryRoute#2", "Jerk"}, R"("Jerk" of story route "intro_2" is missing)"},
        {{"StoryRoutesResults", "StoryRoute#2", "Jerkpoints#3", "Id"},
         R"("Id" of "Jerkpoints" 3 of story route "intro_2" is missing)"},
        {{"StoryRoutesResults", "StoryRoute#1", "Jerkpoints#5", "Count"},
         R"("Count" of "Jerkpoints" 5 of story route "intro_1" is missing)"},
        {{"Items"}, R"("Items" is missing)"},
        {{"EnergyUnlocked"}, R"("EnergyUnlocked" is missing)"},
        {{"ShovesUnlocked"}, R"("ShovesUnlocked" is missing)"},
        {{"SlipsUnlocked"}, R"("SlipsUnlocked" is missing)"},
        {{"Stats"}, R"("Stats" is missing)"},
        {{"StoryRouteTiles", "RouteTiles#1", "Id"}, R"("Id" of entry 1 of "StoryRouteTiles" is missing)"},
    };
    for (const auto& [path, problem] : renamed) {
        cases.push_back({"renamed " + pathText(path),
                         [path = path](VQ::FileBlockFile& file) { blockAt(file, path)->name[0] ^= 0x01; }, problem});
    }
    const std::vector<std::tuple<std::vector<std::string>, std::int32_t, std::string>> negative = {
        {{"StoryRoutesResults", "StoryRoute#1", "Plays"}, -1, R"("Plays" of story route "intro_1" is -1)"},
        {{"StoryRoutesResults", "StoryRoute#1", "Completion"}, -2147483647,
         R"("Completion" of story route "intro_1" is -2147483647)"},
        {{"StoryRoutesResults", "StoryRoute#2", "Turns"}, -3, R"("Turns" of story route "intro_2" is -3)"},
        {{"StoryRoutesResults", "StoryRoute#2", "Steps"}, -1, R"("Steps" of story route "intro_2" is -1)"},
        {{"StoryRoutesResults", "StoryRoute#3", "Jerk"}, std::numeric_limits<std::int32_t>::min(),
         R"("Jerk" of story route "park_1" is -2147483648)"},
        {{"StoryRoutesResults", "StoryRoute#2", "Jerkpoints#3", "Count"}, -1,
         R"("Count" of "Jerkpoints" 3 of story route "intro_2" is -1)"},
        {{"Stats", "Shoved"}, -5, R"("Shoved" of "Stats" is -5)"},
    };
    for (const auto& [path, value, problem] : negative) {
        cases.push_back({pathText(path) + " = " + std::to_string(value),
                         [path = path, value = value](VQ::FileBlockFile& file) {
                             dynamic_cast<VQ::IntBlock&>(*blockAt(file, path)).value = value;
                         },
                         problem + ", which no play gives"});
    }
    const std::vector<std::tuple<std::vector<std::string>, std::function<std::shared_ptr<VQ::FileBlock>(std::string)>,
                                 std::string>>
        retyped = {
            {{"StoryRoutesResults", "StoryRoute#1"}, [](std::string n) { return std::make_shared<VQ::IntBlock>(n, 1); },
             R"(entry 1 of "StoryRoutesResults" is not a container)"},
            {{"StoryRoutesResults", "StoryRoute#1", "Completion"},
             [](std::string n) { return std::make_shared<VQ::ShortBlock>(n, 2); },
             R"("Completion" of story route "intro_1" is not an int)"},
            {{"Items", "Id#1"}, [](std::string n) { return std::make_shared<VQ::IntBlock>(n, 3); },
             R"(entry 1 of "Items" is not a string)"},
            {{"EnergyUnlocked"}, [](std::string n) { return std::make_shared<VQ::ByteBlock>(n, 1); },
             R"("EnergyUnlocked" is not a bool)"},
            {{"Stats", "Blocked"}, [](std::string n) { return std::make_shared<VQ::ShortBlock>(n, 1); },
             R"("Blocked" of "Stats" is not an int)"},
            {{"StoryTiles", "StoryId#1"}, [](std::string n) { return std::make_shared<VQ::BoolBlock>(n, true); },
             R"(entry 1 of "StoryTiles" is not a string)"},
            {{"StoryRouteTiles", "RouteTiles#1"},
             [](std::string n) { return std::make_shared<VQ::StringBlock>(n, "intro"); },
             R"(entry 1 of "StoryRouteTiles" is not a container)"},
        };
    for (const auto& [path, make, problem] : retyped) {
        cases.push_back({"another class at " + pathText(path),
                         [path = path, make = make](VQ::FileBlockFile& file) {
                             auto& at = blockAt(file, path);
                             at = make(at->name);
                         },
                         problem});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        Player played;
        VQ::FileBlockFile file = uncheckedRealFile(played);
        c.spoil(file);
        const auto bytes = DataTool::fileBlockBytes(file);
        ASSERT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
        DataTest::writeBytes(prefs.file("player.fb"), bytes);
        ToldWatch told;
        DataTest::LogWatch log;
        Player p;
        fillEverything(p);
        p.load();
        expectEmpty(p);
        EXPECT_FALSE(fs::exists(prefs.file("player.fb")));
        EXPECT_EQ(DataTest::readBytes(prefs.file("player.fb.bad")), bytes);
        EXPECT_EQ(ToldWatch::told(), progressSetAside);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].first, 3);
        EXPECT_NE(lines[0].second.find(" is damaged (" + c.problem + "); moved it to "), std::string::npos)
            << lines[0].second;
    }
}

// Counts at the largest an int32 holds stay there through a won route, the
// save that merges it with the file and the next start: none wraps to a
// negative count that would read as damage or as a route never won.
TEST(PlayerFile, CountsAtTheirLargestStayThereThroughAWinAndASave) {
    static constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        std::function<void(VQ::FileBlockFile&)> spoil;
        Game::RouteRunStats win; // of intro_1
        std::function<void(const Player& before, const Player& after)> check;
    };
    const auto setInt = [](std::vector<std::string> path, std::int32_t value) {
        return [path, value](VQ::FileBlockFile& file) { dynamic_cast<VQ::IntBlock&>(*blockAt(file, path)).value = value; };
    };
    const Case cases[] = {
        {"a completion count", setInt({"StoryRoutesResults", "StoryRoute#1", "Completion"}, largest),
         {4, 8, {}},
         [](const Player&, const Player& after) {
             EXPECT_EQ(after.routeResults.at("intro_1").completion, largest);
             EXPECT_TRUE(after.hasCompletedRoute("intro_1"));
         }},
        {"a jerk total", setInt({"Stats", "WalkOnRoad"}, largest),
         {4, 8, {{JerkKind::WalkOnRoad, 2}}},
         [](const Player&, const Player& after) { EXPECT_EQ(after.jerkStats.at(JerkKind::WalkOnRoad), largest); }},
        {"shoves whose points pass the largest score", [](VQ::FileBlockFile&) {},
         {4, 8, {{JerkKind::Shoved, 500000000}}},
         [](const Player& before, const Player& after) {
             EXPECT_EQ(after.routeResults.at("intro_1").jerk, before.routeResults.at("intro_1").jerk);
             EXPECT_EQ(after.jerkStats.at(JerkKind::Shoved), 500000001);
         }},
        {"acts of two kinds whose points together pass the largest score", [](VQ::FileBlockFile&) {},
         {4, 8, {{JerkKind::Blocked, largest}, {JerkKind::WalkOnRoad, 1}}},
         [](const Player& before, const Player& after) {
             EXPECT_EQ(after.routeResults.at("intro_1").jerk, before.routeResults.at("intro_1").jerk);
             EXPECT_EQ(after.jerkStats.at(JerkKind::Blocked), largest);
             EXPECT_EQ(after.jerkStats.at(JerkKind::WalkOnRoad), 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTest::ScratchPreferences prefs;
        Player played;
        VQ::FileBlockFile file = uncheckedRealFile(played);
        c.spoil(file);
        DataTest::writeBytes(prefs.file("player.fb"), DataTool::fileBlockBytes(file));
        DataTest::LogWatch log;
        Player p;
        p.load();
        ASSERT_TRUE(log.lines().empty());
        Player before;
        {
            std::string problem;
            ASSERT_TRUE(before.fromFile(p.toFile(), problem)) << problem;
        }
        p.recordRouteResult("intro_1", c.win);
        ASSERT_TRUE(p.save());
        Player after;
        after.load();
        EXPECT_TRUE(log.lines().empty()) << log.lines().front().second;
        EXPECT_FALSE(fs::exists(prefs.file("player.fb.bad")));
        c.check(before, after);
        expectSame(after, p);
    }
}

// Bytes of the file that were never read are damage, whatever the rest
// says: here a file as earlier versions saved it (no check value), whose
// root's child count has its top bit set, which reads as no children.
TEST(PlayerFile, BytesLeftAfterTheRootSetTheFileAside) {
    DataTest::ScratchPreferences prefs;
    Player full;
    fillEverything(full);
    auto bytes = DataTool::fileBlockBytes(full.toFile());
    // Reserved field, name count, the root's tag and empty name; then its count.
    ASSERT_EQ(bytes[8], 0x05);
    ASSERT_EQ(bytes[11], 0x00);
    bytes[11] = 0x80;
    DataTest::writeBytes(prefs.file("player.fb"), bytes);
    ToldWatch told;
    DataTest::LogWatch log;
    Player p;
    p.load();
    expectEmpty(p);
    EXPECT_FALSE(fs::exists(prefs.file("player.fb")));
    EXPECT_EQ(DataTest::readBytes(prefs.file("player.fb.bad")), bytes);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].second.find("the root block ends at byte 15 of " + std::to_string(bytes.size()) + "; "
                                         + std::to_string(bytes.size() - 15) + " bytes after it were never read"),
              std::string::npos)
        << log.lines()[0].second;
    EXPECT_EQ(ToldWatch::told(), progressSetAside);
}

// What this process has read so far: bytes and read calls, from
// /proc/self/io; nothing when the system does not keep count.
struct ReadCounts {
    std::uint64_t bytes = 0;
    std::uint64_t calls = 0;
};
std::optional<ReadCounts> readCounts() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    ReadCounts counts;
    int found = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            counts.bytes = value;
            ++found;
        } else if (key == "syscr:") {
            counts.calls = value;
            ++found;
        }
    }
    return found == 2 ? std::optional<ReadCounts>(counts) : std::nullopt;
}

// A progress file is read whole in one go, not a field at a time: a load
// costs a handful of reads where one per field would be hundreds.
TEST(PlayerFile, LoadingReadsTheFileInOnePiece) {
    if (!readCounts())
        GTEST_SKIP() << "no /proc/self/io";
    DataTest::ScratchPreferences prefs;
    Player played;
    playAndSave(played);
    Player p;
    const ReadCounts before = *readCounts();
    p.load();
    const ReadCounts after = *readCounts();
    expectSame(p, played);
    // Reading /proc/self/io itself takes a few calls.
    EXPECT_LT(after.calls - before.calls, 12u);
}

// A crafted file of 2 GiB (sparse: nothing of it is on the disk) whose root
// claims 300 million children is larger than any save: it is set aside
// unread and the player told. The load runs in a child process: on a
// reader that took it a byte at a time it would run for minutes (the test
// then fails at the deadline) and reserve gigabytes.
TEST(PlayerFile, AFileLargerThanAnySaveIsSetAsideUnread) {
    DataTest::ScratchPreferences prefs;
    const fs::path path = prefs.file("player.fb");
    const std::vector<std::uint8_t> header = {0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0x11, 0xE1, 0xA3, 0x00};
    DataTest::writeBytes(path, header);
    constexpr std::uint64_t size = std::uint64_t{2} << 30;
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    const int outcome = VQTest::runInChild(
        [] {
            ToldWatch told;
            DataTest::LogWatch log;
            const auto before = readCounts();
            Player p;
            p.load();
            const auto after = readCounts();
            if (before && after && after->bytes - before->bytes > VQ::maxSaveFileSize)
                return 11;
            if (!p.routeResults.empty() || !p.items.empty())
                return 12;
            if (ToldWatch::told() != progressSetAside)
                return 13;
            const auto lines = log.lines();
            if (lines.size() != 1 || lines[0].second.find("it is 2147483648 bytes long, more than the 1048576 any "
                                                          "saved file may be; it was not read") == std::string::npos)
                return 14;
            return 0;
        },
        std::chrono::seconds(120));
    // 11: bytes read; 12: progress; 13: what the player was told; 14: the log line.
    EXPECT_EQ(outcome, 0) << (outcome == VQTest::childTimedOut ? "the load did not end" : "");
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(fs::exists(prefs.file("player.fb.bad")));
    EXPECT_EQ(fs::file_size(prefs.file("player.fb.bad")), size);
}

} // namespace

namespace {

// The cap on a save's size against the largest profile the shipped content
// can give: every story route played, with every jerk kind counted, every
// story and route tile, and more items and one-time events than the content
// holds, with long ids.
TEST(PlayerFile, TheLargestProfileIsFarBelowTheSizeCap) {
    DataTest::ScratchPreferences prefs;
    const std::string savedAssets = VQ::assetsFolder;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    auto routes = std::make_shared<Game::RouteLibrary>();
    routes->load();
    VQ::assetsFolder = savedAssets;
    Player p;
    p.setRouteLibrary(routes);
    std::map<JerkKind, std::int32_t> everyKind;
    for (const auto& [kind, name] : Game::jerkKindNames)
        everyKind[kind] = 1000000;
    ASSERT_GE(routes->getStoryRoutes().size(), 5u);
    for (const auto& [id, route] : routes->getStoryRoutes()) {
        p.recordRouteResult(id, Game::RouteRunStats{1000000, 1000000, everyKind});
        p.recordRouteResult(id, Game::RouteRunStats{1, 1, {}});
    }
    for (const auto& story : routes->getStoryIds()) {
        p.storyTiles.insert(story);
        for (const auto& [id, route] : routes->getStoryRoutes())
            p.routeTiles[story].insert(id);
    }
    for (int i = 0; i < 64; ++i) {
        p.addItem("an_item_with_a_long_id_" + std::to_string(i));
        p.oneTimeEvents.insert("a_one_time_event_with_a_long_id_" + std::to_string(i));
    }
    p.energyUnlocked = p.shovesUnlocked = p.slipsUnlocked = p.runUnlocked = true;
    ASSERT_TRUE(p.save());
    const auto size = fs::file_size(prefs.file("player.fb"));
    std::cout << "the largest profile: " << size << " bytes\n";
    EXPECT_GE(VQ::maxSaveFileSize, 100u * size);
}

} // namespace

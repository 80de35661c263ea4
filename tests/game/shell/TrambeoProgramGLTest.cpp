// The real program under the test's X server: the window opens from the
// settings, "preferences.fb" gets the five defaults, the data loads behind
// the loading screen and play starts on the first story route (or on the
// city map once the introduction is done), Escape asks before quitting (and
// answers a question that shows with Cancel), and
// a window close or SIGTERM ends the run through the shutdown steps.
// Each test starts build/trambeo with XDG_DATA_HOME in a fresh folder.
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "engine/core/Preferences.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "tests/game/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using VQTest::playStarts;
using VQTest::Program;
using VQTest::WindowId;

// The run ended through the game's shutdown and release, after `cause`.
void expectShutdownSteps(const std::string& log, const std::string& cause)
{
    const auto start = log.find(cause);
    const auto shutdown = log.find("TrambeoSim: shut down.");
    const auto released = log.find("TrambeoSim: released.");
    EXPECT_NE(start, std::string::npos) << log;
    EXPECT_NE(shutdown, std::string::npos) << log;
    EXPECT_NE(released, std::string::npos) << log;
    EXPECT_LT(start, shutdown) << log;
    EXPECT_LT(shutdown, released) << log;
}

class TrambeoProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        ASSERT_FALSE(scratch.path.empty());
        dataHome = scratch.path;
        ASSERT_TRUE(x.connected());
    }
    fs::path preferencesFolder() const { return dataHome / "qor" / "ts"; }

    VQTest::ScratchFolder scratch{"/tmp/trambeo-test-XXXXXX"};
    fs::path dataHome;
    VQTest::XDisplay x;
};

TEST_F(TrambeoProgramTest, OpensFromTheSettingsWritesTheDefaultsAndExitsCleanlyOnClose)
{
    struct Case {
        const char* name;
        bool storeSettings;
        const char* title;
        int width;
        int height;
    };
    const Case cases[] = {
        {"first run: the defaults", false, "Trambeo", 800, 600},
        // Stored values win; a stored full-screen setting still starts windowed.
        {"stored settings", true, "Custom title", 1000, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dataHome / "qor");
        if (c.storeSettings) {
            fs::create_directories(preferencesFolder());
            VQ::preferencesFolder = preferencesFolder().string();
            VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", "Custom title"));
            VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_xsize", 1000));
            VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_ysize", 700));
            VQ::setPreference(std::make_shared<VQ::BoolBlock>("game_fullscreen", true));
        }
        Program program(dataHome);
        const WindowId window = x.findWindow(program.pid());
        ASSERT_NE(window, 0u) << program.log();
        EXPECT_EQ(x.title(window), c.title);
        EXPECT_EQ(x.size(window), std::make_pair(c.width, c.height));
        ASSERT_TRUE(program.waitForLog(playStarts)) << program.log();

        // "preferences.fb": the five window settings, in their order.
        VQ::preferencesFolder = preferencesFolder().string();
        auto file = VQ::loadPreferences();
        auto root = std::dynamic_pointer_cast<VQ::ContainerBlock>(file->root);
        ASSERT_TRUE(root);
        std::vector<std::string> names;
        for (const auto& child : root->children)
            names.push_back(child->name);
        if (!c.storeSettings) {
            EXPECT_EQ(names, (std::vector<std::string>{"game_title", "game_icon", "game_fullscreen",
                                 "game_screen_xsize", "game_screen_ysize"}));
            EXPECT_EQ(VQ::getStringPreference("game_icon", ""), "images/icon_picture.png");
            auto fullScreenBlock = std::dynamic_pointer_cast<VQ::BoolBlock>(root->children[2]);
            ASSERT_TRUE(fullScreenBlock);
            EXPECT_FALSE(fullScreenBlock->value);
        } else {
            EXPECT_EQ(names.size(), 5u);
        }
        EXPECT_EQ(VQ::getStringPreference("game_title", ""), c.title);
        EXPECT_EQ(VQ::getIntPreference("game_screen_xsize", 0), c.width);
        EXPECT_EQ(VQ::getIntPreference("game_screen_ysize", 0), c.height);

        x.requestClose(window);
        EXPECT_EQ(program.waitForExit(), 0) << program.log();
        const std::string log = program.log();
        expectShutdownSteps(log, "TrambeoSim: the window closes.");
    }
}

// A start after a run killed while saving removes what the cut save left in
// the save folder and nothing else; and content that cannot be used (here a
// button's picture cut short and a mesh archive of zeros, put in the save
// folder, which is looked in first) is named in the log by its full path,
// one line per file.
TEST_F(TrambeoProgramTest, AStartTidiesTheSaveFolderAndNamesDamagedContent)
{
    const fs::path folder = preferencesFolder();
    fs::create_directories(folder / "images" / "ui");
    fs::create_directories(folder / "meshes");
    const std::vector<std::string> leftovers = {"preferences.fb.tmp-k1LL3d", "player.fb.tmp-9aZ0bQ"};
    const std::vector<std::string> kept = {"preferences.fb.tmp-k1LL3", "player.fb.tmp-9aZ0bQx", "notes.fb.tmp-9aZ0bQ"};
    for (const auto& name : leftovers)
        VQTest::writeFile(folder / name, "half a save");
    for (const auto& name : kept)
        VQTest::writeFile(folder / name, "mine");
    const std::string button = VQTest::readFile(fs::path(VQ_TEST_ASSETS_DIR) / "images/ui/button_teal.png");
    ASSERT_GT(button.size(), 100u);
    VQTest::writeFile(folder / "images/ui/button_teal.png", button.substr(0, button.size() / 2));
    VQTest::writeFile(folder / "meshes/meshes.msh", std::string(64, '\0'));

    Program program(dataHome);
    ASSERT_TRUE(program.waitForLog(playStarts, 60s)) << program.log();
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    for (const auto& name : leftovers)
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const auto& name : kept)
        EXPECT_EQ(VQTest::readFile(folder / name), "mine") << name;
    EXPECT_EQ(program.count("Preferences: removed preferences.fb.tmp-k1LL3d, left by a save that was cut short."), 1u)
        << program.log();
    EXPECT_EQ(program.count("Player: removed player.fb.tmp-9aZ0bQ, left by a save that was cut short."), 1u)
        << program.log();
    // Named by their full paths, so that they cannot be taken for the shipped files.
    EXPECT_EQ(program.count("TextureLibrary: " + (folder / "images/ui/button_teal.png").string()
                  + " cannot be used (damaged PNG: "),
        1u)
        << program.log();
    EXPECT_EQ(program.count("MeshArchive: " + (folder / "meshes/meshes.msh").string()
                  + ": 41 bytes follow its last object; it is damaged"),
        1u)
        << program.log();
}

TEST_F(TrambeoProgramTest, AFreshProfileLoadsBehindTheLoadingScreenAndStartsTheFirstStoryRoute)
{
    Program program(dataHome);
    ASSERT_NE(x.findWindow(program.pid()), 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(playStarts)) << program.log();
    const std::string log = program.log();
    const auto loading = log.find("Screens: LoadingScreen.");
    const auto loaded = log.find("TrambeoSim: data loaded; starting with the introduction.");
    const auto entering = log.find("TSViewManager: entering route intro_1 of story intro.");
    const auto hud = log.find("Screens: HUD.");
    EXPECT_NE(loading, std::string::npos) << log;
    EXPECT_LT(loading, loaded) << log;
    EXPECT_LT(loaded, entering) << log;
    EXPECT_LT(entering, log.find(playStarts)) << log;
    EXPECT_NE(hud, std::string::npos) << log;
    // GPU work that the tick thread hands over runs on the draw thread.
    EXPECT_NE(log.find("TrambeoSim: work handed over by the tick thread ran on the draw thread."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("ran off the draw thread"), std::string::npos) << log;
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(TrambeoProgramTest, AProfileThatFinishedTheIntroductionArrivesAtTheCityMap)
{
    fs::create_directories(preferencesFolder());
    {
        const std::string savedAssets = VQ::assetsFolder;
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        VQ::preferencesFolder = preferencesFolder().string();
        auto routes = std::make_shared<Game::RouteLibrary>();
        routes->load();
        Game::Player player;
        player.setRouteLibrary(routes);
        player.recordRouteResult("intro_1", Game::RouteRunStats{3, 7, {}});
        ASSERT_TRUE(player.save());
        VQ::assetsFolder = savedAssets;
    }
    Program program(dataHome);
    ASSERT_NE(x.findWindow(program.pid()), 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(playStarts)) << program.log();
    const std::string log = program.log();
    EXPECT_NE(log.find("TrambeoSim: data loaded; starting on the city map."), std::string::npos) << log;
    EXPECT_NE(log.find("TSViewManager: entering the city map."), std::string::npos) << log;
    EXPECT_NE(log.find("Screens: MapScreen."), std::string::npos) << log;
    EXPECT_EQ(log.find("entering route"), std::string::npos) << log;
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(TrambeoProgramTest, EscapeAsksOnceOtherKeysDoNotAndEscapeAnswersTheQuestionShowing)
{
    Program program(dataHome);
    const WindowId window = x.findWindow(program.pid());
    ASSERT_NE(window, 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(playStarts)) << program.log();
    const char* question = "Screens: Confirmation UI_CONFIRM_EXIT.";
    for (const char* key : {"a", "Return", "space"})
        ASSERT_TRUE(VQTest::pressKey(window, key)) << key;
    ASSERT_TRUE(VQTest::pressKey(window, "Escape"));
    ASSERT_TRUE(program.waitForLog(question)) << program.log();
    // While it shows, Escape answers it with Cancel instead of asking again
    // over it. That answer comes after the first press's release, and the
    // question leaves the stack on a frame after any question the release
    // could have raised: once it has left, one question means the release
    // asked nothing more. (A press before the question is on the stack is
    // a second ask within the same frame, which is refused.)
    ASSERT_TRUE(program.waitForLog("UIStack: Confirmation shown.")) << program.log();
    std::size_t mark = program.mark();
    ASSERT_TRUE(VQTest::pressKey(window, "Escape"));
    ASSERT_TRUE(program.waitForLog("TrambeoSim: Escape answers UI_CONFIRM_EXIT with Cancel.", 30s, mark))
        << program.log();
    ASSERT_TRUE(program.waitForLog("UIStack: Confirmation closed.", 30s, mark)) << program.log();
    EXPECT_EQ(program.count(question), 1u) << program.log();
    // With nothing showing, the next press asks again: asking did not quit.
    mark = program.mark();
    ASSERT_TRUE(VQTest::pressKey(window, "Escape"));
    ASSERT_TRUE(program.waitForLog(question, 30s, mark)) << program.log();
    EXPECT_EQ(program.count(question), 2u) << program.log();
    EXPECT_EQ(program.count("UIStack: Confirmation closed."), 1u) << program.log();
    EXPECT_EQ(program.waitForExit(0s), -1);
    x.requestClose(window);
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// With the screens' layouts at hand (small ones of this folder, in the
// preferences folder, which is looked in first), Escape shows the question
// and its OK button ends the run.
TEST_F(TrambeoProgramTest, EscapeThenOkEndsTheRunThroughTheShutdownSteps)
{
    const fs::path layouts = preferencesFolder() / "xml" / "ui";
    fs::create_directories(layouts);
    for (const char* name : {"loading.xml", "message.xml", "confirm.xml"})
        fs::copy_file(fs::path(VQ_TEST_SOURCE_DIR "/tests/game/shell/data/xml/ui") / name, layouts / name);
    Program program(dataHome);
    const WindowId window = x.findWindow(program.pid());
    ASSERT_NE(window, 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(playStarts)) << program.log();
    EXPECT_EQ(program.log().find("is missing"), std::string::npos) << program.log();
    ASSERT_TRUE(VQTest::pressKey(window, "Escape"));
    ASSERT_TRUE(program.waitForLog("Screens: Confirmation UI_CONFIRM_EXIT.")) << program.log();
    // The confirming button covers the middle of the window. On a busy
    // machine the screen may not be laid out by the first click, so click
    // again until the program ends (a click after the end reaches nothing).
    EXPECT_EQ(program.waitForExit(0s), -1);
    int status = -1;
    for (int attempt = 0; attempt < 10 && status == -1; ++attempt) {
        ASSERT_TRUE(VQTest::click(window, 400, 300));
        status = program.waitForExit(5s);
    }
    EXPECT_EQ(status, 0) << program.log();
    expectShutdownSteps(program.log(), "Screens: Confirmation UI_CONFIRM_EXIT.");
}

TEST_F(TrambeoProgramTest, SigtermAndSigintEndTheRunThroughTheShutdownSteps)
{
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        Program program(dataHome);
        ASSERT_NE(x.findWindow(program.pid()), 0u) << program.log();
        ASSERT_TRUE(program.waitForLog(playStarts)) << program.log();
        ASSERT_TRUE(program.signal(signalNumber));
        EXPECT_EQ(program.waitForExit(), 0) << program.log();
        const std::string log = program.log();
        const std::string received = "MainThread: quit signal " + std::to_string(signalNumber) + " received";
        EXPECT_NE(log.find(received), std::string::npos) << log;
        expectShutdownSteps(log, received);
    }
}

} // namespace

// A machine without any audio device runs the game, silently: the sound
// engine says so once and the run ends cleanly as usual.
TEST_F(TrambeoProgramTest, RunsSilentlyWithoutAnAudioDevice)
{
    VQTest::ProgramEnvironment environment = VQTest::ProgramEnvironment::withDataHome(dataHome);
    environment.variables["ALSOFT_DRIVERS"] = "no-such-backend";
    Program program(environment, dataHome / "stderr.log");
    const WindowId window = x.findWindow(program.pid());
    ASSERT_NE(window, 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(playStarts)) << program.log();
    EXPECT_NE(program.log().find("SoundEngineAL: Cannot open an audio device; the game runs without sound."),
        std::string::npos)
        << program.log();
    x.requestClose(window);
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

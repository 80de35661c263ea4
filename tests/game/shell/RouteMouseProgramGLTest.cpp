// The real program under the test's X server: a fresh player starts on the
// first story route, and two mouse clicks sent to the window (placed where
// the route view's camera, as the program logged it at rest, shows the
// cells) walk the piece round the kiosk and onto the goal. Checked by the
// progress the program saved; and, where the progress cannot be read or
// saved (another user's file, a full disk), by what the player is told and
// by the file left as it was. And a drag of the walker that begins on its
// feet, its middle or its head, in windows of 800 x 600 and 1920 x 1080,
// each on an X server of its own; a drag onto a cell shown near the top
// edge, during which the camera glides; a click on the paper of the controls
// pane over a cell the walker could step to, which stays with the pane, and
// the walker let go over End turn, which puts it back; two copies on one
// profile, one winning and one losing, whose saves keep the win; a quit that
// comes while another copy holds the save lock, at a route's end or at the
// start, after a click or a minimise; a window closed as the win is being
// saved on a disk slower than a quit waits for a thread; a win kept by a quit right after the
// results on a profile of tens of thousands of items; the results of a win
// and of a loss, which show only once play has stopped; and "Out of time!"
// with the walker in sight beside it, in windows of 800 x 480, 800 x 600 and
// 1920 x 1080.
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "engine/core/SaveFileBlocks.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/world/HexGrid.h"
#include "tests/game/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An account without any privileges.
constexpr uid_t nobodyId = 65534;

// The camera the program logged last at rest, at or after `since`: the
// window's size and projection times view (column-major). Read from the log,
// it is the camera the program draws with, whatever its projection.
struct LoggedCamera {
    float width = 0.0f;
    float height = 0.0f;
    float m[16] = {};
};

std::optional<LoggedCamera> restingCamera(const std::string& log, std::size_t since = 0)
{
    const std::string key = "GridCamera: at rest; ";
    const std::size_t at = log.rfind(key);
    if (at == std::string::npos || at < since)
        return std::nullopt;
    std::istringstream line(log.substr(at + key.size(), log.find('\n', at) - at - key.size()));
    LoggedCamera camera;
    char x = 0;
    char semicolon = 0;
    line >> camera.width >> x >> camera.height >> semicolon;
    for (float& v : camera.m)
        line >> v;
    if (!line || x != 'x' || semicolon != ';')
        return std::nullopt;
    return camera;
}

// Where a world point shows in the window, in pixels from the top left.
std::pair<int, int> shownAt(const LoggedCamera& c, const VQ::Vec3& p)
{
    const float x = c.m[0] * p.x + c.m[4] * p.y + c.m[8] * p.z + c.m[12];
    const float y = c.m[1] * p.x + c.m[5] * p.y + c.m[9] * p.z + c.m[13];
    const float w = c.m[3] * p.x + c.m[7] * p.y + c.m[11] * p.z + c.m[15];
    return {static_cast<int>((x / w + 1.0f) * 0.5f * c.width), static_cast<int>((1.0f - (y / w + 1.0f) * 0.5f) * c.height)};
}

// The point of the ground (z = 0) that shows at a window pixel: the
// projection of the ground plane inverted.
VQ::Vec3 groundAt(const LoggedCamera& c, std::pair<int, int> pixel)
{
    const float nx = 2.0f * (static_cast<float>(pixel.first) + 0.5f) / c.width - 1.0f;
    const float ny = 1.0f - 2.0f * (static_cast<float>(pixel.second) + 0.5f) / c.height;
    // (m0 - nx m3) x + (m4 - nx m7) y = nx m15 - m12, and the same for y.
    const float a = c.m[0] - nx * c.m[3], b = c.m[4] - nx * c.m[7], e = nx * c.m[15] - c.m[12];
    const float d = c.m[1] - ny * c.m[3], f = c.m[5] - ny * c.m[7], g = ny * c.m[15] - c.m[13];
    const float det = a * f - b * d;
    return {(e * f - b * g) / det, (a * g - e * d) / det, 0.0f};
}

// The route's camera once play has started: the play camera takes over from
// the intro with a jump, which it logs at rest just before it says so. No
// click is placed before it, since until then the view may still be moving.
std::optional<LoggedCamera> playCamera(const VQTest::Program& program)
{
    if (!program.waitForLog("RouteView: the play camera takes over.", 60s))
        return std::nullopt;
    const std::string log = program.log();
    return restingCamera(log.substr(0, log.find("RouteView: the play camera takes over.")));
}

void click(std::pair<int, int> p)
{
    ASSERT_TRUE(VQTest::clickScreen(p.first, p.second)) << "xdotool click at " << p.first << "," << p.second;
}

// Clicks a cell until the program logs `done` after the click: a click
// that comes while the route is busy (its intro, the computer side's
// moves) is dropped, as a player's would be, so a slow machine only
// takes more clicks.
bool clickUntil(const VQTest::Program& program, std::pair<int, int> at, const std::string& done)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::size_t mark = program.mark();
        click(at);
        if (program.waitForLog(done, 15s, mark))
            return true;
    }
    return false;
}

// Plays "intro_1" up to its winning move: the camera comes to rest over the
// piece at (0, 1) and stays there (nothing moves it but the player's pans
// and double clicks); three steps round the kiosk at (3, 1) over the row
// below it end the first turn, and the player's second turn comes. Answers
// where the goal (5, 1), three steps on, is clicked.
std::pair<int, int> walkIntroOneToTheKiosk(const VQTest::Program& program)
{
    EXPECT_TRUE(program.waitForLog(VQTest::playStarts, 60s)) << program.log();
    EXPECT_NE(program.log().find("entering route intro_1"), std::string::npos) << program.log();
    EXPECT_TRUE(program.waitForLog("Route: the player's turn", 60s)) << program.log();
    const std::optional<LoggedCamera> camera = playCamera(program);
    EXPECT_TRUE(camera) << program.log();
    if (!camera)
        return {0, 0};
    const std::size_t beforeMove = program.mark();
    EXPECT_TRUE(clickUntil(program, shownAt(*camera, Game::HexGrid::coordToPoint({3, 0}, false)),
        "Route: the walker moves to (3, 0)"))
        << program.log();
    const std::size_t moved = program.log().find("Route: the walker moves to (3, 0)", beforeMove);
    EXPECT_TRUE(program.waitForLog("Route: the player's turn", 60s, moved)) << program.log();
    return shownAt(*camera, Game::HexGrid::coordToPoint({5, 1}, false));
}

// Plays "intro_1" from its start to the goal with clicks on the window.
void winIntroOne(const VQTest::Program& program)
{
    const std::pair<int, int> goal = walkIntroOneToTheKiosk(program);
    if (::testing::Test::HasFailure())
        return;
    const bool completed = clickUntil(program, goal, "Screens: LevelComplete intro_1.");
    EXPECT_TRUE(completed) << program.log();
}

// Whether the progress saved under `home` records "intro_1" as completed.
bool introOneSaved(const fs::path& home)
{
    if (!fs::exists(home / "qor" / "ts" / "player.fb"))
        return false;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    VQ::preferencesFolder = (home / "qor" / "ts").string();
    auto routes = std::make_shared<Game::RouteLibrary>();
    routes->load();
    Game::Player player;
    player.setRouteLibrary(routes);
    player.load();
    return player.hasCompletedRoute("intro_1");
}

// The bytes of a progress file in which "intro_1" and "intro_2" are won.
std::string progressBytes()
{
    const std::string savedAssets = VQ::assetsFolder;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    auto routes = std::make_shared<Game::RouteLibrary>();
    routes->load();
    VQ::assetsFolder = savedAssets;
    Game::Player player;
    player.setRouteLibrary(routes);
    player.recordRouteResult("intro_1", Game::RouteRunStats{3, 7, {}});
    player.recordRouteResult("intro_2", Game::RouteRunStats{4, 9, {}});
    player.items = {"energy_bar"};
    VQ::MemoryWriter bytes;
    player.toFile().write(bytes);
    return std::string(bytes.getBytes().begin(), bytes.getBytes().end());
}

// Where the face of the results' "Walk it again" button begins, in window
// pixels: the left end of the drawn face (its ink edge) on the row through
// the middle of the amber face, the widest amber run in the lower half of the
// window. Read from the window as it shows, so that neither the caption's
// width nor the panel's place is assumed.
std::optional<std::pair<int, int>> walkAgainFaceStart(const VQTest::Picture& picture)
{
    const auto amber = [](const VQTest::RGB& p) { return p[0] > 200 && p[0] > p[1] + 30 && p[1] > p[2] + 40; };
    const auto paper = [](const VQTest::RGB& p) { return p[0] > 215 && p[1] > 205 && p[2] > 180; };
    // Each row's longest amber run: its length and where it starts.
    std::vector<std::pair<int, int>> runs(std::size_t(std::max(picture.height, 0)));
    int widest = 0;
    for (int y = picture.height / 2; y < picture.height; ++y) {
        for (int x = 0, run = 0; x < picture.width; ++x) {
            run = amber(picture.at(x, y)) ? run + 1 : 0;
            if (run > runs[std::size_t(y)].first)
                runs[std::size_t(y)] = {run, x - run + 1};
        }
        widest = std::max(widest, runs[std::size_t(y)].first);
    }
    if (widest < 40)
        return std::nullopt;
    // The face's rows above and below its caption run its whole width.
    int top = -1, bottom = -1;
    for (int y = picture.height / 2; y < picture.height; ++y) {
        if (runs[std::size_t(y)].first >= widest - 2) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    const int y = (top + bottom) / 2;
    int x = runs[std::size_t(top)].second;
    while (x > 0 && !paper(picture.at(x - 1, y)))
        --x;
    return std::make_pair(x, y);
}

// intro_1 is won by clicks, and the results' "Walk it again" takes a click
// 3 pixels inside the left edge of the face it draws, which reaches beyond
// the area its caption sizes: the route is walked again.
TEST(RouteMouseProgramTest, IntroOneIsWonByMouseClicksOnTheWindowAndWalkedAgainFromTheEdgeOfItsButton)
{
    VQTest::ScratchFolder scratch("/tmp/trambeo-mouse-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    {
        VQTest::Program program(VQTest::ProgramEnvironment::silentFromBuild(home), home / "run.log");
        winIntroOne(program);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_TRUE(program.waitForLog("UIStack: LevelCompete shown.", 60s)) << program.log();
        VQTest::XDisplay display;
        const VQTest::WindowId window = display.findWindow(program.pid());
        ASSERT_NE(window, 0u);
        // The results may still be coming into place: the same edge twice.
        std::optional<std::pair<int, int>> edge, before;
        ASSERT_TRUE(VQTest::waitUntil(30s, 100ms, [&] {
            before = edge;
            edge = walkAgainFaceStart(display.picture(window));
            return edge && edge == before;
        })) << "no steady amber button face on the results";
        std::cout << "Walk it again: the face begins at " << edge->first << ", " << edge->second << "\n";
        const std::size_t mark = program.mark();
        ASSERT_TRUE(VQTest::click(window, edge->first + 3, edge->second));
        EXPECT_TRUE(program.waitForLog("TSViewManager: entering route intro_1", 30s, mark)) << program.log();
    }

    // The progress the program saved records the route as completed.
    EXPECT_TRUE(introOneSaved(home));
}

// The log's reader going away (a launcher that exits, "| head" that has read
// its fill, a tee that died) costs the log and nothing else: the reader
// closes during play, the route is won and its progress saved, and a quit
// ends the run cleanly. The winning click is given until the progress is
// on disk, since the log no longer says whether a click was taken.
TEST(RouteMouseProgramTest, AClosedLogNeitherEndsThePlayNorLosesTheProgress)
{
    VQTest::ScratchFolder scratch("/tmp/trambeo-closed-log-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    VQTest::ProgramEnvironment environment = VQTest::ProgramEnvironment::silentFromBuild(home);
    environment.logThroughPipe = true;
    VQTest::Program program(environment, home / "run.log");
    const std::pair<int, int> goal = walkIntroOneToTheKiosk(program);
    ASSERT_FALSE(::testing::Test::HasFailure());
    program.closeLogReader();
    bool saved = false;
    for (int attempt = 0; attempt < 10 && !saved && !program.exited(); ++attempt) {
        click(goal);
        // The run ending, or the progress landing, whichever comes first.
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!saved && std::chrono::steady_clock::now() < deadline) {
            if (program.waitForExit(0s) != -1)
                break;
            saved = introOneSaved(home);
            if (!saved)
                std::this_thread::sleep_for(100ms);
        }
    }
    ASSERT_FALSE(program.exited()) << "the run ended with status " << program.waitForExit(0s)
                                   << " once its log had no reader\n" << program.log();
    EXPECT_TRUE(saved) << program.log();
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(60s), 0) << program.log();
}

// Runs as another user need to reach the scratch folder and the X server.
class SaveProblemsProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        ASSERT_FALSE(scratch.path.empty());
        fs::permissions(scratch.path, fs::perms::all);
        if (const char* authority = std::getenv("XAUTHORITY")) {
            fs::copy_file(authority, scratch.path / "Xauthority");
            fs::permissions(scratch.path / "Xauthority",
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        }
    }
    VQTest::ProgramEnvironment environmentFor(const fs::path& home) const
    {
        VQTest::ProgramEnvironment environment = VQTest::ProgramEnvironment::silentFromBuild(home);
        if (fs::exists(scratch.path / "Xauthority"))
            environment.variables["XAUTHORITY"] = (scratch.path / "Xauthority").string();
        return environment;
    }
    static bool isRoot() { return geteuid() == 0; }

    VQTest::ScratchFolder scratch{"/tmp/trambeo-saves-XXXXXX"};
};

// Progress in a file the player's account cannot read (another owner's, or
// mode 000) is never replaced: the run starts afresh, says why in the log,
// tells the player once, and winning a route saves nothing over it.
TEST_F(SaveProblemsProgramTest, ProgressThatCannotBeReadIsToldAndNeverSavedOver)
{
    const fs::path home = scratch.path / "home";
    const fs::path folder = home / "qor" / "ts";
    fs::create_directories(folder);
    for (const fs::path& p : {home, home / "qor", folder})
        fs::permissions(p, fs::perms::all);
    const std::string stored = progressBytes();
    VQTest::writeFile(folder / "player.fb", stored);
    fs::permissions(folder / "player.fb", fs::perms::none);
    VQTest::ProgramEnvironment environment = environmentFor(home);
    // Root reads every file: the program runs as another user, whose file
    // this is not.
    if (isRoot())
        environment.user = nobodyId;
    {
        VQTest::Program program(environment, scratch.path / "run.log");
        winIntroOne(program);
        ASSERT_TRUE(program.waitForLog("Player: not saved: player.fb could not be read at start and is left alone."))
            << program.log();
        const std::string log = program.log();
        EXPECT_NE(log.find("Player: " + (folder / "player.fb").string()
                           + " cannot be read (its owner or permissions do not allow it); it is left alone"),
                  std::string::npos)
            << log;
        EXPECT_EQ(program.count("Screens: Message SAVE_PROGRESS_UNREADABLE."), 1u) << log;
        EXPECT_LT(log.find(VQTest::playStarts), log.find("Screens: Message SAVE_PROGRESS_UNREADABLE.")) << log;
    }
    fs::permissions(folder / "player.fb", fs::perms::owner_read);
    EXPECT_EQ(VQTest::readFile(folder / "player.fb"), stored);
    EXPECT_FALSE(fs::exists(folder / "player.fb.bad"));
}

// A disk that takes nothing more: the settings and the won route cannot be
// saved, and the player is told of each once, over the play. Where the test
// may mount file systems, the disk is a small tmpfs filled to the brim;
// elsewhere the save folder is one the program may not write, which is the
// same story with another cause.
TEST_F(SaveProblemsProgramTest, SavesThatFailAreToldOnceEach)
{
    const fs::path home = scratch.path / "home";
    fs::create_directories(home);
    VQTest::ProgramEnvironment environment = environmentFor(home);
    // Unmounted however the test ends, before the scratch folder goes.
    struct Mount {
        fs::path at;
        bool mounted;
        ~Mount()
        {
            if (mounted)
                umount2(at.c_str(), MNT_DETACH);
        }
    } disk{home, mount("tmpfs", home.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0};
    const bool tmpfs = disk.mounted;
    std::string cause = "NO_SPACE";
    if (tmpfs) {
        std::cout << "the disk: a full tmpfs\n";
        fs::create_directories(home / "qor" / "ts");
        std::ofstream filler(home / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()))
            ;
    } else {
        std::cout << "the disk: a folder that may not be written (mounting: " << std::strerror(errno) << ")\n";
        cause = "NOT_ALLOWED";
        fs::create_directories(home / "qor" / "ts");
        const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
            | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
        for (const fs::path& p : {home, home / "qor", home / "qor" / "ts"})
            fs::permissions(p, readOnly);
        if (isRoot())
            environment.user = nobodyId;
    }
    {
        VQTest::Program program(environment, scratch.path / "run.log");
        winIntroOne(program);
        const std::string progress = "Screens: Message SAVE_PROGRESS_" + cause + ".";
        ASSERT_TRUE(program.waitForLog(progress)) << program.log();
        const std::string log = program.log();
        EXPECT_EQ(program.count(progress), 1u) << log;
        EXPECT_EQ(program.count("Screens: Message SAVE_SETTINGS_" + cause + "."), 1u) << log;
        EXPECT_LT(log.find("Screens: LevelComplete intro_1."), log.find(progress)) << log;
        EXPECT_EQ(program.count("Screens: Message "), 2u) << log;
    }
    EXPECT_FALSE(fs::exists(home / "qor" / "ts" / "player.fb"));
}

// A profile at `home` whose window opens at that size.
void writeWindowSize(const fs::path& home, int width, int height)
{
    fs::create_directories(home / "qor" / "ts");
    VQ::FileBlockFile settings;
    auto root = std::make_shared<VQ::ContainerBlock>("");
    root->children.push_back(std::make_shared<VQ::IntBlock>("game_screen_xsize", width));
    root->children.push_back(std::make_shared<VQ::IntBlock>("game_screen_ysize", height));
    settings.root = root;
    VQ::MemoryWriter bytes;
    settings.write(bytes);
    VQTest::writeFile(home / "qor" / "ts" / "preferences.fb", std::string(bytes.getBytes().begin(), bytes.getBytes().end()));
}

// The program on an X server of its own from a fresh profile whose window
// opens at `width` x `height`, started by start(), which waits for the
// first turn and finds the window.
struct SizedRun {
    SizedRun(int widthIn, int heightIn, const char* scratchPattern)
        : width(widthIn), height(heightIn), server(std::max(width, 1280), std::max(height, 1024)),
          scratch(scratchPattern)
    {
    }
    void start()
    {
        ASSERT_FALSE(scratch.path.empty());
        writeWindowSize(scratch.path, width, height);
        program.emplace(VQTest::ProgramEnvironment::silentFromBuild(scratch.path), scratch.path / "run.log");
        ASSERT_TRUE(program->waitForLog("Route: the player's turn", 60s)) << program->log();
        window = display.findWindow(program->pid());
        ASSERT_NE(window, 0u) << program->log();
        ASSERT_EQ(display.size(window), std::make_pair(width, height));
    }

    const int width;
    const int height;
    VQTest::PrivateXServer server;
    VQTest::ScratchFolder scratch;
    std::optional<VQTest::Program> program;
    VQTest::XDisplay display;
    VQTest::WindowId window = 0;
};

// Ends each of the player's turns with Space until `done` stands in the log
// after `since`, at most `presses` times. A press while the route is busy is
// dropped, as a player's would be: one that brought no new turn and no end
// is sent again.
void endTurnsWithSpaceUntil(const VQTest::Program& program, VQTest::WindowId window, const std::string& done,
                            std::size_t since, int presses)
{
    for (int press = 0; press < presses && program.count(done, since) == 0; ++press) {
        const std::size_t mark = program.mark();
        ASSERT_TRUE(VQTest::pressKey(window, "space"));
        for (int wait = 0; wait < 15 && program.count(done, since) == 0; ++wait) {
            if (program.waitForLog("Route: the player's turn", 1s, mark))
                break;
        }
    }
}

// One drag of the walker: the window's size (on an X server of that size
// when it is larger than the usual one) and the height above its cell of
// the point of the figure the press lands on.
struct DragCase {
    const char* name;
    int width;
    int height;
    float pressHeight;
};

const DragCase dragCases[] = {
    {"Feet800x600", 800, 600, 0.03f},
    {"Middle800x600", 800, 600, 0.25f},
    {"Head800x600", 800, 600, 0.47f},
    {"Feet1920x1080", 1920, 1080, 0.03f},
    {"Middle1920x1080", 1920, 1080, 0.25f},
    {"Head1920x1080", 1920, 1080, 0.47f},
};

class WalkerDragProgramTest : public ::testing::TestWithParam<DragCase> {};

// The camera looks straight down, so the walker standing off the middle of
// the window shows leaning away from it, its head over the ground beyond its
// cell. A press anywhere on it, held, lifts it (never pans the camera), and
// the drop puts it down where the pointer is let go.
TEST_P(WalkerDragProgramTest, APressOnAnyPartOfTheWalkerDragsIt)
{
    const DragCase& c = GetParam();
    SizedRun run(c.width, c.height, "/tmp/trambeo-drag-XXXXXX");
    run.start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const VQTest::Program& program = *run.program;
    const VQTest::WindowId window = run.window;

    // A pan brings the camera over (4, 1): a press held on that cell, moved
    // to the middle of the window. The walker on (0, 1) then stands three and
    // a half units to the left of the middle. (A pan waits for the hold as
    // long as the program takes to see it, where a double click, two clicks
    // within a third of a second of the program's time, may be taken as two
    // on a busy machine.)
    std::optional<LoggedCamera> camera = playCamera(program);
    ASSERT_TRUE(camera) << program.log();
    const std::pair<int, int> far = shownAt(*camera, Game::HexGrid::coordToPoint({4, 1}, false));
    std::size_t mark = program.mark();
    ASSERT_TRUE(VQTest::pressAt(window, far.first, far.second));
    const bool panning = program.waitForLog("Route: the hold pans the camera.", 30s, mark);
    ASSERT_TRUE(VQTest::moveTo(window, c.width / 2, c.height / 2));
    ASSERT_TRUE(VQTest::release());
    ASSERT_TRUE(panning) << program.log();
    ASSERT_TRUE(program.waitForLog("GridCamera: at rest", 30s, mark)) << program.log();
    camera = restingCamera(program.log(), mark);
    ASSERT_TRUE(camera) << program.log();
    const std::pair<int, int> middle = shownAt(*camera, Game::HexGrid::coordToPoint({4, 1}, false));
    EXPECT_NEAR(middle.first, c.width / 2, 3) << "the camera is over (4, 1)";
    EXPECT_NEAR(middle.second, c.height / 2, 3) << "the camera is over (4, 1)";

    const VQ::Vec3 walker = Game::HexGrid::coordToPoint({0, 1}, false);
    const std::pair<int, int> press = shownAt(*camera, walker + VQ::Vec3{0.0f, 0.0f, c.pressHeight});
    const std::pair<int, int> goal = shownAt(*camera, Game::HexGrid::coordToPoint({3, 0}, false));
    std::cout << "press at " << press.first << "," << press.second << "; drop at " << goal.first << ","
              << goal.second << "\n";
    mark = program.mark();
    ASSERT_TRUE(VQTest::pressAt(window, press.first, press.second));
    const bool lifted = program.waitForLog("Route: the walker is lifted from (0, 1).", 30s, mark);
    // The pointer moves once, straight to the drop: a drag in the middle of
    // the window, which the camera never follows.
    ASSERT_TRUE(VQTest::moveTo(window, goal.first, goal.second));
    ASSERT_TRUE(VQTest::release());
    ASSERT_TRUE(lifted) << program.log();
    EXPECT_TRUE(program.waitForLog("Route: the walker moves to (3, 0)", 30s, mark)) << program.log();
    EXPECT_EQ(program.count("Route: the hold pans the camera.", mark), 0u) << program.log();
}

INSTANTIATE_TEST_SUITE_P(Sizes, WalkerDragProgramTest, ::testing::ValuesIn(dragCases),
                         [](const ::testing::TestParamInfo<DragCase>& named) { return std::string(named.param.name); });

// From the results of "intro_1" on into "intro_2" by "Keep going", the
// success layout's right button in an 800 x 600 window, and the lesson that
// comes as its play starts closed with Escape. Answers the place in the log
// where the results were left.
std::size_t goOnIntoIntroTwo(const VQTest::Program& program, VQTest::WindowId window)
{
    const std::size_t intoIntroTwo = program.mark();
    EXPECT_TRUE(clickUntil(program, {501, 486}, "TSViewManager: entering route intro_2")) << program.log();
    EXPECT_TRUE(program.waitForLog("RouteView: the play camera takes over.", 60s, intoIntroTwo)) << program.log();
    EXPECT_TRUE(program.waitForLog("UIStack: AbilityUnlocked shown.", 60s, intoIntroTwo)) << program.log();
    EXPECT_TRUE(VQTest::pressKey(window, "Escape"));
    EXPECT_TRUE(program.waitForLog("UIStack: AbilityUnlocked closed.", 30s, intoIntroTwo)) << program.log();
    return intoIntroTwo;
}

// Whether a window point lies outside the middle of the window (30% in from
// every edge), where the camera keeps a dragged walker.
bool outsideTheMiddle(const LoggedCamera& c, std::pair<int, int> p)
{
    return p.first < 0.3f * c.width || p.first > 0.7f * c.width || p.second < 0.3f * c.height
        || p.second > 0.7f * c.height;
}

// In an 800 x 600 window, the walker of "intro_2" dragged from (3, 4) onto
// the goal (3, 5), which shows near the top edge: the camera glides to keep
// the lifted walker off the edge while the pointer is held still, and the
// drop puts the walker on the goal it was shown over.
TEST(TopEdgeDropProgramTest, AWalkerDraggedNearTheTopEdgeLandsWhereItWasShown)
{
    VQTest::PrivateXServer server;
    VQTest::ScratchFolder scratch("/tmp/trambeo-top-drop-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    VQTest::Program program(VQTest::ProgramEnvironment::silentFromBuild(home), home / "run.log");
    VQTest::XDisplay display;
    const VQTest::WindowId window = display.findWindow(program.pid());
    ASSERT_NE(window, 0u) << program.log();
    winIntroOne(program);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(program.waitForLog("UIStack: LevelCompete shown.", 60s)) << program.log();
    goOnIntoIntroTwo(program, window);
    ASSERT_FALSE(::testing::Test::HasFailure());

    // Over the road in the first turn, onto the energy bar at (3, 4) in the
    // second (its pop-up closed with Escape); the camera glides after each
    // step to keep the walker in the middle of the window.
    std::optional<LoggedCamera> camera = restingCamera(program.log());
    ASSERT_TRUE(camera) << program.log();
    ASSERT_TRUE(clickUntil(program, shownAt(*camera, Game::HexGrid::coordToPoint({2, 3}, false)),
                           "Route: the walker moves to (2, 3)"))
        << program.log();
    std::size_t mark = program.mark();
    ASSERT_TRUE(program.waitForLog("Route: the player's turn", 60s, mark)) << program.log();
    camera = restingCamera(program.log());
    mark = program.mark();
    const std::pair<int, int> bar = shownAt(*camera, Game::HexGrid::coordToPoint({3, 4}, false));
    ASSERT_TRUE(clickUntil(program, bar, "Route: the walker moves to (3, 4)")) << program.log();
    ASSERT_TRUE(program.waitForLog("UIStack: CollectedItem shown.", 60s, mark)) << program.log();
    if (outsideTheMiddle(*camera, bar)) {
        ASSERT_TRUE(program.waitForLog("GridCamera: at rest", 60s, mark)) << program.log();
    }
    ASSERT_TRUE(VQTest::pressKey(window, "Escape"));
    ASSERT_TRUE(program.waitForLog("UIStack: CollectedItem closed.", 30s, mark)) << program.log();

    camera = restingCamera(program.log());
    const std::pair<int, int> press =
        shownAt(*camera, Game::HexGrid::coordToPoint({3, 4}, false) + VQ::Vec3{0.0f, 0.0f, 0.25f});
    const std::pair<int, int> goal = shownAt(*camera, Game::HexGrid::coordToPoint({3, 5}, false));
    std::cout << "press at " << press.first << "," << press.second << "; drop at " << goal.first << ","
              << goal.second << "\n";
    ASSERT_LT(goal.second, 0.3f * camera->height) << "the goal shows near the top edge";
    mark = program.mark();
    ASSERT_TRUE(VQTest::pressAt(window, press.first, press.second));
    const bool lifted = program.waitForLog("Route: the walker is lifted from (3, 4).", 30s, mark);
    ASSERT_TRUE(VQTest::moveTo(window, goal.first, goal.second));
    // The player holds still while the camera glides, then lets go.
    const bool glided = program.waitForLog("GridCamera: at rest", 30s, mark);
    ASSERT_TRUE(VQTest::release());
    ASSERT_TRUE(lifted) << program.log();
    ASSERT_TRUE(glided) << program.log();
    EXPECT_TRUE(program.waitForLog("Route: the walker moves to (3, 5)", 30s, mark)) << program.log();
    EXPECT_TRUE(program.waitForLog("Screens: LevelComplete intro_2.", 60s, mark)) << program.log();
}

// The size of the grid of "intro_1" (its layout "intro_street").
constexpr Game::HexCoord introStreetSize{6, 4};

// Where the controls pane stands in an 800 x 600 window while it is open
// (laid out at the bottom left, 8 in from the left edge, 470 x 112), in
// window pixels from the top left: its paper, and its End turn button.
struct ControlsPane {
    static constexpr int left = 8;
    static constexpr int width = 470;
    static constexpr int top = 600 - 112;
    // The buttons stand at the right end of the page, End turn the lower.
    static constexpr int buttonsLeft = left + 354;
    static std::pair<int, int> endTurn() { return {buttonsLeft + 52, 600 - 12 - 17}; }
    // A point on the paper, clear of the buttons and of the tab's handle,
    // which stands half over the page's top left corner.
    static bool onPaper(std::pair<int, int> p)
    {
        return p.first > left + 90 && p.first < buttonsLeft - 8 && p.second > top + 4 && p.second < 600 - 4;
    }
};

// A held press at `from`, moved in small steps to `to` and let go: a pan
// when it starts on empty ground. Answers the camera at rest after it.
std::optional<LoggedCamera> panFromTo(const VQTest::Program& program, VQTest::WindowId window, std::pair<int, int> from,
                                      std::pair<int, int> to)
{
    const std::size_t mark = program.mark();
    EXPECT_TRUE(VQTest::pressAt(window, from.first, from.second));
    const bool panning = program.waitForLog("Route: the hold pans the camera.", 30s, mark);
    constexpr int steps = 24;
    for (int step = 1; step <= steps; ++step) {
        EXPECT_TRUE(VQTest::moveTo(window, from.first + (to.first - from.first) * step / steps,
                                   from.second + (to.second - from.second) * step / steps));
    }
    EXPECT_TRUE(VQTest::release());
    EXPECT_TRUE(panning) << program.log();
    if (!panning || !program.waitForLog("GridCamera: at rest", 30s, mark))
        return std::nullopt;
    return restingCamera(program.log(), mark);
}

// In an 800 x 600 window on "intro_1": a pan brings (0, 0), a cell beside the
// walker that it could step to, under the paper of the open controls pane.
// A click on the paper there stays with the interface and the walker stays;
// a click on a cell in the open moves it; dragged and let go over End turn,
// it goes back to where it stood, and the turn goes on (the next step leaves
// one step, not a new turn's two).
TEST(InterfaceCatchProgramTest, APressOnTheControlsPaneNeverReachesTheRouteBehindIt)
{
    SizedRun run(800, 600, "/tmp/trambeo-catch-XXXXXX");
    run.start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const VQTest::Program& program = *run.program;
    const VQTest::WindowId window = run.window;
    std::optional<LoggedCamera> camera = playCamera(program);
    ASSERT_TRUE(camera) << program.log();

    // A press on the ground where nothing stands, at first (4, 1), moves the
    // board down and left as far as the camera may follow (it stays over the
    // grid), which brings (0, 0), on the bottom row, down to the top of the
    // controls pane. A busy machine may let a pan fall short: the board is
    // panned again, from ground that shows in the open, until the cell
    // stands on the paper.
    const Game::HexCoord emptyGround[] = {{4, 1}, {4, 0}, {5, 0}, {2, 0}, {1, 0}};
    // Above the controls pane, right of its tab's handle, off the window's
    // edges.
    const auto openAt = [](std::pair<int, int> p) {
        return p.first > 100 && p.first < 700 && p.second > 80 && p.second < ControlsPane::top - 8;
    };
    // The point of the paper nearest the cell's middle that still shows the
    // cell.
    std::optional<std::pair<int, int>> underPaper;
    for (int pan = 0; pan < 5 && !underPaper; ++pan) {
        std::optional<std::pair<int, int>> from;
        for (const Game::HexCoord& cell : emptyGround) {
            const std::pair<int, int> p = shownAt(*camera, Game::HexGrid::coordToPoint(cell, false));
            if (pan == 0 || openAt(p)) {
                from = p;
                break;
            }
        }
        ASSERT_TRUE(from) << "no empty ground shows in the open to pan from";
        camera = panFromTo(program, window, *from, {std::max(from->first - 200, 10), std::min(from->second + 290, 590)});
        ASSERT_TRUE(camera) << program.log();
        const std::pair<int, int> centre = shownAt(*camera, Game::HexGrid::coordToPoint({0, 0}, false));
        for (int y = ControlsPane::top + 6; y < 600 - 4 && !underPaper; ++y) {
            const std::pair<int, int> p{centre.first, y};
            if (ControlsPane::onPaper(p)
                && Game::HexGrid::pointToCoord(groundAt(*camera, p), false) == Game::HexCoord{0, 0})
                underPaper = p;
        }
        std::cout << "(0, 0) shows round " << centre.first << "," << centre.second << " after pan " << pan + 1
                  << "\n";
    }
    ASSERT_TRUE(underPaper) << "(0, 0) shows nowhere on the paper of the controls pane";

    std::size_t mark = program.mark();
    click(*underPaper);
    ASSERT_TRUE(program.waitForLog("UIStack: a press on HUD stays there.", 30s, mark)) << program.log();

    // Sidewalk cells the walker can reach in one step from where it stands
    // or from its next one, of those shown in the open (above the controls
    // pane, right of its tab's handle, off the window's edges).
    const auto inTheOpen = [&camera, &openAt](Game::HexCoord cell) {
        return openAt(shownAt(*camera, Game::HexGrid::coordToPoint(cell, false)));
    };
    const auto nextTo = [](Game::HexCoord a, Game::HexCoord b) {
        for (int slot = 0; slot < 6; ++slot) {
            if (Game::HexGrid::neighbourCoord(a, slot, false) == b)
                return true;
        }
        return false;
    };
    const Game::HexCoord sidewalk[] = {{0, 1}, {1, 1}, {1, 0}, {2, 1}};
    std::optional<Game::HexCoord> open;
    for (const Game::HexCoord& cell : sidewalk) {
        if (nextTo({0, 1}, cell) && inTheOpen(cell)) {
            open = cell;
            break;
        }
    }
    ASSERT_TRUE(open) << "no reachable cell shows in the open";
    const std::string moved =
        "Route: the walker moves to (" + std::to_string(open->x) + ", " + std::to_string(open->y) + "); 2 steps left.";
    ASSERT_TRUE(clickUntil(program, shownAt(*camera, Game::HexGrid::coordToPoint(*open, false)), moved))
        << program.log();
    EXPECT_EQ(program.count("Route: the walker moves to (0, 0)", mark), 0u) << program.log();

    // Lifted where it now stands and let go over End turn (shown while the
    // turn has steps left): it goes back to where it stood. The camera
    // glides to keep the walker on screen, by the program's rule, after its
    // step and during and after the drag, wherever the walker (or the
    // ground it is dragged over) shows outside the middle of the window.
    const std::pair<int, int> walker = shownAt(*camera, Game::HexGrid::coordToPoint(*open, false));
    if (outsideTheMiddle(*camera, walker)) {
        ASSERT_TRUE(program.waitForLog("GridCamera: at rest", 30s, program.log().find(moved, mark))) << program.log();
        camera = restingCamera(program.log(), mark);
        ASSERT_TRUE(camera) << program.log();
    }
    const std::string at = "(" + std::to_string(open->x) + ", " + std::to_string(open->y) + ")";
    const std::pair<int, int> press =
        shownAt(*camera, Game::HexGrid::coordToPoint(*open, false) + VQ::Vec3{0.0f, 0.0f, 0.25f});
    mark = program.mark();
    ASSERT_TRUE(VQTest::pressAt(window, press.first, press.second));
    ASSERT_TRUE(program.waitForLog("Route: the walker is lifted from " + at + ".", 30s, mark)) << program.log();
    // One move, straight there, so that the camera is asked once.
    const std::pair<int, int> endTurn = ControlsPane::endTurn();
    mark = program.mark();
    ASSERT_TRUE(VQTest::moveTo(window, endTurn.first, endTurn.second));
    const Game::HexCoord dragged = Game::HexGrid::pointToCoord(groundAt(*camera, endTurn), false);
    if (outsideTheMiddle(*camera, endTurn) && dragged.x >= 0 && dragged.x < introStreetSize.x && dragged.y >= 0
        && dragged.y < introStreetSize.y) {
        ASSERT_TRUE(program.waitForLog("GridCamera: at rest", 30s, mark)) << program.log();
        camera = restingCamera(program.log(), mark);
        ASSERT_TRUE(camera) << program.log();
    }
    mark = program.mark();
    ASSERT_TRUE(VQTest::release());
    EXPECT_TRUE(program.waitForLog("Route: the walker is dropped on the interface and goes back to " + at + ".", 30s,
                                   mark))
        << program.log();
    if (outsideTheMiddle(*camera, shownAt(*camera, Game::HexGrid::coordToPoint(*open, false)))) {
        ASSERT_TRUE(program.waitForLog("GridCamera: at rest", 30s, mark)) << program.log();
        camera = restingCamera(program.log(), mark);
        ASSERT_TRUE(camera) << program.log();
    }

    // The turn goes on: one more step leaves one (a new turn would leave two).
    std::optional<Game::HexCoord> next;
    for (const Game::HexCoord& cell : sidewalk) {
        if (cell != *open && nextTo(*open, cell) && inTheOpen(cell)) {
            next = cell;
            break;
        }
    }
    ASSERT_TRUE(next) << "no cell next to the walker shows in the open";
    ASSERT_TRUE(clickUntil(program, shownAt(*camera, Game::HexGrid::coordToPoint(*next, false)),
                           "Route: the walker moves to (" + std::to_string(next->x) + ", " + std::to_string(next->y)
                               + "); 1 step left."))
        << program.log();
    EXPECT_EQ(program.count("Route: the player's turn", mark), 0u) << program.log();
}

// Where `first` stands in the log before `then`, both at or after `since`:
// true when both are there in that order.
bool loggedInOrder(const std::string& log, const std::string& first, const std::string& then, std::size_t since)
{
    const std::size_t a = log.find(first, since);
    const std::size_t b = log.find(then, since);
    return a != std::string::npos && b != std::string::npos && a < b;
}

// The results come once the move that ended the route has played out: the
// route logs that play has stopped before the results show, for a win and
// then, in the same run, for a loss, where no turn is announced for the
// walker once the car has run it down; what the route's end teaches
// (intro_2 unlocks the shove as it ends) shows after the results. intro_1 is won by
// clicks; its results' "Keep going" leads into intro_2, whose pop-up as
// play starts is closed with Escape, and whose walker steps onto the road
// and waits there with Space until the car comes.
TEST(RouteEndProgramTest, TheResultsShowOnlyOncePlayHasStoppedForAWinAndALoss)
{
    VQTest::PrivateXServer server;
    VQTest::ScratchFolder scratch("/tmp/trambeo-end-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    VQTest::Program program(VQTest::ProgramEnvironment::silentFromBuild(home), home / "run.log");
    const std::string stopped = "Route: play has stopped";
    const std::string resultsShown = "UIStack: LevelCompete shown.";

    winIntroOne(program);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(program.waitForLog(resultsShown, 60s)) << program.log();
    EXPECT_TRUE(loggedInOrder(program.log(), "Route: play has stopped; the walker stands at (5, 1).", resultsShown, 0))
        << program.log();

    VQTest::XDisplay display;
    const VQTest::WindowId window = display.findWindow(program.pid());
    ASSERT_NE(window, 0u);
    const std::size_t intoIntroTwo = goOnIntoIntroTwo(program, window);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::optional<LoggedCamera> camera = restingCamera(program.log(), intoIntroTwo);
    ASSERT_TRUE(camera) << program.log();
    ASSERT_TRUE(clickUntil(program, shownAt(*camera, Game::HexGrid::coordToPoint({2, 2}, false)),
                           "Route: the walker moves to (2, 2)"))
        << program.log();

    // Space ends each turn, the walker standing on the road, until the car
    // comes.
    const std::size_t onTheRoad = program.mark();
    endTurnsWithSpaceUntil(program, window, stopped, onTheRoad, 20);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(program.waitForLog(stopped, 60s, onTheRoad)) << program.log();
    ASSERT_TRUE(program.waitForLog("UIStack: AbilityUnlocked shown.", 60s, onTheRoad)) << program.log();
    const std::string log = program.log();
    EXPECT_NE(log.find("Screens: LevelComplete intro_2.", onTheRoad), std::string::npos) << log;
    EXPECT_TRUE(loggedInOrder(log, stopped, resultsShown, onTheRoad)) << log;
    EXPECT_TRUE(loggedInOrder(log, resultsShown, "UIStack: AbilityUnlocked shown.", onTheRoad)) << log;
    // The walker's turn that would have followed the car's never comes.
    EXPECT_EQ(program.count("Route: the player's turn; 0 steps."), 0u) << log;
}

// The size of the failure layout's panel ("Panel" in level_failed.xml),
// which stands in the middle of the window.
std::pair<float, float> failurePanelSize()
{
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    std::function<std::shared_ptr<VQ::XMLNode>(const std::shared_ptr<VQ::XMLNode>&)> panelOf =
        [&panelOf](const std::shared_ptr<VQ::XMLNode>& node) -> std::shared_ptr<VQ::XMLNode> {
        for (const auto& child : node->getChildren("Pane")) {
            if (child->getStringAttribute("TAG") == "Panel")
                return child;
            if (auto found = panelOf(child))
                return found;
        }
        return nullptr;
    };
    const std::shared_ptr<VQ::XMLNode> panel = panelOf(VQ::XMLFile::load("xml/ui/level_failed.xml"));
    if (!panel || panel->getChildren("UILayout").empty())
        return {0.0f, 0.0f};
    const std::shared_ptr<VQ::XMLNode> rule = panel->getChildren("UILayout").front();
    return {rule->getFloatAttribute("XSIZE", 0.0f), rule->getFloatAttribute("YSIZE", 0.0f)};
}

// How many pixels of the walker's vest, as it shows under the results'
// dimming, stand within `reach` pixels of a window point.
int dimmedVestPixels(const VQTest::Picture& picture, std::pair<int, int> at, int reach)
{
    int found = 0;
    for (int y = at.second - reach; y <= at.second + reach; ++y) {
        for (int x = at.first - reach; x <= at.first + reach; ++x) {
            const VQTest::RGB p = picture.at(x, y);
            if (std::abs(p[0] - 0x6B) <= 20 && std::abs(p[1] - 0x42) <= 20 && std::abs(p[2] - 0x2B) <= 20)
                ++found;
        }
    }
    return found;
}

struct WindowShape {
    const char* name;
    int width;
    int height;
};

const WindowShape timeUpShapes[] = {{"800x480", 800, 480}, {"800x600", 800, 600}, {"1920x1080", 1920, 1080}};

class TimeUpProgramTest : public ::testing::TestWithParam<WindowShape> {};

// The first route lost by time, each turn ended with Space: the walker has
// never left its start, which play shows near the middle of the window, where
// "Out of time!" stands. Once the panel is up, the walker stands beside it,
// inside the window, its vest seen (dimmed with the world) where the camera
// the program logged shows it, and its cell clear of the panel.
TEST_P(TimeUpProgramTest, TheWalkerStandsBesideTheOutOfTimePanel)
{
    const WindowShape& c = GetParam();
    const auto [panelWidth, panelHeight] = failurePanelSize();
    ASSERT_GT(panelWidth * panelHeight, 0.0f) << "no panel in level_failed.xml";
    SizedRun run(c.width, c.height, "/tmp/trambeo-time-up-XXXXXX");
    run.start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const VQTest::Program& program = *run.program;
    const VQTest::WindowId window = run.window;

    const std::string shown = "UIStack: LevelCompete shown.";
    endTurnsWithSpaceUntil(program, window, shown, 0, 40);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(program.waitForLog(shown, 60s)) << program.log();
    ASSERT_NE(program.log().find("Route: play has stopped; the walker stands at (0, 1)."), std::string::npos)
        << program.log();

    // The camera may move once more as the panel comes up: each look takes
    // the camera last logged at rest.
    const VQ::Vec3 cell = Game::HexGrid::coordToPoint({0, 1}, false);
    const float vestHeight = 0.35f;
    std::optional<LoggedCamera> camera;
    std::pair<int, int> vest;
    int seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (seen < 20 && std::chrono::steady_clock::now() < deadline) {
        camera = restingCamera(program.log());
        if (camera) {
            vest = shownAt(*camera, cell + VQ::Vec3{0.0f, 0.0f, vestHeight});
            seen = dimmedVestPixels(run.display.picture(window), vest, 30);
        }
        if (seen < 20)
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(camera) << program.log();
    std::cout << "the walker's vest shows at " << vest.first << "," << vest.second << " (" << seen << " pixels)\n";
    EXPECT_GE(seen, 20) << "the walker is not seen where the camera shows it";
    const std::pair<int, int> foot = shownAt(*camera, cell);
    const std::pair<int, int> reach = shownAt(*camera, cell + VQ::Vec3{0.5f, 0.0f, 0.0f});
    const float margin = std::abs(reach.first - foot.first);
    const float left = (c.width - panelWidth) / 2, right = (c.width + panelWidth) / 2;
    const float top = (c.height - panelHeight) / 2, bottom = (c.height + panelHeight) / 2;
    EXPECT_TRUE(foot.first <= left - margin + 2 || foot.first >= right + margin - 2 || foot.second <= top - margin + 2
                || foot.second >= bottom + margin - 2)
        << "the walker's cell at " << foot.first << "," << foot.second << " reaches under the panel";
    EXPECT_TRUE(foot.first > 0 && foot.first < c.width && vest.second > 0 && foot.second < c.height)
        << "the walker stands outside the window";
}

INSTANTIATE_TEST_SUITE_P(Shapes, TimeUpProgramTest, ::testing::ValuesIn(timeUpShapes),
                         [](const ::testing::TestParamInfo<WindowShape>& named) { return std::string(named.param.name); });

// The progress saved in the profile at `home`, read as a start reads it.
std::unique_ptr<Game::Player> savedProgress(const fs::path& home)
{
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    VQ::preferencesFolder = (home / "qor" / "ts").string();
    auto routes = std::make_shared<Game::RouteLibrary>();
    routes->load();
    auto player = std::make_unique<Game::Player>();
    player->setRouteLibrary(routes);
    player->load();
    return player;
}

// Two copies of the game on one profile: the second wins "intro_1" and saves;
// the first, started before it, then runs out of time on the same route and
// saves what it holds. The win stays in the file, and the first copy says
// that it kept the progress the other saved. Each copy on an X server of the
// test's own, the winner's window over the loser's, so the clicks reach the
// winner and the loser's Space goes to its window by name.
TEST(TwoCopiesProgramTest, AWinOfOneCopyOutlastsTheLossTheOtherSavesAfterIt)
{
    VQTest::PrivateXServer server;
    VQTest::ScratchFolder scratch("/tmp/trambeo-two-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    VQTest::Program loser(VQTest::ProgramEnvironment::silentFromBuild(home), home / "loser.log");
    ASSERT_TRUE(loser.waitForLog("Route: the player's turn", 60s)) << loser.log();
    VQTest::XDisplay display;
    const VQTest::WindowId loserWindow = display.findWindow(loser.pid());
    ASSERT_NE(loserWindow, 0u) << loser.log();
    {
        VQTest::Program winner(VQTest::ProgramEnvironment::silentFromBuild(home), home / "winner.log");
        const VQTest::WindowId winnerWindow = display.findWindow(winner.pid());
        ASSERT_NE(winnerWindow, 0u) << winner.log();
        winIntroOne(winner);
        // The win is saved once the results show; the file says when.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!savedProgress(home)->hasCompletedRoute("intro_1") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(savedProgress(home)->hasCompletedRoute("intro_1")) << winner.log();
        ASSERT_TRUE(winner.signal(SIGTERM));
        EXPECT_EQ(winner.waitForExit(), 0) << winner.log();
    }

    // The loser ends each of its turns with Space until its time runs out.
    const std::string ended = "Screens: LevelComplete intro_1.";
    endTurnsWithSpaceUntil(loser, loserWindow, ended, 0, 40);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(loser.waitForLog(ended, 30s)) << loser.log();
    // The loser saved as its route ended, and says what it kept.
    EXPECT_TRUE(loser.waitForLog("Player: kept the progress another copy saved in "
                                     + (home / "qor" / "ts" / "player.fb").string() + ": routes intro_1",
                    30s))
        << loser.log();
    // A quit waits for the tick thread's pass, so the save has landed by
    // the end of the run whatever it logged.
    ASSERT_TRUE(loser.signal(SIGTERM));
    EXPECT_EQ(loser.waitForExit(), 0) << loser.log();
    EXPECT_TRUE(savedProgress(home)->hasCompletedRoute("intro_1")) << "the loser's save dropped the win";
}

// What the player does while the save waits for another copy's lock,
// before a quit. Whatever it is, the window answers and the quit ends the
// wait (the save then goes ahead without the lock, "the program is
// ending"), where a click, a minimise or a loss of focus used to hold the
// main thread until the wait ran out.
struct WaitCase {
    const char* name;
    // Done in the program's window during the wait; logs what shows it
    // was handled.
    void (*act)(const VQTest::Program& program, VQTest::WindowId window, std::pair<int, int> cell);
};

const WaitCase waitCases[] = {
    {"NothingBeforeTheQuit", [](const VQTest::Program&, VQTest::WindowId, std::pair<int, int>) {}},
    // A click on the route (which has ended, so it is ignored), then Escape,
    // whose question shows once the main and draw threads have handled both.
    {"AClickBeforeTheQuit",
     [](const VQTest::Program& program, VQTest::WindowId window, std::pair<int, int> cell) {
         const std::size_t mark = program.mark();
         click(cell);
         ASSERT_TRUE(VQTest::pressKey(window, "Escape"));
         EXPECT_TRUE(program.waitForLog("Screens: Confirmation UI_CONFIRM_EXIT.", 60s, mark)) << program.log();
     }},
    {"MinimisedBeforeTheQuit",
     [](const VQTest::Program& program, VQTest::WindowId window, std::pair<int, int>) {
         const std::size_t mark = program.mark();
         VQTest::XDisplay().setMinimised(window, true);
         EXPECT_TRUE(program.waitForLog("MainThread: the window is minimised; the game is paused.", 60s, mark))
             << program.log();
     }},
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class HeldSaveLockProgramTest : public ::testing::TestWithParam<WaitCase> {};

// Another copy holds the save lock and keeps it while this copy wins
// "intro_1": the save at the route's end waits for the lock, says so in the
// log and, after a second, to the player. The player acts, then quits: the
// quit ends the wait, the save goes ahead without the lock and says why, the
// run ends cleanly, and the win is on disk.
TEST_P(HeldSaveLockProgramTest, AQuitDuringTheWaitForAnotherCopysLockKeepsTheWin)
{
    VQTest::ScratchFolder scratch("/tmp/trambeo-held-lock-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    const int held = VQTest::holdSaveLock(home);
    ASSERT_GE(held, 0) << std::strerror(errno);
    {
        VQTest::Program program(VQTest::ProgramEnvironment::silentFromBuild(home), home / "run.log");
        const std::pair<int, int> goal = walkIntroOneToTheKiosk(program);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_TRUE(clickUntil(program, goal, "Player: waiting for another copy of the game to release "))
            << program.log();
        ASSERT_TRUE(program.waitForLog("Screens: Message SAVE_PROGRESS_WAITING.", 60s)) << program.log();
        const VQTest::WindowId window = VQTest::XDisplay().findWindow(program.pid());
        ASSERT_NE(window, 0u) << program.log();
        GetParam().act(program, window, goal);
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitForExit(60s), 0) << program.log();
        EXPECT_EQ(program.count("Player: saving without the lock: the program is ending"), 1u) << program.log();
    }
    close(held);
    EXPECT_TRUE(savedProgress(home)->hasCompletedRoute("intro_1")) << "the quit lost the win";
}

INSTANTIATE_TEST_SUITE_P(Acts, HeldSaveLockProgramTest, ::testing::ValuesIn(waitCases),
                         [](const ::testing::TestParamInfo<WaitCase>& named) { return std::string(named.param.name); });

// A damaged progress file at start, while another copy holds the save lock:
// the file is moved aside only under the lock, so the start waits for it on
// the loading screen, saying so in the log and to the player. Minimised and
// then quit meanwhile, the program ends the wait, moves the file aside
// without the lock (saying why) and ends cleanly.
TEST(HeldSaveLockAtStartProgramTest, AQuitWhileTheStartWaitsForAnotherCopyEndsCleanly)
{
    VQTest::ScratchFolder scratch("/tmp/trambeo-held-lock-start-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    const fs::path progress = home / "qor" / "ts" / "player.fb";
    const int held = VQTest::holdSaveLock(home);
    ASSERT_GE(held, 0) << std::strerror(errno);
    const std::string damaged = "this is no progress file";
    VQTest::writeFile(progress, damaged);
    {
        VQTest::Program program(VQTest::ProgramEnvironment::silentFromBuild(home), home / "run.log");
        ASSERT_TRUE(program.waitForLog("Player: waiting for another copy of the game to release ", 60s))
            << program.log();
        ASSERT_TRUE(program.waitForLog("Screens: Message SAVE_PROGRESS_WAITING.", 60s)) << program.log();
        const VQTest::WindowId window = VQTest::XDisplay().findWindow(program.pid());
        ASSERT_NE(window, 0u) << program.log();
        waitCases[2].act(program, window, {0, 0});
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitForExit(60s), 0) << program.log();
        EXPECT_EQ(program.count("Player: reading " + progress.string() + " again without the lock: the program is ending"),
                  1u)
            << program.log();
    }
    close(held);
    EXPECT_EQ(VQTest::readFile(progress.string() + ".bad"), damaged) << "the damaged file is kept aside";
}

// A disk so slow that the win's save outlasts what a quit gives a thread
// (6 s): the window is closed while the save at the end of "intro_1" is in
// its write, held there (its rename onto player.fb, by the preloaded test
// library) until the quit says, after those 6 s, that it waits for the save.
// Let go, the save lands, the run ends cleanly and the win is on disk.
TEST(SlowSaveProgramTest, AQuitWaitsForTheWinsSaveOnASlowDisk)
{
    VQTest::ScratchFolder scratch("/tmp/trambeo-slow-save-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    const fs::path folder = home / "qor" / "ts";
    const fs::path release = home / "release";
    VQTest::ProgramEnvironment environment = VQTest::ProgramEnvironment::silentFromBuild(home);
    environment.preloadTestLibrary();
    environment.variables["VQ_TEST_HELD_RENAME"] = (folder / "player.fb").string();
    environment.variables["VQ_TEST_HELD_RENAME_RELEASE"] = release.string();
    {
        VQTest::Program program(environment, home / "run.log");
        const std::pair<int, int> goal = walkIntroOneToTheKiosk(program);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_TRUE(clickUntil(program, goal, "StuckOpen: holding this rename until released.")) << program.log();
        const VQTest::WindowId window = VQTest::XDisplay().findWindow(program.pid());
        ASSERT_NE(window, 0u) << program.log();
        VQTest::XDisplay().requestClose(window);
        const bool told = program.waitForLog("MainThread: the tick thread is still writing "
                                                 + (folder / "player.fb").string()
                                                 + " after 6.0 s; the quit waits for the save to land, up to 60.0 s.",
            60s);
        VQTest::writeFile(release, "");
        ASSERT_TRUE(told) << program.log();
        EXPECT_EQ(program.waitForExit(60s), 0) << program.log();
        EXPECT_EQ(program.count("could not wait for"), 0u) << program.log();
    }
    EXPECT_TRUE(savedProgress(home)->hasCompletedRoute("intro_1")) << "the quit lost the win";
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// A crafted save, whole and under the size cap with the right check value,
// whose items are tens of thousands the game does not know: the start names
// them in one log line, "intro_1" is won, and a quit right after the results
// finds the win saved (the save, merged with the file, is made as the route
// ends, before the results) and the items still in the file. How long the
// merge takes is measured by the benchmark bench_player_merge (bench/data).
TEST(ManyItemsProgramTest, AWinIsKeptByAQuitRightAfterTheResults)
{
    VQTest::ScratchFolder scratch("/tmp/trambeo-items-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    const fs::path folder = home / "qor" / "ts";
    fs::create_directories(folder);
    // As many five-letter ids as the game's own save of them keeps under the
    // cap, with room for the won route.
    constexpr std::size_t itemCount = 86000;
    {
        Game::Player crafted;
        for (std::size_t i = 0; i < itemCount; ++i) {
            std::string id = "00000";
            for (std::size_t n = i, at = id.size(); at > 0 && n > 0; n /= 36)
                id[--at] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
            crafted.items.push_back(id);
        }
        const std::vector<std::uint8_t> bytes = VQ::saveFileBytes(crafted.toFile());
        ASSERT_LT(bytes.size() + 2048, VQ::maxSaveFileSize);
        VQTest::writeFile(folder / "player.fb", std::string(bytes.begin(), bytes.end()));
    }
    {
        VQTest::Program program(VQTest::ProgramEnvironment::silentFromBuild(home), home / "run.log");
        winIntroOne(program);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitForExit(60s), 0) << program.log();
        EXPECT_EQ(program.count("unknown item"), 1u);
        EXPECT_EQ(program.count("Collections: " + std::to_string(itemCount) + " unknown items skipped: 00000, 00001, "
                                "00002 and " + std::to_string(itemCount - 3) + " more"),
                  1u);
    }
    const std::unique_ptr<Game::Player> saved = savedProgress(home);
    EXPECT_TRUE(saved->hasCompletedRoute("intro_1")) << "the quit lost the win";
    EXPECT_EQ(saved->items.size(), itemCount);
    EXPECT_FALSE(fs::exists(folder / "player.fb.bad"));
}

} // namespace

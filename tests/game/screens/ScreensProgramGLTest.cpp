// The real program with the HUD and the screens, under the test's X server:
// play starts with the HUD over the first route; the settings tab's sound
// switch writes "SystemVolume" into "preferences.fb"; the about page opens
// and closes on a click outside it, or on Escape, as the screen settings do;
// the screen settings switch the window to the full screen and back; a
// lesson's tip shown under its pop-up is there to read once the pop-up is
// closed, and again after Restart. Checked by the preferences file, the
// window's size, the log and pixel probes of the window.
// Each test starts build/trambeo with XDG_DATA_HOME in a fresh folder.
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "engine/core/Maths.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/world/HexGrid.h"
#include "tests/game/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using VQTest::RGB;
using VQTest::WindowId;

// The colours the probes look for (tools/images/make_images.py).
const RGB paper{0xF6, 0xEE, 0xDC};

bool near(const RGB& a, const RGB& b, int tolerance = 24) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

// A left click at window coordinates (from the top-left corner). Other
// tests' windows may share the display: this one is raised first, so the
// click lands on it.
void click(WindowId window, int x, int y) {
    ASSERT_TRUE(VQTest::click(window, x, y, true)) << "xdotool click at " << x << "," << y;
}

class ScreensProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path.empty());
        dataHome = scratch.path;
        ASSERT_TRUE(x.connected());
    }
    fs::path preferencesFolder() const { return dataHome / "qor" / "ts"; }
    WindowId openTheSettings(const VQTest::Program& program);
    // A condition: the window pixel has the colour (or, with `want` false,
    // has not).
    auto shows(WindowId window, int px, int py, const RGB& colour, bool want = true) {
        return [this, window, px, py, colour, want] { return near(x.pixel(window, px, py), colour) == want; };
    }

    VQTest::ScratchFolder scratch{"/tmp/trambeo-screens-XXXXXX"};
    fs::path dataHome;
    // An X server of the test's own, so that other tests' windows never
    // stand over this one while it is clicked (tests run in parallel on the
    // shared display). Before x: the connection is to this server.
    VQTest::PrivateXServer ownDisplay;
    VQTest::XDisplay x;
};

// Window coordinates (top-left origin) of the 800 x 600 HUD's parts.
constexpr int settingsHandleX = 692, settingsHandleY = 590;
constexpr int audioX = 651, audioY = 105;       // 600 - 495
constexpr int aboutX = 651, aboutY = 129;       // 600 - 471
constexpr int screenX = 651, screenY = 61;      // 600 - 539

// Waits until `done` holds (the screens draw on later frames); false when it
// does not within `timeout`. Where a page slides in, `done` probes a point
// that the page covers only at the end of its slide, so that the next click
// finds the page's buttons where they stay.
template <class Done>
bool settles(Done done, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

// Clicks until `done` holds (at most three clicks, each given a while): a
// click that comes before the program can take it is lost.
template <class Done>
bool clickUntil(WindowId window, int px, int py, Done done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        click(window, px, py);
        if (settles(done, 15s))
            return true;
    }
    return false;
}

// Once play has started (the controls page opens with it), opens the
// settings page: the program's window, 0 when a step failed. The page slides
// up; two pixels below the top of its paper, at the right, it shows paper
// once the slide has (all but) ended.
WindowId ScreensProgramTest::openTheSettings(const VQTest::Program& program) {
    const WindowId window = x.findWindow(program.pid(), 60s);
    if (window == 0 || !program.waitForLog(VQTest::playStarts, 60s)) {
        ADD_FAILURE() << "no window, or play did not start";
        return 0;
    }
    if (!settles(shows(window, 240, 600 - 104, paper), 15s)) {
        ADD_FAILURE() << "the controls page";
        return 0;
    }
    if (!clickUntil(window, settingsHandleX, settingsHandleY, shows(window, 780, 600 - 180, paper))) {
        ADD_FAILURE() << "the settings page";
        return 0;
    }
    return window;
}

TEST_F(ScreensProgramTest, SoundSwitchAboutPageAndFullScreenFromTheHUD) {
    VQTest::Program program(dataHome);
    const WindowId window = openTheSettings(program);
    ASSERT_NE(window, 0u) << program.log();

    // The sound switch: the preference is written at once.
    auto volumeWritten = [this] {
        return VQTest::readFile(preferencesFolder() / "preferences.fb").find("SystemVolume") != std::string::npos;
    };
    EXPECT_TRUE(clickUntil(window, audioX, 600 - audioY, volumeWritten)) << "SystemVolume written";

    // About: the page covers the middle; a click outside closes it.
    ASSERT_TRUE(clickUntil(window, aboutX, 600 - aboutY, shows(window, 400, 400, paper))) << "the about page";
    EXPECT_TRUE(clickUntil(window, 60, 300, shows(window, 400, 400, paper, false))) << "closed by a click outside";

    // Screen settings: full screen and back.
    ASSERT_TRUE(clickUntil(window, screenX, 600 - screenY, shows(window, 260, 300, paper))) << "the screen settings";
    // Full screen: the window is larger and the page has been laid out again
    // in its middle (its paper 140 left of the middle, as at (260, 300) in
    // the window).
    auto pageInTheMiddle = [this, window] {
        const auto [w, h] = x.size(window);
        return w > 800 && near(x.pixel(window, w / 2 - 140, h / 2), paper);
    };
    EXPECT_TRUE(clickUntil(window, 400, 302, pageInTheMiddle)) << "full screen";
    // The switch sits in the middle of the larger window now.
    const auto [fw, fh] = x.size(window);
    EXPECT_TRUE(clickUntil(window, fw / 2, fh / 2 - 5, [this, window] { return x.size(window).first == 800; }))
        << "back to the window";

    x.requestClose(window);
    EXPECT_EQ(program.waitForExit(30s), 0) << program.log();
}

// Escape closes the box that shows, as a click outside it does, and asks
// whether to leave only once no box shows.
TEST_F(ScreensProgramTest, EscapeClosesTheAboutPageAndTheScreenSettingsBeforeItAsksToLeave) {
    VQTest::Program program(dataHome);
    const WindowId window = openTheSettings(program);
    ASSERT_NE(window, 0u) << program.log();
    const char* question = "Screens: Confirmation UI_CONFIRM_EXIT.";
    const struct {
        const char* name;
        int px, py;
    } boxes[] = {{"About", aboutX, 600 - aboutY}, {"Screen", screenX, 600 - screenY}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        const std::string shown = std::string("UIStack: ") + box.name + " shown.";
        const std::string closed = std::string("UIStack: ") + box.name + " closed.";
        std::size_t mark = program.mark();
        ASSERT_TRUE(clickUntil(window, box.px, box.py, [&] { return program.waitForLog(shown, 1s, mark); }))
            << program.log();
        mark = program.mark();
        ASSERT_TRUE(VQTest::pressKey(window, "Escape"));
        ASSERT_TRUE(program.waitForLog(closed, 30s, mark)) << program.log();
        EXPECT_EQ(program.count(question), 0u) << "asked over the box\n" << program.log();
    }
    // With no box left, Escape asks.
    const std::size_t mark = program.mark();
    ASSERT_TRUE(VQTest::pressKey(window, "Escape"));
    EXPECT_TRUE(program.waitForLog(question, 30s, mark)) << program.log();
    EXPECT_EQ(program.count(question), 1u) << program.log();

    x.requestClose(window);
    EXPECT_EQ(program.waitForExit(30s), 0) << program.log();
}

// ---- A lesson under its pop-up ----

const fs::path assetsFolder = VQ_TEST_ASSETS_DIR;

std::shared_ptr<Game::RouteLibrary> shippedRoutes() {
    const std::string saved = VQ::assetsFolder;
    VQ::assetsFolder = assetsFolder.string();
    auto routes = std::make_shared<Game::RouteLibrary>();
    routes->load();
    VQ::assetsFolder = saved;
    return routes;
}

// The bytes of a progress file in which "intro_1" is walked: the game opens
// on the city map.
std::string progressWithIntroOneWalked(const std::shared_ptr<Game::RouteLibrary>& routes) {
    Game::Player player;
    player.setRouteLibrary(routes);
    player.recordRouteResult("intro_1", Game::RouteRunStats{3, 7, {}});
    VQ::MemoryWriter bytes;
    player.toFile().write(bytes);
    return std::string(bytes.getBytes().begin(), bytes.getBytes().end());
}

// The camera the program last logged at rest: its logical size and its
// projection times view, column-major.
struct Camera {
    float width = 0, height = 0;
    std::array<float, 16> m{};
};

std::optional<Camera> lastCameraAtRest(const std::string& log, std::size_t since) {
    static const std::regex line(R"(GridCamera: at rest; ([0-9.]+)x([0-9.]+);((?: -?[0-9.]+){16}))");
    std::optional<Camera> found;
    const std::string tail = log.substr(std::min(since, log.size()));
    for (auto it = std::sregex_iterator(tail.begin(), tail.end(), line); it != std::sregex_iterator(); ++it) {
        Camera camera;
        camera.width = std::stof((*it)[1]);
        camera.height = std::stof((*it)[2]);
        std::istringstream numbers((*it)[3]);
        for (float& v : camera.m)
            numbers >> v;
        found = camera;
    }
    return found;
}

// Where a ground point shows in the window (pixels from the top left; the
// display scale is 1).
std::pair<int, int> project(const Camera& c, const VQ::Vec3& p) {
    const float x = c.m[0] * p.x + c.m[4] * p.y + c.m[8] * p.z + c.m[12];
    const float y = c.m[1] * p.x + c.m[5] * p.y + c.m[9] * p.z + c.m[13];
    const float w = c.m[3] * p.x + c.m[7] * p.y + c.m[11] * p.z + c.m[15];
    return {int((x / w + 1.0f) / 2.0f * c.width), int(c.height - (y / w + 1.0f) / 2.0f * c.height)};
}

// The colours the pictures are searched for (tools/images/make_images.py).
bool isPaper(const RGB& p) { return p[0] > 220 && p[1] > 210 && p[2] > 180 && p[2] < 235 && p[0] >= p[2] + 10; }
bool isAmber(const RGB& p) { return p[0] > 200 && p[0] > p[1] + 30 && p[1] > p[2] + 40; }
// Greener than blue: the cyan of the slip icon is not a button.
bool isTeal(const RGB& p) { return p[1] > p[0] + 50 && p[2] > p[0] + 40 && p[1] > p[2]; }

// Whether a route tip shows (xml/ui/message_tooltip.xml): an amber strip
// down its left side runs straight into its paper, row after row.
bool showsATip(const VQTest::Picture& picture) {
    int rows = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 3; x + 17 < picture.width; ++x) {
            bool strip = isAmber(picture.at(x - 2, y)) && isAmber(picture.at(x - 1, y)) && isAmber(picture.at(x, y));
            for (int i = 2; strip && i < 16; ++i)
                strip = isPaper(picture.at(x + i, y));
            if (strip) {
                ++rows;
                break;
            }
        }
        if (rows >= 10)
            return true;
    }
    return false;
}

// The middle of the teal pixels (a button's face) inside the rectangle, when
// there are enough of them to be a button.
std::optional<std::pair<int, int>> tealButton(const VQTest::Picture& picture, int x0, int y0, int x1, int y1) {
    int count = 0, left = x1, right = x0, top = y1, bottom = y0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (isTeal(picture.at(x, y))) {
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (count < 200)
        return std::nullopt;
    return std::pair{(left + right) / 2, (top + bottom) / 2};
}

// The teal button in the rectangle once it stands still (pages slide in):
// the same place in two pictures in a row.
std::optional<std::pair<int, int>> restingTealButton(const VQTest::XDisplay& x, WindowId window, int x0, int y0,
                                                     int x1, int y1, std::chrono::seconds timeout) {
    std::optional<std::pair<int, int>> last, found;
    settles(
        [&] {
            auto now = tealButton(x.picture(window), x0, y0, x1, y1);
            if (now && now == last)
                found = now;
            last = now;
            return bool(found);
        },
        timeout);
    return found;
}

// A lesson given as play starts shows its tip and its pop-up together. The
// tip's time waits while the pop-up is up: ten seconds on (longer than the
// tip's eight), OK closes the pop-up and the tip is there to read. Restart
// walks the route again without the pop-up (the ability is unlocked once),
// and the tip shows again.
TEST_F(ScreensProgramTest, ALessonTipUnderItsPopUpIsThereAfterOKAndAgainAfterRestart) {
    const auto routes = shippedRoutes();
    fs::create_directories(preferencesFolder());
    VQTest::writeFile(preferencesFolder() / "player.fb", progressWithIntroOneWalked(routes));
    const Game::HexCoord story = routes->getStory("intro").hexCoord;
    const Game::HexCoord own = routes->getStoryRoute("intro_2").hexCoord;
    const Game::HexCoord route{story.x + own.x, story.y + own.y};

    VQTest::Program program(dataHome);
    const WindowId window = x.findWindow(program.pid(), 60s);
    ASSERT_NE(window, 0u) << program.log();
    ASSERT_TRUE(program.waitForLog("TSViewManager: entering the city map.", 60s)) << program.log();
    ASSERT_TRUE(program.waitForLog(VQTest::playStarts, 60s)) << program.log();
    // The camera jumps to the map and glides over its tiles; clicks are
    // placed with the camera at rest.
    auto cameraLines = [&] { return program.count("GridCamera: at rest;"); };
    ASSERT_TRUE(settles([&] { return cameraLines() >= 2; }, 30s)) << program.log();
    auto clickCell = [&](Game::HexCoord cell) {
        const auto camera = lastCameraAtRest(program.log(), 0);
        ASSERT_TRUE(camera) << program.log();
        const auto [px, py] = project(*camera, Game::HexGrid::coordToPoint(cell, true));
        click(window, px, py);
    };
    // The story's tile lays out its routes (the camera glides to them).
    std::size_t mark = program.mark();
    const std::size_t before = cameraLines();
    clickCell(story);
    ASSERT_TRUE(settles([&] { return cameraLines() > before; }, 15s)) << program.log();
    // The route's tile selects it (the info tab's handle shows); the info
    // tab's Play walks it.
    const int handleX = 50, handleY = 586;
    bool selected = false;
    for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
        clickCell(route);
        selected = settles([&] { return isTeal(x.pixel(window, handleX - 21, handleY + 4)); }, 5s);
    }
    ASSERT_TRUE(selected) << "the route's info tab\n" << program.log();
    std::optional<std::pair<int, int>> play;
    for (int attempt = 0; attempt < 3 && !play; ++attempt) {
        click(window, handleX, handleY);
        play = restingTealButton(x, window, 150, 450, 340, 600, 5s);
    }
    ASSERT_TRUE(play) << "the info tab's Play\n" << program.log();
    mark = program.mark();
    ASSERT_TRUE(clickUntil(window, play->first, play->second, [&] {
        return program.waitForLog("TSViewManager: entering route intro_2 of story intro.", 1s, mark);
    })) << program.log();
    ASSERT_TRUE(program.waitForLog("UIStack: AbilityUnlocked shown.", 60s, mark)) << program.log();

    // A player who reads the pop-up slowly: longer than a tip's 8 s.
    std::this_thread::sleep_for(10s);
    mark = program.mark();
    auto pressTeal = [&](const std::string& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto button = restingTealButton(x, window, 200, 100, 600, 560, 10s);
            if (!button)
                return false;
            click(window, button->first, button->second);
            if (program.waitForLog(done, 5s, mark))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(pressTeal("UIStack: AbilityUnlocked closed.")) << "OK on the pop-up\n" << program.log();
    // The lesson's tip (the route's other tips aside) is still up, on the
    // screen.
    const char* lessonShown = "HUD: tip TIP_SLIP shown.";
    EXPECT_EQ(program.count(lessonShown), 1u) << program.log();
    EXPECT_TRUE(settles([&] { return showsATip(x.picture(window)); }, 5s)) << "a tip after OK";
    EXPECT_EQ(program.count("RouteTooltip: TIP_SLIP timed out."), 0u) << "gone under the pop-up\n" << program.log();

    // Restart, and OK to its question.
    mark = program.mark();
    ASSERT_TRUE(clickUntil(window, 66, 27, [&] { return program.waitForLog("UIStack: Confirmation shown.", 1s, mark); }))
        << program.log();
    mark = program.mark();
    ASSERT_TRUE(pressTeal("TSViewManager: entering route intro_2 of story intro.")) << program.log();
    ASSERT_TRUE(program.waitForLog(VQTest::playStarts, 60s, mark)) << program.log();
    EXPECT_TRUE(program.waitForLog(lessonShown, 30s, mark)) << "the lesson's tip after Restart\n" << program.log();
    EXPECT_TRUE(settles([&] { return showsATip(x.picture(window)); }, 15s)) << "a tip after Restart";
    EXPECT_EQ(program.count("UIStack: AbilityUnlocked shown."), 1u) << "the pop-up comes once\n" << program.log();

    x.requestClose(window);
    EXPECT_EQ(program.waitForExit(30s), 0) << program.log();
}

} // namespace

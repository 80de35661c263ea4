// The real program under the test's X server: a fresh player starts on the
// first story route, and two mouse clicks sent to the window (placed where
// the route view's camera shows the cells) walk the piece round the kiosk
// and onto the goal. Checked by the progress the program saved.
#include "engine/core/Files.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/shell/GridCamera.h"
#include "game/world/HexGrid.h"
#include "tests/game/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int Width = 800;
constexpr int Height = 600;

// Where the route view's camera, looking straight down at `focus` from
// 4 units, shows a world point in the window (pixels from the top left).
std::pair<int, int> windowPoint(const VQ::Vec3& focus, const VQ::Vec3& point)
{
    auto camera = std::make_shared<Game::GridCamera>([] { return Game::ScreenMetrics{Width, Height, 1.0f}; });
    auto play = std::make_shared<Game::PlayCameraController>();
    camera->setController(play);
    play->setPoint(focus);
    const VQ::Vec4 c = camera->getProjection() * camera->getView() * VQ::Vec4{point.x, point.y, point.z, 1.0f};
    const float x = (c.x / c.w + 1.0f) * 0.5f * Width;
    const float y = (c.y / c.w + 1.0f) * 0.5f * Height;
    return {static_cast<int>(x), static_cast<int>(Height - y)};
}

void click(std::pair<int, int> p)
{
    ASSERT_TRUE(VQTest::clickScreen(p.first, p.second)) << "xdotool click at " << p.first << "," << p.second;
}

TEST(RouteMouseProgramTest, IntroOneIsWonByMouseClicksOnTheWindow)
{
    VQTest::ScratchFolder scratch("/tmp/trambeo-mouse-XXXXXX");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path home = scratch.path;
    {
        // Run from the build folder, with the null audio back end.
        VQTest::ProgramEnvironment environment = VQTest::ProgramEnvironment::withDataHome(home);
        environment.variables["ALSOFT_DRIVERS"] = "null";
        environment.workingFolder = VQ_TEST_BINARY_DIR;
        VQTest::Program program(environment, home / "run.log");
        ASSERT_TRUE(program.waitForLog(VQTest::playStarts, 60s)) << program.log();
        ASSERT_NE(program.log().find("entering route intro_1"), std::string::npos) << program.log();
        ASSERT_TRUE(program.waitForLog("Route: the player's turn", 60s)) << program.log();

        // Clicks a cell until the program logs `done` after the click: a
        // click that comes while the route is busy (its intro, the computer
        // side's moves) is dropped, as a player's would be, so a slow
        // machine only takes more clicks.
        auto clickUntil = [&](std::pair<int, int> at, const std::string& done) {
            for (int attempt = 0; attempt < 10; ++attempt) {
                const std::size_t mark = program.mark();
                click(at);
                if (program.waitForLog(done, 15s, mark))
                    return true;
            }
            return false;
        };

        // The camera starts over the piece at (0, 1). Three steps round the
        // kiosk at (3, 1) over the row below it end the turn; on the next,
        // three onto the goal at (5, 1). The camera moves only a few pixels
        // to keep the piece in the middle of the window, well inside a cell
        // (about 75 pixels across).
        const VQ::Vec3 start = Game::HexGrid::coordToPoint({0, 1}, false);
        const std::size_t beforeMove = program.mark();
        ASSERT_TRUE(clickUntil(windowPoint(start, Game::HexGrid::coordToPoint({3, 0}, false)),
            "Route: the walker moves to (3, 0)"))
            << program.log();
        const std::size_t moved = program.log().find("Route: the walker moves to (3, 0)", beforeMove);
        ASSERT_TRUE(program.waitForLog("Route: the player's turn", 60s, moved)) << program.log();
        const bool completed =
            clickUntil(windowPoint(start, Game::HexGrid::coordToPoint({5, 1}, false)), "Screens: LevelComplete intro_1.");
        EXPECT_TRUE(completed) << program.log();
    }

    // The progress the program saved records the route as completed.
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    VQ::preferencesFolder = (home / "qor" / "ts").string();
    auto routes = std::make_shared<Game::RouteLibrary>();
    routes->load();
    Game::Player player;
    player.setRouteLibrary(routes);
    player.load();
    EXPECT_TRUE(player.hasCompletedRoute("intro_1"));
}

} // namespace

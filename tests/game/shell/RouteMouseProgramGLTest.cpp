// The real program under the test's X server: a fresh player starts on the
// first story route, and two mouse clicks sent to the window (placed where
// the route view's camera shows the cells) walk the piece round the kiosk
// and onto the goal. Checked by the progress the program saved.
#include "engine/core/Files.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/shell/GridCamera.h"
#include "game/world/HexGrid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int Width = 800;
constexpr int Height = 600;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// build/trambeo with its own data folder; its output goes to a log file.
class Program {
public:
    explicit Program(const fs::path& home) : log(home / "run.log")
    {
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            chdir(VQ_TEST_BINARY_DIR);
            execl(VQ_TEST_BINARY_DIR "/trambeo", "trambeo", static_cast<char*>(nullptr));
            _exit(126);
        }
    }
    ~Program()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            for (int i = 0; i < 100; ++i) {
                if (waitpid(pid, nullptr, WNOHANG) == pid)
                    return;
                std::this_thread::sleep_for(50ms);
            }
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool waitForLog(const std::string& line, std::chrono::seconds limit = 60s) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (readFile(log).find(line) != std::string::npos)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    std::string text() const { return readFile(log); }

    fs::path log;
    pid_t pid = -1;
};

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
    const std::string command =
        "xdotool mousemove " + std::to_string(p.first) + " " + std::to_string(p.second) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(RouteMouseProgramTest, IntroOneIsWonByMouseClicksOnTheWindow)
{
    char pattern[] = "/tmp/trambeo-mouse-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path home = pattern;
    {
        Program program(home);
        ASSERT_TRUE(program.waitForLog("TSViewManager: arrived; play starts.")) << program.text();
        ASSERT_NE(program.text().find("entering route intro_1"), std::string::npos) << program.text();
        std::this_thread::sleep_for(1s);

        // The camera starts over the piece at (0, 1). Three steps round the
        // kiosk at (3, 1) over the row below it, then three onto the goal at
        // (5, 1); the camera moves only a few pixels to keep the piece in the
        // middle of the window, well inside a cell (about 75 pixels across).
        const VQ::Vec3 start = Game::HexGrid::coordToPoint({0, 1}, false);
        click(windowPoint(start, Game::HexGrid::coordToPoint({3, 0}, false)));
        // The goal is clicked again every few seconds until the route ends: a
        // click that comes while the computer side moves is dropped, as a
        // player's would be, so a slow machine only takes more clicks.
        bool completed = false;
        for (int attempt = 0; attempt < 30 && !completed; ++attempt) {
            std::this_thread::sleep_for(3s);
            click(windowPoint(start, Game::HexGrid::coordToPoint({5, 1}, false)));
            completed = program.waitForLog("Screens: LevelComplete intro_1.", 3s);
        }
        EXPECT_TRUE(completed) << program.text();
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
    fs::remove_all(home);
}

} // namespace

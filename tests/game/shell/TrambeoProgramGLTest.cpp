// The real program under the test's X server: the window opens from the
// settings, "preferences.fb" gets the five defaults, the data loads behind
// the loading screen and play starts on the first story route (or on the
// city map once the introduction is done), Escape asks before quitting, and
// a window close or SIGTERM ends the run through the shutdown steps.
// Each test starts build/trambeo with XDG_DATA_HOME in a fresh folder.
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "engine/core/Preferences.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"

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

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* trambeoPath = VQ_TEST_BINARY_DIR "/trambeo";
// Logged once the screen flow has started play after loading.
const char* arrived = "TSViewManager: arrived; play starts.";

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

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Program {
public:
    // `audioDrivers`, when given, replaces ALSOFT_DRIVERS for the program.
    explicit Program(const fs::path& dataHomeIn, const char* audioDrivers = nullptr)
        : dataHome(dataHomeIn), logPath(dataHomeIn / "stderr.log")
    {
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            // Dies with the test process, and holds none of the test's pipes,
            // so a failing test never leaves a program running.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            if (audioDrivers != nullptr)
                setenv("ALSOFT_DRIVERS", audioDrivers, 1);
            const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int nothing = open("/dev/null", O_RDONLY);
            dup2(nothing, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            execl(trambeoPath, trambeoPath, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program()
    {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string log() const { return readFile(logPath); }
    bool waitForLog(const std::string& text, std::chrono::seconds timeout = 30s) const
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // The exit status, or -1 when the program did not end in time.
    int waitForExit(std::chrono::seconds timeout = 30s)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    pid_t pid = -1;
    bool exited = false;
    fs::path dataHome;
    fs::path logPath;
};

// Other tests open and close windows on the same server; a window that goes
// away between listing and asking must not end this process (Xlib's default
// handler exits), so errors are ignored and the lookup simply goes on.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class XServer {
public:
    XServer() : display(XOpenDisplay(nullptr)) { XSetErrorHandler(ignoreXError); }
    ~XServer()
    {
        if (display)
            XCloseDisplay(display);
    }
    // The mapped top-level window of the process, 0 when none appears in time.
    Window findWindow(pid_t pid, std::chrono::seconds timeout = 30s)
    {
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            Window found = 0;
            if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
                for (unsigned int i = 0; i < count && !found; ++i) {
                    Atom type = 0;
                    int format = 0;
                    unsigned long items = 0, after = 0;
                    unsigned char* data = nullptr;
                    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                            &items, &after, &data)
                            == Success
                        && data) {
                        if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                            XWindowAttributes attributes;
                            if (XGetWindowAttributes(display, children[i], &attributes)
                                && attributes.map_state == IsViewable)
                                found = children[i];
                        }
                        XFree(data);
                    }
                }
                if (children)
                    XFree(children);
            }
            if (found)
                return found;
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }
    std::string title(Window window)
    {
        char* name = nullptr;
        std::string result;
        if (XFetchName(display, window, &name) && name) {
            result = name;
            XFree(name);
        }
        return result;
    }
    std::pair<int, int> size(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        return {attributes.width, attributes.height};
    }
    // What a window manager sends when the user closes the window.
    void requestClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    Display* display;
};

class TrambeoProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        char pattern[] = "/tmp/trambeo-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dataHome = pattern;
        ASSERT_TRUE(x.display);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!dataHome.empty())
            fs::remove_all(dataHome, ignored);
    }
    fs::path preferencesFolder() const { return dataHome / "qor" / "ts"; }

    fs::path dataHome;
    XServer x;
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
        {"stored settings", true, "Custom title", 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dataHome / "qor");
        if (c.storeSettings) {
            fs::create_directories(preferencesFolder());
            VQ::preferencesFolder = preferencesFolder().string();
            VQ::setPreference(std::make_shared<VQ::StringBlock>("game_title", "Custom title"));
            VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_xsize", 640));
            VQ::setPreference(std::make_shared<VQ::IntBlock>("game_screen_ysize", 480));
            VQ::setPreference(std::make_shared<VQ::BoolBlock>("game_fullscreen", true));
        }
        Program program(dataHome);
        const Window window = x.findWindow(program.pid);
        ASSERT_NE(window, 0u) << program.log();
        EXPECT_EQ(x.title(window), c.title);
        EXPECT_EQ(x.size(window), std::make_pair(c.width, c.height));
        ASSERT_TRUE(program.waitForLog(arrived)) << program.log();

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

TEST_F(TrambeoProgramTest, AFreshProfileLoadsBehindTheLoadingScreenAndStartsTheFirstStoryRoute)
{
    Program program(dataHome);
    ASSERT_NE(x.findWindow(program.pid), 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(arrived)) << program.log();
    const std::string log = program.log();
    const auto loading = log.find("Screens: LoadingScreen.");
    const auto loaded = log.find("TrambeoSim: data loaded; starting with the introduction.");
    const auto entering = log.find("TSViewManager: entering route intro_1 of story intro.");
    const auto hud = log.find("Screens: HUD.");
    EXPECT_NE(loading, std::string::npos) << log;
    EXPECT_LT(loading, loaded) << log;
    EXPECT_LT(loaded, entering) << log;
    EXPECT_LT(entering, log.find(arrived)) << log;
    EXPECT_NE(hud, std::string::npos) << log;
    // GPU work that the tick thread hands over runs on the draw thread.
    EXPECT_NE(log.find("TrambeoSim: work handed over by the tick thread ran on the draw thread."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("ran off the draw thread"), std::string::npos) << log;
    ASSERT_EQ(kill(program.pid, SIGTERM), 0);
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
    ASSERT_NE(x.findWindow(program.pid), 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(arrived)) << program.log();
    const std::string log = program.log();
    EXPECT_NE(log.find("TrambeoSim: data loaded; starting on the city map."), std::string::npos) << log;
    EXPECT_NE(log.find("TSViewManager: entering the city map."), std::string::npos) << log;
    EXPECT_NE(log.find("Screens: MapScreen."), std::string::npos) << log;
    EXPECT_EQ(log.find("entering route"), std::string::npos) << log;
    ASSERT_EQ(kill(program.pid, SIGTERM), 0);
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(TrambeoProgramTest, EscapeAsksForConfirmationAndOtherKeysDoNot)
{
    Program program(dataHome);
    const Window window = x.findWindow(program.pid);
    ASSERT_NE(window, 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(arrived)) << program.log();
    const char* question = "Screens: Confirmation UI_CONFIRM_EXIT.";
    auto countQuestions = [&program, question] {
        const std::string log = program.log();
        std::size_t count = 0;
        for (std::size_t at = log.find(question); at != std::string::npos; at = log.find(question, at + 1))
            ++count;
        return count;
    };
    for (const char* key : {"a", "Return", "space"}) {
        const std::string command = "xdotool key --window " + std::to_string(window) + " " + key;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Escape: one question for one press; its release asks nothing more.
    const std::string command = "xdotool key --window " + std::to_string(window) + " Escape";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto deadline = Clock::now() + 5s;
    while (countQuestions() < 1u && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(countQuestions(), 1u) << program.log();
    // Asking does not quit.
    EXPECT_EQ(program.waitForExit(1s), -1);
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
    const Window window = x.findWindow(program.pid);
    ASSERT_NE(window, 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(arrived)) << program.log();
    EXPECT_EQ(program.log().find("is missing"), std::string::npos) << program.log();
    const std::string escape = "xdotool key --window " + std::to_string(window) + " Escape";
    ASSERT_EQ(std::system(escape.c_str()), 0);
    ASSERT_TRUE(program.waitForLog("Screens: Confirmation UI_CONFIRM_EXIT.")) << program.log();
    // The confirming button covers the middle of the window. On a busy
    // machine the screen may not be laid out by the first click, so click
    // again until the program ends (a click after the end reaches nothing).
    EXPECT_EQ(program.waitForExit(0s), -1);
    const std::string click = "xdotool mousemove --window " + std::to_string(window) + " 400 300 click 1";
    int status = -1;
    for (int attempt = 0; attempt < 10 && status == -1; ++attempt) {
        ASSERT_EQ(std::system(click.c_str()), 0);
        status = program.waitForExit(2s);
    }
    EXPECT_EQ(status, 0) << program.log();
    expectShutdownSteps(program.log(), "Screens: Confirmation UI_CONFIRM_EXIT.");
}

TEST_F(TrambeoProgramTest, SigtermAndSigintEndTheRunThroughTheShutdownSteps)
{
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        Program program(dataHome);
        ASSERT_NE(x.findWindow(program.pid), 0u) << program.log();
        ASSERT_TRUE(program.waitForLog(arrived)) << program.log();
        ASSERT_EQ(kill(program.pid, signalNumber), 0);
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
    Program program(dataHome, "no-such-backend");
    const Window window = x.findWindow(program.pid);
    ASSERT_NE(window, 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(arrived)) << program.log();
    EXPECT_NE(program.log().find("SoundEngineAL: Cannot open an audio device; the game runs without sound."),
        std::string::npos)
        << program.log();
    x.requestClose(window);
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// The real program with the HUD and the screens, under the test's X server:
// play starts with the HUD over the first route; the settings tab's sound
// switch writes "SystemVolume" into "preferences.fb"; the about page opens
// and closes on a click outside it; the screen settings switch the window to
// the full screen and back. Checked by the preferences file, the window's
// size and pixel probes of the window.
// Each test starts build/trambeo with XDG_DATA_HOME in a fresh folder.
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"

#include <gtest/gtest.h>

#include <array>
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
    bool waitForLog(const std::string& text, std::chrono::seconds timeout = 10s) const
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
    int waitForExit(std::chrono::seconds timeout = 10s)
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
    Window findWindow(pid_t pid, std::chrono::seconds timeout = 10s)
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

// The colours the probes look for (tools/images/make_images.py).
using RGB = std::array<int, 3>;
const RGB paper{0xF6, 0xEE, 0xDC};

bool near(const RGB& a, const RGB& b, int tolerance = 24) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

// The colour of a window pixel, x and y from the window's top-left corner.
RGB pixel(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return {-1, -1, -1};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

// A left click at window coordinates (from the top-left corner).
void click(Window window, int x, int y) {
    const std::string command = "xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) +
                                " " + std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::this_thread::sleep_for(600ms);
}

class ScreensProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        char pattern[] = "/tmp/trambeo-screens-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dataHome = pattern;
        ASSERT_TRUE(x.display);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dataHome.empty())
            fs::remove_all(dataHome, ignored);
    }
    fs::path preferencesFolder() const { return dataHome / "qor" / "ts"; }
    // Waits until the pixel has the colour (the screens draw on later frames).
    bool waitForColour(Window window, int px, int py, const RGB& colour, bool want = true) {
        const auto deadline = Clock::now() + 5s;
        while (Clock::now() < deadline) {
            if (near(pixel(x.display, window, px, py), colour) == want)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    fs::path dataHome;
    XServer x;
};



// Window coordinates (top-left origin) of the 800 x 600 HUD's parts.
constexpr int settingsHandleX = 692, settingsHandleY = 590;
constexpr int audioX = 651, audioY = 105;       // 600 - 495
constexpr int aboutX = 651, aboutY = 129;       // 600 - 471
constexpr int screenX = 651, screenY = 61;      // 600 - 539

TEST_F(ScreensProgramTest, SoundSwitchAboutPageAndFullScreenFromTheHUD) {
    Program program(dataHome);
    const Window window = x.findWindow(program.pid);
    ASSERT_NE(window, 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(arrived)) << program.log();
    // The controls page opens at the start of play.
    ASSERT_TRUE(waitForColour(window, 240, 600 - 104, paper)) << "the controls page";

    // Settings, then the sound switch: the preference is written at once.
    click(window, settingsHandleX, settingsHandleY);
    ASSERT_TRUE(waitForColour(window, 540, 600 - 150, paper)) << "the settings page";
    click(window, audioX, 600 - audioY);
    VQ::preferencesFolder = preferencesFolder().string();
    const auto deadline = Clock::now() + 5s;
    float volume = -1;
    while (Clock::now() < deadline) {
        VQ::FileBlockFile prefs;
        std::ifstream in(preferencesFolder() / "preferences.fb", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        if (data.find("SystemVolume") != std::string::npos) {
            volume = 0;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(volume, 0) << "SystemVolume written";

    // About: the page covers the middle; a click outside closes it.
    click(window, aboutX, 600 - aboutY);
    ASSERT_TRUE(waitForColour(window, 400, 400, paper)) << "the about page";
    click(window, 60, 300);
    EXPECT_TRUE(waitForColour(window, 400, 400, paper, false)) << "closed by a click outside";

    // Screen settings: full screen and back.
    click(window, screenX, 600 - screenY);
    ASSERT_TRUE(waitForColour(window, 260, 300, paper)) << "the screen settings";
    click(window, 400, 302);
    const auto [fw, fh] = x.size(window);
    const auto bigDeadline = Clock::now() + 5s;
    std::pair<int, int> now = x.size(window);
    while (now.first == 800 && Clock::now() < bigDeadline) {
        std::this_thread::sleep_for(50ms);
        now = x.size(window);
    }
    EXPECT_GT(now.first, 800) << "full screen";
    (void)fw;
    (void)fh;
    // The switch sits in the middle of the larger window now.
    std::this_thread::sleep_for(500ms);
    click(window, now.first / 2, now.second / 2 - 5);
    const auto smallDeadline = Clock::now() + 5s;
    while (x.size(window).first != 800 && Clock::now() < smallDeadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(x.size(window).first, 800) << "back to the window";

    x.requestClose(window);
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

} // namespace

// The program tests' harness: child process, log, X connection, xdotool
// input and a private Xvfb.
#include "tests/game/support/ProgramHarness.h"
#include "tests/support/PinnedCores.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <functional>
#include <thread>
#include <unistd.h>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace VQTest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The game binary built beside the tests; it is run whenever the environment names no other
// executable.
const char* trambeoPath = VQ_TEST_BINARY_DIR "/trambeo";

// In a child just forked: dies with the parent (the test), and gives up at
// once when the parent is already gone.
void followParent(pid_t parent)
{
    // The kernel sends SIGKILL to this child when the thread that forked it ends, so a crashed
    // test leaves no game or Xvfb running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may already have ended between fork and prctl, and then no death signal would
    // ever come. The parent pid then no longer matches, so the child quits at once.
    if (getppid() != parent)
        _exit(127);
}

// True only when the shell ran the command and it exited with status 0; a missing tool and a
// failing command both give false.
bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// Installed as the X error handler so that a request on a window that is gone fails quietly,
// instead of Xlib's default handler ending the test process.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

// done is always checked at least once, even with a zero timeout, and it is checked before the
// deadline. For example, with a 100 ms timeout and 30 ms steps the checks come at about 0, 30, 60,
// 90 and 120 ms, and false is returned after the last one.
bool waitUntil(std::chrono::milliseconds timeout, std::chrono::milliseconds step, const std::function<bool()>& done)
{
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (done())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
}

// --- Files ----------------------------------------------------------------------

std::string readFile(const fs::path& path)
{
    // Reads the whole file as bytes; a file that can't be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    // Truncates, so the file holds exactly the given bytes afterwards.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

ScratchFolder::ScratchFolder(const std::string& pattern)
{
    std::string name = pattern;
    // mkdtemp fills in the trailing XXXXXX of the pattern and creates the folder. On failure path
    // stays empty, which callers check before use.
    if (mkdtemp(name.data()) != nullptr)
        path = name;
}

ScratchFolder::~ScratchFolder()
{
    if (path.empty())
        return;
    // Errors are collected and dropped, so a tree that is already partly gone never throws from
    // the destructor.
    std::error_code ignored;
    // Folders made read-only for a case must be writable to remove.
    for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

// --- Program --------------------------------------------------------------------

ProgramEnvironment ProgramEnvironment::withDataHome(const fs::path& dataHome)
{
    ProgramEnvironment environment;
    // XDG_DATA_HOME is where the program keeps its user data, so its data goes under the test's
    // folder.
    environment.variables["XDG_DATA_HOME"] = dataHome.string();
    return environment;
}

ProgramEnvironment ProgramEnvironment::silentFromBuild(const fs::path& dataHome)
{
    // Adds OpenAL Soft's null driver, so the program plays no sound, and runs the program from the
    // build folder.
    ProgramEnvironment environment = withDataHome(dataHome);
    environment.variables["ALSOFT_DRIVERS"] = "null";
    environment.workingFolder = VQ_TEST_BINARY_DIR;
    return environment;
}

void ProgramEnvironment::preloadTestLibrary()
{
    variables["LD_PRELOAD"] = std::string(VQ_STUCK_OPEN_LIBRARY);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Keeps any ASAN options the test runs with. Under AddressSanitizer a library preloaded ahead
    // of its runtime would otherwise fail the link-order check when the program starts.
    variables["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
}

int holdSaveLock(const fs::path& home)
{
    const fs::path saves = home / "qor" / "ts";
    std::error_code error;
    fs::create_directories(saves, error);
    // O_CLOEXEC keeps programs started later from inheriting the descriptor, so only the test
    // holds the lock.
    const int held = open((saves / "player.fb.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes the call fail at once instead of waiting when another holder has the lock. The
    // caller owns the returned descriptor and keeps the lock until it closes it; -1 means the lock
    // was not taken.
    if (held >= 0 && flock(held, LOCK_EX | LOCK_NB) != 0) {
        close(held);
        return -1;
    }
    return held;
}

Program::Program(const fs::path& dataHome)
    : Program(ProgramEnvironment::withDataHome(dataHome), dataHome / "stderr.log")
{
}

Program::Program(const ProgramEnvironment& environment, const fs::path& logPath) : logFile(logPath)
{
    int errorPipe[2] = {-1, -1};
    if (environment.logThroughPipe) {
        // The file is there before the program starts: the program's
        // standard output and the relay both append to it.
        close(open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        // Without a pipe the program's error stream goes straight to the file.
        if (pipe2(errorPipe, O_CLOEXEC) != 0)
            errorPipe[0] = errorPipe[1] = -1;
    }
    // Taken before fork, so the child compares its parent against the test's pid.
    const pid_t parent = getpid();
    child = fork();
    // Parent side, or a failed fork (-1). The write end is the child's alone; while the parent
    // kept a copy, the relay would never see the pipe close.
    if (child != 0) {
        if (errorPipe[1] >= 0) {
            close(errorPipe[1]);
            if (child > 0)
                startRelay(errorPipe[0]);
            else
                close(errorPipe[0]);
        }
        return;
    }
    // The child runs only code that is simple to run after fork before it calls exec.
    followParent(parent);
    // An entry with no value unsets the variable, so a test can remove one that the test process
    // has.
    for (const auto& [name, value] : environment.variables) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // With the pipe, the file already exists and is appended to, so the program's output and the
    // relay's writes both land at its end; otherwise the child creates it empty.
    const int fd = environment.logThroughPipe ? open(logFile.c_str(), O_WRONLY | O_APPEND)
                                              : open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard input comes from /dev/null, so the program never waits for input.
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(fd, 1);
    dup2(errorPipe[1] >= 0 ? errorPipe[1] : fd, 2);
    // The program gets the default handling of SIGPIPE, as from a shell or a
    // launcher, whatever the test process does with it.
    ::signal(SIGPIPE, SIG_DFL);
    // 126 marks a setup step that failed in the child and 127 an exec that failed, as a shell uses
    // them.
    if (!environment.workingFolder.empty() && chdir(environment.workingFolder.c_str()) != 0)
        _exit(126);
    if (environment.cores && !pinToFirstCores(*environment.cores))
        _exit(126);
    // The group is set first: once the user id has dropped, the process may no longer change its
    // group.
    if (environment.user && (setgid(*environment.user) != 0 || setuid(*environment.user) != 0))
        _exit(126);
    // After the switch: a limit the new user is already over at the switch
    // would make the exec fail.
    if (environment.processLimit) {
        // Soft and hard limits are both set, so the program can't raise its own limit.
        const rlimit limit{*environment.processLimit, *environment.processLimit};
        if (setrlimit(RLIMIT_NPROC, &limit) != 0)
            _exit(126);
    }
    const std::string executable = environment.executable.empty() ? trambeoPath : environment.executable.string();
    // The only argument is argv[0], the executable's path.
    execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

Program::~Program()
{
    if (child > 0 && !ended) {
        // A run the test left going gets the chance to save and shut down.
        kill(child, SIGTERM);
        // Polls for up to 5 s every 50 ms before falling back to SIGKILL. waitpid reaps the child
        // either way, so no zombie remains.
        const bool gone = waitUntil(5s, 50ms, [this] { return waitpid(child, nullptr, WNOHANG) == child; });
        if (!gone) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    // Runs after the child has ended, so the relay has already had the chance to copy its last
    // output.
    closeLogReader();
}

void Program::startRelay(int reader)
{
    logReader = reader;
    // If no stop pipe can be made, no relay starts; the reader stays open until closeLogReader.
    if (pipe2(stopRelay, O_CLOEXEC) != 0) {
        stopRelay[0] = stopRelay[1] = -1;
        return;
    }
    // Everything the thread uses is captured by value, so it touches no member of the Program.
    relay = std::thread([reader, stop = stopRelay[0], path = logFile] {
        const int out = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        char buffer[4096];
        for (;;) {
            pollfd waits[2] = {{reader, POLLIN, 0}, {stop, POLLIN, 0}};
            // A signal interrupting poll is retried; any other error ends the relay.
            if (poll(waits, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            // A stop request wins even when program output is still waiting.
            if (waits[1].revents != 0)
                break;
            const ssize_t got = read(reader, buffer, sizeof buffer);
            if (got <= 0)
                break; // the program has ended
            // write may take only part of a chunk, so the loop writes again from where it stopped.
            for (ssize_t done = 0; done < got;) {
                const ssize_t n = write(out, buffer + done, static_cast<std::size_t>(got - done));
                if (n <= 0)
                    break;
                done += n;
            }
        }
        close(out);
    });
}

void Program::closeLogReader()
{
    // Nothing to do when the program wrote to the file directly; the destructor also calls this.
    if (logReader < 0)
        return;
    if (relay.joinable()) {
        // One byte on the stop pipe wakes the relay's poll, so join returns even while the program
        // still holds its end of the pipe.
        if (write(stopRelay[1], "x", 1) != 1) {
            // The relay then ends with the program's end of the pipe.
        }
        relay.join();
    }
    close(logReader);
    logReader = -1;
    for (int& fd : stopRelay) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

std::string Program::log() const
{
    // Reads the whole file on every call, so it sees output as soon as it reaches the file.
    return readFile(logFile);
}

std::size_t Program::mark() const
{
    // The log's current length in bytes. Pass it as since to later waits and counts so they look
    // only at what was written afterwards.
    return log().size();
}

bool Program::waitForLog(const std::string& text, std::chrono::seconds timeout, std::size_t since) const
{
    return waitUntil(timeout, 10ms, [&] {
        const std::string all = log();
        // A since past the end of a shorter log counts as not found rather than being searched.
        return since <= all.size() && all.find(text, since) != std::string::npos;
    });
}

std::size_t Program::count(const std::string& text, std::size_t since) const
{
    const std::string all = log();
    std::size_t found = 0;
    // Each search starts one past the last match, so overlapping matches count: "aa" is found
    // twice in "aaa".
    for (std::size_t at = all.find(text, since); at != std::string::npos; at = all.find(text, at + 1))
        ++found;
    return found;
}

bool Program::signal(int signalNumber) const
{
    // False when there is no child or the kill fails, for example on a child that is already
    // reaped.
    return child > 0 && kill(child, signalNumber) == 0;
}

int Program::waitForExit(std::chrono::seconds timeout)
{
    if (child <= 0)
        return -1;
    // Once reaped, the status is kept, since a second waitpid on the same child would fail.
    if (ended)
        return exitStatus;
    waitUntil(timeout, 10ms, [&] {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) != child)
            return false;
        ended = true;
        // A killed program reports 128 plus its signal number; SIGKILL (9) gives 137.
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    });
    return ended ? exitStatus : -1;
}

// --- X --------------------------------------------------------------------------

XDisplay::XDisplay() : display(XOpenDisplay(nullptr))
{
    // Xlib's error handler is process-wide, so this applies to every display the test opens.
    XSetErrorHandler(ignoreXError);
}

XDisplay::~XDisplay()
{
    if (display)
        XCloseDisplay(display);
}

// Polls the root window's direct children for one whose _NET_WM_PID is pid. It gives 0 when there
// is no display or when the timeout passes.
WindowId XDisplay::findWindow(pid_t pid, std::chrono::seconds timeout) const
{
    if (!display)
        return 0;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window found = 0;
    waitUntil(timeout, 20ms, [&] {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return false;
        for (unsigned int i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                    &after, &data)
                    != Success
                || !data)
                continue;
            // Xlib returns format-32 items as one long each, hence the read through unsigned long.
            if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                XWindowAttributes attributes;
                // Only a viewable window counts, so a window that has not been mapped yet is not
                // returned.
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }
            XFree(data);
        }
        if (children)
            XFree(children);
        return found != 0;
    });
    return found;
}

std::string XDisplay::title(WindowId window) const
{
    char* name = nullptr;
    std::string result;
    // An empty string when there is no display or the window has no name.
    if (display && XFetchName(display, window, &name) && name) {
        result = name;
        XFree(name);
    }
    return result;
}

std::pair<int, int> XDisplay::size(WindowId window) const
{
    // Zero-initialised, so a failed query gives 0 by 0.
    XWindowAttributes attributes{};
    if (display)
        XGetWindowAttributes(display, window, &attributes);
    return {attributes.width, attributes.height};
}

std::pair<int, int> XDisplay::screenSize() const
{
    if (!display)
        return {0, 0};
    return {DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
}

bool XDisplay::hasIcon(WindowId window) const
{
    if (!display)
        return false;
    const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads only the first 4 items. _NET_WM_ICON begins with a width and a height, so at least 2
    // items means an icon has been set.
    const bool found = XGetWindowProperty(display, window, iconAtom, 0, 4, False, AnyPropertyType, &type, &format,
                           &items, &after, &data)
            == Success
        && data && items >= 2;
    if (data)
        XFree(data);
    return found;
}

RGB XDisplay::pixel(WindowId window, int x, int y) const
{
    XImage* image = display ? XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap) : nullptr;
    // -1 in every channel marks a failed read.
    if (!image)
        return {-1, -1, -1};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Red, green and blue are taken from bits 16 to 23, 8 to 15 and 0 to 7 of the pixel value.
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

Picture XDisplay::picture(WindowId window) const
{
    Picture picture;
    const auto [width, height] = size(window);
    // An empty picture, 0 by 0 with no pixels, when nothing can be read.
    if (!display || width <= 0 || height <= 0)
        return picture;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(std::size_t(width) * std::size_t(height));
    // Pixels are stored row by row from the top left, so (x, y) is at index y * width + x.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            picture.pixels.push_back({int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)});
        }
    }
    XDestroyImage(image);
    return picture;
}

void XDisplay::requestClose(WindowId window) const
{
    if (!display)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // The same WM_DELETE_WINDOW message a window manager sends when the close button is pressed.
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void XDisplay::setMinimised(WindowId window, bool minimised) const
{
    if (!display)
        return;
    // ICCCM's WM_STATE: the state (1 normal, 3 iconic) and no icon window.
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    // Writes WM_STATE on the window directly rather than asking a window manager, so the program
    // sees it as a property change.
    const long state[2] = {minimised ? 3L : 1L, 0L};
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XFlush(display);
}

// --- Input ----------------------------------------------------------------------

bool clickScreen(int x, int y)
{
    // Coordinates are on the screen, not in a window.
    return run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

bool click(WindowId window, int x, int y, bool raise)
{
    const std::string id = std::to_string(window);
    // Raising the window and pausing 0.2 s lets it come to the top before the pointer moves.
    const std::string raising = raise ? "windowraise " + id + " sleep 0.2 " : "";
    return run("xdotool " + raising + "mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y)
        + " click 1");
}

bool pressKey(WindowId window, const std::string& key)
{
    return run("xdotool key --window " + std::to_string(window) + " " + key);
}

bool doubleClick(WindowId window, int x, int y)
{
    // Two clicks 80 ms apart.
    return run("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " "
        + std::to_string(y) + " click --repeat 2 --delay 80 1");
}

bool pressAt(WindowId window, int x, int y)
{
    // Leaves the button held: follow with moveTo and release for a drag.
    return run("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " "
        + std::to_string(y) + " mousedown 1");
}

bool moveTo(WindowId window, int x, int y)
{
    return run("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " "
        + std::to_string(y));
}

bool release()
{
    return run("xdotool mouseup 1");
}

// --- A private X server ---------------------------------------------------------

PrivateXServer::PrivateXServer(int width, int height)
{
    // Picks a display number from 200 to 999, starting at a point that depends on the pid and
    // stepping by 7, and takes the first with neither a socket nor a lock file. Test processes
    // running side by side thus tend to pick different numbers; pid 1234 tries 434, then 441, 448
    // and so on.
    for (int n = 200 + getpid() % 500; n < 1000; n += 7) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
            number = n;
            break;
        }
    }
    const std::string name = ":" + std::to_string(number);
    const pid_t parent = getpid();
    server = fork();
    if (server == 0) {
        followParent(parent);
        // Xvfb's own output is dropped.
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // With -nolisten tcp the server is reached only through its local socket.
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    // Waits up to 30 s for the server's socket, its sign of being ready for connections.
    waitUntil(30s, 20ms, [&] { return fs::exists(socket); });
    // The previous DISPLAY is kept so the destructor can restore it; from here on
    // XOpenDisplay(nullptr) and every program started later use the private server.
    if (const char* old = std::getenv("DISPLAY"))
        saved = old;
    setenv("DISPLAY", name.c_str(), 1);
}

PrivateXServer::~PrivateXServer()
{
    if (server > 0) {
        // The server is gone and reaped before DISPLAY is restored.
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    // An empty saved value means there was no DISPLAY before, so it is unset.
    if (saved.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace VQTest

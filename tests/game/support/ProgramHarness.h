// What the tests of the real program share: build/trambeo started in an
// environment of the test's making with its output in a log file, waits on
// that log and on the program's end, its window found on the X server, and
// X input (clicks, keys) and pixel probes sent to and read from that window.
// Every helper here is for the test's own thread; none of them asserts: each
// answers with a value the test checks as it needs.
//
// Xlib stays out of this header (its macros None, Bool and Status clash with
// other headers); windows are X ids as plain numbers.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct _XDisplay;

namespace VQTest {

// The whole of a file, "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A fresh folder under /tmp (from a mkdtemp pattern such as
// "/tmp/trambeo-test-XXXXXX"), removed with everything in it at the end of
// the scope, folders a test made read-only included. `path` is empty when
// the folder could not be made.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& pattern);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path path;
};

// Logged once the screen flow has started play after loading.
inline constexpr char playStarts[] = "TSViewManager: arrived; play starts.";

// How the program is started.
struct ProgramEnvironment {
    // XDG_DATA_HOME at `dataHome` (the program keeps its settings and
    // progress under dataHome/"qor"/"ts"); everything else as the test's own.
    static ProgramEnvironment withDataHome(const std::filesystem::path& dataHome);
    // The same, run from the build folder with OpenAL's null audio back end.
    static ProgramEnvironment silentFromBuild(const std::filesystem::path& dataHome);

    // With the test library (tests/game/support/StuckOpen.cpp) preloaded,
    // which does what the variables it reads ask; an AddressSanitizer build
    // is told to let it come before its runtime.
    void preloadTestLibrary();

    // Each variable: a value, or nullopt to unset it.
    std::map<std::string, std::optional<std::string>> variables;
    // Run as this user (and its group of the same id) instead of the test's own.
    std::optional<uid_t> user;
    // The program's limit on its user's processes and threads (RLIMIT_NPROC),
    // set after the switch of user; root is not held to it.
    std::optional<unsigned long> processLimit;
    // Pinned to the first this many of the cores the test may run on (its
    // CPU affinity, as taskset sets it), all of them when it has fewer;
    // nullopt keeps the test's.
    std::optional<unsigned> cores;
    // The program's working folder; empty keeps the test's.
    std::filesystem::path workingFolder;
    // The executable to start; empty starts the build's trambeo.
    std::filesystem::path executable;
    // Standard error goes to a pipe that the test process reads into the log
    // file (standard output still goes to the file itself), until
    // Program::closeLogReader, as when a launcher or "| tee" reads it.
    bool logThroughPipe = false;
};

// A run of build/trambeo. Its standard output and error go to a log file, its
// input reads nothing. It dies with the test process and holds none of the
// test's pipes, so a failing test never leaves a program running; one still
// running when the Program goes is sent SIGTERM, and SIGKILL if it has not
// ended a few seconds later.
class Program {
public:
    // XDG_DATA_HOME at `dataHome`, the log at dataHome/"stderr.log".
    explicit Program(const std::filesystem::path& dataHome);
    Program(const ProgramEnvironment& environment, const std::filesystem::path& logPath);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return child; }
    const std::filesystem::path& logPath() const { return logFile; }

    // All the program has written so far.
    std::string log() const;
    // A place in the log: what comes after it is newer than the call.
    std::size_t mark() const;
    // Waits until `text` stands in the log at or after `since`; false when it
    // does not within `timeout`.
    bool waitForLog(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(30),
        std::size_t since = 0) const;
    // How many times `text` stands in the log at or after `since`.
    std::size_t count(const std::string& text, std::size_t since = 0) const;

    // Sends a signal; false when it could not be sent.
    bool signal(int signalNumber) const;
    // The exit status (128 + the signal for a run a signal ended), or -1 when
    // the program did not end within `timeout`. Once it has ended, the same
    // status again at once.
    int waitForExit(std::chrono::seconds timeout = std::chrono::seconds(30));
    bool exited() const { return ended; }

    // With logThroughPipe: stops reading the pipe and closes its reading
    // end, as a reader that exits does; what the program writes to standard
    // error afterwards goes nowhere (its writes fail with EPIPE, or SIGPIPE
    // is raised). The log keeps what was read before. Nothing otherwise.
    void closeLogReader();

private:
    void startRelay(int reader);

    std::filesystem::path logFile;
    pid_t child = -1;
    bool ended = false;
    int exitStatus = -1;
    // The pipe's reading end and the thread that copies it into the log;
    // a byte written to stopRelay[1] ends the thread.
    int logReader = -1;
    int stopRelay[2] = {-1, -1};
    std::thread relay;
};

// Waits until `done` holds, asking it every `step` (at least once); false
// when it does not within `timeout`. For a condition of the test's own:
// several log lines at once, a picture of the window.
bool waitUntil(std::chrono::milliseconds timeout, std::chrono::milliseconds step, const std::function<bool()>& done);

// The save lock of the profile at `home` ("qor/ts/player.fb.lock"), held as
// another copy of the game holds it while it saves, through a descriptor the
// program does not inherit: closing it lets go. -1 when it could not be taken.
int holdSaveLock(const std::filesystem::path& home);

// An X window's id.
using WindowId = unsigned long;
// A pixel's red, green and blue, each 0..255; all -1 when it could not be read.
using RGB = std::array<int, 3>;

// The pixels of a whole window read at once, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<RGB> pixels;
    // All -1 outside the picture.
    RGB at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {-1, -1, -1};
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// A connection to the X server of DISPLAY. Other tests open and close windows
// on the same server: a window that goes away between two requests must not
// end the test (Xlib's default error handler exits), so X errors are ignored
// and the answers are empty instead.
class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool connected() const { return display != nullptr; }

    // The mapped top-level window of the process, 0 when none appears in time.
    WindowId findWindow(pid_t pid, std::chrono::seconds timeout = std::chrono::seconds(30)) const;
    std::string title(WindowId window) const;
    std::pair<int, int> size(WindowId window) const;
    std::pair<int, int> screenSize() const;
    // True when the window carries an icon image.
    bool hasIcon(WindowId window) const;
    // The colour of a window pixel, x and y from the window's top-left corner.
    RGB pixel(WindowId window, int x, int y) const;
    // Every pixel of the window; empty when it could not be read.
    Picture picture(WindowId window) const;
    // What a window manager sends when the user closes the window.
    void requestClose(WindowId window) const;
    // What a window manager does when the user minimises the window (or
    // restores it): its WM_STATE becomes iconic (or normal). The test's X
    // servers run no window manager, so the test plays its part.
    void setMinimised(WindowId window, bool minimised) const;

private:
    _XDisplay* display;
};

// X input through xdotool, on the server of DISPLAY; each is false when
// xdotool failed.
// A left click at screen coordinates.
bool clickScreen(int x, int y);
// A left click at window coordinates (from the top-left corner). With
// `raise`, the window is raised first (and given a moment), so the click
// lands on it even where other windows share the display.
bool click(WindowId window, int x, int y, bool raise = false);
// A key press and release sent to the window, by its X name ("Escape", "a").
bool pressKey(WindowId window, const std::string& key);
// Two left clicks 80 ms apart at window coordinates: a double click. Only
// for a test of the double click itself: the program takes two clicks as one
// double click when they come within a third of a second of its own time,
// which a busy machine may stretch, so a test that only needs what a double
// click does gets it another way (a pan brings the camera over a cell).
bool doubleClick(WindowId window, int x, int y);
// The pointer moved to window coordinates, then the left button pressed
// there (and held until release()).
bool pressAt(WindowId window, int x, int y);
// The pointer moved to window coordinates (a button held stays held).
bool moveTo(WindowId window, int x, int y);
// The left button let go where the pointer is.
bool release();

// An X server of the test's own (Xvfb, 1280 x 1024 unless told), so that
// other tests' windows never stand over the test's while it is clicked. The
// process's DISPLAY points at it while it lives, and at the one before after.
class PrivateXServer {
public:
    explicit PrivateXServer(int width = 1280, int height = 1024);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

private:
    int number = 999;
    pid_t server = -1;
    std::string saved;
};

} // namespace VQTest

// The real program with the HUD and the screens, under the test's X server:
// play starts with the HUD over the first route; the settings tab's sound
// switch writes "SystemVolume" into "preferences.fb"; the about page opens
// and closes on a click outside it; the screen settings switch the window to
// the full screen and back. Checked by the preferences file, the window's
// size and pixel probes of the window.
// Each test starts build/trambeo with XDG_DATA_HOME in a fresh folder.
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "tests/game/support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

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

TEST_F(ScreensProgramTest, SoundSwitchAboutPageAndFullScreenFromTheHUD) {
    VQTest::Program program(dataHome);
    const WindowId window = x.findWindow(program.pid(), 60s);
    ASSERT_NE(window, 0u) << program.log();
    ASSERT_TRUE(program.waitForLog(VQTest::playStarts, 60s)) << program.log();
    // The controls page opens at the start of play.
    ASSERT_TRUE(settles(shows(window, 240, 600 - 104, paper), 15s)) << "the controls page";

    // Settings, then the sound switch: the preference is written at once.
    // The page slides up; two pixels below the top of its paper, at the
    // right, it shows paper once the slide has (all but) ended.
    ASSERT_TRUE(clickUntil(window, settingsHandleX, settingsHandleY, shows(window, 780, 600 - 180, paper)))
        << "the settings page";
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

} // namespace

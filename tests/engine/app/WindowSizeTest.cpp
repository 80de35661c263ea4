// The stored window size is made safe before it reaches the window system:
// sizes that make no sense fall back to 800 x 600, sizes beyond the monitor
// are cut to it, sizes below the smallest window are raised to it, and every
// change is logged with the stored size.
#include "engine/app/WindowSettings.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kept at namespace scope so the observer lambda, which captures nothing, can still append to it;
// it holds the problem lines logged during the current case.
std::vector<std::string> lines;

TEST(WindowSizeTest, StoredSizesAreMadeSafe)
{
    const struct {
        const char* name;
        int width, height, monitorWidth, monitorHeight;
        int expectedWidth, expectedHeight;
        const char* logged; // nullptr: nothing logged
    } cases[] = {
        {"stored size fits", 1024, 768, 1280, 1024, 1024, 768, nullptr},
        {"exactly the monitor", 1280, 1024, 1280, 1024, 1280, 1024, nullptr},
        {"negative", -5, 600, 1280, 1024, 800, 600,
            "MainThread: window size -5x600 in preferences.fb cannot be used; opening at 800x600."},
        {"zero", 800, 0, 1280, 1024, 800, 600,
            "MainThread: window size 800x0 in preferences.fb cannot be used; opening at 800x600."},
        {"huge", 100000, 100000, 1280, 1024, 1280, 1024,
            "MainThread: window size 100000x100000 in preferences.fb cannot be used; opening at 1280x1024."},
        {"wider than the monitor", 2000, 500, 1280, 1024, 1280, 500,
            "MainThread: window size 2000x500 in preferences.fb cannot be used; opening at 1280x500."},
        {"fallback on a small monitor", 0, 0, 1024, 540, 800, 540,
            "MainThread: window size 0x0 in preferences.fb cannot be used; opening at 800x540."},
        {"monitor unknown", 100000, 600, 0, 0, VQ::largestWindowSide, 600,
            "MainThread: window size 100000x600 in preferences.fb cannot be used; opening at 16384x600."},
        {"exactly the smallest window", 800, 480, 1280, 1024, 800, 480, nullptr},
        {"below the smallest window", 640, 400, 1280, 1024, 800, 480,
            "MainThread: window size 640x400 in preferences.fb cannot be used; opening at 800x480."},
        {"one side below", 1000, 479, 1280, 1024, 1000, 480,
            "MainThread: window size 1000x479 in preferences.fb cannot be used; opening at 1000x480."},
        {"tiny", 1, 1, 1280, 1024, 800, 480,
            "MainThread: window size 1x1 in preferences.fb cannot be used; opening at 800x480."},
        {"a monitor smaller than the smallest window", 1024, 768, 640, 400, 800, 480,
            "MainThread: window size 1024x768 in preferences.fb cannot be used; opening at 800x480."},
    };
    // The expected sizes below are written with this floor in mind: a smallest window under 640 x
    // 480 fails the build here instead of failing cases one by one.
    static_assert(VQ::smallestWindowWidth >= 640 && VQ::smallestWindowHeight >= 480);
    // Only problem-level lines are kept, so lines logged at other levels never count against the
    // one-line check.
    VQ::setLogObserver([](int level, const char* line) {
        if (level == VQ::LogProblem)
            lines.emplace_back(line);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case, so a case sees only the line its own call logged.
        lines.clear();
        const VQ::WindowSize size = VQ::saneWindowSize(c.width, c.height, c.monitorWidth, c.monitorHeight);
        EXPECT_EQ(size.width, c.expectedWidth);
        EXPECT_EQ(size.height, c.expectedHeight);
        // For example, "wider than the monitor" stores 2000x500 on a 1280x1024 monitor: only the
        // width is cut, to 1280, and one line names both 2000x500 and 1280x500.
        if (c.logged) {
            // Checked before lines[0] is read, so an empty vector is never indexed.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.logged);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // Detached so logging in later tests no longer appends to lines.
    VQ::setLogObserver(nullptr);
}

} // namespace

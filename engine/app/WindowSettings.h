// The window settings as the main thread reads them from the preferences
// store, the checks they pass before they reach the window, and the window
// icon's decoding.
#pragma once

#include <string>
#include <vector>

namespace VQ {

// "game_title", empty when absent.
std::string readWindowTitle();
// "game_icon", empty when absent.
std::string readWindowIconPath();
// "game_screen_xsize" and "game_screen_ysize", 800 and 600 when absent.
int readWindowWidth();
int readWindowHeight();

// The largest side a window may have when the monitor's size is unknown.
inline constexpr int largestWindowSide = 16384;

// The smallest window: every layout of the game fits it without overlap (the
// HUD's controls page beside an open right-hand page needs 766 units across;
// the dialogs and the map's info tab need 440 up). Width 800 keeps the gap
// between the two pages that the default window has.
inline constexpr int smallestWindowWidth = 800;
inline constexpr int smallestWindowHeight = 480;

struct WindowSize {
    int width = 800;
    int height = 600;
};

// A size the window can be opened at, from the stored one: a side of 0 or
// less makes no sense and gives 800 x 600; a side larger than the monitor
// (monitor sides of 0 or less: unknown, then largestWindowSide) is cut to it;
// a side below the smallest window is raised to it, even past a smaller
// monitor, since the window may not be smaller. Any change is logged at
// level 3 with the stored size. Any thread.
WindowSize saneWindowSize(int width, int height, int monitorWidth, int monitorHeight);

// Decodes the icon image at an asset path into 8-bit pixels; false when the
// file is missing or yields no pixels.
bool decodeWindowIcon(const std::string& path, std::vector<unsigned char>& pixels, int& width, int& height, int& channels);

} // namespace VQ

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

struct WindowSize {
    int width = 800;
    int height = 600;
};

// A size the window can be opened at, from the stored one: a side of 0 or
// less makes no sense and gives 800 x 600; a side larger than the monitor
// (monitor sides of 0 or less: unknown, then largestWindowSide) is cut to it.
// Any change is logged at level 3 with the stored size. Any thread.
WindowSize saneWindowSize(int width, int height, int monitorWidth, int monitorHeight);

// Decodes the icon image at an asset path into 8-bit pixels; false when the
// file is missing or yields no pixels.
bool decodeWindowIcon(const std::string& path, std::vector<unsigned char>& pixels, int& width, int& height, int& channels);

} // namespace VQ

// The window settings as the main thread reads them from "preferences.fb"
// (each read opens the file anew), and the window icon's decoding.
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
// Decodes the icon image at an asset path into 8-bit pixels; false when the
// file is missing or yields no pixels.
bool decodeWindowIcon(const std::string& path, std::vector<unsigned char>& pixels, int& width, int& height, int& channels);

} // namespace VQ

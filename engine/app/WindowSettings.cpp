// Reading the window settings, decoding the window icon, and the default
// settings and key bindings of start-up.
#include "engine/app/WindowSettings.h"

#include "engine/app/Engine.h"
#include "engine/core/FileBlock.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/graphics/PNGDecoder.h"

#include <algorithm>

namespace VQ {

// Reads the window's title, icon path and size from the preferences store, falling back to fixed
// defaults, and fits the stored size between the monitor and the smallest window the layouts
// allow. It also decodes the icon PNG into a pixel buffer and registers the start-up defaults.
// These functions keep no state of their own; the preferences store and the engine's input manager
// hold it.
std::string readWindowTitle()
{
    return getStringPreference("game_title", "");
}

std::string readWindowIconPath()
{
    return getStringPreference("game_icon", "");
}

int readWindowWidth()
{
    return getIntPreference("game_screen_xsize", 800);
}

int readWindowHeight()
{
    return getIntPreference("game_screen_ysize", 600);
}

// Example: a stored 3000 x 200 on a 1920 x 1080 monitor has its width cut to 1920 and its height
// raised to 480, and the change is logged. A stored 0 x 600 gives 800 x 600 and is logged too,
// since it differs from what was stored.
WindowSize saneWindowSize(int width, int height, int monitorWidth, int monitorHeight)
{
    WindowSize size{width, height};
    if (width <= 0 || height <= 0)
        size = WindowSize{};
    const int maxWidth = monitorWidth > 0 ? monitorWidth : largestWindowSide;
    const int maxHeight = monitorHeight > 0 ? monitorHeight : largestWindowSide;
    // Clamping to the monitor comes first and raising to the minimum second, so the minimum wins
    // when the monitor is smaller than it.
    size.width = std::max(std::min(size.width, maxWidth), smallestWindowWidth);
    size.height = std::max(std::min(size.height, maxHeight), smallestWindowHeight);
    if (size.width != width || size.height != height) {
        logMessage(LogProblem, "MainThread: window size %dx%d in preferences.fb cannot be used; opening at %dx%d.", width,
            height, size.width, size.height);
    }
    return size;
}

// The colour type the decoder reports is not passed on. Width, height and channels are written
// only on success and are left untouched on failure.
bool decodeWindowIcon(const std::string& path, std::vector<unsigned char>& pixels, int& width, int& height, int& channels)
{
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t colourType = 0;
    std::uint32_t c = 0;
    // A decode that succeeds but yields no pixels is treated like a failed one.
    if (!decodePNG(path, pixels, w, h, colourType, c) || pixels.empty()) {
        logMessage(LogProblem, "MainThread: window icon not loaded: %s", path.c_str());
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    channels = static_cast<int>(c);
    return true;
}

void registerDefaultSettings()
{
    // A failed save is logged by the store; the defaults hold in memory.
    addDefaultWindowPreferences();
    // Escape is bound to 0 and space to 1 in the engine-wide input manager.
    InputManager& input = Engine::instance().inputManager;
    input.bindKey(keyEscape, 0);
    input.bindKey(keySpace, 1);
}

} // namespace VQ

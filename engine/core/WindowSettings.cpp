// Reading the window settings.
#include "engine/core/WindowSettings.h"

#include "engine/core/Engine.h"

namespace VQ {

std::string readWindowTitle()
{
    return "Trambeo";
}

std::string readWindowIconPath()
{
    // An empty path, and decodeWindowIcon below always fails, so no icon data comes from this
    // file.
    return {};
}

int readWindowWidth()
{
    return 800;
}

int readWindowHeight()
{
    return 600;
}

bool decodeWindowIcon(const std::string&, std::vector<unsigned char>&, int&, int&, int&)
{
    return false;
}

void registerDefaultSettings()
{
    InputManager& input = Engine::instance().inputManager;
    // Writes through the engine instance's input manager, so the engine must already exist when
    // this runs.
    input.bindKey(keyEscape, 0);
    input.bindKey(keySpace, 1);
}

} // namespace VQ

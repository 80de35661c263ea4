// The world views and the soundscape as the running game makes them for its
// screen flow: each reaches the game object's libraries, shader table,
// random generator and current view through the engine. Draw thread (the
// screen flow makes its parts there).
#pragma once

#include "game/shell/ScreenFlowParts.h"

#include <memory>

namespace Game {

struct SoundScapeServices;
struct ViewServices;

// The running game's services for the views and for the soundscape.
ViewServices gameViewServices();
SoundScapeServices gameSoundScapeServices();

// Views are deleted on the draw thread whichever thread lets go of them last.
std::shared_ptr<WorldView> makeGameRouteView();
std::shared_ptr<WorldView> makeGameCityView();
std::shared_ptr<ShellSoundScape> makeGameSoundScape();

} // namespace Game

// What the HUD and the screens need of the running game, in one place: the
// route being played, the player's progress, the data libraries, sounds,
// texts, the UI stack, the current view's projection and a few settings.
// The game installs the services that answer from the game object; tests
// install their own, so every screen runs without a window.
#pragma once

#include "engine/core/Maths.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Game {

class PieceLibrary;
class Player;
class Route;
class RouteLibrary;

class ScreenServices {
public:
    virtual ~ScreenServices() = default;

    // The route being played, or empty when the current space is none (the
    // city map, a transition). Any thread.
    virtual std::shared_ptr<Route> currentRoute() = 0;
    // The player's progress. Any thread; its accessors lock.
    virtual Player& player() = 0;
    // The data libraries; fatal "Attempting to get pieces library before
    // initialisation." (routes likewise) while they are not loaded.
    virtual const PieceLibrary& pieces() = 0;
    virtual const RouteLibrary& routes() = 0;
    // Plays a sound of the sound library once, not looping; nothing when the
    // library has no sound of that name. Any thread.
    virtual void playSound(const std::string& soundId) = 0;
    // The localised text of a key. Any thread.
    virtual std::string localise(const std::string& key) = 0;
    // Removes every screen of that controller name from the UI stack. Any
    // thread (carried out on the draw thread).
    virtual void popScreen(const std::string& name) = 0;
    // The point of the current hex view's screen (UI units from the
    // bottom-left corner) where a world point shows; false when there is no
    // hex view. Draw thread.
    virtual bool worldToScreen(const VQ::Vec3& world, VQ::Vec2& screen) = 0;
    // Whether the route view's last frame showed the tile of a cell (cell
    // index x * grid height + y). Draw thread.
    enum class TileSight { NoRouteView, NoTile, Shown, Culled };
    virtual TileSight tileSight(std::int32_t cellIndex) = 0;
    // The screen's size in UI units. Any thread.
    virtual VQ::Vec2 screenSize() = 0;
    // A screen over the route (its results) stands on the area (UI units
    // from the bottom-left corner): the route view keeps the walker it keeps
    // in sight at the route's end beside it. Nothing without a route view.
    // Draw thread.
    virtual void keepRouteClearOf(const VQ::Rect2d& area) = 0;
    // Shows the first screen the screen flow keeps waiting for the map (the
    // story-complete screen). Draw thread.
    virtual void showNextWaitingScreen() = 0;
    // The "SystemVolume" preference, or the sound engine's master volume when
    // it was never set; setting writes the preference and the engine's volume.
    // Main or draw thread.
    virtual float systemVolume() = 0;
    virtual void setSystemVolume(float volume) = 0;
    // The product version of the program; empty when it has none.
    virtual std::string productVersion() = 0;
};

// The installed services; fatal "Screens: no services installed." when none
// is. Any thread.
ScreenServices& screenServices();
// Installs (or, with empty, removes) the services. Before any screen is made.
void installScreenServices(std::shared_ptr<ScreenServices> services);

} // namespace Game

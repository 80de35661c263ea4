// The city map, where the player chooses what to play: one tile per open or
// locked story (or per route of one story), panning by dragging, selection by
// taps, and the countdown into the chosen route. The tile list is shared by
// the tick thread (taps, the play listener) and the main thread (drags).
#pragma once

#include "engine/core/Maths.h"
#include "game/data/HexCoord.h"
#include "game/world/GameSpace.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Game {

class CityViewPort;
class Player;
class RouteLibrary;
class WorldPorts;

// 0 new, 1 locked, 2 open, 3 selected.
enum class CityTileState : int32_t { New = 0, Locked = 1, Open = 2, Selected = 3 };

struct CityTile {
    uint32_t id = 0; // hash of story id "_" route id; also the view's node id
    std::string storyId;
    std::string routeId; // empty for a story tile
    HexCoord coord;
    VQ::Vec3 position;
    CityTileState state = CityTileState::New;
};

// What the city reads and calls outside itself. The libraries, the player and
// the ports outlive the city. playSound plays a sound of the sound library
// once (an id the library lacks plays nothing); screenSize gives the screen
// in pixels.
struct CityServices {
    std::shared_ptr<const RouteLibrary> routes;
    std::shared_ptr<Player> player;
    WorldPorts* ports = nullptr;
    std::function<void(const std::string& soundId)> playSound;
    std::function<VQ::Vec2()> screenSize;
};

class City : public GameSpace {
public:
    explicit City(CityServices services);
    ~City() override;

    // Resets the camera and the light. Draw thread, under the space mutex.
    bool initialise() override;
    // Input timing, then the countdown into the chosen route. Tick thread.
    void tick(double dt) override;
    // Tick thread, with the input controller's mutex held.
    void hold(VQ::Vec2 point) override;
    // Main thread, with the input controller's mutex held; takes the tiles mutex.
    void drag(VQ::Vec2 point) override;
    // Tick thread, with the input controller's mutex held; takes the tiles mutex.
    void tap(int32_t count, VQ::Vec2 point) override;

    // The overview of stories. Any thread; takes the tiles mutex.
    void refreshTiles();
    // One story's routes next to its tile. Any thread; takes the tiles mutex.
    void refreshStoryTiles(const std::string& storyId);
    // Makes and shows one tile (state New). Any thread; takes the tiles mutex.
    std::shared_ptr<CityTile> buildTile(const std::string& storyId, const std::string& routeId);
    // Takes the first matching tile away. Any thread; takes the tiles mutex.
    void removeTile(const std::string& storyId, const std::string& routeId);
    // Glides the camera to the selected tile or the middle of the tiles; with
    // no tiles the camera stays. Any thread; takes the tiles mutex.
    void focusCamera();
    // Clears the map and starts the countdown into the route. Tick thread;
    // takes the tiles mutex.
    void playSelectedTile(const std::string& storyId, const std::string& routeId);

    // For the map screen and tests. Any thread; take the tiles mutex.
    std::vector<std::shared_ptr<CityTile>> tiles() const;
    std::shared_ptr<CityTile> selected() const;
    bool showingStory() const;
    bool isInitialised() const { return initialised_.load(); }
    double transitionDelay() const { return transitionDelay_.load(); }

    // The ground point under a screen point on the plane z = h; +infinity in
    // every component when the ray misses the plane or there is no camera.
    VQ::Vec3 groundPoint(VQ::Vec2 point, float h) const;

private:
    std::shared_ptr<CityTile> buildTileLocked(const std::string& storyId, const std::string& routeId);
    void removeTileLocked(const std::string& storyId, const std::string& routeId);
    void refreshTilesLocked();
    void refreshStoryTilesLocked(const std::string& storyId);
    void focusCameraLocked();
    void playSelectedTileLocked(const std::string& storyId, const std::string& routeId);
    void animate(const CityTile& tile, std::vector<int32_t> steps);
    void setMarker(const CityTile& tile, const std::string& mesh);
    void playSound(const std::string& soundId);
    void removePlayListener();
    const RouteLibrary& routes() const;
    std::shared_ptr<CityViewPort> view() const;

    CityServices services_;
    VQ::Vec3 holdGroundPoint_;  // tick thread (hold), read by drag under the input mutex
    VQ::Vec3 holdCentrePoint_;
    std::atomic<double> transitionDelay_{0.0};
    std::atomic<bool> initialised_{false};

    // Guards every member below. Recursive: a tap refreshes, selects and
    // plays through the same public operations.
    mutable std::recursive_mutex tilesMutex_;
    bool showingStory_ = false;
    std::vector<std::shared_ptr<CityTile>> tiles_;
    std::shared_ptr<CityTile> selected_;
    std::string chosenStoryId_;
    std::string chosenRouteId_;
};

} // namespace Game

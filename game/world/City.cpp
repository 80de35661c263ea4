// The city map: tiles by the player's progress, taps that open stories and
// select routes, panning, the camera focus and the countdown into a route.
// Lock order: the input controller's mutex, then the tiles mutex, then the
// player's mutex.
#include "game/world/City.h"

#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/Queries.h"
#include "game/data/GameEvents.h"
#include "game/data/HashString.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/world/HexGrid.h"
#include "game/world/WorldPorts.h"

#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace Game {
namespace {

// Seconds between playing a tile and the TransitionToRoute event that tick fires.
constexpr double TransitionSeconds = 0.55;
// Passed to the view so a removed tile's node takes this long to go.
constexpr double TileRemoveSeconds = 0.5;

// groundPoint reports a miss as a point with infinite coordinates, so this test is how callers
// tell a miss from a hit.
bool isFinite(const VQ::Vec3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

City::City(CityServices services) : services_(std::move(services)) {}

City::~City()
{
    // No gesture may reach the tiles while they go away.
    releaseInput();
    // The play listener captures this. Removing it keeps a later PlaySelectedCityTile event from
    // calling into a destroyed city.
    removePlayListener();
}

const RouteLibrary& City::routes() const
{
    if (!services_.routes)
        VQ::fatalError("Attempting to get routes library before initialisation.");
    return *services_.routes;
}

std::shared_ptr<CityViewPort> City::view() const
{
    return services_.ports ? services_.ports->cityView() : nullptr;
}

void City::playSound(const std::string& soundId)
{
    if (!services_.playSound)
        VQ::fatalError("Attempting to get sounds library before initialisation.");
    services_.playSound(soundId);
}

void City::removePlayListener()
{
    // Only a tick listener is added in this file, but the id is removed from all three lists, so
    // the call works however the listener was registered.
    VQ::ThreadEventListeners<PlaySelectedCityTile>::immediateListeners.removeListener(id());
    VQ::ThreadEventListeners<PlaySelectedCityTile>::tickListeners.removeListener(id());
    VQ::ThreadEventListeners<PlaySelectedCityTile>::drawListeners.removeListener(id());
}

bool City::initialise()
{
    // initialised_ gates tap. It is set only after the base initialise succeeds, and
    // playSelectedTileLocked clears it again.
    if (!GameSpace::initialise())
        return false;
    if (auto v = view()) {
        v->resetCamera();
        // The vector (0.1, 0.7, -1) has squared length 0.01 + 0.49 + 1 = 1.5, so dividing by the
        // square root of 1.5 makes the light direction a unit vector.
        const float s = std::sqrt(1.5f);
        v->setLight(VQ::Vec3{0.1f / s, 0.7f / s, -1.0f / s}, RGBA{1.0f, 1.0f, 1.0f, 1.0f});
    }
    initialised_ = true;
    return true;
}

VQ::Vec3 City::groundPoint(VQ::Vec2 point, float h) const
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const VQ::Vec3 none{inf, inf, inf};
    auto v = view();
    if (!v)
        return none;
    // The screen point is truncated to whole pixels before the ray is cast. The hit on the
    // horizontal plane z = h gets its z set to exactly h.
    auto ray = v->screenPointToRay(VQ::Vec2{std::trunc(point.x), std::trunc(point.y)});
    if (!ray)
        return none;
    bool hit = false;
    const VQ::Vec3 p = VQ::intersectRayPlane(*ray, VQ::Vec3{0.0f, 0.0f, h}, VQ::Vec3{0.0f, 0.0f, 1.0f}, hit);
    return hit ? VQ::Vec3{p.x, p.y, h} : none;
}

void City::tick(double dt)
{
    GameSpace::tick(dt);
    // The countdown runs only after a tile is played. For example, 0.55 with dt 0.3 leaves 0.25
    // and returns; the next tick leaves -0.05 and fires. The tick after that sees no positive
    // delay, so the event fires once per play.
    double delay = transitionDelay_.load();
    if (delay <= 0.0)
        return;
    delay -= dt;
    transitionDelay_ = delay;
    if (delay > 0.0)
        return;
    TransitionToRoute event;
    {
        // The chosen ids are copied under the tiles mutex, and the event is triggered after the
        // mutex is released.
        std::lock_guard lock(tilesMutex_);
        event.storyId = chosenStoryId_;
        event.routeId = chosenRouteId_;
    }
    event.skipCutscene = false;
    VQ::ThreadEventListeners<TransitionToRoute>::trigger(std::move(event));
}

void City::hold(VQ::Vec2 point)
{
    // Without a screen-size service, the centre falls back to (0, 0).
    VQ::Vec2 centre{0.0f, 0.0f};
    if (services_.screenSize) {
        const VQ::Vec2 size = services_.screenSize();
        centre = VQ::Vec2{size.x / 2.0f, size.y / 2.0f};
    }
    const VQ::Vec3 ground = groundPoint(point, 0.0f);
    const VQ::Vec3 middle = groundPoint(centre, 0.0f);
    // The hold stores the ground under the finger and under the screen centre; drag pans the
    // camera from these.
    std::lock_guard lock(tilesMutex_);
    holdGroundPoint_ = ground;
    holdCentrePoint_ = middle;
}

void City::drag(VQ::Vec2 point)
{
    const VQ::Vec3 g = groundPoint(point, 0.0f);
    std::lock_guard lock(tilesMutex_);
    // The target moves opposite to the finger. For example, with the hold at ground x 2 and the
    // centre at x 5, a drag to ground x 3 gives a target x of 5 - (3 - 2) = 4.
    const VQ::Vec3 target{holdCentrePoint_.x - (g.x - holdGroundPoint_.x),
                          holdCentrePoint_.y - (g.y - holdGroundPoint_.y),
                          holdCentrePoint_.z - (g.z - holdGroundPoint_.z)};
    // A hold or a pointer off the ground gives no target: the camera stays.
    if (!isFinite(target))
        return;
    // The camera moves only when the target falls on a tile's cell, so panning cannot leave the
    // tiles. It is called once for each tile on that cell.
    const HexCoord c = HexGrid::pointToCoord(target, true);
    auto v = view();
    for (const auto& tile : tiles_)
        if (tile->coord == c && v)
            v->moveCameraTo(target);
}

void City::tap(int32_t, VQ::Vec2 point)
{
    std::optional<CityTileSelected> selectedEvent;
    bool played = false;
    {
        std::lock_guard lock(tilesMutex_);
        // After a tile is played, taps are ignored until initialise runs again.
        if (!initialised_)
            return;
        bool deselected = false;
        if (selected_) {
            // The selected tile is tested against the plane z = 0.2 rather than the ground.
            const VQ::Vec3 p = groundPoint(point, 0.2f);
            if (isFinite(p) && HexGrid::pointToCoord(p, true) == selected_->coord) {
                const std::string storyId = selected_->storyId;
                const std::string routeId = selected_->routeId;
                playSelectedTileLocked(storyId, routeId);
                played = true;
            } else {
                // A tap off the selected tile deselects it: it goes back to Open, and its play
                // listener is dropped so PlaySelectedCityTile no longer plays it.
                animate(*selected_, {2});
                selected_->state = CityTileState::Open;
                selected_.reset();
                removePlayListener();
                deselected = true;
            }
        }
        if (!played) {
            const VQ::Vec3 g = groundPoint(point, 0.0f);
            std::shared_ptr<CityTile> hit;
            if (isFinite(g)) {
                const HexCoord c = HexGrid::pointToCoord(g, true);
                for (const auto& tile : tiles_)
                    if (tile->coord == c) {
                        hit = tile;
                        break;
                    }
            }
            // A locked tile does nothing. With nothing selected, the tap still ends in
            // CityTileDeselected below.
            if (hit && hit->state == CityTileState::Locked) {
                // Nothing is selected at this point.
            } else {
                // A story tile (empty route id) toggles between the stories overview and that
                // story's routes.
                if (hit && hit->routeId.empty()) {
                    const std::string storyId = hit->storyId;
                    if (showingStory_)
                        refreshTilesLocked();
                    else
                        refreshStoryTilesLocked(storyId);
                    playSound("tile slide");
                } else if (hit) {
                    selected_ = hit;
                    hit->state = CityTileState::Selected;
                    // The listener reads selected() when the event arrives, so it plays whichever
                    // tile is selected at that moment, or nothing.
                    VQ::ThreadEventListeners<PlaySelectedCityTile>::addTickListener(
                        id(), [this](PlaySelectedCityTile&) {
                            if (auto tile = selected())
                                playSelectedTile(tile->storyId, tile->routeId);
                        });
                    animate(*hit, {3});
                    playSound("tile slide");
                    // The lock is already held here, so the Locked variants are called.
                    focusCameraLocked();
                } else if (showingStory_) {
                    playSound("tile slide");
                    if (!deselected)
                        refreshTilesLocked();
                } else if (deselected) {
                    playSound("tile slide");
                }
                if (selected_)
                    selectedEvent = CityTileSelected{selected_->storyId, selected_->routeId};
            }
        }
    }
    // Events go out with the tiles mutex released, so listeners may ask the
    // city about its tiles from any thread.
    if (played) {
        // A played tile sends only TransitionOutUI, never the selected or deselected events.
        VQ::ThreadEventListeners<TransitionOutUI>::trigger({});
        return;
    }
    // Every other tap past the initialised_ check ends in exactly one of these two events,
    // including taps on locked tiles or bare ground.
    if (selectedEvent)
        VQ::ThreadEventListeners<CityTileSelected>::trigger(std::move(*selectedEvent));
    else
        VQ::ThreadEventListeners<CityTileDeselected>::trigger({});
}

void City::animate(const CityTile& tile, std::vector<int32_t> steps)
{
    if (auto v = view())
        v->animateTile(tile.id, tile.position, steps);
}

void City::setMarker(const CityTile& tile, const std::string& mesh)
{
    if (auto v = view())
        v->setTileMarker(tile.id, mesh);
}

std::shared_ptr<CityTile> City::buildTile(const std::string& storyId, const std::string& routeId)
{
    std::lock_guard lock(tilesMutex_);
    return buildTileLocked(storyId, routeId);
}

std::shared_ptr<CityTile> City::buildTileLocked(const std::string& storyId, const std::string& routeId)
{
    const Story& story = routes().getStory(storyId);
    HexCoord coord = story.hexCoord;
    std::string mesh = story.hexMesh;
    if (!routeId.empty()) {
        const StoryRoute& storyRoute = routes().getStoryRoute(routeId);
        // A route tile sits at its story's cell plus the route's offset. For example, story (3, 1)
        // and offset (1, -1) give (4, 0).
        coord = HexCoord{coord.x + storyRoute.hexCoord.x, coord.y + storyRoute.hexCoord.y};
        mesh = storyRoute.hexMesh;
    }
    VQ::Vec3 position = HexGrid::coordToPoint(coord, true);
    position.z = 0.0f;
    auto tile = std::make_shared<CityTile>();
    // The id hashes "story_route"; a story tile hashes the story id followed by "_" alone.
    tile->id = hashString(storyId + "_" + routeId);
    tile->storyId = storyId;
    tile->routeId = routeId;
    tile->coord = coord;
    tile->position = position;
    tile->state = CityTileState::New;
    // The node starts half a unit below the ground.
    if (auto v = view())
        v->addTileNode(mesh, VQ::Vec3{position.x, position.y, -0.5f}, tile->id);
    // The caller holds tilesMutex_; tiles_ is only changed under it.
    tiles_.push_back(tile);
    return tile;
}

void City::removeTile(const std::string& storyId, const std::string& routeId)
{
    std::lock_guard lock(tilesMutex_);
    removeTileLocked(storyId, routeId);
}

void City::removeTileLocked(const std::string& storyId, const std::string& routeId)
{
    // Only the first matching tile is removed.
    for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
        if ((*it)->storyId == storyId && (*it)->routeId == routeId) {
            if (auto v = view())
                v->removeTileNode((*it)->id, TileRemoveSeconds);
            tiles_.erase(it);
            return;
        }
    }
}

void City::refreshTiles()
{
    std::lock_guard lock(tilesMutex_);
    refreshTilesLocked();
}

void City::refreshTilesLocked()
{
    showingStory_ = false;
    // The loop walks a copy because removeTileLocked erases from tiles_, which would invalidate
    // iterators over the original.
    const auto copy = tiles_;
    std::set<std::string> remaining;
    for (const auto& tile : copy) {
        routes().getStory(tile->storyId);
        if (tile->routeId.empty())
            remaining.insert(tile->storyId);
        else
            removeTileLocked(tile->storyId, tile->routeId);
    }

    Player& player = *services_.player;
    // player.mutex is taken only around storyTiles, after tilesMutex_, keeping the lock order.
    const std::set<std::string> open = player.getAvailableStories();
    std::set<std::string> shown;
    {
        std::lock_guard playerLock(player.mutex);
        shown = player.storyTiles;
    }
    const std::vector<std::string> storyIds = routes().getStoryIds();
    std::set<std::string> dependants;
    for (const std::string& s : open) {
        if (remaining.count(s) == 0) {
            auto tile = buildTileLocked(s, {});
            // A story already shown before gets the plain animation. A new one gets the unlock
            // animation and sound, and is recorded in storyTiles so the next refresh does not
            // repeat them.
            if (shown.count(s)) {
                animate(*tile, {2});
            } else {
                animate(*tile, {1, 2});
                {
                    std::lock_guard playerLock(player.mutex);
                    player.storyTiles.insert(s);
                }
                playSound("tile unlock");
            }
            tile->state = CityTileState::Open;
        }
        // Every story that lists s in any of its dependency groups is collected as a dependant.
        for (const std::string& t : storyIds)
            for (const auto& group : routes().getStory(t).dependencies)
                for (const std::string& dependency : group)
                    if (dependency == s)
                        dependants.insert(t);
    }
    // Dependants that are not yet open appear as Locked tiles with a "Lock" marker.
    for (const std::string& t : dependants) {
        if (open.count(t))
            continue;
        auto tile = buildTileLocked(t, {});
        animate(*tile, {1});
        setMarker(*tile, "Lock");
        tile->state = CityTileState::Locked;
    }
    focusCameraLocked();
}

void City::refreshStoryTiles(const std::string& storyId)
{
    std::lock_guard lock(tilesMutex_);
    refreshStoryTilesLocked(storyId);
}

void City::refreshStoryTilesLocked(const std::string& storyId)
{
    showingStory_ = true;
    routes().getStory(storyId);
    const auto copy = tiles_;
    for (const auto& tile : copy)
        if (tile->storyId != storyId)
            removeTileLocked(tile->storyId, tile->routeId);
    // The story's own tile is built only when no tile of that story survived the removal.
    if (tiles_.empty()) {
        auto tile = buildTileLocked(storyId, {});
        animate(*tile, {2});
    }

    Player& player = *services_.player;
    const std::set<std::string> open = player.getAvailableRoutes(storyId);
    std::set<std::string> shown;
    {
        std::lock_guard playerLock(player.mutex);
        auto found = player.routeTiles.find(storyId);
        if (found != player.routeTiles.end())
            shown = found->second;
    }
    std::set<std::string> dependants;
    for (const std::string& r : open) {
        auto tile = buildTileLocked(storyId, r);
        if (shown.count(r)) {
            animate(*tile, {2});
        } else {
            animate(*tile, {1, 2});
            {
                std::lock_guard playerLock(player.mutex);
                player.routeTiles[storyId].insert(r);
            }
            playSound("tile unlock");
        }
        tile->state = CityTileState::Open;
        // Completed routes get a "Checkmark" marker.
        if (player.hasCompletedRoute(r))
            setMarker(*tile, "Checkmark");
        for (const std::string& d : player.getRoutesDependingOn(storyId, r))
            dependants.insert(d);
    }
    for (const std::string& d : dependants) {
        if (open.count(d))
            continue;
        auto tile = buildTileLocked(storyId, d);
        tile->state = CityTileState::Locked;
        animate(*tile, {1});
        setMarker(*tile, "Lock");
    }
    focusCameraLocked();
}

void City::focusCamera()
{
    std::lock_guard lock(tilesMutex_);
    focusCameraLocked();
}

void City::focusCameraLocked()
{
    VQ::Vec3 target;
    if (selected_) {
        // A selected tile is focused directly. Otherwise, the mean of the tile positions is
        // snapped to the centre of the cell it falls in.
        target = selected_->position;
    } else {
        // No tiles: no middle to glide to, the camera stays where it is.
        if (tiles_.empty())
            return;
        double x = 0.0, y = 0.0;
        for (const auto& tile : tiles_) {
            x += tile->position.x;
            y += tile->position.y;
        }
        const double n = static_cast<double>(tiles_.size());
        const VQ::Vec3 mean{static_cast<float>(x / n), static_cast<float>(y / n), 0.0f};
        target = HexGrid::coordToPoint(HexGrid::pointToCoord(mean, true), true);
        target.z = 0.0f;
    }
    if (auto v = view())
        v->moveCameraTo(target);
}

void City::playSelectedTile(const std::string& storyId, const std::string& routeId)
{
    {
        std::lock_guard lock(tilesMutex_);
        playSelectedTileLocked(storyId, routeId);
    }
    // TransitionOutUI goes out after the tiles mutex is released; the tap path triggers it itself.
    VQ::ThreadEventListeners<TransitionOutUI>::trigger({});
}

void City::playSelectedTileLocked(const std::string& storyId, const std::string& routeId)
{
    // The listener goes first so the play cannot fire twice. Clearing initialised_ blocks taps
    // during the countdown that tick runs down.
    removePlayListener();
    transitionDelay_ = TransitionSeconds;
    initialised_ = false;
    const auto copy = tiles_;
    for (const auto& tile : copy)
        removeTileLocked(tile->storyId, tile->routeId);
    chosenStoryId_ = storyId;
    chosenRouteId_ = routeId;
}

std::vector<std::shared_ptr<CityTile>> City::tiles() const
{
    std::lock_guard lock(tilesMutex_);
    // A copy of the list is returned, so callers can walk it without holding the mutex.
    return tiles_;
}

std::shared_ptr<CityTile> City::selected() const
{
    std::lock_guard lock(tilesMutex_);
    return selected_;
}

bool City::showingStory() const
{
    std::lock_guard lock(tilesMutex_);
    return showingStory_;
}

} // namespace Game

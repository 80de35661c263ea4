// A route's set-up from its story route and layout, the start of play with
// or without the camera intro, leaving, and the creation of pieces.
#include "game/world/Route.h"

#include "engine/core/Log.h"
#include "engine/core/RandomNumber.h"
#include "engine/core/SaveProblems.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/data/HashString.h"
#include "game/data/PieceLibrary.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/world/GamePiece.h"
#include "game/world/GamePieceController.h"
#include "game/world/PlayerController.h"
#include "game/world/PlayerPieceController.h"
#include "game/world/WorldPorts.h"

#include <algorithm>
#include <set>

namespace Game {

Route::Route(const Story& story, const StoryRoute& storyRoute, RouteServices services)
    : story_(&story), storyRoute_(&storyRoute), services_(std::move(services))
{
}

// The intro's tick listener captures `this`, so it is removed from all three listener lists here;
// otherwise a cutscene finishing after destruction would call endIntro on a dead route.
Route::~Route()
{
    // No gesture may reach the route while its members go.
    releaseInput();
    if (introListening_) {
        VQ::ThreadEventListeners<CameraCutsceneFinished>::immediateListeners.removeListener(id());
        VQ::ThreadEventListeners<CameraCutsceneFinished>::tickListeners.removeListener(id());
        VQ::ThreadEventListeners<CameraCutsceneFinished>::drawListeners.removeListener(id());
    }
    // Members are released in a fixed order before the implicit member destruction: held
    // controller before held piece, sides before pieces, and the grid last.
    random_.reset();
    waypointHolds_.clear();
    turnTriggers_.clear();
    heldController_.reset();
    heldPiece_.reset();
    sides_.clear();
    pieces_.clear();
    spawnerStates_.clear();
    grid_.reset();
}

std::shared_ptr<RouteViewPort> Route::view() const
{
    // Null when the route has no ports, so every caller must check it.
    return services_.ports ? services_.ports->routeView() : nullptr;
}

Player& Route::player() const
{
    // Fatal rather than returning a reference to nothing.
    if (!services_.player)
        VQ::fatalError("Route: no player progress for story route '%s'.", storyRoute_->id.c_str());
    return *services_.player;
}

void Route::saveProgress()
{
    // The lambda holds its own copy of the pointer, so the player stays alive until the deferred
    // save runs, even if the route is gone by then.
    std::shared_ptr<Player> progress = services_.player;
    if (!progress)
        VQ::fatalError("Route: no player progress for story route '%s'.", storyRoute_->id.c_str());
    auto save = [progress] { progress->save(); };
    if (services_.runAfterTick)
        services_.runAfterTick(std::move(save));
    else
        save();
}

VQ::Vec3 Route::cellCentre(HexCoord coord) const
{
    // With no grid yet, the orientation defaults to false.
    return HexGrid::coordToPoint(coord, grid_ ? grid_->orientation() : false);
}

std::shared_ptr<PlayerController> Route::side(int32_t playerId) const
{
    auto found = sides_.find(playerId);
    return found == sides_.end() ? nullptr : found->second;
}

// Example: if the current side is a computer side with id 2 and humanPlayerIds is {1, 3}, side 1
// is returned. The last fallback returns the current side even when it is not human.
std::shared_ptr<PlayerController> Route::effectSide() const
{
    auto current = side(currentSide_);
    if (current && current->isHuman())
        return current;
    if (!storyRoute_->humanPlayerIds.empty())
        return side(storyRoute_->humanPlayerIds.front());
    return current;
}

// The steps run in order: grid, triggers, lanes, sides, spawner schedules, tile rings, ambients,
// initial spawns under the mutex, then the camera. Each later step reads what the earlier ones
// built.
bool Route::initialise()
{
    GameSpace::initialise();
    const StoryRoute& r = *storyRoute_;
    if (!services_.routes)
        VQ::fatalError("Attempting to get routes library before initialisation.");
    const RouteLayout& layout = services_.routes->getRouteLayout(r.routeLayoutId);
    if (!services_.tiles)
        VQ::fatalError("Attempting to get tiles library before initialisation.");
    if (r.humanPlayerIds.empty())
        VQ::fatalError("Route: story route '%s' names no human side.", r.id.c_str());

    // The seed comes from the layout id, so every play of the same layout draws the same sequence.
    random_ = std::make_shared<VQ::RandomNumber>(hashString(r.routeLayoutId));

    const int32_t xsize = static_cast<int32_t>(layout.tiles.xsize());
    const int32_t ysize = static_cast<int32_t>(layout.tiles.ysize());
    grid_ = std::make_shared<HexGrid>(xsize, ysize, false);
    for (int32_t x = 0; x < xsize; ++x) {
        for (int32_t y = 0; y < ysize; ++y) {
            const RouteLayoutTile& entry = layout.tiles.at(static_cast<size_t>(x), static_cast<size_t>(y));
            // A layout entry with no tile id leaves a hole in the grid, so lanes, triggers and
            // spawns cannot use that cell.
            if (entry.tileId.empty()) {
                grid_->removeCell({x, y});
                continue;
            }
            grid_->setTileState({x, y}, services_.tiles->getTile(entry.tileId), entry.rotation, entry.stateId);
        }
    }

    for (const CellTrigger& trigger : r.cellTriggers)
        grid_->addTrigger({trigger.x, trigger.y}, &trigger.trigger);
    for (const RouteLayoutTrigger& trigger : r.triggers)
        turnTriggers_.push_back({trigger.initial - 1, &trigger});
    for (const Lane& lane : r.lanes) {
        for (const HexCoord& coord : lane.cells) {
            // Lane cells that are not on the grid are skipped silently.
            if (HexCellPtr cell = grid_->getCell(coord))
                cell->lanes.insert(lane.id);
        }
    }
    // A copy, so the route can change the holds without touching the story data.
    waypointHolds_ = r.initialWaypoints;

    auto routeView = view();
    if (routeView)
        routeView->setLight(r.light.direction, RGBA{r.light.colour.r, r.light.colour.g, r.light.colour.b,
                                                    r.light.colour.a});

    // Human sides are created first; a spawner naming a human id then reuses that side instead of
    // making a computer one.
    for (int32_t id : r.humanPlayerIds)
        sides_[id] = std::make_shared<PlayerController>(id, true);

    std::vector<HexCoord> startCells;
    for (const Spawner& spawner : r.spawners) {
        SpawnerState state;
        state.spawner = &spawner;
        state.spawnName = r.id + "_" + spawner.id;
        state.countdown = spawner.start;
        spawnerStates_.push_back(state);
        auto existing = side(spawner.playerId);
        // Any other player id seen first on a spawner gets a new computer side.
        if (!existing) {
            existing = std::make_shared<PlayerController>(spawner.playerId, false);
            sides_[spawner.playerId] = existing;
        }
        HexCoord cell{spawner.x, spawner.y};
        // Only the human sides' spawn cells seed the rings, each cell once, in the order first
        // seen.
        if (existing->isHuman() && std::find(startCells.begin(), startCells.end(), cell) == startCells.end())
            startCells.push_back(cell);
    }

    buildTileRings(startCells);

    if (services_.ports) {
        if (auto scape = services_.ports->soundScape()) {
            for (const RouteAmbient& ambient : r.ambients)
                scape->addAmbient(ambient, *grid_);
        }
    }

    currentSide_ = r.humanPlayerIds.front();

    {
        // Spawning and trigger turns need the mutex; this first run of the spawners is what places
        // the starting pieces.
        std::lock_guard lock(mutex_);
        runSpawners();
        advanceTriggerTurns();
        // A story route that places no human piece now would end at once as
        // "completed": its data is broken.
        bool humanPiece = false;
        for (const auto& [id, s] : sides_) {
            (void)id;
            if (s->isHuman() && !s->stats.pieces.empty())
                humanPiece = true;
        }
        if (!humanPiece)
            VQ::fatalError("Route: story route '%s' places no human piece at set-up.", r.id.c_str());
    }

    // The camera starts at the last intro point, the place where the intro would end.
    if (routeView) {
        routeView->setCameraSpeed(10.0f, 10.0f);
        if (!r.cameraIntro.empty()) {
            const CameraIntroPoint& last = r.cameraIntro.back();
            routeView->jumpCameraTo(cellCentre({last.x, last.y}));
        }
    }
    return true;
}

// Builds a breadth-first ring order over cell neighbours. Ring 0 holds the start cells, and ring k
// holds the cells first reached in k steps; `seen` keeps every cell in one ring only. Example: one
// inner start cell gives rings of size 1, then up to 6. Cells not connected to a start cell are in
// no ring. Empty start cells still call buildRoute, with no rings.
void Route::buildTileRings(const std::vector<HexCoord>& startCells)
{
    std::vector<std::vector<HexCellPtr>> rings;
    std::set<const HexCell*> seen;
    std::vector<HexCellPtr> ring;
    for (const HexCoord& coord : startCells) {
        HexCellPtr cell = grid_->getCell(coord);
        if (cell && seen.insert(cell.get()).second)
            ring.push_back(cell);
    }
    while (!ring.empty()) {
        std::vector<HexCellPtr> next;
        for (const HexCellPtr& cell : ring) {
            for (const HexCellPtr& neighbour : cell->neighbours) {
                if (neighbour && seen.insert(neighbour.get()).second)
                    next.push_back(neighbour);
            }
        }
        rings.push_back(std::move(ring));
        ring = std::move(next);
    }
    if (auto routeView = view())
        routeView->buildRoute(rings, grid_);
}

void Route::start(bool skipIntro)
{
    const StoryRoute& r = *storyRoute_;
    auto routeView = view();
    // The intro branch runs unless skipIntro is set or the route has exactly one camera point. In
    // that branch, StartPlay and the start triggers wait for endIntro.
    if (!skipIntro && r.cameraIntro.size() != 1) {
        std::vector<CutscenePoint> points;
        for (const CameraIntroPoint& point : r.cameraIntro)
            points.push_back({cellCentre({point.x, point.y}), point.time});
        // Recorded so the destructor knows to remove the listener.
        introListening_ = true;
        VQ::ThreadEventListeners<CameraCutsceneFinished>::addTickListener(
            id(), [this](CameraCutsceneFinished&) { endIntro(); });
        if (routeView) {
            if (!points.empty())
                routeView->jumpCameraTo(points.front().position);
            routeView->playIntroCutscene(points);
        }
    } else {
        if (routeView) {
            if (!r.cameraIntro.empty())
                routeView->jumpCameraTo(cellCentre({r.cameraIntro.back().x, r.cameraIntro.back().y}));
            routeView->queueSwitchToPlayCamera();
        }
        // Without an intro, play is announced and the start triggers fire at once.
        VQ::ThreadEventListeners<StartPlay>::trigger({});
        std::lock_guard lock(mutex_);
        fireStartTriggers();
    }
    // In both branches, the first turn starts and started_ is set now, so input is accepted even
    // while the intro plays.
    std::lock_guard lock(mutex_);
    started_.store(true);
    if (auto current = side(currentSide_)) {
        turnUnderway_ = true;
        current->startTurn();
        current->showStepsMarkers(*this);
        current->showExitMarkers(*this);
    }
}

// Runs from the tick listener it removes, so it fires only once per start.
void Route::endIntro()
{
    VQ::ThreadEventListeners<CameraCutsceneFinished>::immediateListeners.removeListener(id());
    VQ::ThreadEventListeners<CameraCutsceneFinished>::tickListeners.removeListener(id());
    VQ::ThreadEventListeners<CameraCutsceneFinished>::drawListeners.removeListener(id());
    if (auto routeView = view())
        routeView->queueSwitchToPlayCamera();
    VQ::ThreadEventListeners<StartPlay>::trigger({});
    std::lock_guard lock(mutex_);
    fireStartTriggers();
}

void Route::leave()
{
    if (auto routeView = view())
        routeView->clearOverlays();
}

void Route::handleInput(VQ::Input& input)
{
    // Input that arrives before start() is ignored.
    if (started_.load())
        GameSpace::handleInput(input);
}

void Route::keyReleased(int32_t key)
{
    // Key 1 is the wait key. waitRequested is only set here; the tick takes it, and only while a
    // human side is current.
    if (key != 1)
        return;
    std::lock_guard lock(mutex_);
    auto current = side(currentSide_);
    if (current && current->isHuman()) {
        waitRequested.store(true);
        VQ::ThreadEventListeners<SkipRequested>::trigger({});
    }
}

std::shared_ptr<GamePiece> Route::spawnPiece(const std::string& pieceId, HexCoord coord, float rotation,
                                             const std::string& stateId)
{
    std::lock_guard lock(mutex_);
    if (!services_.pieces)
        VQ::fatalError("Attempting to get pieces library before initialisation.");
    // getPiece is called before the cell check, so a bad piece id and an off-grid cell are
    // reported by different fatal paths.
    const PieceDefinition& definition = services_.pieces->getPiece(pieceId);
    auto piece = std::make_shared<GamePiece>(definition, stateId, services_.ports);
    piece->cell = coord;
    piece->position = HexGrid::coordToPoint(coord, grid_->orientation());
    piece->yaw = rotation;
    piece->addToView();
    pieces_.push_back(piece);
    HexCellPtr cell = grid_->getCell(coord);
    if (!cell)
        VQ::fatalError("Route: story route '%s' places piece '%s' at (%d, %d), which is not on the grid.",
                       storyRoute_->id.c_str(), pieceId.c_str(), coord.x, coord.y);
    // An inactive occupant may be overwritten: its cell slot goes to the new piece while it stays
    // in pieces_ until purged.
    if (cell->occupant && !cell->occupant->isInactive())
        VQ::fatalError("HexCell: Attempting to stomp another piece.");
    cell->occupant = piece;
    return piece;
}

std::shared_ptr<GamePieceController> Route::findPieceController(const GamePiece& piece)
{
    std::lock_guard lock(mutex_);
    // Sides are visited in ascending id order, so the lowest-id side whose controller matches
    // wins.
    for (const auto& [id, s] : sides_) {
        (void)id;
        if (auto controller = s->findController(piece))
            return controller;
    }
    return nullptr;
}

} // namespace Game

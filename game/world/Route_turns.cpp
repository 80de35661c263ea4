// A route's tick: the passing of turns and rounds, the run request, the
// spawners that place pieces during play and the purge of pieces that left.
#include "game/world/Route.h"

#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/data/Player.h"
#include "game/world/GamePiece.h"
#include "game/world/GamePieceController.h"
#include "game/world/PlayerController.h"
#include "game/world/PlayerPieceController.h"
#include "game/world/WorldPorts.h"

namespace Game {

void Route::tick(double dt)
{
    if (!started_.load()) {
        if (ended_.load())
            playLastMoves(dt);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        advanceTurn();
    }
    GameSpace::tick(dt);
    {
        std::lock_guard lock(mutex_);
        grid_->advanceTileTimes(dt, services_.ports);
        const auto list = pieces_;
        for (const auto& piece : list) {
            piece->update(dt);
            if (piece->hasShoved) {
                for (const auto& [id, s] : sides_) {
                    (void)id;
                    s->findPoliceTargets(piece, *this);
                }
                piece->hasShoved = false;
            }
        }
        for (const auto& [id, s] : sides_) {
            (void)id;
            for (const auto& controller : std::vector(s->controllers()))
                controller->update(dt);
        }
        applyRun();
        if (auto current = side(currentSide_))
            current->takeTurns(*this);
        // With no human piece left in play the route ends at the end of this
        // tick, and nothing leaves the board: the walker stays where it was
        // caught, or on its goal.
        if (humanSideInPlay())
            purgeFinishedPieces();
        for (const auto& [id, s] : sides_) {
            (void)id;
            s->removeExpiredControllers();
        }
    }
    checkCompletion();
}

bool Route::canRun()
{
    std::lock_guard lock(mutex_);
    auto current = side(currentSide_);
    return current && current->isHuman() && !current->ranThisTurn && current->energy >= 1;
}

void Route::applyRun()
{
    // A request that cannot be granted now (a computer turn, a run already
    // used, no energy) is dropped rather than kept for later.
    if (!runRequested.exchange(false))
        return;
    if (!canRun())
        return;
    auto current = side(currentSide_);
    auto active = current->activeController;
    if (!active)
        return;
    active->stepsRemaining += active->stepsPerTurn();
    VQ::ThreadEventListeners<StepsRemainingChanged>::trigger({active->stepsRemaining});
    current->energy = std::max(current->energy - 1, 0);
    VQ::ThreadEventListeners<EnergyChanged>::trigger({current->energy});
    current->ranThisTurn = true;
}

void Route::advanceTurn()
{
    const bool wait = waitRequested.exchange(false);
    auto current = side(currentSide_);
    if (!current || !turnUnderway_)
        return;
    if (!((wait && current->isHuman()) || current->isTurnFinished()))
        return;

    if (auto routeView = view())
        routeView->clearOverlays();
    VQ::ThreadEventListeners<RemoveOffscreenOverlays>::trigger({});
    current->stats.turns += 1;
    turnUnderway_ = false;
    if (current->isHuman())
        VQ::ThreadEventListeners<HumanPlayerTurnEnded>::trigger({});
    current->clearStepsMarkers(*this);
    current->clearExitMarkers(*this);

    // A human piece taken or arrested during another side's turn has left
    // play now: with no human piece left, no turn starts, and the completion
    // check ends the route at the end of this tick.
    for (const auto& [id, s] : sides_) {
        (void)id;
        if (s->isHuman())
            s->recordDepartures();
    }
    if (!humanSideInPlay())
        return;

    auto it = sides_.find(currentSide_);
    // At most one pass over every side: when all are out of play the turn
    // stays where it is and the completion check ends the route.
    std::shared_ptr<PlayerController> reached;
    for (size_t visited = 0; visited <= sides_.size(); ++visited) {
        ++it;
        if (it == sides_.end()) {
            roundCounter_ += 1;
            grid_->advanceTileTurns(services_.ports);
            it = sides_.begin();
            runSpawners();
            advanceTriggerTurns();
            // Time is up: the round that would begin never comes, and the
            // completion check ends the route at the end of this tick.
            if (storyRoute_->maxTurns <= roundCounter_)
                return;
        }
        if (!it->second->isOutOfPlay()) {
            reached = it->second;
            break;
        }
    }
    if (!reached)
        return;
    currentSide_ = reached->playerId();
    turnUnderway_ = true;
    reached->startTurn();
    if (reached->isHuman()) {
        reached->showStepsMarkers(*this);
        reached->showExitMarkers(*this);
        for (const auto& [id, s] : sides_) {
            (void)id;
            s->clearCountedBlockers();
        }
    }
}

void Route::runSpawners()
{
    for (SpawnerState& state : spawnerStates_) {
        const Spawner& p = *state.spawner;
        if (p.collectable && services_.player) {
            std::lock_guard playerLock(services_.player->mutex);
            if (services_.player->oneTimeEvents.count(state.spawnName))
                continue;
        }
        if (p.count < 0 || state.spawned >= p.count)
            continue;
        if (state.countdown > 0) {
            state.countdown -= 1;
            continue;
        }
        if (p.cycle.empty())
            continue;
        const bool spawn = p.cycle[static_cast<size_t>(state.cyclePosition)];
        state.cyclePosition += 1;
        if (state.cyclePosition >= static_cast<int32_t>(p.cycle.size()))
            state.cyclePosition = 0;
        if (!spawn)
            continue;
        state.spawned += 1;
        HexCellPtr cell = grid_->getCell({p.x, p.y});
        if (!cell || cell->occupant)
            continue;
        auto piece = spawnPiece(p.pieceId, {p.x, p.y}, p.rotation, p.stateId);
        if (p.collectable)
            piece->spawnName = state.spawnName;
        auto owner = side(p.playerId);
        auto controller = owner->addPiece(piece);
        controller->paced = false;
        if (auto player = std::dynamic_pointer_cast<PlayerPieceController>(controller)) {
            // The human piece's slips and orders read the piece library.
            player->setPieceLibrary(services_.pieces);
            if (services_.player)
                player->setShovesUnlocked(&services_.player->shovesUnlocked);
        }
        for (const std::string& waypointId : p.waypoints) {
            const Waypoint& waypoint = storyRoute_->waypoints.at(waypointId);
            controller->waypoints.insert(controller->waypoints.begin(), WaypointEntry{&waypoint, waypoint.waitTurns, false});
            auto hold = waypointHolds_.find(waypointId);
            if (hold == waypointHolds_.end())
                continue;
            for (WaypointEntry& entry : controller->waypoints) {
                if (entry.waypoint->id == waypointId)
                    entry.hold = hold->second;
            }
        }
    }
}

void Route::purgeFinishedPieces()
{
    std::vector<std::shared_ptr<GamePiece>> leaving;
    std::erase_if(pieces_, [&leaving](const std::shared_ptr<GamePiece>& piece) {
        if (!piece->recorded || !piece->steps().empty())
            return false;
        leaving.push_back(piece);
        return true;
    });
    for (const auto& piece : leaving) {
        HexCellPtr cell = grid_->getCell(piece->cell);
        if (cell && cell->occupant == piece) {
            cell->occupant.reset();
            fireTileTrigger(cell, "exit");
            checkCellTriggers(cell, piece, TriggerType::Leave);
        }
        if (auto routeView = view())
            routeView->removePiece(piece->id());
    }
}

} // namespace Game

// A side of a route: turns, the acting of its pieces, markers and records.
#include "game/world/PlayerController.h"

#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/world/AIPieceController.h"
#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"
#include "game/world/PlayerPieceController.h"
#include "game/world/Route.h"
#include "game/world/WorldPorts.h"

#include <algorithm>

namespace Game {
namespace {

// The step limit given to findPath in findPoliceTargets.
constexpr int32_t PoliceReach = 4;

} // namespace

PlayerController::PlayerController(int32_t playerId, bool human) : human_(human), playerId_(playerId) {}

std::shared_ptr<GamePieceController> PlayerController::addPiece(const std::shared_ptr<GamePiece>& piece)
{
    std::shared_ptr<GamePieceController> controller;
    // The side's human flag, fixed at construction, picks the controller kind for every piece
    // added.
    if (human_)
        controller = std::make_shared<PlayerPieceController>(playerId_, piece);
    else
        controller = std::make_shared<AIPieceController>(playerId_, piece);
    stats.pieces.insert(piece->id());
    controllers_.push_back(controller);
    // try_emplace keeps the first controller stored for an id. If one piece is added twice, the
    // list holds both but lookups find the first.
    controllerOfPiece_.try_emplace(piece->id(), controller);
    return controller;
}

void PlayerController::startTurn()
{
    ranThisTurn = false;
    for (const auto& controller : controllers_) {
        // Each controller is refilled from its own stepsPerTurn before resetTurn clears its
        // per-turn state.
        controller->stepsRemaining = controller->stepsPerTurn();
        controller->resetTurn();
    }
    // With no controllers, activeController becomes null, and the steps event below then reports
    // 0.
    activeController = controllers_.empty() ? nullptr : controllers_.front();
    // A computer side fires no events and writes no log.
    if (!human_)
        return;
    VQ::ThreadEventListeners<StepsTakenChanged>::trigger({stats.stepsTaken});
    VQ::ThreadEventListeners<StepsRemainingChanged>::trigger({activeController ? activeController->stepsRemaining : 0});
    VQ::ThreadEventListeners<EnergyChanged>::trigger({energy});
    VQ::ThreadEventListeners<HumanPlayerTurnStarted>::trigger({});
    VQ::logMessage(VQ::LogInfo, "Route: the player's turn; %d steps.",
                   activeController ? static_cast<int>(activeController->stepsRemaining) : 0);
}

void PlayerController::takeTurns(Route& route)
{
    // While paused, no piece acts and no departures are recorded on this call.
    if (isPaused())
        return;
    // A copy: a turn may spawn nothing, but purges and shoves never change
    // this list while it is walked; the copy keeps that true for overrides.
    const auto list = controllers_;
    // On a computer side only one controller acts per call when it is paced or has steps per turn.
    // The break leaves the rest for later calls, which skip controllers whose turnTaken is set.
    for (const auto& controller : list) {
        if (controller->turnTaken)
            continue;
        // On a human side a turn is ended here only once its steps are used up; a piece with steps
        // left waits.
        if (human_) {
            if (controller->stepsRemaining == 0)
                controller->takeTurn(route, *this);
            continue;
        }
        controller->takeTurn(route, *this);
        if (controller->paced || controller->stepsPerTurn() > 0)
            break;
    }
    recordDepartures();
}

void PlayerController::recordDepartures()
{
    for (const auto& controller : controllers_) {
        auto piece = controller->piece();
        // The recorded flag makes each piece count once across calls.
        if (!piece || piece->recorded)
            continue;
        // Finished wins over taken, which wins over arrested. A piece with none of these stays
        // unrecorded and is checked again next call.
        if (piece->finished)
            stats.finished.insert(piece->id());
        else if (piece->taken)
            stats.taken.insert(piece->id());
        else if (piece->arrested)
            stats.arrested.insert(piece->id());
        else
            continue;
        piece->recorded = true;
    }
}

bool PlayerController::isTurnFinished() const
{
    if (isPaused())
        return false;
    for (const auto& controller : controllers_) {
        // A side with no controllers counts as finished unless paused.
        if (!controller->turnTaken)
            return false;
        auto piece = controller->piece();
        if (piece && !piece->steps().empty())
            return false;
    }
    return true;
}

std::shared_ptr<GamePieceController> PlayerController::findController(const GamePiece& piece) const
{
    // The caller holds the piece, so a controller found for its id still
    // has it.
    auto found = controllerOfPiece_.find(piece.id());
    return found == controllerOfPiece_.end() ? nullptr : found->second;
}

void PlayerController::findPoliceTargets(const std::shared_ptr<GamePiece>& shover, Route& route)
{
    for (const auto& controller : controllers_) {
        auto piece = controller->piece();
        if (!piece || piece->pieceState().definition().type != PieceType::Police)
            continue;
        // A police piece with a path of at most 4 steps to the shover takes it as target. Several
        // police can take the same shover, and one with no path keeps whatever target it had.
        if (!route.grid()->findPath(piece->cell, shover->cell, PoliceReach, {}, {}).empty())
            controller->setTarget(shover);
    }
}

void PlayerController::noteBlockedPiece(const GamePiece& piece)
{
    // A set: noting a piece twice counts it once until clearCountedBlockers.
    countedBlockers_.insert(piece.id());
}

bool PlayerController::hasCountedBlocker(const GamePiece& piece) const
{
    return countedBlockers_.count(piece.id()) != 0;
}

void PlayerController::showStepsMarkers(Route& route)
{
    auto view = route.view();
    if (!view)
        return;
    for (const auto& controller : controllers_) {
        auto piece = controller->piece();
        // Pieces with no steps left get no marker. clearStepsMarkers uses the same filter.
        if (controller->stepsRemaining == 0 || !piece)
            continue;
        // The active controller's marker is flagged so the view can tell it apart.
        view->showStepsRemainingOverlay(route.grid()->cellIndex(piece->cell), controller == activeController);
    }
}

void PlayerController::clearStepsMarkers(Route& route)
{
    auto view = route.view();
    if (!view)
        return;
    for (const auto& controller : controllers_) {
        auto piece = controller->piece();
        if (controller->stepsRemaining == 0 || !piece)
            continue;
        view->removeOverlay(route.grid()->cellIndex(piece->cell));
    }
}

void PlayerController::showExitMarkers(Route& route)
{
    // The cast succeeds only for a player piece controller, so a computer side's active piece
    // shows no exits.
    if (auto player = std::dynamic_pointer_cast<PlayerPieceController>(activeController))
        player->showExits(route);
}

void PlayerController::clearExitMarkers(Route& route)
{
    // Temporary overlays in the view are cleared, and listeners are then told to drop their
    // offscreen ones.
    if (auto view = route.view())
        view->clearTemporaryOverlays();
    VQ::ThreadEventListeners<RemoveOffscreenOverlays>::trigger({});
}

void PlayerController::addPauseLock(const std::shared_ptr<PlayerPauseLock>& lock)
{
    // Expired locks are pruned on every add, so the list does not grow with dead entries.
    std::erase_if(pauseLocks_, [](const std::weak_ptr<PlayerPauseLock>& w) { return w.expired(); });
    pauseLocks_.push_back(lock);
}

bool PlayerController::isPaused() const
{
    // pauseLocks_ is mutable, so this const check can prune. Once every lock holder has released
    // its lock, the side runs again.
    std::erase_if(pauseLocks_, [](const std::weak_ptr<PlayerPauseLock>& w) { return w.expired(); });
    return !pauseLocks_.empty();
}

void PlayerController::removeExpiredControllers()
{
    // The list and the map are pruned separately by the same test, so neither keeps a controller
    // whose piece is gone.
    std::erase_if(controllers_, [](const std::shared_ptr<GamePieceController>& c) { return c->pieceExpired(); });
    std::erase_if(controllerOfPiece_, [](const auto& entry) { return entry.second->pieceExpired(); });
    // If the active piece is gone, the first surviving controller becomes active, or null if none
    // is left.
    if (activeController && activeController->pieceExpired())
        activeController = controllers_.empty() ? nullptr : controllers_.front();
}

} // namespace Game

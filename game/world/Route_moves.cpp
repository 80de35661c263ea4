// Moving pieces from cell to cell with the tiles' and cells' enter and leave
// triggers, the human piece reaching its exit, and the jerk points.
#include "game/world/Route.h"

#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/data/TileLibrary.h"
#include "game/world/GamePiece.h"
#include "game/world/GamePieceController.h"
#include "game/world/JerkScoring.h"
#include "game/world/PlayerController.h"
#include "game/world/PlayerPieceController.h"
#include "game/world/TileState.h"
#include "game/world/WorldPorts.h"

namespace Game {
namespace {

void announcePoints(JerkKind kind, const VQ::Vec3& position, int32_t score)
{
    // The kind goes out as its integer value; the total is the side's score as the caller
    // recomputed it just before.
    JerkPointsEarned event;
    event.kind = static_cast<int32_t>(kind);
    event.position = position;
    event.totalScore = score;
    VQ::ThreadEventListeners<JerkPointsEarned>::trigger(std::move(event));
}

} // namespace

// Moves the occupant of from to to in a fixed order. The piece's cell is updated and the source
// emptied before the source tile's "exit" and the cell's Leave triggers fire, so those triggers
// find the cell already free. The target then takes the piece before its "enter" and Enter
// triggers fire. Either cell off the grid, or an empty source, is fatal.
void Route::movePiece(HexCoord from, HexCoord to)
{
    std::lock_guard lock(mutex_);
    HexCellPtr source = grid_->getCell(from);
    HexCellPtr target = grid_->getCell(to);
    if (!source || !target)
        VQ::fatalError("Route: a move from (%d, %d) to (%d, %d) leaves the grid of story route '%s'.", from.x,
                       from.y, to.x, to.y, storyRoute_->id.c_str());
    std::shared_ptr<GamePiece> piece = source->occupant;
    if (!piece)
        VQ::fatalError("Route: a move from (%d, %d) has no piece to move.", from.x, from.y);
    piece->cell = to;
    source->occupant.reset();
    fireTileTrigger(source, "exit");
    checkCellTriggers(source, piece, TriggerType::Leave);

    // An inactive occupant (out of play but still listed until its side's purge) is simply
    // replaced; only an active one stops the game.
    if (target->occupant && !target->occupant->isInactive())
        VQ::fatalError("HexCell: Attempting to stomp another piece.");
    target->occupant = piece;
    fireTileTrigger(target, "enter");
    checkCellTriggers(target, piece, TriggerType::Enter);

    // Only pieces under a PlayerPieceController whose side is known go on to finishing and jerk
    // points; others end their move here.
    auto controller = std::dynamic_pointer_cast<PlayerPieceController>(findPieceController(*piece));
    if (!controller)
        return;
    auto owner = side(controller->playerId());
    if (!owner)
        return;
    // The finished flag is only ever set here, never cleared, so a piece that steps off its exit
    // stays counted as finished.
    if (controller->isAtExit())
        piece->finished = true;
    // A target with no tile state, or with a tile outside the Road and Scenery groups, earns no
    // walking jerk point.
    if (!target->tileState)
        return;
    JerkKind kind;
    if (target->tileState->group() == TileGroup::Road)
        kind = JerkKind::WalkOnRoad;
    else if (target->tileState->group() == TileGroup::Scenery)
        kind = JerkKind::WalkOnGrass;
    else
        return;
    // The side's count for this kind rises by one, and the announced total is scored again from
    // all of the side's stats.
    owner->stats.jerkCounts[kind] += 1;
    announcePoints(kind, target->position, JerkScoring::score(owner->stats));
}

// Adds to the side's running step total; an unknown side is ignored, and only a human side's new
// total is broadcast.
void Route::addStepsTaken(int32_t playerId, int32_t steps)
{
    std::lock_guard lock(mutex_);
    auto owner = side(playerId);
    if (!owner)
        return;
    owner->stats.stepsTaken += steps;
    if (owner->isHuman())
        VQ::ThreadEventListeners<StepsTakenChanged>::trigger({owner->stats.stepsTaken});
}

void Route::awardShovedJerkPoint(int32_t playerId, const GamePiece& piece)
{
    std::lock_guard lock(mutex_);
    auto owner = side(playerId);
    if (!owner)
        return;
    // A shove raises both pointShoves and the Shoved jerk count, so the scorer sees it in both.
    owner->stats.pointShoves += 1;
    owner->stats.jerkCounts[JerkKind::Shoved] += 1;
    announcePoints(JerkKind::Shoved, cellCentre(piece.cell), JerkScoring::score(owner->stats));
}

// A re-route earns a point only for the blocker's side, and only if that side is human; a computer
// blocker earns nothing here.
void Route::awardReRoutedJerkPoint(const GamePiece& piece, const GamePiece& blocker)
{
    std::lock_guard lock(mutex_);
    auto controller = findPieceController(blocker);
    auto owner = controller ? side(controller->playerId()) : nullptr;
    if (!owner || !owner->isHuman())
        return;
    owner->stats.jerkCounts[JerkKind::ReRouted] += 1;
    announcePoints(JerkKind::ReRouted, cellCentre(piece.cell), JerkScoring::score(owner->stats));
}

// A human blocker's side takes the Blocked point and notes the blocked piece, so that a computer
// piece it later blocks can pass the point up the chain.
void Route::awardBlockedJerkPoint(const GamePiece& blocked, const GamePiece& blocker)
{
    std::lock_guard lock(mutex_);
    auto controller = findPieceController(blocker);
    auto owner = controller ? side(controller->playerId()) : nullptr;
    if (owner && owner->isHuman()) {
        owner->noteBlockedPiece(blocked);
        owner->stats.jerkCounts[JerkKind::Blocked] += 1;
        announcePoints(JerkKind::Blocked, cellCentre(blocked.cell), JerkScoring::score(owner->stats));
        return;
    }
    // A computer piece blocks: the sides that blocked it earn the point too,
    // down the chain, until a human turn starts again.
    std::shared_ptr<PlayerController> last;
    // Every side that has counted this blocker earns the point, but only one announcement goes
    // out. It carries the score of the last such side in sides_ order, and none goes out if no
    // side qualifies.
    for (const auto& [id, s] : sides_) {
        (void)id;
        if (!s->hasCountedBlocker(blocker))
            continue;
        s->noteBlockedPiece(blocked);
        s->stats.jerkCounts[JerkKind::Blocked] += 1;
        last = s;
    }
    if (last)
        announcePoints(JerkKind::Blocked, cellCentre(blocked.cell), JerkScoring::score(last->stats));
}

// Only a computer piece shoving a human piece moves the camera; any other pairing, or a piece
// without a controller, leaves the view as it is.
void Route::keepShovedPieceOnScreen(const GamePiece& shover, const GamePiece& shoved)
{
    std::lock_guard lock(mutex_);
    auto shoverController = findPieceController(shover);
    auto shovedController = findPieceController(shoved);
    auto shoverSide = shoverController ? side(shoverController->playerId()) : nullptr;
    auto shovedSide = shovedController ? side(shovedController->playerId()) : nullptr;
    if (shoverSide && !shoverSide->isHuman() && shovedSide && shovedSide->isHuman()) {
        if (auto routeView = view())
            routeView->queueKeepPieceOnScreen(cellCentre(shoved.cell));
    }
}

} // namespace Game

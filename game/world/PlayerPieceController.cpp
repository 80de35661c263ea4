// The human piece's controller: the reachability search and the move
// classification, moves, slips, shoves, pick-ups and orders, dragging, the
// movement overlay, steps, the shove gate and exits.
#include "game/world/PlayerPieceController.h"

#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/data/Player.h"
#include "game/data/RouteRecords.h"
#include "game/data/TileLibrary.h"
#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"
#include "game/world/PlayerController.h"
#include "game/world/Route.h"
#include "game/world/TileState.h"
#include "game/world/WorldPorts.h"

#include <algorithm>
#include <queue>
#include <set>
#include <tuple>

namespace Game {
namespace {

// The largest int32_t value as a height marks a cell that can be neither entered nor slipped over.
constexpr int32_t Impassable = 2147483647;
// How far a dragged piece is raised above the point it follows.
constexpr float LiftHeight = 1.0f;

int32_t heightOf(const HexCellPtr& cell)
{
    // A missing cell or one with no tile state counts as ground level, 0.
    return cell && cell->tileState ? cell->tileState->state().Height : 0;
}

// Smallest step count first, then the smaller x, then the smaller y: every
// cell is recorded with the fewest steps that reach it.
struct EntryAfter {
    bool operator()(const ReachEntry& a, const ReachEntry& b) const
    {
        // The priority_queue puts the largest element first, so ">" makes the top the fewest
        // steps. For example, (2,(0,1)) comes before (2,(1,0)), and both come before (3,(0,0)).
        return std::tie(a.steps, a.cell.x, a.cell.y) > std::tie(b.steps, b.cell.x, b.cell.y);
    }
};

// The movement overlay's kind of a record, or -1 for no entry.
int32_t overlayKind(HexCoord cell, const ReachableMove& move)
{
    // Overlay kinds: 1 enter, 2 slip over, 3 slip into, 4 slip without energy, 5 can shove, 6
    // could shove.
    switch (move.kind) {
    case MoveKind::Enter:
        return 1;
    case MoveKind::SlideOver:
        return 2;
    case MoveKind::SlideInto:
        return 3;
    case MoveKind::SlideNoEnergy:
        return 4;
    case MoveKind::CanShove:
    case MoveKind::CanShoveArrester:
        return 5;
    case MoveKind::CouldShove:
        return 6;
    case MoveKind::SlideBlocked:
    case MoveKind::Unreachable:
    case MoveKind::Blocked:
        // A blocked record is drawn as 0 only when it lands elsewhere. For example, a raised cell
        // whose far side is blocked gets 0, while an Unreachable cell landing on itself gets no
        // entry.
        return move.landing == cell ? -1 : 0;
    }
    return -1;
}

} // namespace

void PlayerPieceController::spendSteps(int32_t n)
{
    // The base class does the spending; this override then reports the new count and logs the
    // move.
    GamePieceController::spendSteps(n);
    VQ::ThreadEventListeners<StepsRemainingChanged>::trigger({stepsRemaining});
    if (auto own = piece())
        VQ::logMessage(VQ::LogInfo, "Route: the walker moves to (%d, %d); %d %s left.", own->cell.x, own->cell.y,
                       static_cast<int>(stepsRemaining), stepsRemaining == 1 ? "step" : "steps");
}

InteractionKind PlayerPieceController::interactionWith(const PlayerController& side,
                                                       const std::shared_ptr<GamePiece>& other) const
{
    InteractionKind kind = GamePieceController::interactionWith(side, other);
    // A shove is offered only when this controller has an unlock flag that is set and the side has
    // at least 1 energy. With no flag at all, a shove becomes BlockedBy.
    if (kind == InteractionKind::Shove && !(shovesUnlocked_ && shovesUnlocked_->load() && side.energy >= 1))
        return InteractionKind::BlockedBy;
    return kind;
}

bool PlayerPieceController::shovesAllowed(Route& route) const
{
    // The controller's own flag, when present, overrides the player's.
    if (shovesUnlocked_)
        return shovesUnlocked_->load();
    return route.player().shovesUnlocked.load();
}

bool PlayerPieceController::slipsAllowed(Route& route) const
{
    return route.player().slipsUnlocked.load();
}

int32_t PlayerPieceController::slipHeightLimit(Route& route) const
{
    // The base limit is 1. Each held Passive item can raise it to its height, and ids missing from
    // the library are ignored.
    int32_t limit = 1;
    if (!pieces_)
        return limit;
    Player& player = route.player();
    std::vector<std::string> held;
    {
        // The items are copied under the player's mutex, so the library lookups run without
        // holding it.
        std::lock_guard lock(player.mutex);
        held = player.items;
    }
    for (const std::string& id : held) {
        const auto& items = pieces_->getItems();
        auto found = items.find(id);
        if (found != items.end() && found->second.type == ItemType::Passive)
            limit = std::max(limit, found->second.height);
    }
    return limit;
}

const PieceLibrary& PlayerPieceController::pieces() const
{
    // Calling this before the library is set ends the program.
    if (!pieces_)
        VQ::fatalError("Attempting to get pieces library before initialisation.");
    return *pieces_;
}

ReachableMoves PlayerPieceController::reachableMoves(Route& route, PlayerController& side)
{
    ReachableMoves moves;
    auto own = piece();
    // With no piece, or with the piece off the grid, the map is empty.
    if (!own || !route.grid()->getCell(own->cell))
        return moves;
    const HexGrid& grid = *route.grid();
    // The start cell is visited from the outset, so it is never classified.
    std::set<HexCoord> visited{own->cell};
    std::priority_queue<ReachEntry, std::vector<ReachEntry>, EntryAfter> pending;
    auto expand = [&](HexCoord from, int32_t count) {
        // With stepsRemaining 2, neighbours are pushed at counts 1 and 2. Cells popped at count 2
        // push nothing more.
        if (count >= stepsRemaining)
            return;
        // Only entries at distance 1 count as a single step.
        for (const auto& [cell, distance] : grid.reachableCells(from)) {
            if (distance == 1)
                pending.push(ReachEntry{cell->coord, from, count + 1});
        }
    };
    expand(own->cell, 0);
    while (!pending.empty()) {
        ReachEntry entry = pending.top();
        pending.pop();
        // Because the queue pops fewest steps first, a cell's first pop carries its cheapest
        // count, and later pops are skipped.
        if (!visited.insert(entry.cell).second)
            continue;
        // Classification may also write a record for the cell beyond a raised one, so the lookup
        // comes afterwards.
        classifyMove(route, side, entry, moves);
        auto record = moves.find(entry.cell);
        if (record == moves.end())
            continue;
        const ReachableMove& move = record->second;
        // A cell the piece stops short of (an order at a stand) is no
        // way through.
        bool passes = (move.kind == MoveKind::Enter && move.landing == entry.cell) ||
                      move.kind == MoveKind::CanShove || move.kind == MoveKind::SlideInto;
        // Cells recorded as SlideOver, blocked or CouldShove are not expanded. The landing beyond
        // a slip is expanded only when it is popped from the queue itself.
        if (passes)
            expand(entry.cell, entry.steps);
    }
    return moves;
}

void PlayerPieceController::classifyMove(Route& route, PlayerController& side, const ReachEntry& entry,
                                         ReachableMoves& moves)
{
    const HexGrid& grid = *route.grid();
    HexCellPtr target = grid.getCell(entry.cell);
    HexCellPtr previous = grid.getCell(entry.previous);
    // If either cell is missing, nothing is written for this entry.
    if (!target || !previous)
        return;
    const HexCoord b = entry.cell;
    const HexCoord a = entry.previous;
    // A later record replaces an earlier one, except that a cell keeps a
    // record that costs fewer steps (a slip's landing, written when the
    // raised cell before it was classified, is not made dearer by a longer
    // way round to the same cell).
    auto write = [&](HexCoord cell, MoveKind kind, HexCoord landing) {
        auto existing = moves.find(cell);
        // An existing record with fewer steps is kept, and one with equal or more steps is
        // overwritten. For example, a slip landing recorded at 2 steps ignores a later 3-step way
        // in.
        if (existing != moves.end() && existing->second.steps < entry.steps)
            return;
        // A record for the cell beyond uses the same step count as the raised cell, so slipping
        // over costs no extra step.
        moves[cell] = ReachableMove{kind, landing, a, entry.steps};
    };
    const int32_t height = heightOf(target);
    const bool slips = slipsAllowed(route);
    const bool shoves = shovesAllowed(route);
    const int32_t energy = side.energy;
    // The direction from previous to target decides both where a shove pushes and which cell lies
    // beyond a raised one.
    const float angle = directionBetween(previous->position, target->position);

    // These records land on their own cell, so the overlay shows nothing for them.
    if (height == Impassable || (height > 0 && !slips)) {
        write(b, MoveKind::Unreachable, b);
        return;
    }
    // The shove classes of a low cell's occupant: written to `cell`, and to
    // `over` (the raised cell slipped over) when there is one.
    auto shoveKind = [&](const std::shared_ptr<GamePiece>& occupant, MoveKind canKind) {
        // A shove fails without at least 1 energy or without a free cell to push the occupant
        // into.
        if (energy < 1 || !findShoveCell(route, *occupant, angle))
            return MoveKind::CouldShove;
        return canKind;
    };
    if (height <= 0) {
        const std::shared_ptr<GamePiece>& occupant = target->occupant;
        if (!occupant) {
            write(b, MoveKind::Enter, b);
            return;
        }
        // This calls the base interactionWith, so the override's gate does not apply. Shoves are
        // gated below by the unlock flag and shoveKind's energy check.
        switch (GamePieceController::interactionWith(side, occupant)) {
        case InteractionKind::BlockedBy:
            write(b, MoveKind::Blocked, b);
            return;
        case InteractionKind::Shove:
        case InteractionKind::Arrested: {
            // With shoves locked, nothing is written, so the cell is absent from the moves and the
            // overlay.
            if (!shoves)
                return;
            // A Shove maps to CanShove and an Arrested to CanShoveArrester.
            MoveKind can = GamePieceController::interactionWith(side, occupant) == InteractionKind::Shove
                               ? MoveKind::CanShove
                               : MoveKind::CanShoveArrester;
            write(b, shoveKind(occupant, can), b);
            return;
        }
        case InteractionKind::Order:
            // The landing is the previous cell, so the piece stays put and the stand is no way
            // through.
            write(b, MoveKind::Enter, a);
            return;
        default:
            write(b, MoveKind::Enter, b);
            return;
        }
    }
    // A raised cell with slips unlocked.
    if (height > slipHeightLimit(route)) {
        write(b, MoveKind::SlideBlocked, b);
        return;
    }
    if (energy < 1) {
        write(b, MoveKind::SlideNoEnergy, b);
        return;
    }
    HexCellPtr beyond = neighbourInDirection(grid, b, angle);
    // With no neighbour in that direction, there is nothing to land on.
    if (!beyond) {
        write(b, MoveKind::SlideBlocked, b);
        return;
    }
    const HexCoord d = beyond->coord;
    // Two raised cells in a row: the first is drawn as blocked (landing beyond, kind 0) and the
    // second as unreachable.
    if (heightOf(beyond) > 0) {
        write(b, MoveKind::SlideBlocked, d);
        write(d, MoveKind::Unreachable, d);
        return;
    }
    const std::shared_ptr<GamePiece>& occupant = beyond->occupant;
    InteractionKind kind = GamePieceController::interactionWith(side, occupant);
    // With shoves locked, a shovable or arresting occupant beyond is treated as a blocker.
    if (kind == InteractionKind::Shove && !shoves)
        kind = InteractionKind::BlockedBy;
    if (kind == InteractionKind::Arrested && !shoves)
        kind = InteractionKind::BlockedBy;
    switch (kind) {
    case InteractionKind::BlockedBy:
    case InteractionKind::Order:
        write(b, MoveKind::SlideBlocked, b);
        write(d, MoveKind::Blocked, d);
        return;
    case InteractionKind::Shove:
    case InteractionKind::Arrested: {
        MoveKind can = shoveKind(occupant, kind == InteractionKind::Shove ? MoveKind::CanShove
                                                                          : MoveKind::CanShoveArrester);
        // Without energy or a free push cell, both cells show as a failed shove.
        if (can == MoveKind::CouldShove) {
            write(b, MoveKind::CouldShove, d);
            write(d, MoveKind::CouldShove, d);
        } else {
            write(b, MoveKind::SlideOver, d);
            write(d, can, d);
        }
        return;
    }
    // With an empty landing or a passable occupant, the raised cell is slipped over into the cell
    // beyond.
    default:
        write(b, MoveKind::SlideOver, d);
        write(d, MoveKind::SlideInto, d);
        return;
    }
}

bool PlayerPieceController::moveStep(const VQ::Vec3& point, Route& route, PlayerController& side,
                                     const std::string& stepName)
{
    auto own = piece();
    if (!own)
        return false;
    const HexGrid& grid = *route.grid();
    // Reachability is recomputed from scratch on every tap.
    ReachableMoves moves = reachableMoves(route, side);
    HexCellPtr tapped = grid.cellAt(point);
    // A tap off the grid or on a cell with no record cancels the drag.
    auto found = tapped ? moves.find(tapped->coord) : moves.end();
    if (found == moves.end()) {
        cancelDrag(route);
        return false;
    }
    const ReachableMove move = found->second;
    HexCellPtr landing = grid.getCell(move.landing);
    HexCellPtr from = grid.getCell(move.from);
    const float angle = directionBetween(from->position, landing->position);
    auto view = route.view();

    switch (move.kind) {
    case MoveKind::CouldShove:
        // A failed shove only turns the piece and counts a bump; no steps are spent.
        own->queueTurn(angle, 0.25, "shove fail");
        side.stats.bumps += 1;
        cancelDrag(route);
        return false;
    case MoveKind::SlideBlocked:
    case MoveKind::SlideNoEnergy:
    case MoveKind::Unreachable:
        // The tapped cell's "bump" trigger fires, and a bump is counted.
        route.fireTileTrigger(tapped, "bump");
        side.stats.bumps += 1;
        cancelDrag(route);
        return false;
    case MoveKind::SlideOver:
    case MoveKind::SlideInto: {
        // For a slip, the occupant that matters is at the landing, not on the raised cell that was
        // tapped.
        std::shared_ptr<GamePiece> occupant = landing->occupant;
        if (!interact(route, side, occupant, angle)) {
            cancelDrag(route);
            return false;
        }
        // If interact left the piece inactive, it does not move, but the steps below are still
        // spent.
        if (!own->isInactive()) {
            // A slip costs 1 energy, floored at 0. A shove during interact costs another.
            side.energy = std::max(side.energy - 1, 0);
            VQ::ThreadEventListeners<EnergyChanged>::trigger({side.energy});
            // The piece is snapped to the cell it slips from before the move is queued. The grid
            // move happens now, ahead of the animation.
            own->setPosition(from->position, angle, false);
            own->queueMove(landing->position, angle, "slip");
            route.movePiece(own->cell, landing->coord);
            if (view)
                view->queueKeepPieceOnScreen(landing->position);
        }
        break;
    }
    case MoveKind::Enter:
    case MoveKind::CanShove:
    case MoveKind::Blocked:
    case MoveKind::CanShoveArrester: {
        // Blocked records also reach here; interact then decides whether anything happens.
        std::shared_ptr<GamePiece> occupant = tapped->occupant;
        if (!interact(route, side, occupant, angle)) {
            cancelDrag(route);
            return false;
        }
        if (!own->isInactive()) {
            // An order at a stand next to the piece leaves it where it is.
            if (landing->coord == own->cell) {
                cancelDrag(route);
            } else {
                own->queueMove(landing->position, angle, stepName);
                route.movePiece(own->cell, landing->coord);
                if (view)
                    view->queueKeepPieceOnScreen(landing->position);
            }
        }
        break;
    }
    }

    // The record's full step count is spent even though only one move is queued. For example, a
    // cell 3 steps away costs 3.
    spendSteps(move.steps);
    route.addStepsTaken(playerId(), move.steps);
    if (view)
        view->clearMovementOverlay();
    // Running out of steps ends the turn at once, instead of leaving it to takeTurns.
    if (stepsRemaining <= 0)
        takeTurn(route, side);
    // Reaching a waypoint cell finishes the piece; recordDepartures later counts it as finished.
    if (isAtExit())
        own->finished = true;
    return true;
}

bool PlayerPieceController::interact(Route& route, PlayerController& side, const std::shared_ptr<GamePiece>& other,
                                     float angle)
{
    // An empty cell never stops the move.
    if (!other)
        return true;
    auto own = piece();
    // The decision uses stateInteraction on the other piece, not interactionWith.
    switch (stateInteraction(*other)) {
    case InteractionKind::Shove: {
        // A shove needs the unlock and positive energy. A refusal cancels the move in moveStep.
        if (!shovesAllowed(route) || side.energy <= 0)
            return false;
        bool shoved = GamePieceController::interact(route, side, other, angle);
        if (shoved) {
            if (own)
                own->hasShoved = true;
            // Only a successful shove costs energy, marks the piece and awards a jerk point.
            side.energy = std::max(side.energy - 1, 0);
            VQ::ThreadEventListeners<EnergyChanged>::trigger({side.energy});
            route.awardShovedJerkPoint(playerId(), *other);
        }
        return shoved;
    }
    case InteractionKind::Collect: {
        bool result = GamePieceController::interact(route, side, other, angle);
        Player& player = route.player();
        // Recording the spawn name under the player's mutex marks this pick-up as happened once.
        if (!other->spawnName.empty()) {
            std::lock_guard lock(player.mutex);
            player.oneTimeEvents.insert(other->spawnName);
        }
        const std::string& itemId = other->pieceState().definition().itemId;
        if (!itemId.empty()) {
            player.addItem(itemId);
            side.stats.collected.push_back(itemId);
            // The side stays paused while the collected-item screen holds this lock.
            auto pause = route.pauseSide(side.playerId());
            VQ::ThreadEventListeners<TransitionInScreen>::trigger({"ItemCollected", itemId, pause});
        }
        // The occupant is cleared only if the piece still occupies the cell at its position.
        if (HexCellPtr cell = route.grid()->cellAt(other->position); cell && cell->occupant == other)
            cell->occupant.reset();
        return result;
    }
    case InteractionKind::Order: {
        bool fired = GamePieceController::interact(route, side, other, angle);
        const std::string& itemId = other->pieceState().definition().itemId;
        // Without a library, the order gives nothing but still reports whether it fired.
        if (fired && !itemId.empty() && !pieces_) {
            VQ::logMessage(3, "PlayerPieceController: no piece library to look up item '%s' of a stand; the order "
                              "gives nothing.",
                           itemId.c_str());
        } else if (fired && !itemId.empty()) {
            const Item& item = pieces().getItem(itemId);
            // Items with no energy go to the player's items; the others add their energy to the
            // side and report it at the stand's cell.
            if (item.energy < 1) {
                route.player().addItem(itemId);
            } else {
                side.energy += item.energy;
                HexCellPtr cell = route.grid()->getCell(other->cell);
                GravyBought event;
                event.position = cell ? cell->position : other->position;
                event.energy = side.energy;
                VQ::ThreadEventListeners<GravyBought>::trigger(std::move(event));
            }
            // The item counts as collected in both cases.
            side.stats.collected.push_back(itemId);
        }
        return fired;
    }
    default:
        return GamePieceController::interact(route, side, other, angle);
    }
}

void PlayerPieceController::startDrag(Route& route, PlayerController& side)
{
    auto own = piece();
    if (!own)
        return;
    VQ::Vec3 lifted = own->position;
    // The lift is added to the piece's own position; dragTo later lifts it above the pointer
    // instead.
    lifted.z += LiftHeight;
    own->setPosition(lifted, own->yaw, false);
    showMoveOverlay(route, side, own->position);
    if (auto view = route.view()) {
        // The piece's own step marker and any temporary overlays are removed, then the exits are
        // shown again.
        view->removeOverlay(route.grid()->cellIndex(own->cell));
        view->clearTemporaryOverlays();
    }
    VQ::ThreadEventListeners<RemoveOffscreenOverlays>::trigger({});
    showExits(route);
}

void PlayerPieceController::dragTo(const VQ::Vec3& point, Route& route, PlayerController& side)
{
    auto own = piece();
    if (!own)
        return;
    // The overlay follows the pointer even off the grid, but the piece follows it only over a
    // cell.
    showMoveOverlay(route, side, point);
    if (!route.grid()->cellAt(point))
        return;
    VQ::Vec3 lifted = point;
    lifted.z += LiftHeight;
    own->setPosition(lifted, own->yaw, false);
    if (auto view = route.view())
        view->queueKeepPieceOnScreen(point);
}

void PlayerPieceController::cancelDrag(Route& route)
{
    auto own = piece();
    if (!own)
        return;
    HexCellPtr cell = route.grid()->getCell(own->cell);
    // If the cell is missing, its position is computed from the coordinate.
    VQ::Vec3 position = cell ? cell->position : HexGrid::coordToPoint(own->cell, route.grid()->orientation());
    own->setPosition(position, own->yaw, false);
    if (auto view = route.view()) {
        view->queueKeepPieceOnScreen(position);
        view->clearMovementOverlay();
    }
}

void PlayerPieceController::showMoveOverlay(Route& route, PlayerController& side, const VQ::Vec3& point)
{
    ReachableMoves moves = reachableMoves(route, side);
    HexCellPtr under = route.grid()->cellAt(point);
    std::vector<MovementOverlayEntry> entries;
    for (const auto& [coord, move] : moves) {
        int32_t kind = overlayKind(coord, move);
        HexCellPtr cell = route.grid()->getCell(coord);
        if (kind < 0 || !cell)
            continue;
        // The entry under the pointer is flagged so the view can highlight it.
        entries.push_back(MovementOverlayEntry{cell->position, kind, under && under->coord == coord});
    }
    if (auto view = route.view())
        view->showMovementOverlay(entries);
}

bool PlayerPieceController::isAtExit() const
{
    auto own = piece();
    if (!own)
        return false;
    for (const WaypointEntry& entry : waypoints) {
        // Only the waypoint's x and y are compared with the piece's cell.
        if (entry.waypoint && entry.waypoint->x == own->cell.x && entry.waypoint->y == own->cell.y)
            return true;
    }
    return false;
}

void PlayerPieceController::showExits(Route& route)
{
    auto view = route.view();
    for (const WaypointEntry& entry : waypoints) {
        if (!entry.waypoint)
            continue;
        HexCoord coord{entry.waypoint->x, entry.waypoint->y};
        int32_t index = route.grid()->cellIndex(coord);
        if (view)
            view->showExitOverlay(index);
        AddOffscreenOverlay event;
        // The offscreen position is computed from the coordinate, so it does not need the cell to
        // exist.
        event.position = HexGrid::coordToPoint(coord, route.grid()->orientation());
        event.cellIndex = index;
        VQ::ThreadEventListeners<AddOffscreenOverlay>::trigger(std::move(event));
    }
}

} // namespace Game

// The computer pieces' turns: waypoints and waits, the three ways of heading
// for a waypoint, the target chase and wandering. Every random draw comes from
// the route's generator, so a route replays the same from the same layout.
#include "game/world/AIPieceController.h"

#include "engine/core/Log.h"
#include "engine/core/RandomNumber.h"
#include "game/data/RouteRecords.h"
#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"
#include "game/world/PlayerController.h"
#include "game/world/Route.h"
#include "game/world/TileState.h"
#include "game/data/TileLibrary.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace Game {
namespace {

constexpr double TwoPi = 2.0 * M_PI;
constexpr int32_t NoStepLimit = INT32_MAX;
constexpr double WaitTurnSeconds = 0.25;
constexpr double StepTurnSeconds = 0.15;
// Facings are sixths of a turn and the blocked direction points at a
// neighbour, so two candidates are either equally close or a sixth of a turn
// apart; this tells a tie from float rounding.
constexpr double SameDistance = 1e-3;

bool isLow(const HexCellPtr& cell)
{
    return cell && (!cell->tileState || cell->tileState->state().Height <= 0);
}

HexCoord waypointCell(const WaypointEntry& entry)
{
    return HexCoord{entry.waypoint->x, entry.waypoint->y};
}

// The facing of a path: from its first to its second cell when it has two,
// else from its second to its third.
float pathFacing(const std::vector<HexCellPtr>& path)
{
    if (path.size() == 2)
        return directionBetween(path[0]->position, path[1]->position);
    return directionBetween(path[1]->position, path[2]->position);
}

// The angle between two facings, the shorter way round.
double angularDistance(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), TwoPi);
    return d > M_PI ? TwoPi - d : d;
}

} // namespace

bool AIPieceController::isAtWaypoint() const
{
    auto p = piece();
    return p && !waypoints.empty() && p->cell == waypointCell(waypoints.back());
}

std::shared_ptr<HexCell> AIPieceController::neighbourInDirection(const Route& route, float facing) const
{
    auto p = piece();
    if (!p)
        return nullptr;
    return Game::neighbourInDirection(*route.grid(), p->cell, facing);
}

bool AIPieceController::canEnterLaneCell(const PlayerController& side, const std::shared_ptr<HexCell>& cell) const
{
    if (!cell || !isLow(cell))
        return false;
    return !cell->occupant || interactionWith(side, cell->occupant) != InteractionKind::BlockedBy;
}

std::vector<float> AIPieceController::freeNeighbours(Route& route, PlayerController& side) const
{
    std::vector<float> result;
    for (int i = 0; i < 6; ++i) {
        const float facing = static_cast<float>(i * M_PI / 3.0);
        if (canEnterLaneCell(side, neighbourInDirection(route, facing)))
            result.push_back(facing);
    }
    return result;
}

StepChoice AIPieceController::wander(Route& route, PlayerController& side)
{
    auto p = piece();
    const std::vector<float> facings = freeNeighbours(route, side);
    if (facings.empty()) {
        p->fireTrigger("blocked", false);
        return {p->cell, p->yaw};
    }
    const float facing = facings[pickIndex(facings.size(), route.random().next())];
    return {neighbourInDirection(route, facing)->coord, facing};
}

StepChoice AIPieceController::stepTowards(Route& route, PlayerController& side, HexCoord target)
{
    auto p = piece();
    const HexGrid& grid = *route.grid();
    // Whoever stands next to the piece counts; farther cells pass whatever
    // stands on them (they may have moved on by the time it gets there).
    std::map<HexCell*, bool> near;
    for (const auto& [cell, steps] : grid.reachableCells(p->cell)) {
        (void)steps;
        near[cell.get()] = !cell->occupant || cell->occupant == p ||
                           interactionWith(side, cell->occupant) != InteractionKind::BlockedBy;
    }
    auto filter = [&near](const HexCellPtr& cell) {
        if (!isLow(cell))
            return false;
        auto found = near.find(cell.get());
        return found == near.end() || found->second;
    };
    const auto path = grid.findPath(p->cell, target, NoStepLimit, filter, p->pieceState().definition().tileCosts);
    if (path.size() < 2)
        return wander(route, side);
    return {path[1]->coord, pathFacing(path)};
}

StepChoice AIPieceController::stepAlongLanes(Route& route, PlayerController& side,
                                             const std::vector<int32_t>& laneIds)
{
    auto p = piece();
    const HexGrid& grid = *route.grid();
    const HexCellPtr here = grid.getCell(p->cell);
    const bool onLane = here && std::any_of(laneIds.begin(), laneIds.end(),
                                            [&here](int32_t lane) { return here->lanes.count(lane) != 0; });
    if (!onLane)
        return stepTowards(route, side, pathToLane(route, side));

    const WaypointEntry& w = waypoints.back();
    auto filter = [&laneIds](const HexCellPtr& cell) {
        if (!isLow(cell))
            return false;
        return std::any_of(laneIds.begin(), laneIds.end(),
                           [&cell](int32_t lane) { return cell->lanes.count(lane) != 0; });
    };
    const auto path =
        grid.findPath(p->cell, waypointCell(w), NoStepLimit, filter, p->pieceState().definition().tileCosts);
    if (path.size() < 2)
        return stepTowards(route, side, waypointCell(w));
    if (canEnterLaneCell(side, path[1])) {
        const float facing = path.size() == 2 ? w.waypoint->waitRotation
                                              : directionBetween(path[1]->position, path[2]->position);
        return {path[1]->coord, facing};
    }
    // The way is blocked: a piece that blocks this one earns its side points.
    const auto& blocker = path[1]->occupant;
    if (blocker && interactionWith(side, blocker) == InteractionKind::BlockedBy)
        route.awardBlockedJerkPoint(*p, *blocker);
    p->fireTrigger("blocked", false);
    return {p->cell, directionBetween(path[0]->position, path[1]->position)};
}

HexCoord AIPieceController::pathToLane(Route& route, PlayerController& side)
{
    auto p = piece();
    const auto& lanes = waypoints.back().waypoint->lanes;
    auto filter = [this, &side](const HexCellPtr& cell) { return canEnterLaneCell(side, cell); };
    const auto path = route.grid()->findPathToLane(p->cell, lanes, NoStepLimit, filter,
                                                   p->pieceState().definition().tileCosts);
    if (path.size() >= 2)
        return path[1]->coord;
    return wander(route, side).cell;
}

StepChoice AIPieceController::stepThroughCrowd(Route& route, PlayerController& side, HexCoord target)
{
    auto p = piece();
    const HexGrid& grid = *route.grid();
    auto filter = [&p](const HexCellPtr& cell) {
        if (!isLow(cell))
            return false;
        return !cell->occupant || cell->occupant == p ||
               cell->occupant->pieceState().definition().states.count("move") != 0;
    };
    const auto path = grid.findPath(p->cell, target, NoStepLimit, filter, p->pieceState().definition().tileCosts);
    if (path.size() < 2)
        return wander(route, side);
    const HexCellPtr next = path[1];
    const float facing = pathFacing(path);
    if (!next->occupant || interactionWith(side, next->occupant) != InteractionKind::BlockedBy)
        return {next->coord, facing};

    // Someone is in the way: the blocker's side earns re-routing points, and
    // the piece steps aside as close to its way as it can.
    route.awardReRoutedJerkPoint(*p, *next->occupant);
    const std::vector<float> facings = freeNeighbours(route, side);
    if (facings.empty()) {
        p->fireTrigger("blocked", false);
        return {p->cell, facing};
    }
    const double wanted = directionBetween(path[0]->position, next->position);
    float best = facings.front();
    double bestDistance = angularDistance(best, wanted);
    for (float f : facings) {
        // Of equally close facings the first in the list wins, whichever
        // way the rounding of the two distances fell.
        const double distance = angularDistance(f, wanted);
        if (distance < bestDistance - SameDistance) {
            best = f;
            bestDistance = distance;
        }
    }
    return {neighbourInDirection(route, best)->coord, best};
}

int32_t AIPieceController::move(Route& route, PlayerController& side)
{
    auto p = piece();
    if (!p)
        return stepsRemaining;
    const HexCoord here = p->cell;

    StepChoice choice;
    auto chased = target();
    if (chased) {
        choice = stepTowards(route, side, chased->cell);
    } else if (isAtWaypoint()) {
        const WaypointEntry& w = waypoints.back();
        if (w.waitCounter < 1 && !w.hold && !w.waypoint->exit) {
            waypoints.pop_back();
            return 0;
        }
        p->queueTurn(w.waypoint->waitRotation, WaitTurnSeconds, "");
        return stepsRemaining;
    } else if (waypoints.empty()) {
        choice = wander(route, side);
    } else {
        const WaypointEntry& w = waypoints.back();
        switch (w.waypoint->pathing) {
        case PathingMode::Direct:
            choice = stepTowards(route, side, waypointCell(w));
            break;
        case PathingMode::Lanes: {
            const std::vector<int32_t> lanes = w.waypoint->lanes;
            choice = stepAlongLanes(route, side, lanes);
            break;
        }
        case PathingMode::Crowd:
            choice = stepThroughCrowd(route, side, waypointCell(w));
            break;
        default:
            // The route library refuses unknown pathing values when it loads.
            VQ::fatalError("AIPieceController: waypoint '%s' has an unknown pathing value %d.",
                           w.waypoint->id.c_str(), static_cast<int>(w.waypoint->pathing));
        }
    }

    if (choice.cell == here) {
        p->queueTurn(choice.facing, StepTurnSeconds, "");
        return stepsRemaining;
    }
    const HexGrid& grid = *route.grid();
    const HexCellPtr from = grid.getCell(here);
    const HexCellPtr to = grid.getCell(choice.cell);
    if (!from || !to)
        return stepsRemaining;
    const float angle = directionBetween(from->position, to->position);
    InteractionKind kind = InteractionKind::None;
    if (to->occupant) {
        const auto other = to->occupant;
        kind = interactionWith(side, other);
        if (!interact(route, side, other, angle))
            return stepsRemaining;
    }
    // An interaction may let this piece go on yet leave the other in play on
    // the cell: the piece never steps onto a live piece; it stays this step.
    if (to->occupant && !to->occupant->isInactive())
        return stepsRemaining;

    p->queueMove(to->position, angle, "move");
    if (angle != choice.facing)
        p->queueTurn(choice.facing, StepTurnSeconds, "");
    route.movePiece(here, choice.cell);
    return kind == InteractionKind::Shove || kind == InteractionKind::Arrest ? stepsRemaining : 1;
}

void AIPieceController::takeTurn(Route& route, PlayerController& side)
{
    auto p = piece();
    if (!p) {
        GamePieceController::takeTurn(route, side);
        return;
    }
    // A paced piece still walking its last step keeps its side waiting.
    if (paced && !p->steps().empty())
        return;
    if (isAtWaypoint() && waypoints.back().waypoint->exit) {
        GamePieceController::takeTurn(route, side);
        p->finished = true;
        return;
    }
    if (stepsRemaining < 1) {
        // The base turn runs first: a "turn" exit it takes may change the
        // steps per turn, and the wait counts by the state it leads to.
        GamePieceController::takeTurn(route, side);
        if (stepsPerTurn() == 0 && p->steps().empty() && isAtWaypoint())
            waypoints.back().waitCounter -= 1;
        return;
    }
    if (isAtWaypoint()) {
        WaypointEntry& w = waypoints.back();
        const bool waitOver = w.waitCounter < 1 && !w.hold;
        w.waitCounter -= 1;
        if (!waitOver)
            spendSteps(stepsRemaining);
        p->queueTurn(w.waypoint->waitRotation, WaitTurnSeconds, "");
    }
    if (stepsRemaining > 0) {
        int32_t used = 0;
        do {
            used = move(route, side);
        } while (used < 1 && stepsRemaining > 0 && !piece()->isInactive());
        spendSteps(used);
    }
}

} // namespace Game

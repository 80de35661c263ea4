// The controller of a computer side's piece: it follows its waypoints (each
// says how to head for it: Direct, Lanes or Crowd), waits on them, chases a
// target, wanders when it has nowhere to go, and reports blocked moves.
// Tick thread (and the route's input operations), under the route's mutex.
#pragma once

#include "game/world/GamePieceController.h"

#include <memory>
#include <vector>

namespace Game {

// Where a piece steps (possibly its own cell) and the yaw it ends up with.
struct StepChoice {
    HexCoord cell;
    float facing = 0.0f;
};

class AIPieceController : public GamePieceController {
public:
    using GamePieceController::GamePieceController;

    // The piece's turn: waits, exits, and at most one step per call.
    void takeTurn(Route& route, PlayerController& side) override;
    // One attempt to step: 0 when it only dropped a reached waypoint, 1 for
    // an ordinary step, the whole steps remaining when the piece stays or
    // ends its moving (a shove or an arrest).
    int32_t move(Route& route, PlayerController& side);

    // Direct pathing and the target chase.
    StepChoice stepTowards(Route& route, PlayerController& side, HexCoord target);
    StepChoice stepAlongLanes(Route& route, PlayerController& side, const std::vector<int32_t>& laneIds);
    StepChoice stepThroughCrowd(Route& route, PlayerController& side, HexCoord target);
    // A random free neighbour; the own cell and "blocked" when there is none.
    StepChoice wander(Route& route, PlayerController& side);
    // The facings 0, pi/3 ... 5 pi/3 whose neighbour the piece can enter.
    std::vector<float> freeNeighbours(Route& route, PlayerController& side) const;
    // The neighbour of the piece's cell for a facing; empty without one.
    std::shared_ptr<HexCell> neighbourInDirection(const Route& route, float facing) const;
    // The waypoint list is not empty and the piece stands on the last entry.
    bool isAtWaypoint() const;
    // The cell exists, is low, and is free or held by a piece that does not
    // block this one.
    bool canEnterLaneCell(const PlayerController& side, const std::shared_ptr<HexCell>& cell) const;
    // The next cell on the way to the current waypoint's lanes.
    HexCoord pathToLane(Route& route, PlayerController& side);
};

} // namespace Game

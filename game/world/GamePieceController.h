// The base of every piece's controller: the piece's steps in its side's turn,
// its target and waypoints, the interactions with other pieces, and shoves.
// Also the rules the controllers share: the neighbour in a direction, the
// direction between two points and a random pick from a list.
// Tick thread (and the route's input and set-up), under the route's mutex.
#pragma once

#include "engine/core/Maths.h"
#include "game/data/HexCoord.h"
#include "game/data/PieceLibrary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Game {

class GamePiece;
class HexGrid;
struct HexCell;
class PlayerController;
class Route;
struct Waypoint;

// One waypoint a piece follows: the story route's record, the turns left to
// wait on it and whether the route holds pieces there.
struct WaypointEntry {
    const Waypoint* waypoint = nullptr;
    int32_t waitCounter = 0;
    bool hold = false;
};

class GamePieceController {
public:
    GamePieceController(int32_t playerId, const std::shared_ptr<GamePiece>& piece);
    virtual ~GamePieceController();
    GamePieceController(const GamePieceController&) = delete;
    GamePieceController& operator=(const GamePieceController&) = delete;

    // Every tick; nothing in the base.
    virtual void update(double dt);
    // The StepsPerTurn of the piece's current state (0 without a piece).
    virtual int32_t stepsPerTurn() const;
    virtual void resetTurn();
    // Once per turn: marks the turn taken and counts a turn on the piece.
    virtual void takeTurn(Route& route, PlayerController& side);
    // The id is this controller's side and the piece is still in play.
    virtual bool canAct(int32_t playerId) const;
    // Never below 0.
    virtual void spendSteps(int32_t n);
    // What the piece does when it meets `other`: None for a missing or
    // inactive piece, else the current state's entry for the other's type,
    // BlockedBy when there is none.
    virtual InteractionKind interactionWith(const PlayerController& side,
                                            const std::shared_ptr<GamePiece>& other) const;
    // Performs the interaction; true when the piece may go on.
    virtual bool interact(Route& route, PlayerController& side, const std::shared_ptr<GamePiece>& other,
                          float angle);

    // Chases `target` (fires "get_target" on the own piece).
    void setTarget(const std::shared_ptr<GamePiece>& target);
    void clearTarget() { target_.reset(); }
    // Pushes `other` one cell away in the direction of `angle`; false when
    // there is no free low cell for it.
    bool shove(Route& route, const std::shared_ptr<GamePiece>& other, float angle);
    // The cell a shove of `other` would push it to; empty when none. May
    // draw from the route's generator.
    std::shared_ptr<HexCell> findShoveCell(Route& route, const GamePiece& other, float angle) const;

    int32_t playerId() const { return playerId_; }
    std::shared_ptr<GamePiece> piece() const { return piece_.lock(); }
    bool pieceExpired() const { return piece_.expired(); }
    std::shared_ptr<GamePiece> target() const { return target_.lock(); }

    // Reverse order of visit: the last entry is the one headed for.
    std::vector<WaypointEntry> waypoints;
    int32_t stepsRemaining = 0;
    bool turnTaken = false;
    // A paced computer piece ends its side's actions for the tick.
    bool paced = true;

protected:
    // The current state's interaction for the other piece's type, BlockedBy
    // when the state has none (no inactive check).
    InteractionKind stateInteraction(const GamePiece& other) const;

private:
    int32_t playerId_;
    std::weak_ptr<GamePiece> piece_;
    std::weak_ptr<GamePiece> target_;
};

// The neighbour of `coord` in the direction `angle` (radians counter-clockwise
// from +x on the ground). Orientation false shifts odd rows, true odd columns.
HexCoord neighbourCoordInDirection(HexCoord coord, float angle, bool orientation);
// The same as a cell of the grid: empty outside it or at a hole.
std::shared_ptr<HexCell> neighbourInDirection(const HexGrid& grid, HexCoord coord, float angle);
// atan2 of the difference of two ground points, in [0, 2 pi).
float directionBetween(const VQ::Vec3& from, const VQ::Vec3& to);
// floor(n * r / 4294967295) computed in 64 bits, clamped to n - 1 (n > 0).
size_t pickIndex(size_t n, uint32_t r);

} // namespace Game

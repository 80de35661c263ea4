// One side of a route: the controllers of its pieces, its turns, its energy,
// what happened to its pieces (for the results) and its pause locks.
// Tick thread (and the route's input and set-up), under the route's mutex.
#pragma once

#include "game/world/RouteEvents.h"

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace Game {

class GamePiece;
class GamePieceController;
class Route;

class PlayerController {
public:
    PlayerController(int32_t playerId, bool human);
    PlayerController(const PlayerController&) = delete;
    PlayerController& operator=(const PlayerController&) = delete;

    // A player piece controller on a human side, a computer one otherwise;
    // appended to the list. The caller fills waypoints and paced.
    std::shared_ptr<GamePieceController> addPiece(const std::shared_ptr<GamePiece>& piece);
    // Fresh steps for every piece; the first controller becomes active. A
    // human side then reports its steps taken, steps left, energy and the
    // turn's start, in that order.
    void startTurn();
    // Lets the pieces act (once per tick while the side is current), then
    // records pieces that left play. Nothing while paused.
    void takeTurns(Route& route);
    // Records each piece that has left play (finished, taken or arrested)
    // and is not yet recorded.
    void recordDepartures();
    // Every piece has taken its turn and finished its queued moves, and no
    // pause lock lives.
    bool isTurnFinished() const;
    std::shared_ptr<GamePieceController> findController(const GamePiece& piece) const;
    // The side's police within 4 steps of the shover take it as target.
    void findPoliceTargets(const std::shared_ptr<GamePiece>& shover, Route& route);
    void noteBlockedPiece(const GamePiece& piece);
    bool hasCountedBlocker(const GamePiece& piece) const;
    void clearCountedBlockers() { countedBlockers_.clear(); }

    void showStepsMarkers(Route& route);
    void clearStepsMarkers(Route& route);
    void showExitMarkers(Route& route);
    void clearExitMarkers(Route& route);

    // Keeps a weak reference; the side waits while any of its locks lives.
    void addPauseLock(const std::shared_ptr<PlayerPauseLock>& lock);
    bool isPaused() const;
    bool isOutOfPlay() const { return stats.isOutOfPlay(); }
    // Drops controllers whose piece is gone, keeping the others' order.
    void removeExpiredControllers();

    bool isHuman() const { return human_; }
    int32_t playerId() const { return playerId_; }
    const std::vector<std::shared_ptr<GamePieceController>>& controllers() const { return controllers_; }

    std::shared_ptr<GamePieceController> activeController;
    SideRouteStats stats;
    int32_t energy = 0;
    bool ranThisTurn = false;

private:
    bool human_;
    int32_t playerId_;
    std::vector<std::shared_ptr<GamePieceController>> controllers_;
    // The controllers by their piece's id (ids are never reused), for the
    // lookups every blocked move and shove makes; the first controller added
    // for a piece is the one found, as in the list.
    std::unordered_map<uint64_t, std::shared_ptr<GamePieceController>> controllerOfPiece_;
    std::set<uint64_t> countedBlockers_; // piece ids
    mutable std::vector<std::weak_ptr<PlayerPauseLock>> pauseLocks_;
};

} // namespace Game

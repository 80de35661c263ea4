// The controller of the human side's piece: its steps reported to the
// interface, the shove gate of its interactions, its exits (the cells of its
// waypoints) and their markers. The moves themselves build on this class.
// Tick thread (and the route's input), under the route's mutex.
#pragma once

#include "game/world/GamePieceController.h"

#include <atomic>

namespace Game {

class PlayerPieceController : public GamePieceController {
public:
    using GamePieceController::GamePieceController;

    // Also reports the new count (StepsRemainingChanged).
    void spendSteps(int32_t n) override;
    // A Shove counts only with "ShovesUnlocked" and at least 1 energy;
    // otherwise the piece is blocked.
    InteractionKind interactionWith(const PlayerController& side,
                                    const std::shared_ptr<GamePiece>& other) const override;

    // The piece stands on the cell of one of its waypoints.
    bool isAtExit() const;
    // A temporary exit marker on every waypoint cell, each announced for
    // the off-screen arrows.
    void showExits(Route& route);

    // Set by the route that owns the side: the player's progress the gate
    // reads. May stay null (shoves locked).
    void setShovesUnlocked(const std::atomic<bool>* flag) { shovesUnlocked_ = flag; }

private:
    const std::atomic<bool>* shovesUnlocked_ = nullptr;
};

} // namespace Game

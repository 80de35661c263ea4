// The controller of a computer side's piece. For now it only takes its turn
// the way the base does (the turn is counted on the piece); the stepping
// along waypoints, lanes and crowds builds on this class.
// Tick thread, under the route's mutex.
#pragma once

#include "game/world/GamePieceController.h"

namespace Game {

class AIPieceController : public GamePieceController {
public:
    using GamePieceController::GamePieceController;
};

} // namespace Game

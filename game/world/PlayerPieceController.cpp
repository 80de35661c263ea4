// The human piece's controller: steps, the shove gate and exits.
#include "game/world/PlayerPieceController.h"

#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/data/RouteRecords.h"
#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"
#include "game/world/PlayerController.h"
#include "game/world/Route.h"
#include "game/world/WorldPorts.h"

namespace Game {
namespace {

const char* const ExitTexture = "textures/tile_overlay_exit.png";
const RGBA ExitColour{0.98f, 0.95f, 0.27f, 1.0f};

} // namespace

void PlayerPieceController::spendSteps(int32_t n)
{
    GamePieceController::spendSteps(n);
    VQ::ThreadEventListeners<StepsRemainingChanged>::trigger({stepsRemaining});
}

InteractionKind PlayerPieceController::interactionWith(const PlayerController& side,
                                                       const std::shared_ptr<GamePiece>& other) const
{
    InteractionKind kind = GamePieceController::interactionWith(side, other);
    if (kind == InteractionKind::Shove && !(shovesUnlocked_ && shovesUnlocked_->load() && side.energy >= 1))
        return InteractionKind::BlockedBy;
    return kind;
}

bool PlayerPieceController::isAtExit() const
{
    auto own = piece();
    if (!own)
        return false;
    for (const WaypointEntry& entry : waypoints) {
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
            view->addHexOverlay(index, ExitTexture, ExitColour, true);
        AddOffscreenOverlay event;
        event.position = HexGrid::coordToPoint(coord, route.grid()->orientation());
        event.cellIndex = index;
        VQ::ThreadEventListeners<AddOffscreenOverlay>::trigger(std::move(event));
    }
}

} // namespace Game

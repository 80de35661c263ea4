// Tile states on a grid: setting them up, route-layout triggers on cells, and
// the per-round and per-tick changes with the view and sound they cause.
#include "game/world/HexGrid.h"

#include "game/data/HashString.h"
#include "game/data/TileLibrary.h"
#include "game/world/TileState.h"
#include "game/world/WorldPorts.h"
#include "game/world/WorldSound.h"

#include <cmath>

namespace Game {
namespace {

// Shows the state a tile has just entered.
void showTileState(RouteViewPort* view, int32_t cellIndex, const TileStateDefinition& state)
{
    // With no view the tile's state still changes; only the mesh swap and animation are skipped.
    if (!view)
        return;
    // The mesh is swapped first, and the animation call gets the same mesh id together with the
    // state's animation and loop setting.
    view->setTileMesh(cellIndex, state.MeshId);
    view->playTileAnimation(cellIndex, state.MeshId, state.AnimId, state.AnimLoops);
}

} // namespace

void HexGrid::setTileState(HexCoord coord, const TileDefinition& definition, float rotation,
                           const std::string& stateId)
{
    HexCellPtr cell = getCell(coord);
    if (!cell)
        return;
    // Any earlier tile state on the cell is replaced. A coordinate with no cell ignores the call,
    // so neither state nor rotation is set.
    cell->tileState = std::make_shared<TileState>(definition, stateId);
    // Half the angle goes into the sine and cosine, as for a turn about a single axis. For
    // example, a rotation of pi gives half = pi/2 and so {0, 0, -1, about 0}.
    double half = static_cast<double>(rotation) / 2.0;
    cell->rotation = VQ::Quaternion{0.0, 0.0, -std::sin(half), std::cos(half)};
}

void HexGrid::addTrigger(HexCoord coord, const RouteLayoutTrigger* trigger)
{
    HexCellPtr cell = getCell(coord);
    // Each trigger starts with its flag false. Adding the same trigger twice stores it twice,
    // because nothing checks for duplicates.
    if (cell)
        cell->triggers.push_back(std::make_shared<HexCell::Trigger>(trigger, false));
}

void HexGrid::advanceTileTurns(WorldPorts* ports)
{
    // The view is fetched lazily, at most once per call and only when some tile changes, so a
    // round with no changes never asks the ports.
    std::shared_ptr<RouteViewPort> view;
    for (const HexCellPtr& cell : cells_) {
        if (!cell || !cell->tileState)
            continue;
        // Only tiles whose advanceTurn reports true are shown again; the others keep their current
        // mesh and animation.
        if (!cell->tileState->advanceTurn())
            continue;
        if (!view && ports)
            view = ports->routeView();
        // The cell's index, not its coordinate, addresses the view.
        showTileState(view.get(), cellIndex(cell->coord), cell->tileState->state());
    }
}

void HexGrid::advanceTileTimes(double dt, WorldPorts* ports)
{
    std::shared_ptr<RouteViewPort> view;
    for (const HexCellPtr& cell : cells_) {
        if (!cell || !cell->tileState)
            continue;
        TileState& tile = *cell->tileState;
        // Elapsed time drives these changes, unlike the per-round ones in advanceTileTurns.
        if (!tile.advanceTime(dt))
            continue;
        if (!view && ports)
            view = ports->routeView();
        showTileState(view.get(), cellIndex(cell->coord), tile.state());
        const std::string& soundId = tile.state().SoundId;
        // Sound plays only on time-driven changes and only when the new state names one. It is
        // keyed by the hash of the tile definition's id and placed at the cell's position.
        if (!soundId.empty())
            playWorldSound(static_cast<int32_t>(hashString(tile.definition().id)), soundId, cell->position);
    }
}

} // namespace Game

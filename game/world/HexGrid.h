// The hex grid a route is played on: offset coordinates, cells with their six
// neighbour links, holes, world geometry for both orientations, the tile
// states on the cells and the path searches over the links.
// No lock of its own: the owner of the route guards it (the route's mutex).
#pragma once

#include "engine/core/Maths.h"
#include "game/data/HexCoord.h"
#include "game/data/NameTables.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Game {

struct RouteLayoutTrigger;
struct TileDefinition;
class TileState;
class GamePiece;
class WorldPorts;

// One cell of a grid. Held by the grid and by its neighbours.
struct HexCell {
    using Trigger = std::pair<const RouteLayoutTrigger*, bool>; // (trigger, fired)

    HexCoord coord;
    VQ::Vec3 position;
    VQ::Quaternion rotation{0.0, 0.0, 0.0, 1.0};
    std::vector<std::shared_ptr<Trigger>> triggers;
    // By direction slot 0 to 5; empty where the grid ends or at a hole.
    std::array<std::shared_ptr<HexCell>, 6> neighbours;
    std::shared_ptr<TileState> tileState;
    std::shared_ptr<GamePiece> occupant;
    std::set<int32_t> lanes;
};

using HexCellPtr = std::shared_ptr<HexCell>;
// Decides whether a search may enter a cell; an empty filter admits every cell.
using HexCellFilter = std::function<bool(const HexCellPtr&)>;
// Tile group -> cost of entering a cell of that group. Empty: every step
// costs 1. Not empty: groups without an entry are never entered.
using TileCosts = std::map<TileGroup, int32_t>;

class HexGrid {
public:
    // Orientation false: pointy-top cells, odd rows shifted by half a width
    // along +x (route grids). True: flat-top cells, odd columns shifted by
    // half a width along +y (the city map).
    HexGrid(int32_t xsize, int32_t ysize, bool orientation);
    // Clears every cell's neighbour links, so the mutual references do not
    // keep the cells (and their tile states and occupants) alive.
    ~HexGrid();
    HexGrid(const HexGrid&) = delete;
    HexGrid& operator=(const HexGrid&) = delete;

    int32_t xsize() const { return xsize_; }
    int32_t ysize() const { return ysize_; }
    bool orientation() const { return orientation_; }
    const std::vector<HexCellPtr>& cells() const { return cells_; }

    // x * ysize + y, or -1 outside the grid.
    int32_t cellIndex(HexCoord coord) const;
    // Empty outside the grid and at a hole.
    HexCellPtr getCell(HexCoord coord) const;
    HexCellPtr cellAt(const VQ::Vec3& point) const;
    // Makes a hole: no neighbour links back to the cell any more. Nothing
    // happens outside the grid or at an existing hole.
    void removeCell(HexCoord coord);

    // Cell centre in the world (z = 0).
    static VQ::Vec3 coordToPoint(HexCoord coord, bool orientation);
    // The cell whose hexagon holds the point; may lie outside any grid.
    // A point a million units or more out, or not finite, gives FarOffGrid.
    static HexCoord pointToCoord(const VQ::Vec3& point, bool orientation);
    static constexpr HexCoord FarOffGrid{-1000000000, -1000000000};
    // The coordinate one step from `coord` in direction slot 0 to 5.
    static HexCoord neighbourCoord(HexCoord coord, int slot, bool orientation);

    // Tile states (HexGrid_tiles.cpp). The view and sound calls go through
    // `ports` (may be null: nothing is shown or played).
    // Throws std::out_of_range when the tile has no state `stateId`.
    void setTileState(HexCoord coord, const TileDefinition& definition, float rotation, const std::string& stateId);
    void addTrigger(HexCoord coord, const RouteLayoutTrigger* trigger);
    // Once per round.
    void advanceTileTurns(WorldPorts* ports);
    // Every tick during play.
    void advanceTileTimes(double dt, WorldPorts* ports);

    // Path searches (HexGrid_paths.cpp). A start or target that names no
    // cell gives an empty result.
    std::vector<std::pair<HexCellPtr, int32_t>> reachableCells(HexCoord start) const;
    std::vector<HexCellPtr> findPath(HexCoord from, HexCoord to, int32_t maxSteps,
                                     const HexCellFilter& filter, const TileCosts& costs) const;
    std::vector<HexCellPtr> findPathToLane(HexCoord from, const std::vector<int32_t>& lanes, int32_t maxSteps,
                                           const HexCellFilter& filter, const TileCosts& costs) const;

private:
    // The links and places of the cells as the path searches walk them: one
    // flat array by cell index, far quicker to walk than the cells
    // themselves. Kept in step with the cells' links by the constructor and
    // removeCell, the only places that change them.
    struct SearchCell {
        std::array<int32_t, 6> neighbours; // cell indexes; -1 where no link
        VQ::Vec3 position;
        HexCoord coord;
    };

    int32_t xsize_;
    int32_t ysize_;
    bool orientation_;
    std::vector<HexCellPtr> cells_;
    std::vector<SearchCell> searchCells_;
};

} // namespace Game

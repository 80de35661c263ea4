// Searches over a grid's links: the cells one step away, the cheapest path to
// a cell (ties broken towards the target) and the cheapest path to a lane.
// Each call keeps its working lists to itself; nothing is shared between calls.
#include "game/world/HexGrid.h"

#include "game/world/TileState.h"

#include <algorithm>
#include <climits>

namespace Game {
namespace {

constexpr int32_t Unvisited = -2;
constexpr int32_t NoParent = -1;
constexpr int32_t NotAsked = -2;

// A record of the open list. It carries its own tie-break keys, so the heap
// compares records without reaching into the cells.
struct PathRecord {
    int32_t cellIndex;
    int32_t parentIndex;
    int32_t steps;
    int32_t cost;
    float key; // steps + estimate, in float (findPath only)
    int32_t x; // the cell's coordinates (findPath's last ties)
    int32_t y;
};

// Heap order: returns true when `a` comes after `b` (the heap's top is the
// record that no other record precedes).
struct PathAfter {
    bool operator()(const PathRecord& a, const PathRecord& b) const
    {
        if (a.cost != b.cost)
            return a.cost > b.cost;
        if (a.key != b.key)
            return a.key > b.key;
        if (a.x != b.x)
            return a.x < b.x;
        return a.y < b.y;
    }
};

struct LaneAfter {
    bool operator()(const PathRecord& a, const PathRecord& b) const
    {
        if (a.cost != b.cost)
            return a.cost > b.cost;
        if (a.steps != b.steps)
            return a.steps > b.steps;
        return a.cellIndex > b.cellIndex;
    }
};

// What one search knows of each cell, in one array: the parent with which the
// cell was first taken; the cheapest cost pushed so far and the fewest steps
// at that cost; and the cost of entering the cell, asked of the filter and
// the costs once.
struct CellWork {
    int32_t parent = Unvisited;
    int32_t cheapest = INT32_MAX;
    int32_t cheapestSteps = INT32_MAX;
    int32_t stepCost = NotAsked;
};

// Whether a record for the cell with that cost and step count could still be
// taken before every record already pushed for it. A dearer record never
// can; at equal cost, neither can one with as many steps or more: for the
// same cell the other keys (the estimate, the coordinates, the cell) are the
// same, so it would at best tie on every key, and of records that tie on
// every key the one pushed first is the one taken. Leaving such records out
// keeps the open list near one record per cell.
bool worthPushing(CellWork& work, int32_t cost, int32_t steps)
{
    if (cost > work.cheapest || (cost == work.cheapest && steps >= work.cheapestSteps))
        return false;
    work.cheapest = cost;
    work.cheapestSteps = steps;
    return true;
}

float squaredDistance(const VQ::Vec3& a, const VQ::Vec3& b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The cost of entering `cell`, or -1 when it may not be entered.
int32_t stepCost(const HexCellPtr& cell, const HexCellFilter& filter, const TileCosts& costs)
{
    if (filter && !filter(cell))
        return -1;
    if (costs.empty())
        return 1;
    if (!cell->tileState)
        return -1;
    auto it = costs.find(cell->tileState->group());
    return it == costs.end() ? -1 : it->second;
}

int32_t cachedStepCost(CellWork& work, const HexCellPtr& cell, const HexCellFilter& filter, const TileCosts& costs)
{
    if (work.stepCost == NotAsked)
        work.stepCost = stepCost(cell, filter, costs);
    return work.stepCost;
}

std::vector<HexCellPtr> buildPath(const std::vector<HexCellPtr>& cells, const std::vector<CellWork>& work, int32_t target)
{
    std::vector<HexCellPtr> path;
    for (int32_t index = target; index != NoParent; index = work[static_cast<std::size_t>(index)].parent)
        path.push_back(cells[static_cast<std::size_t>(index)]);
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

std::vector<std::pair<HexCellPtr, int32_t>> HexGrid::reachableCells(HexCoord start) const
{
    std::vector<std::pair<HexCellPtr, int32_t>> result;
    HexCellPtr cell = getCell(start);
    if (!cell)
        return result;
    result.emplace_back(cell, 0);
    for (const HexCellPtr& neighbour : cell->neighbours) {
        if (neighbour)
            result.emplace_back(neighbour, 1);
    }
    return result;
}

std::vector<HexCellPtr> HexGrid::findPath(HexCoord from, HexCoord to, int32_t maxSteps,
                                          const HexCellFilter& filter, const TileCosts& costs) const
{
    HexCellPtr start = getCell(from);
    HexCellPtr target = getCell(to);
    if (!start || !target)
        return {};
    const int32_t targetIndex = cellIndex(to);
    const VQ::Vec3 targetPosition = target->position;

    std::vector<CellWork> work(cells_.size());
    std::vector<PathRecord> open;
    open.reserve(64);
    open.push_back({cellIndex(from), NoParent, 0, 0, 0.0f, from.x, from.y});
    PathAfter after;
    bool found = false;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), after);
        const PathRecord record = open.back();
        open.pop_back();
        CellWork& taken = work[static_cast<std::size_t>(record.cellIndex)];
        if (taken.parent != Unvisited)
            continue;
        taken.parent = record.parentIndex;
        if (record.cellIndex == targetIndex) {
            found = true;
            break;
        }
        if (record.steps >= maxSteps)
            continue;
        for (const int32_t index : searchCells_[static_cast<std::size_t>(record.cellIndex)].neighbours) {
            if (index < 0)
                continue;
            CellWork& next = work[static_cast<std::size_t>(index)];
            if (next.parent != Unvisited)
                continue;
            const int32_t cost = cachedStepCost(next, cells_[static_cast<std::size_t>(index)], filter, costs);
            if (cost < 0 || !worthPushing(next, record.cost + cost, record.steps + 1))
                continue;
            const SearchCell& neighbour = searchCells_[static_cast<std::size_t>(index)];
            const float estimate = squaredDistance(neighbour.position, targetPosition);
            open.push_back({index, record.cellIndex, record.steps + 1, record.cost + cost,
                            static_cast<float>(record.steps + 1) + estimate, neighbour.coord.x, neighbour.coord.y});
            std::push_heap(open.begin(), open.end(), after);
        }
    }
    if (!found)
        return {};
    return buildPath(cells_, work, targetIndex);
}

std::vector<HexCellPtr> HexGrid::findPathToLane(HexCoord from, const std::vector<int32_t>& lanes, int32_t maxSteps,
                                                const HexCellFilter& filter, const TileCosts& costs) const
{
    HexCellPtr start = getCell(from);
    if (!start || lanes.empty())
        return {};

    std::vector<CellWork> work(cells_.size());
    std::vector<PathRecord> open;
    open.reserve(64);
    open.push_back({cellIndex(from), NoParent, 0, 0, 0.0f, from.x, from.y});
    LaneAfter after;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), after);
        const PathRecord record = open.back();
        open.pop_back();
        CellWork& taken = work[static_cast<std::size_t>(record.cellIndex)];
        if (taken.parent != Unvisited)
            continue;
        taken.parent = record.parentIndex;
        const HexCell& cell = *cells_[static_cast<std::size_t>(record.cellIndex)];
        for (int32_t lane : lanes) {
            if (cell.lanes.count(lane) != 0)
                return buildPath(cells_, work, record.cellIndex);
        }
        if (record.steps >= maxSteps)
            continue;
        for (const int32_t index : searchCells_[static_cast<std::size_t>(record.cellIndex)].neighbours) {
            if (index < 0)
                continue;
            CellWork& next = work[static_cast<std::size_t>(index)];
            if (next.parent != Unvisited)
                continue;
            const int32_t cost = cachedStepCost(next, cells_[static_cast<std::size_t>(index)], filter, costs);
            if (cost < 0 || !worthPushing(next, record.cost + cost, record.steps + 1))
                continue;
            open.push_back({index, record.cellIndex, record.steps + 1, record.cost + cost, 0.0f, 0, 0});
            std::push_heap(open.begin(), open.end(), after);
        }
    }
    return {};
}

} // namespace Game

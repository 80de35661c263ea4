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

struct PathRecord {
    HexCell* cell;
    int32_t cellIndex;
    int32_t parentIndex;
    int32_t steps;
    int32_t cost;
    float estimate;
    float key; // steps + estimate, in float, kept for the heap's comparisons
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
        if (a.cell->coord.x != b.cell->coord.x)
            return a.cell->coord.x < b.cell->coord.x;
        return a.cell->coord.y < b.cell->coord.y;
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

std::vector<HexCellPtr> buildPath(const std::vector<HexCellPtr>& cells, const std::vector<int32_t>& parents, int32_t target)
{
    std::vector<HexCellPtr> path;
    for (int32_t index = target; index != NoParent; index = parents[index])
        path.push_back(cells[index]);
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

    std::vector<int32_t> parents(cells_.size(), Unvisited);
    // The cheapest cost pushed so far per cell: a dearer record for the same
    // cell could never be taken first, so it is not pushed at all.
    std::vector<int32_t> cheapest(cells_.size(), INT32_MAX);
    std::vector<PathRecord> open;
    open.push_back({start.get(), cellIndex(from), NoParent, 0, 0, 0.0f, 0.0f});
    PathAfter after;
    bool found = false;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), after);
        PathRecord record = open.back();
        open.pop_back();
        if (parents[record.cellIndex] != Unvisited)
            continue;
        parents[record.cellIndex] = record.parentIndex;
        if (record.cellIndex == targetIndex) {
            found = true;
            break;
        }
        if (record.steps >= maxSteps)
            continue;
        for (const HexCellPtr& neighbour : record.cell->neighbours) {
            if (!neighbour)
                continue;
            int32_t index = cellIndex(neighbour->coord);
            if (parents[index] != Unvisited)
                continue;
            int32_t cost = stepCost(neighbour, filter, costs);
            if (cost < 0 || record.cost + cost > cheapest[index])
                continue;
            cheapest[index] = record.cost + cost;
            float estimate = squaredDistance(neighbour->position, targetPosition);
            open.push_back({neighbour.get(), index, record.cellIndex, record.steps + 1, record.cost + cost, estimate,
                            static_cast<float>(record.steps + 1) + estimate});
            std::push_heap(open.begin(), open.end(), after);
        }
    }
    if (!found)
        return {};
    return buildPath(cells_, parents, targetIndex);
}

std::vector<HexCellPtr> HexGrid::findPathToLane(HexCoord from, const std::vector<int32_t>& lanes, int32_t maxSteps,
                                                const HexCellFilter& filter, const TileCosts& costs) const
{
    HexCellPtr start = getCell(from);
    if (!start || lanes.empty())
        return {};

    std::vector<int32_t> parents(cells_.size(), Unvisited);
    std::vector<int32_t> cheapest(cells_.size(), INT32_MAX);
    std::vector<PathRecord> open;
    open.push_back({start.get(), cellIndex(from), NoParent, 0, 0, 0.0f, 0.0f});
    LaneAfter after;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), after);
        PathRecord record = open.back();
        open.pop_back();
        if (parents[record.cellIndex] != Unvisited)
            continue;
        parents[record.cellIndex] = record.parentIndex;
        for (int32_t lane : lanes) {
            if (record.cell->lanes.count(lane) != 0)
                return buildPath(cells_, parents, record.cellIndex);
        }
        if (record.steps >= maxSteps)
            continue;
        for (const HexCellPtr& neighbour : record.cell->neighbours) {
            if (!neighbour)
                continue;
            int32_t index = cellIndex(neighbour->coord);
            if (parents[index] != Unvisited)
                continue;
            int32_t cost = stepCost(neighbour, filter, costs);
            if (cost < 0 || record.cost + cost > cheapest[index])
                continue;
            cheapest[index] = record.cost + cost;
            open.push_back({neighbour.get(), index, record.cellIndex, record.steps + 1, record.cost + cost, 0.0f, 0.0f});
            std::push_heap(open.begin(), open.end(), after);
        }
    }
    return {};
}

} // namespace Game

// The path searches on a generated 64x64 route grid (with holes) against a
// plain breadth-first search over the same links as the floor.
#include "game/world/HexGrid.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <random>

namespace {

using Game::HexCellPtr;
using Game::HexCoord;
using Game::HexGrid;

constexpr int32_t NoLimit = 2147483647;

std::shared_ptr<HexGrid> makeGrid(int32_t size)
{
    auto grid = std::make_shared<HexGrid>(size, size, false);
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int32_t x = 1; x < size - 1; ++x) {
        for (int32_t y = 1; y < size - 1; ++y) {
            if (u(rng) < 0.1)
                grid->removeCell({x, y});
        }
    }
    // One lane along the far column.
    for (int32_t y = 0; y < size; ++y)
        grid->getCell({size - 1, y})->lanes.insert(3);
    return grid;
}

const std::shared_ptr<HexGrid>& grid64()
{
    static const std::shared_ptr<HexGrid> grid = makeGrid(64);
    return grid;
}

// Breadth-first search from corner to corner: the floor.
void BM_PlainBfs(benchmark::State& state)
{
    const HexGrid& grid = *grid64();
    HexCoord from{0, 0}, to{63, 63};
    for (auto _ : state) {
        std::vector<int32_t> parent(grid.cells().size(), -2);
        std::deque<Game::HexCell*> open;
        int32_t start = grid.cellIndex(from);
        parent[start] = -1;
        open.push_back(grid.cells()[start].get());
        int32_t target = grid.cellIndex(to);
        while (!open.empty()) {
            Game::HexCell* cell = open.front();
            open.pop_front();
            int32_t index = grid.cellIndex(cell->coord);
            if (index == target)
                break;
            for (const HexCellPtr& n : cell->neighbours) {
                if (!n)
                    continue;
                int32_t ni = grid.cellIndex(n->coord);
                if (parent[ni] != -2)
                    continue;
                parent[ni] = index;
                open.push_back(n.get());
            }
        }
        benchmark::DoNotOptimize(parent.data());
    }
}
BENCHMARK(BM_PlainBfs);

void BM_ReachableCells(benchmark::State& state)
{
    const HexGrid& grid = *grid64();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.reachableCells({31, 31}));
}
BENCHMARK(BM_ReachableCells);

void BM_FindPathCornerToCorner(benchmark::State& state)
{
    const HexGrid& grid = *grid64();
    Game::HexCellFilter filter = [](const HexCellPtr& c) { return !c->occupant; };
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.findPath({0, 0}, {63, 63}, NoLimit, filter, {}));
}
BENCHMARK(BM_FindPathCornerToCorner);

void BM_FindPathPoliceLimit(benchmark::State& state)
{
    const HexGrid& grid = *grid64();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.findPath({30, 30}, {34, 33}, 4, {}, {}));
}
BENCHMARK(BM_FindPathPoliceLimit);

void BM_FindPathToLane(benchmark::State& state)
{
    const HexGrid& grid = *grid64();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.findPathToLane({0, 32}, {3}, NoLimit, {}, {}));
}
BENCHMARK(BM_FindPathToLane);

} // namespace

// The path searches on the largest shipped route grid (built from the route
// library as a route builds it: holes where the layout has no tile) and on a
// generated 64x64 route grid with holes, each against a plain breadth-first
// search over the same links as the floor.
#include "engine/core/Files.h"
#include "game/data/PieceLibrary.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/world/HexGrid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <random>

namespace {

using Game::HexCellPtr;
using Game::HexCoord;
using Game::HexGrid;

// The largest int32_t. Passed as the limit so a search is not cut short, unlike the limit of 4 in
// findPathPoliceLimit.
constexpr int32_t NoLimit = 2147483647;

struct BenchGrid {
    std::string name;
    std::shared_ptr<HexGrid> grid;
    HexCoord from, to;          // two far apart cells
    std::vector<int32_t> lanes; // lanes the lane search looks for
    Game::TileCosts costs;      // a walker's tile costs
};

// Scans cells() from the front, or from the back, skipping null entries for holes. Returns a
// default HexCoord if every cell is a hole.
HexCoord firstCell(const HexGrid& grid, bool fromEnd)
{
    const auto& cells = grid.cells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto& c = cells[fromEnd ? cells.size() - 1 - i : i];
        if (c)
            return c->coord;
    }
    return {};
}

// Built once on first use. Seed 42 gives the same holes on every run.
const BenchGrid& generated()
{
    static const BenchGrid g = [] {
        BenchGrid b;
        b.name = "generated 64x64";
        b.grid = std::make_shared<HexGrid>(64, 64, false);
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        // Only the interior x and y from 1 to 62 can lose cells, each with probability 0.1. The
        // border ring stays whole, so the corners used as from and to and the lane column at x 63
        // always exist.
        for (int32_t x = 1; x < 63; ++x) {
            for (int32_t y = 1; y < 63; ++y) {
                if (u(rng) < 0.1)
                    b.grid->removeCell({x, y});
            }
        }
        for (int32_t y = 0; y < 64; ++y)
            b.grid->getCell({63, y})->lanes.insert(3);
        b.from = {0, 0};
        b.to = {63, 63};
        b.lanes = {3};
        return b;
    }();
    return g;
}

// The shipped layout with the most cells, with the lanes of a story route
// played on it.
const BenchGrid& shipped()
{
    // The libraries are statics, so they last as long as the grid built from them.
    static const BenchGrid g = [] {
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        static Game::TileLibrary tiles;
        static Game::PieceLibrary pieces;
        static Game::RouteLibrary routes;
        tiles.load();
        pieces.load();
        routes.load();
        const Game::RouteLayout* largest = nullptr;
        // Chooses by area xsize * ysize. Ties keep the layout found first.
        for (const auto& [id, layout] : routes.getRouteLayouts()) {
            if (!largest || layout.tiles.xsize() * layout.tiles.ysize() > largest->tiles.xsize() * largest->tiles.ysize())
                largest = &layout;
        }
        BenchGrid b;
        // With no layouts, the result has an empty name and a null grid.
        if (!largest)
            return b;
        auto xsize = static_cast<int32_t>(largest->tiles.xsize());
        auto ysize = static_cast<int32_t>(largest->tiles.ysize());
        b.name = "shipped " + largest->id;
        b.grid = std::make_shared<HexGrid>(xsize, ysize, false);
        for (int32_t x = 0; x < xsize; ++x) {
            for (int32_t y = 0; y < ysize; ++y) {
                const Game::RouteLayoutTile& t = largest->tiles.at(x, y);
                // An empty tile id leaves a hole, as a route build does.
                if (t.tileId.empty())
                    b.grid->removeCell({x, y});
                else
                    b.grid->setTileState({x, y}, tiles.getTile(t.tileId), t.rotation, t.stateId);
            }
        }
        // Gathers lanes from every story route on this layout. Coordinates that are holes or off
        // the grid are skipped, and one lane id is pushed per lane, so an id can repeat across
        // routes.
        for (const auto& [id, route] : routes.getStoryRoutes()) {
            if (route.routeLayoutId != largest->id)
                continue;
            for (const Game::Lane& lane : route.lanes) {
                for (HexCoord c : lane.cells) {
                    if (auto cell = b.grid->getCell(c))
                        cell->lanes.insert(lane.id);
                }
                b.lanes.push_back(lane.id);
            }
        }
        // From and to are the first and last live cells in cells() order.
        b.from = firstCell(*b.grid, false);
        b.to = firstCell(*b.grid, true);
        if (b.lanes.empty()) {
            // No story route walks lanes here: use the far column as one.
            b.lanes = {1};
            for (int32_t y = 0; y < ysize; ++y) {
                if (auto cell = b.grid->getCell({xsize - 1, y}))
                    cell->lanes.insert(1);
            }
        }
        int live = 0;
        for (const auto& c : b.grid->cells())
            live += c ? 1 : 0;
        // The label becomes "shipped <id> <x>x<y>, <n> cells".
        b.name += " " + std::to_string(xsize) + "x" + std::to_string(ysize) + ", " + std::to_string(live) + " cells";
        // The walker piece's tile costs feed findPathWithCosts.
        b.costs = pieces.getPiece("walker").tileCosts;
        return b;
    }();
    return g;
}

using GridSource = const BenchGrid& (*)();

// The floor: a breadth-first search over the same links from the same start
// to the same target, with no costs, filter or order among equals.
void runPlainBfs(const BenchGrid& b)
{
    const HexGrid& grid = *b.grid;
    // A value of -2 marks an unvisited cell, -1 marks the start, and any other value is the
    // parent's index. The search stops once the target is dequeued, and no path is rebuilt.
    std::vector<int32_t> parent(grid.cells().size(), -2);
    std::deque<Game::HexCell*> open;
    int32_t start = grid.cellIndex(b.from);
    int32_t target = grid.cellIndex(b.to);
    parent[start] = -1;
    open.push_back(grid.cells()[start].get());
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
    // Keeps the parent table, and so the search filling it, from being optimised away.
    benchmark::DoNotOptimize(parent.data());
}

void plainBfs(benchmark::State& state, GridSource source)
{
    const BenchGrid& b = source();
    state.SetLabel(b.name);
    for (auto _ : state)
        runPlainBfs(b);
}

// The searches and the floor in turn on each iteration, so that load on the
// machine falls on both alike; the counters are each search's time over the
// floor's.
void ratioToBfs(benchmark::State& state, GridSource source)
{
    const BenchGrid& b = source();
    state.SetLabel(b.name);
    // Skips occupied cells in findPath only; the lane search gets no filter, as in the separate
    // benchmarks.
    Game::HexCellFilter filter = [](const HexCellPtr& c) { return !c->occupant; };
    double path = 0, lane = 0, floor = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(b.grid->findPath(b.from, b.to, NoLimit, filter, {}));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(b.grid->findPathToLane(b.from, b.lanes, NoLimit, {}, {}));
        auto t2 = std::chrono::steady_clock::now();
        runPlainBfs(b);
        auto t3 = std::chrono::steady_clock::now();
        path += std::chrono::duration<double>(t1 - t0).count();
        lane += std::chrono::duration<double>(t2 - t1).count();
        floor += std::chrono::duration<double>(t3 - t2).count();
    }
    // The ratios divide summed seconds. For example, 3 ms of path search against 1 ms of floor
    // gives 3.0. A zero floor reports 0 instead of dividing.
    state.counters["findPath_ratio"] = floor > 0 ? path / floor : 0;
    state.counters["findPathToLane_ratio"] = floor > 0 ? lane / floor : 0;
}

void reachableCells(benchmark::State& state, GridSource source)
{
    const BenchGrid& b = source();
    state.SetLabel(b.name);
    HexCoord middle{b.grid->xsize() / 2, b.grid->ysize() / 2};
    // If the middle coordinate is a hole, the search starts from b.from instead.
    if (!b.grid->getCell(middle))
        middle = b.from;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.grid->reachableCells(middle));
}

void findPath(benchmark::State& state, GridSource source)
{
    const BenchGrid& b = source();
    state.SetLabel(b.name);
    Game::HexCellFilter filter = [](const HexCellPtr& c) { return !c->occupant; };
    for (auto _ : state)
        benchmark::DoNotOptimize(b.grid->findPath(b.from, b.to, NoLimit, filter, {}));
}

void findPathWithCosts(benchmark::State& state, GridSource source)
{
    const BenchGrid& b = source();
    state.SetLabel(b.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.grid->findPath(b.from, b.to, NoLimit, {}, b.costs));
}

void findPathPoliceLimit(benchmark::State& state, GridSource source)
{
    const BenchGrid& b = source();
    state.SetLabel(b.name);
    // A limit of 4 stops the search at that bound instead of crossing the grid.
    for (auto _ : state)
        benchmark::DoNotOptimize(b.grid->findPath(b.from, b.to, 4, {}, {}));
}

void findPathToLane(benchmark::State& state, GridSource source)
{
    const BenchGrid& b = source();
    state.SetLabel(b.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.grid->findPathToLane(b.from, b.lanes, NoLimit, {}, {}));
}

// Each capture names its grid and passes the matching source function, which builds its grid on
// first use.
BENCHMARK_CAPTURE(plainBfs, shipped, shipped);
BENCHMARK_CAPTURE(reachableCells, shipped, shipped);
BENCHMARK_CAPTURE(findPath, shipped, shipped);
BENCHMARK_CAPTURE(findPathWithCosts, shipped, shipped);
BENCHMARK_CAPTURE(findPathToLane, shipped, shipped);
BENCHMARK_CAPTURE(plainBfs, grid64, generated);
BENCHMARK_CAPTURE(reachableCells, grid64, generated);
BENCHMARK_CAPTURE(findPath, grid64, generated);
BENCHMARK_CAPTURE(findPathPoliceLimit, grid64, generated);
BENCHMARK_CAPTURE(findPathToLane, grid64, generated);
BENCHMARK_CAPTURE(ratioToBfs, shipped, shipped);
BENCHMARK_CAPTURE(ratioToBfs, grid64, generated);

} // namespace

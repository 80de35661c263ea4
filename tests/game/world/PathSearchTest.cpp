// Path searches checked against a plain Dijkstra written here over the same
// links, filter and costs, on random grids with holes; plus the tie-break
// rules, observed through the order in which the filter is asked.
#include "game/data/TileLibrary.h"
#include "game/world/HexGrid.h"
#include "game/world/TileState.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <queue>
#include <random>

namespace Game {
namespace {

// Checks HexGrid's path searches against a Dijkstra oracle written here over the same links,
// filter and entry costs, with NoLimit, the largest int32, as a step limit that never binds.
// Random grids get removed cells and filter-blocked cells from a seeded generator; walkCost
// replays each found path to prove it follows links, enters only admitted cells and costs what
// Dijkstra says. Tile costs come from setGroups, which gives each live cell a one-state tile of a
// random group, priced per group by a TileCosts map. Tie-break rules are checked by recording the
// order in which findPath asks its filter about cells.
constexpr int32_t NoLimit = 2147483647;

// Cost of entering a cell; -1 when it may not be entered.
using CostOf = std::function<int32_t(const HexCellPtr&)>;

// Cheapest cost from `from` to every cell (INT_MAX where unreachable).
std::vector<int64_t> dijkstra(const HexGrid& grid, HexCoord from, const CostOf& costOf)
{
    // INT64_MAX marks unreachable, holes included; indices follow grid.cellIndex, and removed
    // cells stay in cells() as null entries.
    std::vector<int64_t> best(grid.cells().size(), INT64_MAX);
    using Entry = std::pair<int64_t, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    // The start must be a live cell of the grid; callers pick it from liveCells.
    best[grid.cellIndex(from)] = 0;
    open.push({0, grid.cellIndex(from)});
    while (!open.empty()) {
        auto [cost, index] = open.top();
        open.pop();
        // An entry whose cost no longer matches best was superseded by a cheaper push and is
        // skipped.
        if (cost != best[index])
            continue;
        // Null slots are the grid's edge or a removed cell.
        for (const auto& n : grid.cells()[index]->neighbours) {
            if (!n)
                continue;
            // Cost is charged on the cell entered, never on the start; a negative value forbids
            // entry.
            int32_t step = costOf(n);
            if (step < 0)
                continue;
            int32_t ni = grid.cellIndex(n->coord);
            if (cost + step < best[ni]) {
                best[ni] = cost + step;
                open.push({best[ni], ni});
            }
        }
    }
    return best;
}

// Checks that `path` is a walk over links from `from`, entering only cells
// that may be entered, and returns its cost.
int64_t walkCost(const std::vector<HexCellPtr>& path, HexCoord from, const CostOf& costOf)
{
    EXPECT_FALSE(path.empty());
    if (path.empty())
        return -1;
    EXPECT_EQ(path.front()->coord, from);
    int64_t total = 0;
    // Starting at index 1 leaves the start uncharged, as in the oracle; each later cell must be
    // linked from the one before it.
    for (std::size_t i = 1; i < path.size(); ++i) {
        bool linked = false;
        for (const auto& n : path[i - 1]->neighbours)
            linked = linked || n == path[i];
        EXPECT_TRUE(linked) << "step " << i << " is not a link";
        int32_t step = costOf(path[i]);
        EXPECT_GE(step, 0) << "step " << i << " enters a forbidden cell";
        total += step;
    }
    return total;
}

struct RandomGrid {
    std::shared_ptr<HexGrid> grid;
    // One entry per cell index, holes included; a nonzero entry makes the filter refuse that cell.
    std::vector<char> blocked; // by cell index: the filter's refusals
};

RandomGrid makeGrid(std::mt19937& rng, int32_t xsize, int32_t ysize, double holes, double blocked)
{
    RandomGrid r{std::make_shared<HexGrid>(xsize, ysize, false), {}};
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int32_t x = 0; x < xsize; ++x) {
        for (int32_t y = 0; y < ysize; ++y) {
            // Each cell is removed with probability holes; blocked is then drawn for every index,
            // so a hole may also be marked, which has no effect since it has no cell.
            if (u(rng) < holes)
                r.grid->removeCell({x, y});
        }
    }
    r.blocked.resize(r.grid->cells().size());
    for (auto& b : r.blocked)
        b = u(rng) < blocked;
    return r;
}

std::vector<HexCoord> liveCells(const HexGrid& grid)
{
    std::vector<HexCoord> live;
    for (const auto& c : grid.cells()) {
        if (c)
            live.push_back(c->coord);
    }
    return live;
}

struct RandomCase {
    int32_t xsize, ysize;
    double holes, blocked;
    unsigned seed;
};

class PathOracleTest : public ::testing::TestWithParam<RandomCase> {};

TEST_P(PathOracleTest, FindPathCostEqualsDijkstra)
{
    const RandomCase& rc = GetParam();
    std::mt19937 rng(rc.seed);
    for (int round = 0; round < 6; ++round) {
        RandomGrid g = makeGrid(rng, rc.xsize, rc.ysize, rc.holes, rc.blocked);
        const HexGrid& grid = *g.grid;
        // costOf turns the filter into unit costs or -1, so the Dijkstra distance equals the step
        // count findPath must match.
        HexCellFilter filter = [&](const HexCellPtr& c) { return !g.blocked[grid.cellIndex(c->coord)]; };
        CostOf costOf = [&](const HexCellPtr& c) { return filter(c) ? 1 : -1; };
        auto live = liveCells(grid);
        ASSERT_FALSE(live.empty());
        std::uniform_int_distribution<std::size_t> pick(0, live.size() - 1);
        for (int q = 0; q < 15; ++q) {
            HexCoord from = live[pick(rng)];
            auto best = dijkstra(grid, from, costOf);
            for (int t = 0; t < 8; ++t) {
                HexCoord to = live[pick(rng)];
                auto path = grid.findPath(from, to, NoLimit, filter, {});
                int64_t expected = best[grid.cellIndex(to)];
                // A search to the start itself returns just the start.
                if (from == to) {
                    ASSERT_EQ(path.size(), 1u);
                    continue;
                }
                if (expected == INT64_MAX) {
                    EXPECT_TRUE(path.empty());
                    continue;
                }
                ASSERT_FALSE(path.empty()) << "no path where Dijkstra finds cost " << expected;
                EXPECT_EQ(path.back()->coord, to);
                EXPECT_EQ(walkCost(path, from, costOf), expected);
                // With unit costs a step limit below the distance finds nothing.
                EXPECT_TRUE(grid.findPath(from, to, static_cast<int32_t>(expected) - 1, filter, {}).empty());
                // A limit equal to the distance must succeed with distance + 1 cells, the start
                // included; e.g. distance 4 gives 5 cells.
                EXPECT_EQ(grid.findPath(from, to, static_cast<int32_t>(expected), filter, {}).size(),
                          static_cast<std::size_t>(expected) + 1);
            }
        }
    }
}

TEST_P(PathOracleTest, FindPathToLaneReachesTheCheapestLaneCell)
{
    const RandomCase& rc = GetParam();
    std::mt19937 rng(rc.seed + 100);
    for (int round = 0; round < 6; ++round) {
        RandomGrid g = makeGrid(rng, rc.xsize, rc.ysize, rc.holes, rc.blocked);
        HexGrid& grid = *g.grid;
        // Three lanes over random cells; the search looks for lanes 1 and 2.
        std::uniform_int_distribution<int> lane(0, 12);
        for (const auto& c : grid.cells()) {
            // The conditional draws a lane only for live cells, so holes consume no random
            // numbers.
            int l = c ? lane(rng) : 0;
            if (c && l <= 2)
                c->lanes.insert(l);
        }
        const std::vector<int32_t> wanted{2, 1};
        HexCellFilter filter = [&](const HexCellPtr& c) { return !g.blocked[grid.cellIndex(c->coord)]; };
        CostOf costOf = [&](const HexCellPtr& c) { return filter(c) ? 1 : -1; };
        auto live = liveCells(grid);
        std::uniform_int_distribution<std::size_t> pick(0, live.size() - 1);
        for (int q = 0; q < 25; ++q) {
            HexCoord from = live[pick(rng)];
            auto best = dijkstra(grid, from, costOf);
            // The expected cost is the cheapest distance to any cell in lane 1 or 2; the path may
            // end at any cell reaching that cost.
            int64_t expected = INT64_MAX;
            for (const auto& c : grid.cells()) {
                if (c && (c->lanes.count(1) || c->lanes.count(2)))
                    expected = std::min(expected, best[grid.cellIndex(c->coord)]);
            }
            auto path = grid.findPathToLane(from, wanted, NoLimit, filter, {});
            if (expected == INT64_MAX) {
                EXPECT_TRUE(path.empty());
                continue;
            }
            ASSERT_FALSE(path.empty());
            const auto& end = path.back();
            EXPECT_TRUE(end->lanes.count(1) || end->lanes.count(2));
            EXPECT_EQ(walkCost(path, from, costOf), expected);
        }
    }
}

// The 1 × 12 case is a single column, connected because every row links to the rows above and
// below it.
INSTANTIATE_TEST_SUITE_P(Grids, PathOracleTest,
                         ::testing::Values(RandomCase{8, 8, 0.0, 0.0, 1}, RandomCase{12, 9, 0.15, 0.0, 2},
                                           RandomCase{16, 16, 0.2, 0.15, 3}, RandomCase{5, 30, 0.1, 0.25, 4},
                                           RandomCase{30, 5, 0.3, 0.1, 5}, RandomCase{1, 12, 0.0, 0.0, 6}),
                         [](const ::testing::TestParamInfo<RandomCase>& p) {
                             // Names instances such as 16x16_seed3.
                             return std::to_string(p.param.xsize) + "x" + std::to_string(p.param.ysize) + "_seed" +
                                    std::to_string(p.param.seed);
                         });

TEST(PathSearchTest, ReachableCellsListsTheCellThenItsNeighboursInSlotOrder)
{
    HexGrid grid(4, 4, false);
    grid.removeCell({2, 1});
    struct Case {
        HexCoord start;
        std::vector<HexCoord> expected;
    };
    // Holes and outside starts give an empty list; otherwise the start comes first at distance 0,
    // then each live neighbour at distance 1 in slot order, e.g. corner (0, 0) has only (1, 0) and
    // (0, 1).
    const Case cases[] = {
        {{0, 0}, {{0, 0}, {1, 0}, {0, 1}}},
        {{3, 3}, {{3, 3}, {2, 3}, {3, 2}}},
        {{0, 3}, {{0, 3}, {1, 3}, {0, 2}, {1, 2}}},
        {{1, 1}, {{1, 1}, {2, 2}, {1, 2}, {0, 1}, {1, 0}, {2, 0}}}, // (2, 1) is a hole
        {{2, 1}, {}},
        {{9, 9}, {}},
    };
    for (const Case& c : cases) {
        auto result = grid.reachableCells(c.start);
        ASSERT_EQ(result.size(), c.expected.size()) << c.start.x << "," << c.start.y;
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].first->coord, c.expected[i]);
            EXPECT_EQ(result[i].second, i == 0 ? 0 : 1);
        }
    }
}

TEST(PathSearchTest, EdgeCasesOfFindPath)
{
    HexGrid grid(8, 3, false);
    grid.removeCell({4, 2});
    // A filter refusing every cell; the first case shows that a search from a cell to itself
    // succeeds even under it with no steps allowed.
    auto none = [](const HexCellPtr&) { return false; };
    struct Case {
        const char* name;
        HexCoord from, to;
        int32_t maxSteps;
        bool rejectAll;
        std::size_t expectedSize; // 0: empty
    };
    // (0, 0) to (5, 0) runs along row 0 in five steps, so a limit of 4 fails and 5 gives six
    // cells.
    const Case cases[] = {
        {"self, no steps, nothing admitted", {2, 1}, {2, 1}, 0, true, 1},
        {"self", {2, 1}, {2, 1}, NoLimit, false, 1},
        {"no steps", {2, 1}, {3, 1}, 0, false, 0},
        {"five away, four allowed", {0, 0}, {5, 0}, 4, false, 0},
        {"five away, five allowed", {0, 0}, {5, 0}, 5, false, 6},
        {"target rejected", {0, 0}, {1, 0}, NoLimit, true, 0},
        {"start is a hole", {4, 2}, {1, 0}, NoLimit, false, 0},
        {"target is a hole", {1, 0}, {4, 2}, NoLimit, false, 0},
        {"start outside", {-1, 0}, {1, 0}, NoLimit, false, 0},
        {"target outside", {1, 0}, {8, 0}, NoLimit, false, 0},
    };
    for (const Case& c : cases) {
        // An empty HexCellFilter admits every cell and an empty TileCosts charges one per step, as
        // the oracle tests also rely on.
        auto path = grid.findPath(c.from, c.to, c.maxSteps, c.rejectAll ? HexCellFilter(none) : HexCellFilter(), {});
        EXPECT_EQ(path.size(), c.expectedSize) << c.name;
        if (!path.empty()) {
            EXPECT_EQ(path.front()->coord, c.from) << c.name;
            EXPECT_EQ(path.back()->coord, c.to) << c.name;
        }
    }
}

TEST(PathSearchTest, EdgeCasesOfFindPathToLane)
{
    HexGrid grid(5, 5, false);
    grid.getCell({2, 2})->lanes = {4};
    grid.getCell({0, 1})->lanes = {7};
    grid.getCell({4, 1})->lanes = {7};
    // A start already on a wanted lane gives a one-cell path; an empty lane list, a lane no cell
    // has, an outside start, or a limit of one step where three are needed each give nothing.
    EXPECT_EQ(grid.findPathToLane({2, 2}, {4}, NoLimit, {}, {}).size(), 1u);
    EXPECT_TRUE(grid.findPathToLane({2, 2}, {}, NoLimit, {}, {}).empty());
    EXPECT_TRUE(grid.findPathToLane({2, 2}, {9}, NoLimit, {}, {}).empty());
    EXPECT_TRUE(grid.findPathToLane({7, 7}, {4}, NoLimit, {}, {}).empty());
    EXPECT_TRUE(grid.findPathToLane({0, 0}, {4}, 1, {}, {}).empty());
    // Two lane cells two steps away at equal cost: the lower cell index wins.
    auto path = grid.findPathToLane({2, 1}, {7}, NoLimit, {}, {});
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path.back()->coord, (HexCoord{0, 1}));
}

// The filter is asked about each neighbour as its cell is expanded, so the
// order of its questions shows the order of expansion.
std::vector<HexCoord> askedCells(const HexGrid& grid, HexCoord from, HexCoord to)
{
    std::vector<HexCoord> asked;
    grid.findPath(from, to, NoLimit, [&](const HexCellPtr& c) {
        asked.push_back(c->coord);
        return true;
    }, {});
    return asked;
}

TEST(PathSearchTest, TiesGoToTheCellCloserToTheTarget)
{
    HexGrid grid(6, 4, false);
    // From (2, 0) to (0, 0): the start asks about (3, 0), (2, 1), (1, 1),
    // (1, 0); (1, 0) lies nearest the target and is expanded next although
    // its x is lower. The filter is asked once per cell, so (1, 1), its first
    // neighbour not yet taken, is not asked again: the next cell asked is
    // (0, 1), which only (1, 0) of the cells reached so far borders.
    auto asked = askedCells(grid, {2, 0}, {0, 0});
    ASSERT_GE(asked.size(), 5u);
    EXPECT_EQ(asked[0], (HexCoord{3, 0}));
    EXPECT_EQ(asked[3], (HexCoord{1, 0}));
    EXPECT_EQ(asked[4], (HexCoord{0, 1}));
}

TEST(PathSearchTest, TheFilterIsAskedOncePerCell)
{
    HexGrid grid(12, 10, false);
    grid.removeCell({5, 5});
    grid.removeCell({6, 4});
    for (bool toLane : {false, true}) {
        std::map<std::pair<int32_t, int32_t>, int> asks;
        // Refusing cells where (x + y) % 7 == 3 mixes refusals into the search; refused cells must
        // be asked only once too.
        auto filter = [&](const HexCellPtr& c) {
            ++asks[{c->coord.x, c->coord.y}];
            return (c->coord.x + c->coord.y) % 7 != 3;
        };
        if (toLane) {
            // The lane sits in the far corner, so the lane search covers about as much ground as
            // the plain search to that corner.
            grid.getCell({11, 9})->lanes.insert(2);
            grid.findPathToLane({0, 0}, {2}, NoLimit, filter, {});
        } else {
            grid.findPath({0, 0}, {11, 9}, NoLimit, filter, {});
        }
        EXPECT_GT(asks.size(), 50u) << toLane;
        for (const auto& [coord, count] : asks)
            EXPECT_EQ(count, 1) << coord.first << "," << coord.second << " lane search " << toLane;
    }
}

TEST(PathSearchTest, FullTiesExpandTheHigherXThenHigherYFirst)
{
    HexGrid grid(4, 4, false);
    // From (1, 0) to (1, 2): (1, 1) and (0, 1) are equally far and equally
    // close to the target; (1, 1) has the higher x and is expanded first.
    auto asked = askedCells(grid, {1, 0}, {1, 2});
    ASSERT_GE(asked.size(), 5u);
    // The start asks about (2, 0), (1, 1), (0, 1), (0, 0); had (0, 1) been expanded first, its
    // first new neighbour would be (1, 2), so (2, 1) at index 4 shows (1, 1) went first.
    EXPECT_EQ(asked[4], (HexCoord{2, 1}));
    // Same x: the higher y first. From (1, 1) to (3, 1) around a hole at
    // (2, 1): (2, 0) and (2, 2) tie on every key but y.
    HexGrid holed(5, 3, false);
    holed.removeCell({2, 1});
    auto around = askedCells(holed, {1, 1}, {3, 1});
    // The start asks about (2, 2), (1, 2), (0, 1), (1, 0), (2, 0).
    ASSERT_GE(around.size(), 6u);
    // (2, 2)'s first new neighbour is (3, 2), while (2, 0)'s would be (3, 0), so (3, 2) at index 5
    // shows the higher y was expanded first.
    EXPECT_EQ(around[5], (HexCoord{3, 2}));
}

// One plain tile per group, for grids with tile costs.
const std::vector<TileDefinition>& groupTiles()
{
    // Built once on first use: four tiles whose groups are the TileGroup values 0 to 3, each with
    // a single default idle state.
    static const std::vector<TileDefinition> tiles = [] {
        std::vector<TileDefinition> t(4);
        for (int g = 0; g < 4; ++g) {
            t[g].id = "group" + std::to_string(g);
            t[g].group = static_cast<TileGroup>(g);
            t[g].states["idle"] = TileStateDefinition{};
        }
        return t;
    }();
    return tiles;
}

void setGroups(HexGrid& grid, std::mt19937& rng)
{
    std::uniform_int_distribution<int> group(0, 3);
    for (const auto& c : grid.cells()) {
        // Every live cell gets a tile of a random group in its idle state at time 0.
        if (c)
            grid.setTileState(c->coord, groupTiles()[group(rng)], 0.0f, "idle");
    }
}

TEST(PathCostTest, FindPathCostEqualsDijkstraWithTileCosts)
{
    std::mt19937 rng(99);
    // Groups missing from a table, such as Road and Scenery in the second, cannot be entered; the
    // last prices Sidewalk at 0, so free steps are covered as well.
    const TileCosts costTables[] = {
        {{TileGroup::Sidewalk, 1}, {TileGroup::Road, 5}, {TileGroup::Scenery, 2}, {TileGroup::Crosswalk, 1}},
        {{TileGroup::Sidewalk, 1}, {TileGroup::Crosswalk, 3}},
        {{TileGroup::Road, 1}, {TileGroup::Sidewalk, 7}, {TileGroup::Scenery, 1}},
        {{TileGroup::Sidewalk, 0}, {TileGroup::Road, 1}, {TileGroup::Crosswalk, 2}, {TileGroup::Scenery, 9}},
    };
    for (int round = 0; round < 8; ++round) {
        RandomGrid g = makeGrid(rng, 14, 11, 0.12, 0.08);
        HexGrid& grid = *g.grid;
        setGroups(grid, rng);
        HexCellFilter filter = [&](const HexCellPtr& c) { return !g.blocked[grid.cellIndex(c->coord)]; };
        auto live = liveCells(grid);
        std::uniform_int_distribution<std::size_t> pick(0, live.size() - 1);
        for (const TileCosts& costs : costTables) {
            CostOf costOf = [&](const HexCellPtr& c) {
                if (!filter(c))
                    return -1;
                // Entry cost is looked up by the entered cell's group; a group absent from the
                // table forbids entry, as findPath must also treat it.
                auto it = costs.find(c->tileState->group());
                return it == costs.end() ? -1 : it->second;
            };
            for (int q = 0; q < 10; ++q) {
                HexCoord from = live[pick(rng)];
                auto best = dijkstra(grid, from, costOf);
                for (int t = 0; t < 6; ++t) {
                    HexCoord to = live[pick(rng)];
                    // A search to the start is covered by the unit-cost tests and skipped here.
                    if (to == from)
                        continue;
                    auto path = grid.findPath(from, to, NoLimit, filter, costs);
                    int64_t expected = best[grid.cellIndex(to)];
                    if (expected == INT64_MAX) {
                        EXPECT_TRUE(path.empty());
                        continue;
                    }
                    ASSERT_FALSE(path.empty()) << "no path where Dijkstra finds cost " << expected;
                    EXPECT_EQ(path.back()->coord, to);
                    EXPECT_EQ(walkCost(path, from, costOf), expected);
                }
                // The lane search under the same costs.
                for (const auto& c : grid.cells()) {
                    if (c)
                        c->lanes.clear();
                }
                for (int k = 0; k < 3; ++k) {
                    auto cell = grid.getCell(live[pick(rng)]);
                    cell->lanes.insert(5);
                }
                // Uses best from the same start and cost table, giving the cheapest cost to any
                // lane-5 cell.
                int64_t expected = INT64_MAX;
                for (const auto& c : grid.cells()) {
                    if (c && c->lanes.count(5))
                        expected = std::min(expected, best[grid.cellIndex(c->coord)]);
                }
                auto lanePath = grid.findPathToLane(from, {5}, NoLimit, filter, costs);
                if (expected == INT64_MAX) {
                    EXPECT_TRUE(lanePath.empty());
                } else {
                    ASSERT_FALSE(lanePath.empty());
                    EXPECT_EQ(walkCost(lanePath, from, costOf), expected);
                }
            }
        }
    }
}

TEST(PathCostTest, CostsDecideReachabilityAndTheWayTaken)
{
    // A strip of three rows: the middle row (y = 1) is road from x = 1 to 4.
    HexGrid grid(6, 3, false);
    for (const auto& c : grid.cells()) {
        bool road = c->coord.y == 1 && c->coord.x >= 1 && c->coord.x <= 4;
        grid.setTileState(c->coord, groupTiles()[road ? 1 : 0], 0.0f, "idle");
    }
    const TileCosts sidewalkOnly{{TileGroup::Sidewalk, 1}};
    const TileCosts cheapRoad{{TileGroup::Sidewalk, 1}, {TileGroup::Road, 1}};
    const TileCosts dearRoad{{TileGroup::Sidewalk, 1}, {TileGroup::Road, 5}};
    // Recomputes a path's cost from the table; at() throws if the path entered a group the table
    // lacks.
    auto cost = [&](const std::vector<HexCellPtr>& path, const TileCosts& costs) {
        int total = 0;
        for (std::size_t i = 1; i < path.size(); ++i)
            total += costs.at(path[i]->tileState->group());
        return total;
    };
    // A road target is out of reach on sidewalks only.
    EXPECT_TRUE(grid.findPath({0, 1}, {2, 1}, NoLimit, {}, sidewalkOnly).empty());
    // Along the road when it is cheap, around it when it is dear.
    auto straight = grid.findPath({0, 1}, {5, 1}, NoLimit, {}, cheapRoad);
    EXPECT_EQ(straight.size(), 6u);
    // With road at 5, the straight row costs 4 × 5 + 1 = 21, while a detour through row 0 or 2
    // costs 6.
    auto around = grid.findPath({0, 1}, {5, 1}, NoLimit, {}, dearRoad);
    ASSERT_FALSE(around.empty());
    EXPECT_EQ(cost(around, dearRoad), 6); // one step more than the road way, none of them on road
    for (std::size_t i = 1; i < around.size(); ++i)
        EXPECT_NE(around[i]->tileState->group(), TileGroup::Road);
    // Costs are checked only on cells entered: the start may be a road.
    EXPECT_EQ(grid.findPath({2, 1}, {2, 0}, NoLimit, {}, sidewalkOnly).size(), 2u);
}

} // namespace
} // namespace Game

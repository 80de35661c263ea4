// Hex grid geometry and links, checked against the published offset-coordinate
// formulas (pointy-top "odd-r" rows for routes, flat-top "odd-q" columns for
// the city map) and against brute-force nearest-centre searches.
#include "game/world/HexGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace Game {
namespace {

// Checks HexGrid against double-precision oracles written here: centres from the offset-coordinate
// formulas, neighbour slots against slot angles and cube distance, and pointToCoord against a
// brute-force nearest-centre search over random points. The geometry tests run once per
// orientation through a bool parameter, false for pointy-top odd-r rows and true for flat-top
// odd-q columns. The remaining tests build small grids and check column-major indexing,
// slot-ordered links and their symmetry, removal of cells, rejection of far or non-finite points,
// the fatal exit on oversize grids, and that dropping a grid releases the cells it alone held.
constexpr double Sqrt3 = 1.7320508075688772;
constexpr double Size = 0.5; // circumradius

// Cell centres by the usual offset formulas, in double.
void oracleCentre(HexCoord c, bool orientation, double& x, double& y)
{
    // Odd is the parity of the column for flat top and of the row for pointy top; & 1 rather than
    // % 2 makes negative odd values such as -3 count as odd. Worked example: pointy-top (0, 1)
    // sits at x = 0.5 × sqrt3 × 0.5 ≈ 0.433, y = 0.75.
    int odd = orientation ? (c.x & 1) : (c.y & 1);
    if (!orientation) { // odd-r, pointy top
        x = Size * Sqrt3 * (c.x + 0.5 * odd);
        y = Size * 1.5 * c.y;
    } else { // odd-q, flat top
        x = Size * 1.5 * c.x;
        y = Size * Sqrt3 * (c.y + 0.5 * odd);
    }
}

// Cube coordinates of an offset coordinate (odd-r / odd-q conversions).
struct Cube {
    int q, r, s;
};
Cube toCube(HexCoord c, bool orientation)
{
    if (!orientation) {
        // Subtracting the parity before halving makes the division exact, so negative rows avoid
        // truncation towards zero; e.g. (2, 3) gives q = 2 - 1 = 1 and cube (1, 3, -4).
        int q = c.x - (c.y - (c.y & 1)) / 2;
        return {q, c.y, -q - c.y};
    }
    int r = c.y - (c.x - (c.x & 1)) / 2;
    return {c.x, r, -c.x - r};
}
int cubeDistance(Cube a, Cube b)
{
    // Half the summed axis differences; two adjacent cells give exactly 1.
    return (std::abs(a.q - b.q) + std::abs(a.r - b.r) + std::abs(a.s - b.s)) / 2;
}

// The parameter is the orientation handed to every HexGrid call: false is pointy-top odd-r, true
// is flat-top odd-q.
class HexGeometryTest : public ::testing::TestWithParam<bool> {};

TEST_P(HexGeometryTest, CentresMatchOffsetFormulas)
{
    bool orientation = GetParam();
    for (int x = -5; x <= 12; ++x) {
        for (int y = -5; y <= 12; ++y) {
            double ox, oy;
            oracleCentre({x, y}, orientation, ox, oy);
            VQ::Vec3 p = HexGrid::coordToPoint({x, y}, orientation);
            // HexGrid works in float, hence 1e-5 against the double oracle over this range of
            // cells.
            EXPECT_NEAR(p.x, ox, 1e-5) << x << "," << y;
            EXPECT_NEAR(p.y, oy, 1e-5) << x << "," << y;
            EXPECT_EQ(p.z, 0.0f);
        }
    }
}

TEST_P(HexGeometryTest, SlotsPointAtTheirAnglesAndAreCubeNeighbours)
{
    bool orientation = GetParam();
    for (int x = -3; x <= 4; ++x) {
        for (int y = -3; y <= 4; ++y) {
            HexCoord c{x, y};
            double cx, cy;
            oracleCentre(c, orientation, cx, cy);
            for (int slot = 0; slot < 6; ++slot) {
                HexCoord n = HexGrid::neighbourCoord(c, slot, orientation);
                double nx, ny;
                oracleCentre(n, orientation, nx, ny);
                // Slot k points at 60k degrees for pointy top and 30 + 60k for flat top, one
                // spacing of sqrt3 × circumradius away; e.g. pointy-top slot 0 from (0, 0) is (1,
                // 0), 0.866 to the right. Both sides come from the double oracle, so 1e-9
                // suffices.
                double angle = (orientation ? 30.0 + 60.0 * slot : 60.0 * slot) * std::acos(-1.0) / 180.0;
                double spacing = Size * Sqrt3;
                EXPECT_NEAR(nx - cx, spacing * std::cos(angle), 1e-9) << x << "," << y << " slot " << slot;
                EXPECT_NEAR(ny - cy, spacing * std::sin(angle), 1e-9) << x << "," << y << " slot " << slot;
                // Cube distance 1 confirms adjacency independently of the angle check.
                EXPECT_EQ(cubeDistance(toCube(c, orientation), toCube(n, orientation)), 1);
            }
        }
    }
}

TEST_P(HexGeometryTest, PointToCoordIsTheNearestCentre)
{
    bool orientation = GetParam();
    // A fixed seed per orientation keeps any failure reproducible.
    std::mt19937 rng(orientation ? 7u : 11u);
    std::uniform_real_distribution<float> coordinate(-6.0f, 14.0f);
    int checked = 0;
    for (int i = 0; i < 50000; ++i) {
        VQ::Vec3 p{coordinate(rng), coordinate(rng), 0.0f};
        // Brute force over a window of candidates around a rough guess.
        int gx = static_cast<int>(std::floor(orientation ? p.x / 0.75 : p.x / (Size * Sqrt3)));
        int gy = static_cast<int>(std::floor(orientation ? p.y / (Size * Sqrt3) : p.y / 0.75));
        // Keeping the second-nearest distance as well lets points on a border be recognised and
        // skipped below.
        double best = 1e9, second = 1e9;
        HexCoord bestCoord;
        for (int x = gx - 2; x <= gx + 2; ++x) {
            for (int y = gy - 2; y <= gy + 2; ++y) {
                double cx, cy;
                oracleCentre({x, y}, orientation, cx, cy);
                double d = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
                if (d < best) {
                    second = best;
                    best = d;
                    bestCoord = {x, y};
                } else if (d < second) {
                    second = d;
                }
            }
        }
        // Points on a border between two cells may go either way in float.
        if (std::sqrt(second) - std::sqrt(best) < 1e-4)
            continue;
        ++checked;
        HexCoord got = HexGrid::pointToCoord(p, orientation);
        ASSERT_EQ(got, bestCoord) << "point (" << p.x << ", " << p.y << ") got (" << got.x << ", " << got.y
                                  << ") nearest (" << bestCoord.x << ", " << bestCoord.y << ")";
    }
    // Borders are thin, so almost every one of the 50000 points must be checked; this bound stops
    // the skip from emptying the test.
    EXPECT_GT(checked, 49000);
}

TEST_P(HexGeometryTest, CentresAndNearCornersMapToTheirCell)
{
    bool orientation = GetParam();
    for (int x = -4; x <= 9; ++x) {
        for (int y = -4; y <= 9; ++y) {
            VQ::Vec3 c = HexGrid::coordToPoint({x, y}, orientation);
            EXPECT_EQ(HexGrid::pointToCoord(c, orientation), (HexCoord{x, y}));
            // 0.45 towards each corner stays inside (circumradius 0.5).
            for (int k = 0; k < 6; ++k) {
                // Corners lie half a slot off the neighbour directions: 30 + 60k for pointy top,
                // 60k for flat top. 0.45 along the line to a corner is 90% of the circumradius,
                // inside the convex cell.
                double a = (orientation ? 60.0 * k : 30.0 + 60.0 * k) * std::acos(-1.0) / 180.0;
                VQ::Vec3 q{c.x + 0.45f * static_cast<float>(std::cos(a)), c.y + 0.45f * static_cast<float>(std::sin(a)), 0};
                EXPECT_EQ(HexGrid::pointToCoord(q, orientation), (HexCoord{x, y})) << x << "," << y << " corner " << k;
            }
        }
    }
}

// Names the two instances Route and City after the orientation, for readable output.
INSTANTIATE_TEST_SUITE_P(BothOrientations, HexGeometryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? std::string("City") : std::string("Route"); });

struct PointCase {
    float x, y;
    bool orientation;
    HexCoord expected;
};

TEST(HexGridTest, PointToCoordKnownPoints)
{
    // Hand-picked points near borders, including negative rows; e.g. (0.4, -0.45) is about 0.30
    // from the centre of odd row (0, -1) at (0.433, -0.75) but 0.60 from the origin, so it belongs
    // to (0, -1).
    const PointCase cases[] = {
        {0.0f, -0.45f, false, {0, 0}},
        {0.4f, -0.45f, false, {0, -1}},
        {0.0f, 0.0f, false, {0, 0}},
        {-0.5f, 0.0f, false, {-1, 0}},
        {0.0f, -0.6f, false, {0, -1}},
        {-0.6f, 0.0f, true, {-1, 0}},
        {0.0f, -0.5f, true, {0, -1}},
    };
    for (const PointCase& c : cases) {
        EXPECT_EQ(HexGrid::pointToCoord({c.x, c.y, 0.0f}, c.orientation), c.expected)
            << "(" << c.x << ", " << c.y << ") orientation " << c.orientation;
    }
}

TEST(HexGridTest, OneByOneGridHasOneCellWithoutLinks)
{
    // A lone cell has no cell in any direction, so all six slots are null.
    HexGrid grid(1, 1, false);
    ASSERT_EQ(grid.cells().size(), 1u);
    for (const auto& n : grid.getCell({0, 0})->neighbours)
        EXPECT_EQ(n, nullptr);
}

TEST(HexGridTest, EmptySizesMakeNoCells)
{
    // A zero or negative size on either axis yields an empty grid with no cell at (0, 0), rather
    // than a failure.
    for (auto [x, y] : {std::pair{0, 5}, {5, 0}, {-1, 3}, {0, 0}}) {
        HexGrid grid(x, y, false);
        EXPECT_TRUE(grid.cells().empty());
        EXPECT_EQ(grid.getCell({0, 0}), nullptr);
    }
}

TEST(HexGridDeathTest, GridsBeyondInt32IndexesAreFatal)
{
    // 65536 × 65536 is 2^32 cells, more than an int32 index holds; construction must write exactly
    // this line to stderr and exit with status 1.
    EXPECT_EXIT(HexGrid(65536, 65536, false), ::testing::ExitedWithCode(1), "^HexGrid: a grid of 65536 x 65536 cells is too large\n$");
}

TEST(HexGridTest, CellsAreIndexedColumnMajorWithPositions)
{
    HexGrid grid(4, 3, true);
    ASSERT_EQ(grid.cells().size(), 12u);
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 3; ++y) {
            // The index is x × ysize + y, so the cells of a column are contiguous; e.g. (2, 1) in
            // this 4 × 3 grid is 2 × 3 + 1 = 7.
            EXPECT_EQ(grid.cellIndex({x, y}), x * 3 + y);
            auto cell = grid.cells()[x * 3 + y];
            EXPECT_EQ(cell->coord, (HexCoord{x, y}));
            EXPECT_EQ(cell->position, HexGrid::coordToPoint({x, y}, true));
            // Fresh cells carry the identity rotation.
            EXPECT_EQ(cell->rotation, (VQ::Quaternion{0, 0, 0, 1}));
        }
    }
    // One step past each edge is outside: index -1 and no cell.
    for (HexCoord outside : {HexCoord{-1, 0}, HexCoord{0, -1}, HexCoord{4, 0}, HexCoord{0, 3}}) {
        EXPECT_EQ(grid.cellIndex(outside), -1);
        EXPECT_EQ(grid.getCell(outside), nullptr);
    }
}

struct LinkCase {
    HexCoord cell;
    // Expected neighbour per slot; {-9, -9} for none.
    HexCoord slots[6];
};

TEST(HexGridTest, RouteGridLinksInSlotOrder)
{
    HexGrid grid(3, 3, false);
    // A coordinate outside every grid in this file, marking an empty slot.
    constexpr HexCoord None{-9, -9};
    // Slot 0 is east, 1 and 2 step to the next row, 3 is west, 4 and 5 step to the previous row;
    // odd rows reach one column further right, so odd (0, 1) borders (1, 2) and (1, 0), while even
    // (1, 2) borders (0, 1) and (1, 1).
    const LinkCase cases[] = {
        {{0, 1}, {{1, 1}, {1, 2}, {0, 2}, None, {0, 0}, {1, 0}}},
        {{0, 0}, {{1, 0}, {0, 1}, None, None, None, None}},
        {{1, 1}, {{2, 1}, {2, 2}, {1, 2}, {0, 1}, {1, 0}, {2, 0}}},
        {{1, 2}, {{2, 2}, None, None, {0, 2}, {0, 1}, {1, 1}}},
    };
    for (const LinkCase& c : cases) {
        auto cell = grid.getCell(c.cell);
        for (int slot = 0; slot < 6; ++slot) {
            if (c.slots[slot] == None)
                EXPECT_EQ(cell->neighbours[slot], nullptr) << c.cell.x << "," << c.cell.y << " slot " << slot;
            else
                EXPECT_EQ(cell->neighbours[slot], grid.getCell(c.slots[slot])) << c.cell.x << "," << c.cell.y << " slot " << slot;
        }
    }
}

TEST(HexGridTest, LinksAreMutualInBothOrientations)
{
    for (bool orientation : {false, true}) {
        HexGrid grid(5, 6, orientation);
        for (const auto& cell : grid.cells()) {
            for (int slot = 0; slot < 6; ++slot) {
                const auto& n = cell->neighbours[slot];
                HexCoord expected = HexGrid::neighbourCoord(cell->coord, slot, orientation);
                EXPECT_EQ(n, grid.getCell(expected));
                if (n) {
                    // Slots k and k + 3 face opposite ways, so each link must be returned by the
                    // neighbour it points at.
                    EXPECT_EQ(n->neighbours[(slot + 3) % 6], cell);
                }
            }
        }
    }
}

TEST(HexGridTest, RemoveCellMakesAHole)
{
    HexGrid grid(3, 3, false);
    // Held here so its own links can still be inspected after removal.
    auto removed = grid.getCell({1, 1});
    grid.removeCell({1, 1});
    EXPECT_EQ(grid.getCell({1, 1}), nullptr);
    for (const auto& cell : grid.cells()) {
        if (!cell)
            continue;
        for (const auto& n : cell->neighbours)
            EXPECT_NE(n, removed);
    }
    // The removed cell keeps its own links; removing again, or outside, changes nothing.
    EXPECT_EQ(removed->neighbours[0], grid.getCell({2, 1}));
    grid.removeCell({1, 1});
    grid.removeCell({7, 7});
    // (0, 1) lost its east link to the removed (1, 1) but keeps slot 1 on (1, 2), as the link
    // table gives, after the repeated and out-of-range removals.
    EXPECT_EQ(grid.getCell({0, 1})->neighbours[0], nullptr);
    EXPECT_EQ(grid.getCell({0, 1})->neighbours[1], grid.getCell({1, 2}));
}

TEST(HexGridTest, PointsOutsideGiveNegativeCoordsAndNoCell)
{
    HexGrid grid(3, 3, false);
    // x = -1 lies past the 0.433 half-width of cell (0, 0) and nearer the column -1 centre at
    // -0.866, so it maps to column -1 and no cell.
    EXPECT_EQ(grid.cellAt({-1.0f, 0.0f, 0.0f}), nullptr);
    EXPECT_EQ(HexGrid::pointToCoord({-1.0f, 0.0f, 0.0f}, false).x, -1);
    EXPECT_EQ(grid.cellAt({0.0f, -1.0f, 0.0f}), nullptr);
    EXPECT_LT(HexGrid::pointToCoord({0.0f, -1.0f, 0.0f}, false).y, 0);
    EXPECT_EQ(grid.cellAt(HexGrid::coordToPoint({2, 1}, false)), grid.getCell({2, 1}));
    // Points no grid reaches, in both orientations.
    const float inf = std::numeric_limits<float>::infinity();
    // Infinite, NaN, huge and far-negative coordinates must all map to FarOffGrid in both
    // orientations, and the grid must find no cell for them.
    const VQ::Vec3 far[] = {{inf, inf, inf}, {std::nanf(""), 0, 0}, {3e30f, 1, 0}, {1, -1e7f, 0}};
    for (const VQ::Vec3& p : far) {
        for (bool orientation : {false, true}) {
            EXPECT_EQ(HexGrid::pointToCoord(p, orientation), HexGrid::FarOffGrid) << p.x << "," << p.y;
        }
        EXPECT_EQ(grid.cellAt(p), nullptr);
    }
}

TEST(HexGridTest, DroppingTheGridFreesItsCells)
{
    std::vector<std::weak_ptr<HexCell>> watched;
    std::shared_ptr<HexCell> kept;
    {
        // The grid is the only strong owner of its cells besides kept, and it is destroyed at the
        // closing brace.
        auto grid = std::make_shared<HexGrid>(6, 5, false);
        grid->removeCell({2, 2});
        for (const auto& cell : grid->cells()) {
            if (cell)
                watched.push_back(cell);
        }
        kept = grid->getCell({3, 3});
    }
    // Only the cell still held from outside lives, and it no longer holds
    // its neighbours.
    for (const auto& w : watched) {
        auto cell = w.lock();
        // Every watched cell but the one kept from outside must have expired.
        EXPECT_TRUE(!cell || cell == kept);
    }
    for (const auto& n : kept->neighbours)
        EXPECT_EQ(n, nullptr);
}

} // namespace
} // namespace Game

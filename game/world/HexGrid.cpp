// Hex grid geometry, cell links and holes. All arithmetic of positions is in
// float, as the views and the rules expect the same values bit for bit.
#include "game/world/HexGrid.h"

#include "engine/core/Log.h"

#include <cmath>
#include <cstdint>

namespace Game {
namespace {

constexpr float RowSpacing = 0.75f;

bool isOdd(int32_t v) { return (v & 1) != 0; }

// Neighbour offsets by slot, for [orientation][parity][slot].
constexpr int32_t Offsets[2][2][6][2] = {
    // Orientation false: parity of the row.
    {{{1, 0}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}},
     {{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {0, -1}, {1, -1}}},
    // Orientation true: parity of the column.
    {{{1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}},
     {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, -1}, {1, 0}}},
};

} // namespace

HexGrid::HexGrid(int32_t xsize, int32_t ysize, bool orientation)
    : xsize_(xsize), ysize_(ysize), orientation_(orientation)
{
    if (xsize < 1 || ysize < 1)
        return;
    // Cell indexes and view node ids are int32.
    if (static_cast<int64_t>(xsize) * static_cast<int64_t>(ysize) > INT32_MAX)
        VQ::fatalError("HexGrid: a grid of %d x %d cells is too large", xsize, ysize);
    cells_.reserve(static_cast<std::size_t>(xsize) * static_cast<std::size_t>(ysize));
    for (int32_t x = 0; x < xsize; ++x) {
        for (int32_t y = 0; y < ysize; ++y) {
            auto cell = std::make_shared<HexCell>();
            cell->coord = {x, y};
            cell->position = coordToPoint(cell->coord, orientation);
            cells_.push_back(std::move(cell));
        }
    }
    searchCells_.resize(cells_.size());
    for (const HexCellPtr& cell : cells_) {
        SearchCell& search = searchCells_[static_cast<std::size_t>(cellIndex(cell->coord))];
        search.position = cell->position;
        search.coord = cell->coord;
        for (int slot = 0; slot < 6; ++slot) {
            int32_t index = cellIndex(neighbourCoord(cell->coord, slot, orientation));
            if (index >= 0)
                cell->neighbours[slot] = cells_[index];
            search.neighbours[static_cast<std::size_t>(slot)] = index;
        }
    }
}

HexGrid::~HexGrid()
{
    for (const HexCellPtr& cell : cells_) {
        if (cell)
            cell->neighbours.fill(nullptr);
    }
}

int32_t HexGrid::cellIndex(HexCoord coord) const
{
    if (coord.x < 0 || coord.x >= xsize_ || coord.y < 0 || coord.y >= ysize_)
        return -1;
    return coord.x * ysize_ + coord.y;
}

HexCellPtr HexGrid::getCell(HexCoord coord) const
{
    int32_t index = cellIndex(coord);
    return index < 0 ? nullptr : cells_[index];
}

HexCellPtr HexGrid::cellAt(const VQ::Vec3& point) const
{
    return getCell(pointToCoord(point, orientation_));
}

void HexGrid::removeCell(HexCoord coord)
{
    int32_t index = cellIndex(coord);
    if (index < 0 || !cells_[index])
        return;
    HexCell* removed = cells_[index].get();
    for (const HexCellPtr& neighbour : removed->neighbours) {
        if (!neighbour)
            continue;
        for (HexCellPtr& back : neighbour->neighbours) {
            if (back.get() == removed)
                back.reset();
        }
        for (int32_t& back : searchCells_[static_cast<std::size_t>(cellIndex(neighbour->coord))].neighbours) {
            if (back == index)
                back = -1;
        }
    }
    // The removed cell keeps its own links until its last holder lets it go.
    cells_[index].reset();
}

VQ::Vec3 HexGrid::coordToPoint(HexCoord coord, bool orientation)
{
    float x = static_cast<float>(coord.x);
    float y = static_cast<float>(coord.y);
    if (!orientation)
        return VQ::Vec3{x * hexWidth + (isOdd(coord.y) ? hexHalfWidth : 0.0f), RowSpacing * y, 0.0f};
    return VQ::Vec3{RowSpacing * x, y * hexWidth + (isOdd(coord.x) ? hexHalfWidth : 0.0f), 0.0f};
}

HexCoord HexGrid::neighbourCoord(HexCoord coord, int slot, bool orientation)
{
    int parity = isOdd(orientation ? coord.x : coord.y) ? 1 : 0;
    const int32_t* d = Offsets[orientation ? 1 : 0][parity][slot];
    return {coord.x + d[0], coord.y + d[1]};
}

HexCoord HexGrid::pointToCoord(const VQ::Vec3& point, bool orientation)
{
    // Points this far out (and NaN or infinity, such as the ground point of
    // a ray that misses the ground) lie on no grid, and the cell arithmetic
    // below would overflow its integers: they all map to one far cell.
    constexpr float FarAway = 1.0e6f;
    if (!(std::fabs(point.x) < FarAway && std::fabs(point.y) < FarAway))
        return FarOffGrid;
    const float a = hexHalfWidth;
    if (!orientation) {
        float u = point.x + a;
        float v = point.y + 0.5f;
        int32_t c = static_cast<int32_t>(std::floor(u / a));
        int32_t r = static_cast<int32_t>(std::floor(v / RowSpacing));
        float fu = u - static_cast<float>(c) * a;
        float fv = v - static_cast<float>(r) * RowSpacing;
        int32_t x = static_cast<int32_t>(std::floor(static_cast<float>(c - (isOdd(r) ? 1 : 0)) * 0.5f));
        int32_t y = r;
        if (fv >= 0.25f)
            return {x, y};
        float s = 4.0f * fv;
        float t = fu / a;
        bool same = isOdd(c) == isOdd(r);
        float edge = same ? 1.0f - t : t;
        if (s > edge)
            return {x, y};
        if (same)
            return {x - (isOdd(r) ? 0 : 1), y - 1};
        return {x + (isOdd(r) ? 1 : 0), y - 1};
    }
    float u = point.x + 0.5f;
    float v = point.y + a;
    int32_t c = static_cast<int32_t>(std::floor(u / RowSpacing));
    int32_t r = static_cast<int32_t>(std::floor(v / a));
    float fu = u - static_cast<float>(c) * RowSpacing;
    float fv = v - static_cast<float>(r) * a;
    int32_t x = c;
    int32_t y = static_cast<int32_t>(std::floor(static_cast<float>(r - (isOdd(c) ? 1 : 0)) * 0.5f));
    if (fu >= 0.25f)
        return {x, y};
    float s = 4.0f * fu;
    float t = fv / a;
    bool same = isOdd(c) == isOdd(r);
    float edge = same ? 1.0f - t : t;
    if (s > edge)
        return {x, y};
    if (same)
        return {x - 1, y - (isOdd(c) ? 0 : 1)};
    return {x - 1, y + (isOdd(c) ? 1 : 0)};
}

} // namespace Game

// Nine-slice and tiled images: their geometry and drawing.
#include "engine/ui/SlicedImage.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/Texture.h"
#include "engine/graphics/TextureLibrary.h"
#include "engine/graphics/TexturedStrip.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/WidgetSupport.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace VQ {

namespace {

std::shared_ptr<Shader> textureShader()
{
    // Null when no game is current; the element then keeps a null shader.
    Game* game = currentGame();
    return game ? game->getShader("vq.ui.texture") : nullptr;
}

Vec2 logicalSize(const std::shared_ptr<BaseTexture>& texture)
{
    if (!texture)
        return Vec2{0.0f, 0.0f};
    // Pixel size divided by the texture's scale gives logical units, and a scale of 0 or less
    // counts as 1. A 128-pixel texture at scale 2 is 64 units wide.
    const float s = texture->getScale() > 0.0f ? texture->getScale() : 1.0f;
    return Vec2{static_cast<float>(texture->getWidth()) / s, static_cast<float>(texture->getHeight()) / s};
}

// "1, 2,,3" -> {1, 2, 3}: empty pieces dropped.
std::vector<std::int32_t> readIntList(const XMLNode& node, const char* key)
{
    std::vector<std::int32_t> out;
    std::stringstream whole(node.getStringAttribute(key));
    std::string piece;
    while (std::getline(whole, piece, ',')) {
        // Pieces that are empty or only whitespace are skipped, so "1, 2,,3" yields three values.
        if (piece.find_first_not_of(" \t\r\n") == std::string::npos)
            continue;
        std::istringstream in(piece);
        std::int32_t value = 0;
        in >> value;
        // A piece that does not start with a number reads as 0 and is still kept.
        out.push_back(value);
    }
    return out;
}

} // namespace

// --- Nine-slice ------------------------------------------------------------

NineSlicedImage::NineSlicedImage() { setShader(textureShader()); }

NineSlicedImage::~NineSlicedImage()
{
    // The texture came from the library, so it is handed back there.
    if (texture)
        releaseLibraryTexture(texture.get());
}

void NineSlicedImage::setSize(Vec2 newSize)
{
    UIElement::setSize(newSize);
    // The geometry depends on the element's size, so every resize rebuilds it.
    rebuild();
}

void NineSlicedImage::configure(const XMLNode& node)
{
    UIElement::configure(node);
    const std::string file = node.getStringAttribute("FILE");
    if (file.empty())
        fatalError("Nine slice w/o texture: %s", getTag().c_str());
    setTexture(getLibraryTexture(file));
    // Borders are fractions of the texture. LX and LY default to 0 (no low border), HX and HY to 1
    // (no high border), which gives a single stretched quad.
    setBorders(node.getFloatAttribute("LX", 0.0f), node.getFloatAttribute("LY", 0.0f),
        node.getFloatAttribute("HX", 1.0f), node.getFloatAttribute("HY", 1.0f));
}

void NineSlicedImage::setTexture(std::shared_ptr<BaseTexture> newTexture)
{
    ElementLock lock(*this);
    // The previous texture is released before the new one replaces it.
    if (texture)
        releaseLibraryTexture(texture.get());
    texture = std::move(newTexture);
    rebuild();
}

std::shared_ptr<BaseTexture> NineSlicedImage::getTexture()
{
    ElementLock lock(*this);
    return texture;
}

void NineSlicedImage::setBorders(float newLX, float newLY, float newHX, float newHY)
{
    ElementLock lock(*this);
    lx = newLX;
    ly = newLY;
    hx = newHX;
    hy = newHY;
    rebuild();
}

void NineSlicedImage::rebuild()
{
    ElementLock lock(*this);
    const Vec2 t = logicalSize(texture);
    const Vec2 s = getSize();
    float xs[4], us[4], ys[4], vs[4];
    int columns = 0;
    int rows = 0;
    // Columns are x edges: 0, the left border, the right border and the width. Borders keep their
    // texture size in logical units while the middle stretches. Example: a 32-unit texture with lx
    // 0.25, hx 0.75 and width 100 gives x 0, 8, 92, 100 and u 0, 0.25, 0.75, 1.
    xs[columns] = 0.0f;
    us[columns++] = 0.0f;
    // A low border at 0 or a high border at 1 adds no edge, so there are two to four columns, and
    // likewise rows.
    if (lx > 0.0f) {
        xs[columns] = lx * t.x;
        us[columns++] = lx;
    }
    if (hx < 1.0f) {
        xs[columns] = s.x - (1.0f - hx) * t.x;
        us[columns++] = hx;
    }
    xs[columns] = s.x;
    us[columns++] = 1.0f;
    // Rows mirror the columns, but v is flipped: y = 0 takes v = 1, the height takes v = 0, and
    // the border edges take 1 - ly and 1 - hy.
    ys[rows] = 0.0f;
    vs[rows++] = 1.0f;
    if (ly > 0.0f) {
        ys[rows] = ly * t.y;
        vs[rows++] = 1.0f - ly;
    }
    if (hy < 1.0f) {
        ys[rows] = s.y - (1.0f - hy) * t.y;
        vs[rows++] = 1.0f - hy;
    }
    ys[rows] = s.y;
    vs[rows++] = 0.0f;

    positionCount = 0;
    texCoordCount = 0;
    // Vertices go row by row, columns within each row. With all borders there are 16 vertices, 48
    // position floats and 32 texture-coordinate floats.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            positions[positionCount++] = xs[c];
            positions[positionCount++] = ys[r];
            positions[positionCount++] = 0.0f;
            texCoords[texCoordCount++] = us[c];
            texCoords[texCoordCount++] = vs[r];
        }
    }
    indexCount = 0;
    // Index of the vertex at row r, column c in that row-major grid.
    auto at = [columns](int r, int c) { return static_cast<std::uint16_t>(r * columns + c); };
    // Each rectangle between adjacent edges becomes two triangles; with all borders, 9 quads give
    // 54 indices.
    for (int r = 1; r < rows; ++r) {
        for (int c = 1; c < columns; ++c) {
            const std::uint16_t quad[6] = {
                at(r - 1, c - 1), at(r - 1, c), at(r, c - 1), at(r - 1, c), at(r, c), at(r, c - 1)};
            for (std::uint16_t i : quad)
                indices[indexCount++] = i;
        }
    }
}

std::vector<float> NineSlicedImage::getPositions()
{
    ElementLock lock(*this);
    // Copies only the filled part of the fixed array.
    return std::vector<float>(positions, positions + positionCount);
}

std::vector<float> NineSlicedImage::getTexCoords()
{
    ElementLock lock(*this);
    return std::vector<float>(texCoords, texCoords + texCoordCount);
}

std::vector<std::uint16_t> NineSlicedImage::getIndices()
{
    ElementLock lock(*this);
    return std::vector<std::uint16_t>(indices, indices + indexCount);
}

bool NineSlicedImage::showsPictureAt(Vec2 point)
{
    // Every point inside the element's rectangle counts, whatever the texture shows there.
    return containsPoint(point.x, point.y);
}

void NineSlicedImage::draw(const Mat4& projection, const Mat4& world, float alpha)
{
    ElementLock lock(*this);
    // A texture id of 0 means there is nothing to bind, and nothing is drawn.
    const std::uint32_t textureId = preparedTextureId(texture.get());
    if (textureId == 0)
        return;
    // The strip points straight at the member arrays; rebuild takes the same lock, so it cannot
    // change them mid-draw.
    TexturedStrip strip{positions, texCoords, indices, indexCount};
    strip.triangles = true;
    drawTexturedStrip(shader, projection, world, textureId, Colour{1.0f, 1.0f, 1.0f, alpha}, strip);
}

// --- Tiled -----------------------------------------------------------------

TiledImage::TiledImage() { setShader(textureShader()); }

TiledImage::~TiledImage()
{
    if (texture)
        releaseLibraryTexture(texture.get());
}

std::string TiledImage::describeSelf() { return "TiledImage " + getTag(); }

void TiledImage::setSize(Vec2 newSize)
{
    UIElement::setSize(newSize);
    // As with the nine-slice, every resize recomputes the cells.
    rebuild();
}

void TiledImage::setTexture(std::shared_ptr<BaseTexture> newTexture)
{
    ElementLock lock(*this);
    // Pattern, repeats and slices all describe the old texture's slicing, so they are dropped. The
    // rebuild then yields no geometry until a slice size and a pattern are set again.
    pattern.clear();
    patternWidth = 0;
    patternHeight = 0;
    columnRepeats.clear();
    rowRepeats.clear();
    slices.clear();
    if (texture)
        releaseLibraryTexture(texture.get());
    texture = std::move(newTexture);
    rebuild();
}

std::size_t TiledImage::setTileSlice(Vec2 newSliceSize)
{
    ElementLock lock(*this);
    // Slice counts and cell counts divide by these.
    if (!(newSliceSize.x > 0.0f) || !(newSliceSize.y > 0.0f))
        fatalError("%s: Invalid tile slice size (%g, %g); both must be above 0.", describeSelf().c_str(),
            static_cast<double>(newSliceSize.x), static_cast<double>(newSliceSize.y));
    // Slices are cut whole from the texture; a leftover strip narrower than a slice is not used.
    sliceSize = newSliceSize;
    slices.clear();
    const Vec2 t = logicalSize(texture);
    // Without a texture, or with one of zero size, no slices are made and 0 is returned.
    if (t.x > 0.0f && t.y > 0.0f) {
        const auto columns = static_cast<std::int32_t>(std::floor(t.x / sliceSize.x));
        const auto rows = static_cast<std::int32_t>(std::floor(t.y / sliceSize.y));
        const float su = sliceSize.x / t.x;
        const float sv = sliceSize.y / t.y;
        // Slices are numbered column by column: index = column * rows + row. A 64 x 32 texture cut
        // into 16 x 16 slices gives 4 columns, 2 rows and 8 slices; slice 5 is column 2, row 1, at
        // (32, 16), with u from 0.5 to 0.75.
        for (std::int32_t i = 0; i < columns; ++i) {
            for (std::int32_t j = 0; j < rows; ++j) {
                const auto fi = static_cast<float>(i);
                const auto fj = static_cast<float>(j);
                // As in the nine-slice, v is flipped: row j's first v value is (j + 1) * sv and
                // its second is j * sv.
                slices.push_back(Slice{fi * sliceSize.x, fj * sliceSize.y, sliceSize.x, sliceSize.y, fi * su,
                    (fj + 1.0f) * sv, (fi + 1.0f) * su, fj * sv});
            }
        }
    }
    rebuild();
    return slices.size();
}

void TiledImage::setPatternSize(std::int32_t width, std::int32_t height)
{
    ElementLock lock(*this);
    if (width < 1 || height < 1)
        fatalError("TiledImage: Invalid pattern size.");
    patternWidth = width;
    patternHeight = height;
    // A new pattern shows slice 0 in every cell, with default repeats.
    pattern.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    columnRepeats.assign(static_cast<std::size_t>(width), Repeat{});
    rowRepeats.assign(static_cast<std::size_t>(height), Repeat{});
    // Partial indices equal to width and height lie past the last column and row, so planAxis cuts
    // the last cell.
    partialColumn = width;
    partialRow = height;
    rebuild();
}

void TiledImage::setPatternCell(std::int32_t column, std::int32_t row, std::uint32_t slice)
{
    ElementLock lock(*this);
    if (column < 0 || row < 0 || column >= patternWidth || row >= patternHeight)
        fatalError("%s: pattern cell (%d, %d) is outside the %d x %d pattern.", describeSelf().c_str(), column, row,
            patternWidth, patternHeight);
    if (slice >= slices.size())
        fatalError("%s: pattern cell (%d, %d) names slice %u but the texture gives %zu slices.",
            describeSelf().c_str(), column, row, slice, slices.size());
    // The pattern is column-major: cell (column, row) sits at column * patternHeight + row.
    pattern[static_cast<std::size_t>(column) * static_cast<std::size_t>(patternHeight) +
        static_cast<std::size_t>(row)] = slice;
    rebuild();
}

void TiledImage::setColumnRepeat(std::int32_t column, Repeat repeat)
{
    ElementLock lock(*this);
    // An index outside the pattern is ignored, but the geometry is still rebuilt.
    if (column >= 0 && column < patternWidth)
        columnRepeats[static_cast<std::size_t>(column)] = repeat;
    rebuild();
}

void TiledImage::setRowRepeat(std::int32_t row, Repeat repeat)
{
    ElementLock lock(*this);
    if (row >= 0 && row < patternHeight)
        rowRepeats[static_cast<std::size_t>(row)] = repeat;
    rebuild();
}

void TiledImage::setPartial(std::int32_t column, bool columnInverted, std::int32_t row, bool rowInverted)
{
    ElementLock lock(*this);
    partialColumn = column;
    partialColumnInverted = columnInverted;
    partialRow = row;
    partialRowInverted = rowInverted;
    rebuild();
}

void TiledImage::configure(const XMLNode& node)
{
    UIElement::configure(node);
    ElementLock lock(*this);
    const std::string file = node.getStringAttribute("FILE");
    if (file.empty())
        fatalError("Tiled image w/o texture: %s", getTag().c_str());
    setTexture(getLibraryTexture(file));
    if (node.findAttribute("TileSlice"))
        setTileSlice(node.getVec2Attribute("TileSlice", Vec2{0.0f, 0.0f}));
    else
        setTileSlice(logicalSize(texture));
    // Without PATSIZE no pattern is made, and the image stays empty.
    if (!node.findAttribute("PATSIZE"))
        return;
    const auto patternSize = node.getIVec2Attribute("PATSIZE");
    const std::vector<std::int32_t> cells = readIntList(node, "PAT");
    const std::vector<std::int32_t> xrep = readIntList(node, "XREP");
    const std::vector<std::int32_t> yrep = readIntList(node, "YREP");
    const std::vector<std::int32_t> xfill = readIntList(node, "XFILL");
    const std::vector<std::int32_t> yfill = readIntList(node, "YFILL");
    if (patternSize.x < 1 || patternSize.y < 1)
        fatalError("TiledImage: Invalid pattern size.");
    setPatternSize(patternSize.x, patternSize.y);
    if (!cells.empty()) {
        // PAT must give one slice index per cell, in the same column-major order, and each must
        // name an existing slice.
        if (cells.size() != pattern.size())
            fatalError("TiledImage: Invalid pattern");
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (cells[k] < 0 || static_cast<std::size_t>(cells[k]) >= slices.size())
                fatalError("%s: PAT entry %zu names slice %d but %s gives %zu slices.", describeSelf().c_str(), k,
                    cells[k], file.c_str(), slices.size());
            pattern[k] = static_cast<std::uint32_t>(cells[k]);
        }
    }
    // Given counts replace the repeat numbers and must match the number of pattern columns (rows).
    // Every fill flag is then reset, true exactly for the indices the fill list names; XFILL "1"
    // lets column 1 take the spare cells.
    auto fillRepeats = [](std::vector<Repeat>& repeats, const std::vector<std::int32_t>& counts,
                           const std::vector<std::int32_t>& fills, const char* message) {
        if (!counts.empty()) {
            if (counts.size() != repeats.size())
                fatalError("%s", message);
            for (std::size_t i = 0; i < counts.size(); ++i)
                repeats[i].repeats = counts[i];
        }
        for (std::size_t i = 0; i < repeats.size(); ++i)
            repeats[i].fill = std::find(fills.begin(), fills.end(), static_cast<std::int32_t>(i)) != fills.end();
    };
    fillRepeats(columnRepeats, xrep, xfill, "TiledImage: Invalid xrepeats");
    fillRepeats(rowRepeats, yrep, yfill, "TiledImage: Invalid yrepeats");
    // A partial index at or past the pattern's size matches no entry, which makes planAxis cut the
    // last cell.
    partialColumn = readLenientInt(node, "XPART", patternWidth);
    partialRow = readLenientInt(node, "YPART", patternHeight);
    // The inversion flags come from the attributes' presence alone.
    partialColumnInverted = node.findAttribute("XPARTINV") != nullptr;
    partialRowInverted = node.findAttribute("YPARTINV") != nullptr;
    rebuild();
}

namespace {

// One axis of the tiled layout: how many cells each pattern column (row)
// covers, and which cell is cut short.
struct AxisPlan {
    std::int32_t cells = 0;
    std::int32_t full = 0;
    float partExtent = 0.0f;
    float partFraction = 0.0f;
    std::vector<std::int32_t> counts; // cells per pattern column (row)
    std::int32_t partialCell = -1;
};

AxisPlan planAxis(float extent, float slice, const std::vector<TiledImage::Repeat>& repeats, std::int32_t partial,
    bool inverted)
{
    AxisPlan plan;
    // full counts whole slices, while cells also counts the cut one. Extent 100 with slice 32
    // gives full 3, cells 4, partExtent 4 and partFraction 0.125.
    plan.full = static_cast<std::int32_t>(std::floor(extent / slice));
    plan.cells = static_cast<std::int32_t>(std::ceil(extent / slice));
    // A zero or negative extent gives no cells.
    if (plan.cells <= 0)
        return plan;
    if (plan.full != plan.cells) {
        plan.partExtent = extent - static_cast<float>(plan.full) * slice;
        plan.partFraction = plan.partExtent / slice;
    }
    std::int32_t sum = 0;
    std::vector<std::size_t> fills;
    for (std::size_t i = 0; i < repeats.size(); ++i) {
        sum += repeats[i].repeats;
        if (repeats[i].fill)
            fills.push_back(i);
    }
    std::vector<std::int32_t> extra(repeats.size(), 0);
    // Cells left after the fixed repeats go round-robin to the fill entries. Repeats {1, 0, 1}
    // with entry 1 filling, over 4 cells, give counts {1, 2, 1}. When the fixed repeats reach or
    // exceed the cells, or no entry fills, nothing is added.
    const std::int32_t freeCells = plan.cells - sum;
    if (!fills.empty()) {
        for (std::int32_t k = 0; k < freeCells; ++k)
            ++extra[fills[static_cast<std::size_t>(k) % fills.size()]];
    }
    for (std::size_t i = 0; i < repeats.size(); ++i)
        plan.counts.push_back(repeats[i].repeats + (repeats[i].fill ? extra[i] : 0));
    if (plan.full != plan.cells) {
        // acc starts at -1, so acc + n is the index of entry k's last cell. With counts {1, 2, 1}
        // and partial 1 the cut cell is 2, or 1 when inverted, which is the entry's first cell.
        std::int32_t acc = -1;
        bool found = false;
        for (std::size_t k = 0; k < plan.counts.size(); ++k) {
            // Negative counts count as zero.
            const std::int32_t n = std::max(plan.counts[k], 0);
            if (static_cast<std::int32_t>(k) == partial) {
                // An inverted partial entry with no cells falls back to the cell before it.
                plan.partialCell = inverted ? (n > 0 ? acc + 1 : acc) : acc + n;
                found = true;
                break;
            }
            acc += n;
        }
        // A partial index that matches no entry cuts the last counted cell.
        if (!found)
            plan.partialCell = acc;
        // Clamping keeps the cut cell inside the grid even when the counts overshoot or undershoot
        // the cell count.
        plan.partialCell = std::clamp(plan.partialCell, 0, plan.cells - 1);
    }
    return plan;
}

// The edges of cell c along one axis.
void cellEdges(const AxisPlan& plan, float slice, std::int32_t c, float previousEnd, float& low, float& high)
{
    // Cells abut, each starting where the previous one ended, and cells after the cut one shift
    // back by what it lacks. With slice 32, partExtent 4 and cell 2 of 4 cut: 0–32, 32–64, 64–68,
    // 68–100.
    low = previousEnd;
    if (plan.partialCell < 0 || c < plan.partialCell)
        high = static_cast<float>(c + 1) * slice;
    else if (c == plan.partialCell)
        high = low + plan.partExtent;
    else
        high = static_cast<float>(c) * slice + plan.partExtent;
}

} // namespace

void TiledImage::rebuild()
{
    ElementLock lock(*this);
    positions.clear();
    texCoords.clear();
    indices.clear();
    // Without a pattern, slices or a valid slice size, the geometry stays empty and draw skips the
    // element.
    if (pattern.empty() || slices.empty() || !(sliceSize.x > 0.0f) || !(sliceSize.y > 0.0f))
        return;
    const Vec2 s = getSize();
    const AxisPlan px = planAxis(s.x, sliceSize.x, columnRepeats, partialColumn, partialColumnInverted);
    const AxisPlan py = planAxis(s.y, sliceSize.y, rowRepeats, partialRow, partialRowInverted);
    if (px.cells <= 0 || py.cells <= 0)
        return;
    const auto cellsX = static_cast<std::size_t>(px.cells);
    const auto cellsY = static_cast<std::size_t>(py.cells);
    // grid holds one slice index per cell, column-major like the pattern; cells that no pattern
    // entry reaches keep slice 0.
    std::vector<std::uint32_t> grid(cellsX * cellsY, 0u);
    std::int32_t cx = 0;
    // Pattern column i fills n grid columns from cx, and pattern row j fills m grid rows from cy.
    // Entries are cut off at the grid's edge, and zero-count rows and columns take no cells.
    for (std::int32_t i = 0; i < patternWidth && cx < px.cells; ++i) {
        const std::int32_t n = px.counts[static_cast<std::size_t>(i)];
        if (n > 0) {
            std::int32_t cy = 0;
            for (std::int32_t j = 0; j < patternHeight && cy < py.cells; ++j) {
                const std::int32_t m = py.counts[static_cast<std::size_t>(j)];
                if (m <= 0)
                    continue;
                const std::uint32_t slice = pattern[static_cast<std::size_t>(i) *
                        static_cast<std::size_t>(patternHeight) + static_cast<std::size_t>(j)];
                for (std::int32_t a = 0; a < n && cx + a < px.cells; ++a) {
                    for (std::int32_t b = 0; b < m && cy + b < py.cells; ++b)
                        grid[static_cast<std::size_t>(cx + a) * cellsY + static_cast<std::size_t>(cy + b)] = slice;
                }
                cy += m;
            }
        }
        cx += std::max(n, 0);
    }
    // Each cell has six unshared vertices: 18 position floats, 12 texture floats and 6 indices.
    positions.reserve(cellsX * cellsY * 18);
    texCoords.reserve(cellsX * cellsY * 12);
    indices.reserve(cellsX * cellsY * 6);
    float x1 = 0.0f;
    for (std::int32_t c = 0; c < px.cells; ++c) {
        float x0 = 0.0f;
        // x1 goes in by value as the previous cell's end and comes back as this cell's end.
        cellEdges(px, sliceSize.x, c, x1, x0, x1);
        // Each column restarts its rows at y = 0.
        float y1 = 0.0f;
        for (std::int32_t r = 0; r < py.cells; ++r) {
            float y0 = 0.0f;
            cellEdges(py, sliceSize.y, r, y1, y0, y1);
            const std::uint32_t index = grid[static_cast<std::size_t>(c) * cellsY + static_cast<std::size_t>(r)];
            // The slice list may have been cut again since the pattern was set.
            if (index >= slices.size())
                fatalError("%s: pattern names slice %u but the texture gives %zu slices.", describeSelf().c_str(),
                    index, slices.size());
            const Slice& slice = slices[index];
            float uLeft = slice.uLeft, uRight = slice.uRight, vBottom = slice.vBottom, vTop = slice.vTop;
            // The cut cell shows the same fraction of its slice as it has of a full cell. Without
            // inversion the part at uLeft (vBottom) is kept, and inverted the part at uRight
            // (vTop). u from 0.5 to 0.75 at fraction 0.125 ends at 0.53125.
            if (c == px.partialCell) {
                const float du = (uRight - uLeft) * px.partFraction;
                if (partialColumnInverted)
                    uLeft = uRight - du;
                else
                    uRight = uLeft + du;
            }
            if (r == py.partialCell) {
                const float dv = (vTop - vBottom) * py.partFraction;
                if (partialRowInverted)
                    vBottom = vTop - dv;
                else
                    vTop = vBottom + dv;
            }
            // Two triangles per cell, listed corner by corner.
            const float vertices[6][4] = {{x0, y0, uLeft, vBottom}, {x1, y0, uRight, vBottom},
                {x1, y1, uRight, vTop}, {x1, y1, uRight, vTop}, {x0, y1, uLeft, vTop}, {x0, y0, uLeft, vBottom}};
            for (const auto& v : vertices) {
                // Indices simply count the vertices: 0, 1, 2 and so on.
                indices.push_back(static_cast<std::uint32_t>(indices.size()));
                positions.insert(positions.end(), {v[0], v[1], 0.0f});
                texCoords.insert(texCoords.end(), {v[2], v[3]});
            }
        }
    }
}

std::vector<TiledImage::Slice> TiledImage::getSlices()
{
    ElementLock lock(*this);
    // Getters return copies taken under the lock.
    return slices;
}

std::vector<float> TiledImage::getPositions()
{
    ElementLock lock(*this);
    return positions;
}

std::vector<float> TiledImage::getTexCoords()
{
    ElementLock lock(*this);
    return texCoords;
}

std::vector<std::uint32_t> TiledImage::getIndices()
{
    ElementLock lock(*this);
    return indices;
}

bool TiledImage::showsPictureAt(Vec2 point)
{
    return containsPoint(point.x, point.y);
}

void TiledImage::draw(const Mat4& projection, const Mat4& world, float alpha)
{
    ElementLock lock(*this);
    // An empty geometry draws nothing, before the texture is even prepared.
    if (indices.empty())
        return;
    const std::uint32_t textureId = preparedTextureId(texture.get());
    if (textureId == 0)
        return;
    // Indices go through indices32 with the 16-bit pointer left null, since the vertex count grows
    // with the number of cells.
    TexturedStrip strip{positions.data(), texCoords.data(), nullptr, static_cast<std::int32_t>(indices.size())};
    strip.triangles = true;
    strip.indices32 = indices.data();
    drawTexturedStrip(shader, projection, world, textureId, Colour{1.0f, 1.0f, 1.0f, alpha}, strip);
}

} // namespace VQ

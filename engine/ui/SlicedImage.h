// Textured widgets that fill an element of any size from one texture without
// stretching its details: the nine-slice image keeps the texture's borders at
// their natural size and stretches the middle; the tiled image cuts the
// texture into equal slices and lays them out following a repeating pattern,
// with fill columns and rows taking the free space and one column and row cut
// short so the grid fits exactly. Both rebuild their geometry under the
// element's lock on every change (sizes may come from any thread) and draw on
// the draw thread like images.
#pragma once

#include "engine/ui/UIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VQ {

class BaseTexture;

class NineSlicedImage : public UIElement {
public:
    NineSlicedImage();
    ~NineSlicedImage() override;
    void setSize(Vec2 newSize) override;
    // Base attributes, FILE (required), LX, LY, HX, HY.
    void configure(const XMLNode& node) override;
    void draw(const Mat4& projection, const Mat4& world, float alpha) override;
    // Its rectangle.
    bool showsPictureAt(Vec2 point) override;

    // Returns the old texture to the library; the caller hands over one use.
    void setTexture(std::shared_ptr<BaseTexture> newTexture);
    std::shared_ptr<BaseTexture> getTexture();
    // Border fractions: x from the texture's left edge, y from its bottom.
    void setBorders(float lx, float ly, float hx, float hy);

    // The geometry as drawn (copies). Any thread; takes the mutex.
    std::vector<float> getPositions();
    std::vector<float> getTexCoords();
    std::vector<std::uint16_t> getIndices();

private:
    void rebuild();

    std::shared_ptr<BaseTexture> texture; // guarded by mutex
    float lx = 0.0f, ly = 0.0f, hx = 1.0f, hy = 1.0f; // guarded by mutex
    float texCoords[32] = {};              // guarded by mutex
    std::int32_t texCoordCount = 0;        // guarded by mutex
    float positions[48] = {};              // guarded by mutex
    std::int32_t positionCount = 0;        // guarded by mutex
    std::uint16_t indices[54] = {};        // guarded by mutex
    std::int32_t indexCount = 0;           // guarded by mutex
};

class TiledImage : public UIElement {
public:
    // One slice of the texture: its place in logical texture units and its
    // texture coordinates.
    struct Slice {
        float x, y, width, height;
        float uLeft, vBottom, uRight, vTop;
    };
    struct Repeat {
        std::int32_t repeats = 1;
        bool fill = false;
    };

    TiledImage();
    ~TiledImage() override;
    void setSize(Vec2 newSize) override;
    // Base attributes, FILE (required), TileSlice, then, with PATSIZE, PAT,
    // XREP/XFILL, YREP/YFILL, XPART/YPART and XPARTINV/YPARTINV.
    void configure(const XMLNode& node) override;
    void draw(const Mat4& projection, const Mat4& world, float alpha) override;
    // Its rectangle.
    bool showsPictureAt(Vec2 point) override;

    // Discards the pattern and slices, returns the old texture to the library.
    void setTexture(std::shared_ptr<BaseTexture> newTexture);
    // Cuts the texture into slices of this size; returns their number. A
    // size of 0 or less is fatal.
    std::size_t setTileSlice(Vec2 sliceSize);
    // A width x height pattern of slice 0, every repeat {1, no fill}, the
    // partial column and row at width and height.
    void setPatternSize(std::int32_t width, std::int32_t height);
    // Pattern cell (column, row) shows the slice; an index outside the slice
    // list is fatal.
    void setPatternCell(std::int32_t column, std::int32_t row, std::uint32_t slice);
    void setColumnRepeat(std::int32_t column, Repeat repeat);
    void setRowRepeat(std::int32_t row, Repeat repeat);
    void setPartial(std::int32_t column, bool columnInverted, std::int32_t row, bool rowInverted);

    // Copies. Any thread; takes the mutex.
    std::vector<Slice> getSlices();
    std::vector<float> getPositions();
    std::vector<float> getTexCoords();
    std::vector<std::uint32_t> getIndices();

private:
    void rebuild();
    std::string describeSelf();

    std::shared_ptr<BaseTexture> texture;  // guarded by mutex
    Vec2 sliceSize{0.0f, 0.0f};             // guarded by mutex
    std::vector<Slice> slices;              // guarded by mutex
    // Slice index per pattern cell, column by column (column * height + row).
    std::vector<std::uint32_t> pattern;     // guarded by mutex
    std::int32_t patternWidth = 0;          // guarded by mutex
    std::int32_t patternHeight = 0;         // guarded by mutex
    std::vector<Repeat> columnRepeats;      // guarded by mutex
    std::vector<Repeat> rowRepeats;         // guarded by mutex
    std::int32_t partialColumn = -1;        // guarded by mutex
    std::int32_t partialRow = -1;           // guarded by mutex
    bool partialColumnInverted = false;     // guarded by mutex
    bool partialRowInverted = false;        // guarded by mutex
    std::vector<float> positions;           // guarded by mutex
    std::vector<float> texCoords;           // guarded by mutex
    // 32-bit: one index per vertex, and a large element holds more than
    // 65,536 vertices.
    std::vector<std::uint32_t> indices;     // guarded by mutex
};

} // namespace VQ

// Text geometry: a laid-out line as textured quads, one batch per run of
// placements that share an atlas page and a colour. Owned by one label and
// touched only under its mutex.
#pragma once

#include "engine/graphics/Geometry.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/text/TextLayout.h"

#include <memory>
#include <vector>

namespace VQ {

struct TextBatch {
    TextBatch();
    std::unique_ptr<GeometryBuffer> buffer;
    std::shared_ptr<Geometry<GeometryVertex_P2T>> geometry;
    std::shared_ptr<GenTexture> texture;
    Colour colour {0.0f, 0.0f, 0.0f, 1.0f};
};

struct TextGeometry {
    Mat4 placement;
    std::vector<TextBatch> batches;
};

// Quads in logical units: a 26.6 pixel value v becomes v / ((display scale /
// scale) x 64). Labels pass scale 1. Any thread; the GL side follows on the
// draw thread.
TextGeometry buildTextGeometry(const Mat4& placement, const std::vector<GlyphPlacement>& placements, float scale);

// Colours compare at 8 bits a channel (trunc(channel x 255)).
bool sameColour8(const Colour& a, const Colour& b);

} // namespace VQ

// Building a line's quads, batched by page and colour.
#include "engine/text/TextGeometry.h"

#include "engine/core/AppServices.h"

namespace VQ {

namespace {

int32_t quantise(float channel)
{
    // Truncates without clamping: 0.999 gives 254 and 1.0 gives 255.
    return static_cast<int32_t>(channel * 255.0f);
}

void finish(TextBatch& batch)
{
    // Hands the finished vertex list to the batch's buffer. It is called once per batch, when the
    // next batch starts and after the last placement.
    batch.buffer->setGeometry(batch.geometry);
}

} // namespace

TextBatch::TextBatch()
    : buffer(std::make_unique<GeometryBuffer>()), geometry(std::make_shared<Geometry<GeometryVertex_P2T>>())
{
}

bool sameColour8(const Colour& a, const Colour& b)
{
    return quantise(a.r) == quantise(b.r) && quantise(a.g) == quantise(b.g) && quantise(a.b) == quantise(b.b)
        && quantise(a.a) == quantise(b.a);
}

TextGeometry buildTextGeometry(const Mat4& placement, const std::vector<GlyphPlacement>& placements, float scale)
{
    TextGeometry result;
    result.placement = placement;
    // d converts 26.6 pixels to logical units. At display scale 2 and scale 1, d is 128, so 1280
    // (20 pixels) becomes 10.
    const float d = currentDisplayScale() / scale * 64.0f;
    const GenTexture* currentTexture = nullptr;
    Colour currentColour {0.0f, 0.0f, 0.0f, 1.0f};
    for (const GlyphPlacement& p : placements) {
        // Placements without a texture add no quad and leave the current batch open.
        if (!p.entry.texture)
            continue;
        // A batch is compared only with the placement before it. Pages or colours that alternate
        // open a new batch at every change.
        if (result.batches.empty() || p.entry.texture.get() != currentTexture || !sameColour8(p.colour, currentColour)) {
            if (!result.batches.empty())
                finish(result.batches.back());
            result.batches.emplace_back();
            result.batches.back().texture = p.entry.texture;
            result.batches.back().colour = p.colour;
            currentTexture = p.entry.texture.get();
            currentColour = p.colour;
        }
        const GlyphEntry& e = p.entry;
        const float x0 = static_cast<float>(e.minX + p.penX) / d;
        const float y0 = static_cast<float>(e.minY + p.penY) / d;
        const float x1 = static_cast<float>(e.maxX + p.penX) / d;
        const float y1 = static_cast<float>(e.maxY + p.penY) / d;
        std::vector<GeometryVertex_P2T>& v = result.batches.back().geometry->vertices;
        // Two triangles per glyph, six vertices, with no index buffer.
        v.push_back({{x0, y0}, {e.s0, e.t0}});
        v.push_back({{x1, y0}, {e.s1, e.t0}});
        v.push_back({{x1, y1}, {e.s1, e.t1}});
        v.push_back({{x1, y1}, {e.s1, e.t1}});
        v.push_back({{x0, y1}, {e.s0, e.t1}});
        v.push_back({{x0, y0}, {e.s0, e.t0}});
        result.batches.back().geometry->setVertexCount(v.size());
    }
    if (!result.batches.empty())
        finish(result.batches.back());
    return result;
}

} // namespace VQ

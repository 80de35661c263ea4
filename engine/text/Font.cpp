// The font base: the per-size cache lives here; fonts without outlines give
// empty outline results.
#include "engine/text/Font.h"

#include "engine/text/GlyphAtlas.h"

namespace VQ {

Font::Font() = default;
Font::~Font() = default;

OutlineAtlas Font::renderGlyphs(const std::vector<ShapedGlyph>&, const TextSettings&)
{
    return {};
}

std::vector<std::shared_ptr<const GlyphImage>> Font::outlineImages(const std::vector<ShapedGlyph>&,
    const TextSettings&)
{
    return {};
}

} // namespace VQ

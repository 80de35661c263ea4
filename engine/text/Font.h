// What a font gives the text engine: shaped glyphs, glyph coverage images and
// outline atlases, plus the per-size glyph cache that the glyph atlas code
// fills (GlyphAtlas.h). Fonts are shared between threads; each guards itself.
#pragma once

#include "engine/text/TextSettings.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace VQ {

class GenTexture;
class GlyphAtlas;

// One glyph of shaping output; advances in 26.6 (1/64 pixel).
struct ShapedGlyph {
    uint32_t glyph = 0;
    int32_t xAdvance = 0;
    int32_t yAdvance = 0;
};

// A rasterised glyph: RGBA, bottom row first. The offsets (26.6) place the
// image's bottom-left corner relative to the pen on the baseline, y up.
struct GlyphImage {
    uint32_t glyph = 0;
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
};

// One glyph in an atlas page: its bounds (26.6, relative to the pen on the
// baseline, y up) and its texture rectangle (t0 is the glyph's bottom row).
struct GlyphEntry {
    std::shared_ptr<GenTexture> texture;
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
    float s0 = 0.0f;
    float t0 = 0.0f;
    float s1 = 0.0f;
    float t1 = 0.0f;
};

// Glyph index to entry, made per call for outlined text; its pages live as
// long as entries refer to them.
using OutlineAtlas = std::unordered_map<uint32_t, GlyphEntry>;

class Font {
public:
    Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    virtual ~Font();

    // Pixels (logical units when `logical`); the explicit line height of the
    // settings when they carry one. Any thread.
    virtual float getLineHeight(const TextSettings& settings, bool logical) = 0;
    // Any thread.
    virtual std::vector<ShapedGlyph> shape(const uint32_t* codepoints, int64_t count,
        const TextSettings& settings) = 0;
    // A white coverage image of the glyph at the settings' size. Any thread.
    virtual GlyphImage renderGlyph(uint32_t glyph, const TextSettings& settings) = 0;
    // The outline images of the distinct glyphs of a shaped run, packed into
    // one atlas; empty without an outline width. Any thread.
    virtual OutlineAtlas renderGlyphs(const std::vector<ShapedGlyph>& glyphs, const TextSettings& settings);
    // The outline images of the distinct glyphs (first use order), for
    // measuring without packing; empty without an outline. Any thread.
    virtual std::vector<std::shared_ptr<const GlyphImage>> outlineImages(const std::vector<ShapedGlyph>& glyphs,
        const TextSettings& settings);

    // The per-size glyph cache (GlyphAtlas.cpp), guarded by cacheMutex.
    // Entries are never removed while the font lives, so references to them
    // stay valid.
    struct SizeCache {
        std::unique_ptr<GlyphAtlas> atlas;
        std::unordered_map<uint32_t, GlyphEntry> glyphs;
    };
    std::mutex cacheMutex;
    std::unordered_map<int32_t, SizeCache> sizeCaches; // guarded by cacheMutex
};

// Blends a coverage bitmap (top row first, `pitch` bytes a row) in a colour
// into an RGBA image stored bottom row first; rows or columns outside the
// image are skipped. Pure; any thread.
void blendCoverage(std::vector<uint8_t>& pixels, int32_t width, int32_t height, const uint8_t* coverage,
    int32_t coverageWidth, int32_t coverageRows, int32_t pitch, const Colour& colour);

} // namespace VQ

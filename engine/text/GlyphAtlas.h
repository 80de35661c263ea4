// Glyph atlases: rasterised glyphs packed on shelves of square RGBA pages.
// Each font keeps one atlas per size (getGlyphImage); outlined text packs a
// small near-square atlas per call (packGlyphAtlas). Pages are written under
// the atlas mutex and uploaded under it on the draw thread.
#pragma once

#include "engine/graphics/Texture.h"
#include "engine/text/Font.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace VQ {

// An atlas page. Its upload takes the atlas mutex, so a glyph added while the
// draw thread uploads is never lost: the dirty flag is cleared together with
// the upload of the pixels it covered.
class GlyphPageTexture : public GenTexture {
public:
    GlyphPageTexture(int32_t side, std::shared_ptr<std::mutex> atlasMutex);
    // Creates the texture when invalid and uploads it when dirty, under the
    // atlas mutex; an upload already made in this frame (same frame clock) is
    // not repeated, the page goes up again next frame. Draw thread only.
    void prepare() override;
    // The frame clock of the frames; 0 (no frame clock) uploads every time.
    // Any thread.
    static void setFrameClock(int64_t clock);
    // How many uploads the page has made (tests). Any thread.
    uint32_t getUploadCount() const { return uploads.load(); }

private:
    std::shared_ptr<std::mutex> atlasMutex;
    int64_t lastUploadFrame = 0; // under atlasMutex
    std::atomic<uint32_t> uploads {0};
};

class GlyphAtlas {
public:
    explicit GlyphAtlas(int32_t pageSide);
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Places the image on the current shelf, or a new shelf below it, or a new
    // page, copies it in and marks the page dirty. The entry's bounds are left
    // zero for the caller. Shelves are as tall as their tallest glyph; an
    // image that cannot fit an empty page is fatal. Caller holds mutex().
    GlyphEntry addGlyph(const GlyphImage& image);

    std::mutex& mutex() { return *atlasMutex; }
    int32_t getPageSide() const { return pageSide; }
    // Caller holds mutex().
    const std::vector<std::shared_ptr<GlyphPageTexture>>& getPages() const { return pages; }
    int32_t getCursorX() const { return cursorX; }
    int32_t getCursorY() const { return cursorY; }

private:
    std::shared_ptr<std::mutex> atlasMutex;
    std::vector<std::shared_ptr<GlyphPageTexture>> pages;
    int32_t cursorX = 1;
    int32_t cursorY = 1;
    int32_t pageSide;
    // Height of the current (lowest) shelf: its tallest glyph.
    int32_t shelfHeight = 0;
};

// The cached atlas entry of a glyph at the settings' size, rasterised and
// added on first use. Lock order: font cache mutex, then the font's render
// mutex, then the atlas mutex. Any thread.
const GlyphEntry& getGlyphImage(Font& font, uint32_t glyph, const TextSettings& settings);

// Packs images into a fresh atlas whose page is near square and a power of
// two of at least 16, and never smaller than the largest image with its
// padding; the entries keep the pages alive. Any thread.
OutlineAtlas packGlyphAtlas(const std::vector<GlyphImage>& images);
OutlineAtlas packGlyphAtlas(const std::vector<std::shared_ptr<const GlyphImage>>& images);

// The bounds of an image as an entry stores them (26.6).
void setEntryBounds(GlyphEntry& entry, const GlyphImage& image);

} // namespace VQ

// Shelf packing of glyph images into atlas pages, the per-size glyph cache
// and the per-call outline atlas.
#include "engine/text/GlyphAtlas.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cstring>

namespace VQ {

namespace {

std::atomic<int64_t> currentFrameClock {0};

// Any image larger than this cannot be placed on an empty page (one empty
// pixel row and column stay at each page's edges and between glyphs).
bool fitsEmptyPage(const GlyphImage& image, int32_t side)
{
    return image.width + 2 <= side && image.height + 2 <= side;
}

template <class ImageRef>
OutlineAtlas pack(const std::vector<ImageRef>& images, const GlyphImage& (*get)(const ImageRef&))
{
    OutlineAtlas out;
    if (images.empty())
        return out;
    int32_t largestWidth = 0;
    int32_t largestHeight = 0;
    for (const ImageRef& ref : images) {
        largestWidth = std::max(largestWidth, get(ref).width);
        largestHeight = std::max(largestHeight, get(ref).height);
    }
    const int64_t cellWidth = largestWidth + 1;
    const int64_t cellHeight = largestHeight + 1;
    const int64_t n = static_cast<int64_t>(images.size());
    // As many rows as keep the block of cells no wider than it is tall.
    int64_t rows = 0;
    int64_t height = 0;
    int64_t width = 0;
    do {
        ++rows;
        height += cellHeight;
        width = (n / rows) * cellWidth;
    } while (height < width);
    // A single wide, flat image (an outlined dash) makes a block of cells
    // narrower than itself: the page must still hold the largest image with
    // its empty pixel on each side.
    const int64_t extent = std::max({width, height, cellWidth + 1, cellHeight + 1});
    int32_t side = 16;
    while (side < extent)
        side *= 2;
    GlyphAtlas atlas(side);
    std::lock_guard lock(atlas.mutex());
    for (const ImageRef& ref : images) {
        const GlyphImage& image = get(ref);
        GlyphEntry e = atlas.addGlyph(image);
        setEntryBounds(e, image);
        out[image.glyph] = e;
    }
    return out;
}

const GlyphImage& byValue(const GlyphImage& image)
{
    return image;
}

const GlyphImage& byPointer(const std::shared_ptr<const GlyphImage>& image)
{
    return *image;
}

} // namespace

GlyphPageTexture::GlyphPageTexture(int32_t side, std::shared_ptr<std::mutex> mutex)
    : GenTexture(side, side, 0), atlasMutex(std::move(mutex))
{
}

void GlyphPageTexture::setFrameClock(int64_t clock)
{
    currentFrameClock.store(clock);
}

void GlyphPageTexture::prepare()
{
    std::lock_guard lock(*atlasMutex);
    const int64_t frame = currentFrameClock.load();
    // A page that exists on the GPU and went up this frame waits for the next
    // one (BaseTexture::isInvalid is also true when it is only dirty).
    if (frame != 0 && frame == lastUploadFrame && getTextureId() != 0 && !GraphicsObject::isInvalid())
        return;
    const bool wasDirty = isDirty();
    BaseTexture::prepare();
    if (wasDirty) {
        lastUploadFrame = frame;
        uploads.fetch_add(1);
    }
}

GlyphAtlas::GlyphAtlas(int32_t side) : atlasMutex(std::make_shared<std::mutex>()), pageSide(side)
{
}

GlyphEntry GlyphAtlas::addGlyph(const GlyphImage& image)
{
    const int32_t w = std::max(image.width, 0);
    const int32_t h = std::max(image.height, 0);
    if (!fitsEmptyPage(image, pageSide))
        fatalError("GlyphAtlas: glyph %u of %d x %d pixels is larger than a %d x %d page", image.glyph, w, h,
            pageSide, pageSide);
    if (pages.empty()) {
        cursorX = 1;
        cursorY = 1;
        shelfHeight = 0;
        pages.push_back(std::make_shared<GlyphPageTexture>(pageSide, atlasMutex));
    } else {
        if (cursorX + 1 + w >= pageSide) {
            // A new shelf below the tallest glyph of the current one.
            cursorX = 1;
            cursorY += shelfHeight + 1;
            shelfHeight = 0;
        }
        if (cursorY + h + 1 > pageSide) {
            cursorX = 1;
            cursorY = 1;
            shelfHeight = 0;
            pages.push_back(std::make_shared<GlyphPageTexture>(pageSide, atlasMutex));
        }
    }
    GlyphPageTexture& page = *pages.back();
    std::vector<uint8_t>& pixels = page.getPixels();
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    const size_t needed = rowBytes * static_cast<size_t>(h);
    if (image.pixels.size() >= needed) {
        for (int32_t r = 0; r < h; ++r) {
            const size_t at = (static_cast<size_t>(cursorY + r) * pageSide + cursorX) * 4;
            if (at + rowBytes > pixels.size())
                fatalError("GlyphAtlas: glyph %u row %d falls outside its page", image.glyph, r);
            std::memcpy(pixels.data() + at, image.pixels.data() + static_cast<size_t>(r) * rowBytes, rowBytes);
        }
    } else if (needed > 0) {
        logMessage(3, "GlyphAtlas: glyph %u has %zu pixel bytes for %d x %d; left blank", image.glyph,
            image.pixels.size(), w, h);
    }
    GlyphEntry e;
    e.texture = pages.back();
    const float side = static_cast<float>(pageSide);
    e.s0 = static_cast<float>(cursorX) / side;
    e.t0 = static_cast<float>(cursorY) / side;
    e.s1 = static_cast<float>(cursorX + w) / side;
    e.t1 = static_cast<float>(cursorY + h) / side;
    cursorX += w + 1;
    shelfHeight = std::max(shelfHeight, h);
    page.markDirty();
    return e;
}

void setEntryBounds(GlyphEntry& e, const GlyphImage& image)
{
    e.minX = image.xOffset;
    e.minY = image.yOffset;
    e.maxX = image.xOffset + image.width * 64;
    e.maxY = image.yOffset + image.height * 64;
}

const GlyphEntry& getGlyphImage(Font& font, uint32_t glyph, const TextSettings& settings)
{
    std::lock_guard lock(font.cacheMutex);
    Font::SizeCache& cache = font.sizeCaches[settings.fontSize];
    if (!cache.atlas)
        cache.atlas = std::make_unique<GlyphAtlas>(1024);
    auto found = cache.glyphs.find(glyph);
    if (found != cache.glyphs.end())
        return found->second;
    const GlyphImage image = font.renderGlyph(glyph, settings);
    GlyphEntry e;
    {
        std::lock_guard atlasLock(cache.atlas->mutex());
        e = cache.atlas->addGlyph(image);
    }
    setEntryBounds(e, image);
    return cache.glyphs.emplace(glyph, std::move(e)).first->second;
}

OutlineAtlas packGlyphAtlas(const std::vector<GlyphImage>& images)
{
    return pack<GlyphImage>(images, &byValue);
}

OutlineAtlas packGlyphAtlas(const std::vector<std::shared_ptr<const GlyphImage>>& images)
{
    return pack<std::shared_ptr<const GlyphImage>>(images, &byPointer);
}

} // namespace VQ

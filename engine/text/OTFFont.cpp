// OTFFont: loading on the IO thread, shaping with HarfBuzz, rasterising and
// stroking with FreeType.
#include "engine/text/OTFFont.h"

#include "engine/core/AppServices.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadActivity.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/FreeTypeLibrary.h"
#include "engine/text/GlyphAtlas.h"

#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_SIZES_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace VQ {

namespace {

// The remainder with the sign of v (truncating division): rem(-10) = -10.
int32_t rem64(FT_Pos v)
{
    // The fractional 26.6 part of a position, kept with v's sign: 100 gives 36 and -70 gives -6.
    // It adds back the sub-pixel part that the bitmap's whole-pixel left and top drop.
    return static_cast<int32_t>(v % 64);
}

bool isNeutralScript(hb_script_t s)
{
    // Code points of these scripts (spaces, digits, punctuation, marks) never decide a run's
    // script. The shaper skips past them to the first code point with a real script.
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

} // namespace

// Blends 8-bit coverage into an RGBA buffer and flips it vertically. It returns without writing
// when there is no coverage, the size is empty, or the buffer holds fewer than width x height x 4
// bytes. Coverage wider or taller than the buffer is cut off.
void blendCoverage(std::vector<uint8_t>& pixels, int32_t width, int32_t height, const uint8_t* coverage,
    int32_t coverageWidth, int32_t coverageRows, int32_t pitch, const Colour& colour)
{
    if (!coverage || width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height * 4)
        return;
    // The target channels are premultiplied by alpha. At alpha 0.5 and red 1.0 the red target is
    // 127.
    const int32_t channel[3] = {static_cast<int32_t>(colour.a * colour.r * 255.0f),
        static_cast<int32_t>(colour.a * colour.g * 255.0f), static_cast<int32_t>(colour.a * colour.b * 255.0f)};
    for (int32_t s = 0; s < coverageRows; ++s) {
        // Coverage row s goes to pixel row coverageRows-1-s, so the first coverage row ends up in
        // the last pixel row.
        const int32_t row = coverageRows - 1 - s;
        if (row < 0 || row >= height)
            continue;
        // With a negative pitch, row s is read at offset (coverageRows-1-s) x |pitch| from the
        // buffer start instead of s x pitch.
        const uint8_t* src = pitch >= 0 ? coverage + static_cast<ptrdiff_t>(s) * pitch
                                        : coverage + static_cast<ptrdiff_t>(coverageRows - 1 - s) * -pitch;
        for (int32_t x = 0; x < coverageWidth && x < width; ++x) {
            // Coverage is scaled by the colour's alpha: coverage 200 at alpha 0.5 gives k = 100. A
            // k of 0 leaves the pixel untouched.
            const int32_t k = std::clamp(static_cast<int32_t>(src[x] * colour.a), 0, 255);
            if (k == 0)
                continue;
            uint8_t* p = pixels.data() + (static_cast<size_t>(row) * width + x) * 4;
            // A fully transparent pixel takes the target colour outright, with alpha k. Its colour
            // channels are not scaled by k.
            if (p[3] == 0) {
                p[0] = static_cast<uint8_t>(std::clamp(channel[0], 0, 255));
                p[1] = static_cast<uint8_t>(std::clamp(channel[1], 0, 255));
                p[2] = static_cast<uint8_t>(std::clamp(channel[2], 0, 255));
                p[3] = static_cast<uint8_t>(k);
                continue;
            }
            // Otherwise each channel moves toward its target by k/255. For example, v = 100,
            // target 255 and k = 51 give 100 + 155 x 51 / 255 = 131. The alpha then adds k, capped
            // at 255.
            for (int c = 0; c < 3; ++c) {
                const int32_t v = p[c];
                p[c] = static_cast<uint8_t>(std::clamp(v + (channel[c] - v) * k / 255, 0, 255));
            }
            p[3] = static_cast<uint8_t>(std::min(p[3] + k, 255));
        }
    }
}

std::shared_ptr<OTFFont> OTFFont::create(const std::string& path)
{
    // Without an installed library nothing is queued, and the caller gets null.
    FontLibrary* library = currentFontLibrary();
    if (!library) {
        logMessage(3, "OTFFont: No font library to load %s", path.c_str());
        return nullptr;
    }
    return create(path, *library);
}

std::shared_ptr<OTFFont> OTFFont::create(const std::string& path, FontLibrary& library)
{
    std::shared_ptr<FreeTypeLibrary> ft = library.getFreeType();
    // The library holds the IO engine weakly. If the engine is gone, lock() yields null and
    // loading is refused.
    std::shared_ptr<IOEngine> io = library.getIOEngine().lock();
    if (!ft || !io) {
        logMessage(3, "OTFFont: Cannot load %s: %s", path.c_str(), ft ? "no IO engine" : "FreeType not started");
        return nullptr;
    }
    // The font is returned before it has loaded. Each operation later blocks in waitLoaded until
    // the IO thread has run load().
    auto font = std::make_shared<OTFFont>(path, std::move(ft));
    io->queueLoad(std::static_pointer_cast<IOObject>(font));
    return font;
}

OTFFont::OTFFont(std::string filePath, std::shared_ptr<FreeTypeLibrary> ft)
    : path(std::move(filePath)), freeType(std::move(ft))
{
}

OTFFont::~OTFFont()
{
    if (hbBuffer)
        hb_buffer_destroy(hbBuffer);
    if (hbFont)
        hb_font_destroy(hbFont);
    if (face) {
        // Face creation and destruction both run under the shared FreeType library mutex, which
        // load and the stroker calls also take. The face is freed here, before the bytes member it
        // reads from is destroyed.
        std::lock_guard lock(freeType->mutex);
        FT_Done_Face(face);
    }
}

int32_t OTFFont::pixelSize(int32_t size, float displayScale)
{
    // The result is truncated down: 15 at scale 1.5 is 22.5, which gives 22 pixels.
    return static_cast<int32_t>(std::floor(static_cast<float>(size) * displayScale));
}

bool OTFFont::load()
{
    std::lock_guard lock(renderMutex);
    // A face already present makes a repeated load a no-op that succeeds.
    if (face)
        return true;
    // A copy in the preferences folder is read first; messages name it in
    // full, so that it is not taken for the shipped font.
    const ActivityNote note("loading the font " + path);
    std::shared_ptr<FileReader> reader = openFile(path);
    if (!reader || !reader->isOpen()) {
        logMessage(3, "OTFFont: Cannot open %s", contentFileName(path).c_str());
        return false;
    }
    const uint64_t size = reader->getSize();
    bytes.resize(size);
    // Empty files, files over 0x7FFFFFFF bytes and short reads are refused. The size cap keeps the
    // later cast to FT_Long within 32 bits.
    if (size == 0 || size > 0x7FFFFFFF || static_cast<uint64_t>(reader->read(bytes.data(), size)) != size) {
        logMessage(3, "OTFFont: Cannot read %s", contentFileName(path).c_str());
        bytes.clear();
        return false;
    }
    FT_Face opened = nullptr;
    FT_Error error = 0;
    {
        std::lock_guard ftLock(freeType->mutex);
        // The memory face reads from bytes for as long as it lives, so bytes must not be resized
        // or cleared while face is set.
        error = FT_New_Memory_Face(freeType->library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &opened);
    }
    if (error != 0 || !opened) {
        logMessage(3, "OTFFont: %s is not a font FreeType can open (error %d)", contentFileName(path).c_str(),
            static_cast<int>(error));
        bytes.clear();
        return false;
    }
    // face is set only after FreeType succeeds. After a failure the check at the top stays false,
    // so a later load tries again from the file.
    face = opened;
    hbFont = hb_ft_font_create(face, nullptr);
    // HarfBuzz's own OpenType functions, set once: they read the font's
    // tables directly and keep their caches between shapings.
    hb_ot_font_set_funcs(hbFont);
    hbBuffer = hb_buffer_create();
    logMessage(LogInfo, "OTFFont: Loaded %s (%s %s, %ld glyphs)", path.c_str(), face->family_name ? face->family_name : "?",
        face->style_name ? face->style_name : "?", static_cast<long>(face->num_glyphs));
    return true;
}

void OTFFont::waitLoaded()
{
    std::int32_t state = getLoadState();
    // A font that is already loaded returns at once without waiting.
    if (state == Loaded)
        return;
    if (state == NotQueued)
        fatalError("OTFFont: Font not loaded: %s was never queued for loading", path.c_str());
    // Waits at most loadTimeout. A failed load, or one still pending when the wait ends, stops the
    // program with a message.
    state = waitUntilDone(loadTimeout);
    if (state == Failed)
        fatalError("OTFFont: Font not loaded: %s could not be read as a font", contentFileName(path).c_str());
    if (state != Loaded)
        fatalError("OTFFont: Font not loaded: %s did not finish loading in %lld ms", path.c_str(),
            static_cast<long long>(loadTimeout.count()));
}

bool OTFFont::setPixelSizeLocked(int32_t size)
{
    // The display scale is read on every call, so a change of scale takes effect at the next call.
    // An unchanged pixel size skips both size requests.
    const int32_t px = pixelSize(size, currentDisplayScale());
    if (px == currentPixelSize)
        return true;
    // The HarfBuzz scale is in 26.6, so shaped advances come out in 26.6 pixels.
    hb_font_set_scale(hbFont, px * 64, px * 64);
    FT_Size_RequestRec request {};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    // A pixel size of 0 still requests one pixel (64 in 26.6).
    request.width = std::max(px * 64, 64);
    request.height = std::max(px * 64, 64);
    // At 72 dpi one nominal point is one pixel, so the request is a size in pixels.
    request.horiResolution = 72;
    request.vertResolution = 72;
    const bool accepted = FT_Request_Size(face, &request) == 0;
    // After a refusal the cached size is -1, so the next call requests the size again.
    currentPixelSize = accepted ? px : -1;
    return accepted;
}

float OTFFont::getLineHeight(const TextSettings& settings, bool logical)
{
    float height = 0.0f;
    if (settings.hasLineHeight) {
        height = static_cast<float>(settings.lineHeight);
    } else {
        waitLoaded();
        std::lock_guard lock(renderMutex);
        setPixelSizeLocked(settings.fontSize);
        // The face's line height is 26.6; shifting by 6 drops the fraction, so 1180 gives 18
        // pixels.
        height = static_cast<float>(face->size->metrics.height >> 6);
    }
    return logical ? height / currentDisplayScale() : height;
}

std::vector<ShapedGlyph> OTFFont::shape(const uint32_t* codepoints, int64_t count, const TextSettings& settings)
{
    std::vector<ShapedGlyph> out;
    if (count <= 0)
        return out;
    waitLoaded();
    std::lock_guard lock(renderMutex);
    setPixelSizeLocked(settings.fontSize);
    hb_buffer_reset(hbBuffer);
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    // The run's script is the first one that is not neutral. If every code point is neutral, the
    // last code point's script is used.
    hb_script_t script = HB_SCRIPT_COMMON;
    for (int64_t i = 0; i < count; ++i) {
        script = hb_unicode_script(unicode, codepoints[i]);
        if (!isNeutralScript(script))
            break;
    }
    hb_direction_t direction = hb_script_get_horizontal_direction(script);
    // A script without a horizontal direction is shaped left to right.
    if (!HB_DIRECTION_IS_VALID(direction))
        direction = HB_DIRECTION_LTR;
    // The language is always English. The handle is looked up once and shared by all calls.
    static hb_language_t english = hb_language_from_string("en", -1);
    hb_buffer_set_script(hbBuffer, script);
    hb_buffer_set_direction(hbBuffer, direction);
    hb_buffer_set_language(hbBuffer, english);
    // The whole array is both the context and the shaped item.
    hb_buffer_add_utf32(hbBuffer, codepoints, static_cast<int>(count), 0, static_cast<int>(count));
    hb_shape(hbFont, hbBuffer, nullptr, 0);
    unsigned int n = 0;
    // After shaping, each info's codepoint field holds a glyph index, not a character. Infos and
    // positions have the same count n.
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(hbBuffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(hbBuffer, &n);
    out.reserve(n);
    for (unsigned int i = 0; i < n; ++i)
        out.push_back({info[i].codepoint, pos[i].x_advance, pos[i].y_advance});
    return out;
}

GlyphImage OTFFont::rasteriseLocked(uint32_t glyphIndex, void* strokerHandle)
{
    GlyphImage image;
    // FT_LOAD_NO_BITMAP ignores embedded bitmaps, so every glyph comes from its outline with light
    // hinting. A failed load returns an empty image.
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0)
        return image;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0 || !glyph)
        return image;
    image.glyph = glyphIndex;
    bool ok = true;
    if (strokerHandle) {
        // With destroy set to 1, the stroked glyph replaces the original. The stroke counter
        // counts attempts, including failed ones.
        ok = FT_Glyph_Stroke(&glyph, static_cast<FT_Stroker>(strokerHandle), 1) == 0;
        strokeCount.fetch_add(1);
    }
    if (ok && glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        ok = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
    if (ok && glyph->format == FT_GLYPH_FORMAT_BITMAP) {
        const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
        const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        image.width = static_cast<int32_t>(bitmap.width);
        image.height = static_cast<int32_t>(bitmap.rows);
        // Offsets are 26.6: whole pixels from the bitmap plus the bearing's fraction. With left 2
        // and horiBearingX 150, xOffset is 128 + 22 = 150.
        image.xOffset = bitmapGlyph->left * 64 + rem64(metrics.horiBearingX);
        // The bottom edge is top minus height. With top 10 and height 12 it is -2 pixels, so -128
        // plus the fraction of bearingY minus height.
        image.yOffset = (bitmapGlyph->top - image.height) * 64 + rem64(metrics.horiBearingY - metrics.height);
        image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
        // Only grey bitmaps are copied, as opaque white whose alpha is the coverage. Other pixel
        // modes stay fully transparent.
        if (image.width > 0 && image.height > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
            blendCoverage(image.pixels, image.width, image.height, bitmap.buffer, image.width, image.height,
                bitmap.pitch, Colour {1.0f, 1.0f, 1.0f, 1.0f});
    } else {
        // A failed stroke or render returns an empty default image.
        image = GlyphImage {};
    }
    FT_Done_Glyph(glyph);
    return image;
}

GlyphImage OTFFont::renderGlyph(uint32_t glyph, const TextSettings& settings)
{
    waitLoaded();
    std::lock_guard lock(renderMutex);
    setPixelSizeLocked(settings.fontSize);
    return rasteriseLocked(glyph, nullptr);
}

std::vector<std::shared_ptr<const GlyphImage>> OTFFont::outlineImages(const std::vector<ShapedGlyph>& glyphs,
    const TextSettings& settings)
{
    std::vector<std::shared_ptr<const GlyphImage>> images;
    // An outline width of 0 returns no images without waiting for the load.
    if (settings.outlineWidth == 0)
        return images;
    waitLoaded();
    std::lock_guard lock(renderMutex);
    std::unordered_set<uint32_t> seen;
    FT_Stroker stroker = nullptr;
    for (const ShapedGlyph& g : glyphs) {
        // Each glyph index is handled once per call, so the result holds one image per distinct
        // glyph, in order of first appearance.
        if (!seen.insert(g.glyph).second)
            continue;
        const auto key = std::make_tuple(settings.fontSize, settings.outlineWidth, g.glyph);
        auto found = outlineCache.find(key);
        if (found == outlineCache.end()) {
            // The stroker is made only on the first cache miss. A call served entirely from the
            // cache sets no size and takes no FreeType mutex.
            if (!stroker) {
                setPixelSizeLocked(settings.fontSize);
                std::lock_guard ftLock(freeType->mutex);
                if (FT_Stroker_New(freeType->library, &stroker) != 0) {
                    stroker = nullptr;
                    logMessage(3, "OTFFont: No stroker for %s", path.c_str());
                    // Without a stroker the loop ends, and the images gathered so far are
                    // returned.
                    break;
                }
                // The stroke radius is outlineWidth pixels in 26.6. The miter limit is 1.0 in
                // 16.16 and has no effect with round joins.
                FT_Stroker_Set(stroker, static_cast<FT_Fixed>(settings.outlineWidth) * 64, FT_STROKER_LINECAP_ROUND,
                    FT_STROKER_LINEJOIN_ROUND, 0x10000);
            }
            auto image = std::make_shared<GlyphImage>(rasteriseLocked(g.glyph, stroker));
            // The glyph index is set again after a failed rasterise, which returns an image
            // without one. measureLine matches images by this field.
            image->glyph = g.glyph;
            found = outlineCache.emplace(key, std::move(image)).first;
        }
        images.push_back(found->second);
    }
    if (stroker) {
        std::lock_guard ftLock(freeType->mutex);
        FT_Stroker_Done(stroker);
    }
    return images;
}

OutlineAtlas OTFFont::renderGlyphs(const std::vector<ShapedGlyph>& glyphs, const TextSettings& settings)
{
    if (settings.outlineWidth == 0)
        return {};
    // Outline images are packed into a fresh atlas on every call. Only the stroking itself is
    // cached.
    return packGlyphAtlas(outlineImages(glyphs, settings));
}

} // namespace VQ

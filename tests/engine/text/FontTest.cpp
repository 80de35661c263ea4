// Fonts: loading on the IO thread, shaping checked against HarfBuzz's own
// hb-shape tool, rasterising checked against FreeType called directly, the
// coverage blend, outlines, line heights and text direction.
#include "TextTestSupport.h"

#include "engine/core/Unicode.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/OTFFont.h"
#include "engine/text/TextDirection.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <sstream>

using TextTest::fonts;
using TextTest::u32;

namespace {

// Every case builds its settings from here, so only the font size differs from the defaults.
VQ::TextSettings sized(int32_t size)
{
    VQ::TextSettings s;
    s.fontSize = size;
    return s;
}

TEST(Font, ShippedFontsLoad)
{
    // Both shipped fonts must already be OTFFont objects whose IO load has finished by the time
    // the shared fixture hands them out.
    for (const auto& font : {fonts().sans, fonts().slab}) {
        ASSERT_TRUE(font);
        EXPECT_GT(font->getLineHeight(sized(12), false), 0.0f);
        auto* otf = dynamic_cast<VQ::OTFFont*>(font.get());
        ASSERT_NE(otf, nullptr);
        EXPECT_EQ(otf->getLoadState(), VQ::IOObject::Loaded);
    }
    // The library's lookup returns the very same shared pointer that was loaded, and an unknown
    // name gives nullptr rather than a fallback font.
    EXPECT_EQ(fonts().library->find("LibraSans"), fonts().sans);
    EXPECT_EQ(fonts().library->find("Slapa"), fonts().slab);
    EXPECT_EQ(fonts().library->find("Nothing"), nullptr);
}

TEST(Font, PixelSizes)
{
    const struct {
        int32_t size;
        float scale;
        int32_t pixels;
    } cases[] = {{12, 1.0f, 12}, {0, 1.0f, 0}, {12, 1.5f, 18}, {11, 1.5f, 16}, {8, 2.0f, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(VQ::OTFFont::pixelSize(c.size, c.scale), c.pixels) << c.size << " at " << c.scale;
    // A size of 0 still asks FreeType for one pixel, as size 1 does.
    VQ::Font& f = *fonts().sans;
    EXPECT_EQ(f.getLineHeight(sized(0), false), f.getLineHeight(sized(1), false));
}

TEST(Font, LineHeights)
{
    VQ::Font& f = *fonts().sans;
    // An explicit line height replaces the font's metrics and is returned unchanged when the
    // second argument is false.
    VQ::TextSettings explicitHeight = sized(12);
    explicitHeight.hasLineHeight = true;
    explicitHeight.lineHeight = 20;
    EXPECT_EQ(f.getLineHeight(explicitHeight, false), 20.0f);
    {
        TextTest::ScaleOverride scale(2.0f);
        // With the second argument true the explicit height is divided by the scale: 20 at scale 2
        // gives 10.
        EXPECT_EQ(f.getLineHeight(explicitHeight, true), 10.0f);
        // Twice the pixels at twice the scale: the same logical height.
        EXPECT_NEAR(f.getLineHeight(sized(12), true), f.getLineHeight(sized(12), false) / 2.0f, 0.01f);
    }
    // FreeType's own size metrics, in whole pixels.
    FT_Library library = nullptr;
    // FreeType is opened here separately from the engine's library, so the reference metrics do
    // not depend on the engine's own face.
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, TextTest::assetPath(TextTest::sansPath).c_str(), 0, &face), 0);
    for (int32_t size : {8, 12, 17, 30}) {
        // The size is given in 26.6 units at 72 dpi, so one point is one pixel; the shift by 6
        // then keeps whole pixels only, which the engine's line height must match exactly.
        FT_Size_RequestRec request {FT_SIZE_REQUEST_TYPE_NOMINAL, size * 64, size * 64, 72, 72};
        ASSERT_EQ(FT_Request_Size(face, &request), 0);
        EXPECT_EQ(f.getLineHeight(sized(size), false), static_cast<float>(face->size->metrics.height >> 6)) << size;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// A font queued a moment ago: its first use waits for the IO thread instead
// of reading a face that is not there yet.
TEST(Font, UseBeforeTheLoadFinishesWaits)
{
    // Several rounds, each creating a new font and using it at once, give the load a chance to
    // still be running on the IO thread at first use.
    for (int i = 0; i < 5; ++i) {
        std::shared_ptr<VQ::OTFFont> font = VQ::OTFFont::create(TextTest::slabPath, *fonts().library);
        ASSERT_TRUE(font);
        EXPECT_GT(font->getLineHeight(sized(14), false), 0.0f);
        const std::vector<uint32_t> text = u32("Wait");
        EXPECT_EQ(font->shape(text.data(), 4, sized(14)).size(), 4u);
    }
}

TEST(FontDeathTest, FailedLoadStopsNamingTheFile)
{
    // The threadsafe style re-runs the test binary for each death test instead of only forking,
    // which matters because the font library has an IO thread running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The failure shows at first use, not at create, and the message names the path exactly as it
    // was passed.
    EXPECT_DEATH(
        {
            std::shared_ptr<VQ::OTFFont> font = VQ::OTFFont::create("fonts/Missing/Missing.otf", *fonts().library);
            font->getLineHeight(sized(12), false);
        },
        "OTFFont: Font not loaded: fonts/Missing/Missing.otf");
    EXPECT_DEATH(
        {
            // A file that is not a font.
            std::shared_ptr<VQ::OTFFont> font =
                VQ::OTFFont::create("fonts/LibraSans/LICENSE.txt", *fonts().library);
            const std::vector<uint32_t> text = u32("x");
            font->shape(text.data(), 1, sized(12));
        },
        "OTFFont: Font not loaded: fonts/LibraSans/LICENSE.txt");
}

TEST(FontDeathTest, FreeTypeStartsOnce)
{
    // A local library is used so the shared fixture's library is not touched; only the second
    // initialisation is expected to die.
    VQ::FontLibrary library;
    library.initialiseFreeType();
    EXPECT_DEATH(library.initialiseFreeType(), "Already initialised");
}

// hb-shape (package libharfbuzz-bin) on the shipped font files: glyph ids and
// 26.6 advances at 12 pixels (scale 768).
std::string hbShape(const std::string& fontPath, const std::string& text, const char* script, const char* direction)
{
    // Font size 768 is 12 times 64, so hb-shape prints advances in 26.6 units at 12 pixels, the
    // same units as xAdvance; path and text go inside single quotes, so neither may contain one.
    const std::string command = "hb-shape --font-funcs=ot --font-size=768 --no-glyph-names --no-clusters --script="
        + std::string(script) + " --language=en --direction=" + direction + " '" + fontPath + "' '" + text + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // An empty result makes the caller's check on an empty expectation fail instead of comparing
    // against nothing.
    if (!pipe)
        return "";
    std::string out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe))
        out += buffer;
    pclose(pipe);
    // The trailing newline is dropped so the output compares equal to the bracketed string built
    // by ours.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string ours(VQ::Font& font, const std::string& text)
{
    const std::vector<uint32_t> cps = u32(text);
    const std::vector<VQ::ShapedGlyph> glyphs = font.shape(cps.data(), static_cast<int64_t>(cps.size()), sized(12));
    std::ostringstream out;
    // Builds hb-shape's format without names or clusters: glyphs 36 and 57 with advances 512 and
    // 480 give "[36+512|57+480]".
    out << "[";
    for (size_t i = 0; i < glyphs.size(); ++i)
        out << (i ? "|" : "") << glyphs[i].glyph << "+" << glyphs[i].xAdvance;
    out << "]";
    return out.str();
}

// Drops hb-shape's glyph offsets ("@x,y"), which the shaping result does not keep.
std::string withoutOffsets(std::string s)
{
    // Each search starts again from the front because the erase shifts later positions;
    // "5@10,0+700" becomes "5+700".
    for (size_t at = s.find('@'); at != std::string::npos; at = s.find('@')) {
        const size_t end = s.find('+', at);
        s.erase(at, end - at);
    }
    return s;
}

TEST(Font, ShapingAgreesWithHbShape)
{
    // std::system returns non-zero when the tool cannot run, and the whole test is skipped rather
    // than failed.
    if (std::system("hb-shape --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "hb-shape missing (install libharfbuzz-bin)";
    const struct {
        std::shared_ptr<VQ::Font> font;
        const char* path;
        const char* text;
        const char* script;
        const char* direction;
    } cases[] = {
        {fonts().sans, TextTest::sansPath, "AVATAR Tower", "latn", "ltr"},
        {fonts().sans, TextTest::sansPath, "To Yvette, WAVE", "latn", "ltr"},
        {fonts().slab, TextTest::slabPath, "To Yvette, WAVE", "latn", "ltr"},
        {fonts().slab, TextTest::slabPath, "Level complete!", "latn", "ltr"},
        {fonts().sans, TextTest::sansPath, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", "hebr",
            "rtl"},
    };
    for (const auto& c : cases) {
        // The right-to-left case is compared as hb-shape prints it, in visual order, so both sides
        // list glyphs the same way.
        const std::string expected = withoutOffsets(hbShape(TextTest::assetPath(c.path), c.text, c.script, c.direction));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ours(*c.font, c.text), expected) << c.text;
    }
    // Kerning is applied: "AV" is narrower than "A" and "V" apart.
    EXPECT_NE(ours(*fonts().sans, "AV"), "[" + ours(*fonts().sans, "A").substr(1, ours(*fonts().sans, "A").size() - 2)
            + "|" + ours(*fonts().sans, "V").substr(1));
}

TEST(Font, RasterisingAgreesWithFreeType)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, TextTest::assetPath(TextTest::sansPath).c_str(), 0, &face), 0);
    // Several sizes and glyphs with descenders, wide shapes and punctuation exercise the offsets
    // below and left of the origin.
    for (int32_t size : {9, 16, 31}) {
        FT_Size_RequestRec request {FT_SIZE_REQUEST_TYPE_NOMINAL, size * 64, size * 64, 72, 72};
        ASSERT_EQ(FT_Request_Size(face, &request), 0);
        for (uint32_t c : {'g', 'W', 'j', '.', '@'}) {
            const FT_UInt index = FT_Get_Char_Index(face, c);
            // Outlines only and light hinting; the engine's image must match this rendering byte
            // for byte.
            ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT), 0);
            ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const VQ::GlyphImage image = fonts().sans->renderGlyph(index, sized(size));
            ASSERT_EQ(image.width, static_cast<int32_t>(bitmap.width));
            ASSERT_EQ(image.height, static_cast<int32_t>(bitmap.rows));
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            // The offset is in 26.6: whole pixels from bitmap_left plus the fraction of the
            // bearing, so bitmap_left 1 with bearing 70 gives 64 + 6 = 70.
            EXPECT_EQ(image.xOffset, face->glyph->bitmap_left * 64 + static_cast<int32_t>(m.horiBearingX % 64));
            // The vertical offset is that of the bitmap's bottom edge; C++'s remainder keeps the
            // sign, so a bearing minus height of -70 adds -6.
            EXPECT_EQ(image.yOffset, (face->glyph->bitmap_top - image.height) * 64
                    + static_cast<int32_t>((m.horiBearingY - m.height) % 64));
            int mismatches = 0;
            for (int32_t y = 0; y < image.height; ++y) {
                for (int32_t x = 0; x < image.width; ++x) {
                    // Rows are stepped by pitch, which may exceed the width, and normal render
                    // mode gives one coverage byte per pixel.
                    const uint8_t coverage = bitmap.buffer[y * bitmap.pitch + x];
                    // Stored bottom row first, opaque white where covered.
                    const uint8_t* p = &image.pixels[((image.height - 1 - y) * image.width + x) * 4];
                    // Alpha must equal coverage everywhere, while the colour channels are checked
                    // only where something is covered.
                    if (p[3] != coverage || (coverage && (p[0] != 255 || p[1] != 255 || p[2] != 255)))
                        ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0) << "glyph of " << char(c) << " at " << size;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(Font, CoverageBlend)
{
    const struct {
        const char* name;
        std::array<uint8_t, 4> before;
        uint8_t coverage;
        VQ::Colour colour;
        std::array<uint8_t, 4> after;
    } cases[] = {
        {"full white over transparent", {0, 0, 0, 0}, 255, {1, 1, 1, 1}, {255, 255, 255, 255}},
        {"full white over opaque black", {0, 0, 0, 255}, 255, {1, 1, 1, 1}, {255, 255, 255, 255}},
        {"half red over transparent", {0, 0, 0, 0}, 128, {1, 0, 0, 1}, {255, 0, 0, 128}},
        {"half white over opaque black", {0, 0, 0, 255}, 128, {1, 1, 1, 1}, {128, 128, 128, 255}},
        {"half-alpha colour premultiplied", {0, 0, 0, 0}, 255, {1, 1, 1, 0.5f}, {127, 127, 127, 127}},
        {"no coverage keeps the pixel", {10, 20, 30, 40}, 0, {1, 1, 1, 1}, {10, 20, 30, 40}},
        {"white over white stays", {255, 255, 255, 200}, 200, {1, 1, 1, 1}, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels(c.before.begin(), c.before.end());
        // A one-pixel image and a one-pixel coverage source isolate the blend arithmetic from any
        // row or column handling.
        VQ::blendCoverage(pixels, 1, 1, &c.coverage, 1, 1, 1, c.colour);
        EXPECT_EQ((std::array<uint8_t, 4> {pixels[0], pixels[1], pixels[2], pixels[3]}), c.after) << c.name;
    }
    // Source rows go bottom row first; rows and columns outside are skipped.
    const uint8_t twoRows[] = {255, 255, 255, 0, 0, 0};
    std::vector<uint8_t> image(2 * 1 * 4, 0);
    // The source is three wide and two rows deep, so its third column lies beyond the
    // two-pixel-wide image and is skipped.
    VQ::blendCoverage(image, 2, 1, twoRows, 3, 2, 3, {1, 1, 1, 1});
    EXPECT_EQ(image, std::vector<uint8_t>(8, 0)); // row 0 (top) lands outside a one-row image
    std::vector<uint8_t> tall(2 * 2 * 4, 0);
    VQ::blendCoverage(tall, 2, 2, twoRows, 3, 2, 3, {1, 1, 1, 1});
    // Image rows are stored bottom first as well, so row index 1 is the upper row of the two.
    EXPECT_EQ(tall[(1 * 2 + 0) * 4 + 3], 255); // the top source row is the image's upper row
    EXPECT_EQ(tall[(0 * 2 + 0) * 4 + 3], 0);
}

TEST(Font, OutlinesStrokeEachGlyphOnce)
{
    auto* font = dynamic_cast<VQ::OTFFont*>(fonts().slab.get());
    VQ::TextSettings s = sized(23);
    const std::vector<uint32_t> text = u32("aaa");
    const std::vector<VQ::ShapedGlyph> glyphs = font->shape(text.data(), 3, s);
    // With no outline width nothing is stroked and the atlas is empty.
    EXPECT_TRUE(font->renderGlyphs(glyphs, s).empty()); // no outline width
    s.outlineWidth = 2;
    const uint64_t before = font->getStrokeCount();
    const VQ::OutlineAtlas atlas = font->renderGlyphs(glyphs, s);
    // Three identical glyphs share one atlas entry and cost a single stroke.
    EXPECT_EQ(font->getStrokeCount() - before, 1u);
    ASSERT_EQ(atlas.size(), 1u);
    // The outline is larger than the glyph by about the stroke on each side.
    const VQ::GlyphImage plain = font->renderGlyph(glyphs[0].glyph, s);
    const VQ::GlyphEntry& e = atlas.begin()->second;
    // The atlas bounds are in 26.6 units, so dividing by 64 gives pixels to compare with the plain
    // glyph's width.
    EXPECT_GE((e.maxX - e.minX) / 64, plain.width + 2);
    // Measuring again strokes nothing more.
    font->renderGlyphs(glyphs, s);
    // Both calls reuse the stroke already made for this glyph and these settings, so the count
    // must not move.
    font->outlineImages(glyphs, s);
    EXPECT_EQ(font->getStrokeCount() - before, 1u);
}

TEST(Font, ShapingEdgeCases)
{
    VQ::Font& f = *fonts().sans;
    // A null pointer with length zero is accepted and shapes to nothing.
    EXPECT_TRUE(f.shape(nullptr, 0, sized(12)).empty());
    const std::vector<uint32_t> digits = u32("1 2");
    // The space gets a glyph of its own, three glyphs for three code points.
    EXPECT_EQ(f.shape(digits.data(), 3, sized(12)).size(), 3u);
    // Right-to-left text comes out in visual order: the last letter first.
    const std::vector<uint32_t> hebrew = {0x05D0, 0x05D1};
    const std::vector<VQ::ShapedGlyph> shaped = f.shape(hebrew.data(), 2, sized(12));
    // Shaping the first letter alone gives its glyph id to look for at the end of the pair.
    const std::vector<VQ::ShapedGlyph> first = f.shape(hebrew.data(), 1, sized(12));
    ASSERT_EQ(shaped.size(), 2u);
    EXPECT_EQ(shaped[1].glyph, first[0].glyph);
}

TEST(TextDirection, FirstStrongScriptDecides)
{
    const struct {
        const char* name;
        std::vector<uint32_t> text;
        uint8_t expected;
    } cases[] = {
        {"digits and spaces then Hebrew", {'1', ' ', '2', ' ', 0x05D0, 0x05D1}, VQ::TextRightToLeft},
        {"digits only", {'1', '2', '3'}, VQ::TextUndetermined},
        {"Latin then Arabic", {'a', 0x0627}, VQ::TextLeftToRight},
        {"Arabic", {0x0627, 0x0644}, VQ::TextRightToLeft},
        {"empty", {}, VQ::TextUndetermined},
        {"combining mark then Latin", {0x0301, 'x'}, VQ::TextLeftToRight},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VQ::getTextDirection(c.text.data(), static_cast<int64_t>(c.text.size())), c.expected) << c.name;
}

} // namespace

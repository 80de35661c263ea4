// Glyph atlases: shelf placement, pages, the per-size cache checked against
// FreeType's own bitmaps, the outline atlas's page size, and text geometry's
// batches and units.
#include "TextTestSupport.h"

#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextGeometry.h"

#include <gtest/gtest.h>

using TextTest::fonts;

namespace {

// Every byte of the RGBA buffer, all four channels alike, gets value, so any single byte of a
// placed glyph identifies it; w * h * 4 is taken in size_t, so 10 x 14 gives 560 bytes.
VQ::GlyphImage solid(uint32_t glyph, int32_t w, int32_t h, uint8_t value = 255)
{
    VQ::GlyphImage image;
    image.glyph = glyph;
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<size_t>(w) * h * 4, value);
    return image;
}

struct Placement {
    int32_t w, h;
    int32_t x, y; // expected pixel position
    size_t page;  // expected page index
};

TEST(GlyphAtlas, ShelfPlacements)
{
    // The expected corners leave one clear pixel around each glyph. A 10-wide glyph at x 1 ends at
    // 11, so the next starts at 12. A shelf whose tallest glyph is 20 high from y 1 puts the next
    // shelf at 22. A 10-high glyph there would reach 33 with its margin on a 32 page, so it opens
    // page 1. A 14-pixel glyph plus a pixel on each side fills a 16 page exactly.
    const struct {
        const char* name;
        int32_t side;
        std::vector<Placement> glyphs;
    } cases[] = {
        {"first glyph at (1, 1)", 1024, {{10, 14, 1, 1, 0}}},
        {"widths 10 and 12 on one shelf", 1024, {{10, 14, 1, 1, 0}, {12, 14, 12, 1, 0}}},
        {"a new shelf below the tallest glyph", 32, {{10, 5, 1, 1, 0}, {10, 20, 12, 1, 0}, {12, 4, 1, 22, 0}}},
        {"full width: next shelf", 32, {{29, 3, 1, 1, 0}, {2, 3, 1, 5, 0}}},
        {"no room below: a new page", 32, {{20, 20, 1, 1, 0}, {20, 10, 1, 1, 1}}},
        {"a glyph that exactly fits the page", 16, {{14, 14, 1, 1, 0}, {1, 1, 1, 1, 1}}},
        {"empty images take no room but a column", 64, {{0, 0, 1, 1, 0}, {3, 3, 2, 1, 0}}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh atlas, so its table starts from an empty page 0. The atlas's
        // mutex is held across the addGlyph calls, as in every test here.
        VQ::GlyphAtlas atlas(c.side);
        std::lock_guard lock(atlas.mutex());
        uint32_t id = 0;
        for (const Placement& p : c.glyphs) {
            const VQ::GlyphEntry e = atlas.addGlyph(solid(id++, p.w, p.h));
            // Entries hold coordinates normalised to the page side. Every side here is a power of
            // two, so scaling back to pixels is exact and plain float equality holds.
            const float s = static_cast<float>(c.side);
            EXPECT_EQ(e.s0 * s, static_cast<float>(p.x)) << c.name << " glyph " << id - 1;
            EXPECT_EQ(e.t0 * s, static_cast<float>(p.y)) << c.name << " glyph " << id - 1;
            EXPECT_EQ(e.s1 * s, static_cast<float>(p.x + p.w)) << c.name;
            EXPECT_EQ(e.t1 * s, static_cast<float>(p.y + p.h)) << c.name;
            ASSERT_LT(p.page, atlas.getPages().size()) << c.name;
            EXPECT_EQ(e.texture, atlas.getPages()[p.page]) << c.name;
            EXPECT_TRUE(e.texture->isDirty());
        }
    }
}

// Tall glyphs on the last shelf of a page go to a new page instead of past
// the page's buffer, and every glyph's pixels land where its entry says.
TEST(GlyphAtlas, TallGlyphsNeverSpillPastThePage)
{
    VQ::GlyphAtlas atlas(64);
    std::lock_guard lock(atlas.mutex());
    std::vector<std::pair<VQ::GlyphEntry, VQ::GlyphImage>> placed;
    for (uint32_t i = 0; i < 60; ++i) {
        // Every seventh glyph is 40 high on a 64 page and the rest are 3 to 7 high. Once the
        // shelves reach past row 23, a tall glyph with its margin cannot fit below them and must
        // open a new page.
        const int32_t h = i % 7 == 6 ? 40 : 3 + static_cast<int32_t>(i % 5);
        // Each glyph gets its own fill, i + 1 from 1 to 60, so a glyph written over another's
        // pixels shows up as the wrong byte.
        VQ::GlyphImage image = solid(i, 5 + static_cast<int32_t>(i % 3), h, static_cast<uint8_t>(i + 1));
        placed.emplace_back(atlas.addGlyph(image), image);
    }
    // Only the first byte of each pixel is compared, which is enough since solid fills all
    // channels alike; image.pixels[0] stands for the whole image.
    for (const auto& [e, image] : placed) {
        const auto& pixels = e.texture->getPixels();
        const int32_t x0 = static_cast<int32_t>(e.s0 * 64.0f);
        const int32_t y0 = static_cast<int32_t>(e.t0 * 64.0f);
        ASSERT_LE(y0 + image.height, 64);
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x)
                ASSERT_EQ(pixels[((y0 + y) * 64 + x0 + x) * 4], image.pixels[0]) << "glyph " << image.glyph;
    }
    // Sixty glyphs with tall ones among them are expected to need more than one page, so the spill
    // case was really met.
    EXPECT_GT(atlas.getPages().size(), 1u);
}

// A 31-high glyph plus a pixel of margin above and below needs 33 rows of a 32 page. addGlyph is
// expected to end the process with a message naming the glyph, its size and the page.
TEST(GlyphAtlasDeathTest, GlyphLargerThanAPageIsFatal)
{
    EXPECT_DEATH(
        {
            VQ::GlyphAtlas atlas(32);
            std::lock_guard lock(atlas.mutex());
            atlas.addGlyph(solid(7, 10, 31));
        },
        "GlyphAtlas: glyph 7 of 10 x 31 pixels is larger than a 32 x 32 page");
}

TEST(GlyphAtlas, PackedOutlineAtlasSizes)
{
    std::vector<VQ::GlyphImage> ten;
    for (uint32_t i = 0; i < 10; ++i)
        ten.push_back(solid(i, 20, 30));
    // The packed atlas maps each glyph id to its entry. Ten 20 x 30 images are expected on one 128
    // page, with bounds in 26.6 units, so 20 pixels span 20 * 64 = 1280.
    const VQ::OutlineAtlas atlas = VQ::packGlyphAtlas(ten);
    ASSERT_EQ(atlas.size(), 10u);
    EXPECT_EQ(atlas.at(0).texture->getWidth(), 128u);
    EXPECT_EQ(atlas.at(0).maxX - atlas.at(0).minX, 20 * 64);
    // No images give an empty atlas, and a lone 2 x 2 image still gets a 16-pixel page.
    EXPECT_TRUE(VQ::packGlyphAtlas(std::vector<VQ::GlyphImage> {}).empty());
    const VQ::OutlineAtlas one = VQ::packGlyphAtlas(std::vector<VQ::GlyphImage> {solid(3, 2, 2)});
    EXPECT_EQ(one.at(3).texture->getWidth(), 16u);
}

// One wide, flat or narrow, tall image (an outlined dash) gets a page that
// holds it with its padding, and its pixels land where its entry says.
TEST(GlyphAtlas, PackedPageHoldsItsLargestImage)
{
    const struct {
        int32_t w, h;
        uint32_t side;
    } cases[] = {{16, 6, 32}, {120, 4, 128}, {3, 90, 128}, {14, 14, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const VQ::OutlineAtlas atlas = VQ::packGlyphAtlas(std::vector<VQ::GlyphImage> {solid(5, c.w, c.h, 77)});
        ASSERT_EQ(atlas.size(), 1u);
        const VQ::GlyphEntry& e = atlas.at(5);
        const uint32_t side = e.texture->getWidth();
        EXPECT_EQ(side, c.side);
        const auto x0 = static_cast<int32_t>(e.s0 * static_cast<float>(side));
        const auto y0 = static_cast<int32_t>(e.t0 * static_cast<float>(side));
        ASSERT_LE(x0 + c.w, static_cast<int32_t>(side));
        ASSERT_LE(y0 + c.h, static_cast<int32_t>(side));
        const auto& pixels = e.texture->getPixels();
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                ASSERT_EQ(pixels[((y0 + y) * static_cast<int32_t>(side) + x0 + x) * 4], 77);
    }
}

// The case a player met: an outlined dash and underscore in the score's font
// and size.
TEST(GlyphAtlas, OutlinedDashesPack)
{
    VQ::Font& font = *fonts().slab;
    VQ::TextSettings s;
    s.fontSize = 20;
    s.outlineWidth = 1;
    for (const char* text : {"\u2014", "_", "\u2014_\u2014"}) {
        SCOPED_TRACE(text);
        const std::vector<uint32_t> codepoints = TextTest::u32(text);
        const std::vector<VQ::ShapedGlyph> shaped = font.shape(codepoints.data(), static_cast<int64_t>(codepoints.size()), s);
        const VQ::OutlineAtlas atlas = font.renderGlyphs(shaped, s);
        ASSERT_FALSE(atlas.empty());
        for (const auto& [glyph, e] : atlas) {
            // Every image of these glyphs is expected to be wider than tall in its 26.6 bounds,
            // and its far texture corner must stay inside the page, at most 1.0.
            EXPECT_GT(e.maxX - e.minX, e.maxY - e.minY) << "a wide, flat image";
            EXPECT_LE(e.s1, 1.0f);
            EXPECT_LE(e.t1, 1.0f);
        }
    }
}

// The per-size cache: the page holds FreeType's rendering where the entry
// says, the bounds are the image's, and a second use is the same entry.
TEST(GlyphAtlas, CachedGlyphsMatchTheirImages)
{
    VQ::Font& font = *fonts().sans;
    VQ::TextSettings s;
    s.fontSize = 37;
    const std::vector<uint32_t> text = TextTest::u32("Qg");
    const std::vector<VQ::ShapedGlyph> shaped = font.shape(text.data(), 2, s);
    for (const VQ::ShapedGlyph& g : shaped) {
        const VQ::GlyphEntry& e = VQ::getGlyphImage(font, g.glyph, s);
        // A second lookup with the same glyph and settings returns the same entry by address, so
        // the cache hands out a stored entry rather than building a new one.
        EXPECT_EQ(&VQ::getGlyphImage(font, g.glyph, s), &e);
        const VQ::GlyphImage image = font.renderGlyph(g.glyph, s);
        // The entry's bounds are the image's 26.6 offsets, with its pixel size times 64 added to
        // them for the far edges.
        EXPECT_EQ(e.minX, image.xOffset);
        EXPECT_EQ(e.minY, image.yOffset);
        EXPECT_EQ(e.maxX, image.xOffset + image.width * 64);
        EXPECT_EQ(e.maxY, image.yOffset + image.height * 64);
        const int32_t side = static_cast<int32_t>(e.texture->getWidth());
        ASSERT_EQ(side, 1024);
        // Rounding before truncating stops a product just under a whole number from landing one
        // pixel early.
        const int32_t x0 = static_cast<int32_t>(e.s0 * side + 0.5f);
        const int32_t y0 = static_cast<int32_t>(e.t0 * side + 0.5f);
        const auto& page = e.texture->getPixels();
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x)
                ASSERT_EQ(page[((y0 + y) * side + x0 + x) * 4 + 3], image.pixels[(y * image.width + x) * 4 + 3]);
    }
}

// The placement has a fixed entry in 26.6 units. It starts 64, one pixel, right of the pen and
// spans 1280, 20 pixels, across. It runs from -128 to 640 down, 12 pixels, and samples the middle
// half of the page across and its lower half down.
VQ::GlyphPlacement placement(const std::shared_ptr<VQ::GenTexture>& page, int32_t penX, VQ::Colour colour)
{
    VQ::GlyphPlacement p;
    p.penX = penX;
    p.entry.texture = page;
    p.entry.minX = 64;
    p.entry.minY = -128;
    p.entry.maxX = 64 + 1280;
    p.entry.maxY = 640;
    p.entry.s0 = 0.25f;
    p.entry.t0 = 0.5f;
    p.entry.s1 = 0.75f;
    p.entry.t1 = 1.0f;
    p.colour = colour;
    return p;
}

TEST(TextGeometry, BatchesByPageAndColour)
{
    auto pageA = std::make_shared<VQ::GenTexture>(16, 16, 0);
    auto pageB = std::make_shared<VQ::GenTexture>(16, 16, 0);
    const VQ::Colour black {0, 0, 0, 1};
    const VQ::Colour nearlyBlack {0.001f, 0, 0, 1};
    const VQ::Colour red {1, 0, 0, 1};
    // Each glyph becomes six vertices, two triangles. Consecutive placements with the same page
    // and colour merge, so two of them give 12. Colours compare at 8 bits: 0.001 * 255 is about
    // 0.26, which rounds to 0 like black, so nearlyBlack shares black's batch.
    const struct {
        const char* name;
        std::vector<VQ::GlyphPlacement> placements;
        std::vector<size_t> verticesPerBatch;
    } cases[] = {
        {"same page and colour share a batch", {placement(pageA, 0, black), placement(pageA, 640, black)}, {12}},
        {"a colour change starts a batch", {placement(pageA, 0, black), placement(pageA, 640, red)}, {6, 6}},
        {"a page change starts a batch", {placement(pageA, 0, black), placement(pageB, 640, black)}, {6, 6}},
        {"colours compare at 8 bits", {placement(pageA, 0, black), placement(pageA, 0, nearlyBlack)}, {12}},
        {"no placements", {}, {}},
    };
    for (const auto& c : cases) {
        const VQ::TextGeometry g = VQ::buildTextGeometry(VQ::Mat4::identity(), c.placements, 1.0f);
        ASSERT_EQ(g.batches.size(), c.verticesPerBatch.size()) << c.name;
        for (size_t i = 0; i < g.batches.size(); ++i)
            EXPECT_EQ(g.batches[i].geometry->vertices.size(), c.verticesPerBatch[i]) << c.name;
    }
}

TEST(TextGeometry, QuadCornersInLogicalUnits)
{
    auto page = std::make_shared<VQ::GenTexture>(16, 16, 0);
    {
        const VQ::TextGeometry g =
            VQ::buildTextGeometry(VQ::Mat4::identity(), {placement(page, 128, {0, 0, 0, 1})}, 1.0f);
        const auto& v = g.batches.at(0).geometry->vertices;
        ASSERT_EQ(v.size(), 6u);
        // Traced for pen 128: x runs from (128 + 64) / 64 = 3 to (128 + 1344) / 64 = 23, and y
        // runs from -128 / 64 = -2 to 640 / 64 = 10, with the texture corners following the same
        // order.
        const float expected[6][4] = {{3, -2, 0.25f, 0.5f}, {23, -2, 0.75f, 0.5f}, {23, 10, 0.75f, 1},
            {23, 10, 0.75f, 1}, {3, 10, 0.25f, 1}, {3, -2, 0.25f, 0.5f}};
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(v[i].position.x, expected[i][0]) << i;
            EXPECT_EQ(v[i].position.y, expected[i][1]) << i;
            EXPECT_EQ(v[i].textureCoordinate.x, expected[i][2]) << i;
            EXPECT_EQ(v[i].textureCoordinate.y, expected[i][3]) << i;
        }
    }
    {
        // At display scale 2 a quad 1,280 wide in 26.6 is 10 logical units wide.
        TextTest::ScaleOverride scale(2.0f);
        const VQ::TextGeometry g = VQ::buildTextGeometry(VQ::Mat4::identity(), {placement(page, 0, {0, 0, 0, 1})}, 1.0f);
        const auto& v = g.batches.at(0).geometry->vertices;
        EXPECT_EQ(v[1].position.x - v[0].position.x, 10.0f);
    }
}

} // namespace

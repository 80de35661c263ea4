// A label drawn with the real GL back end and the shipped font, checked by
// its pixels; and the glyph atlas pages' uploads, which take the atlas mutex
// so that glyphs added while a page goes up are never lost.
#include "tests/engine/graphics/GLTestContext.h"

#include "engine/core/Files.h"
#include "engine/core/IOEngine.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/ShaderLibrary.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/Label.h"

#include <GL/gl.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using VQTest::GLTest;

struct Fonts {
    std::shared_ptr<VQ::IOEngine> io = std::make_shared<VQ::IOEngine>();
    VQ::FontLibrary library;
    std::shared_ptr<VQ::Font> sans;
    std::shared_ptr<VQ::Font> slab;
    Fonts()
    {
        library.initialiseFreeType();
        library.setIOEngine(io);
        sans = library.load("LibraSans", "fonts/LibraSans/LibraSans.otf");
        slab = library.load("Slapa", "fonts/Slapa/Slapa.otf");
        sans->getLineHeight(VQ::TextSettings {}, false);
        slab->getLineHeight(VQ::TextSettings {}, false);
        VQ::installFontLibrary(&library);
    }
    ~Fonts() { VQ::installFontLibrary(nullptr); }
};

// Writes the framebuffer as a PPM beside the test binary, for a look.
void saveFrame(const char* name, int w, int h)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const std::string path = std::string(VQ_TEST_BINARY_DIR) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            std::fwrite(&rgba[(static_cast<size_t>(y) * w + x) * 4], 1, 3, f);
    std::fclose(f);
}

TEST_F(GLTest, LabelDrawsItsGlyphsWhereTheyAreLaidOut)
{
    Fonts fonts;
    VQ::Shaders shaders;
    auto label = std::make_shared<VQ::Label>("HI");
    label->setShader(shaders.get("vq.ui.font_rgb"));
    label->setFont(fonts.sans);
    label->setFontSize(48);
    label->setColour({1.0f, 0.0f, 0.0f, 1.0f});
    label->setSize({128, 64});
    label->setPivot({0, 0}, true);
    label->setPosition({10, 20});

    glViewport(0, 0, 128, 128);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    label->drawTree(VQ::Mat4::ortho(0, 128, 0, 128, -1, 1), VQ::Mat4::identity(), 1.0f);
    glFinish();
    saveFrame("label_gl.ppm", 128, 128);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The stems of "H" and "I" from the laid-out glyphs: line origin plus the
    // glyph boxes (26.6), shifted by the label's position.
    const auto origins = label->getLineOrigins();
    ASSERT_EQ(origins.size(), 1u);
    const std::vector<uint32_t> text = {'H', 'I'};
    const auto placed = VQ::layoutLine(*fonts.sans, text.data(), 2, label->getTextSettings());
    ASSERT_EQ(placed.size(), 2u);
    const VQ::GlyphPlacement& i = placed[1];
    const float iLeft = 10 + origins[0].x + static_cast<float>(i.penX + i.entry.minX) / 64.0f;
    const float iRight = 10 + origins[0].x + static_cast<float>(i.penX + i.entry.maxX) / 64.0f;
    const float iBottom = 20 + origins[0].y + static_cast<float>(i.entry.minY) / 64.0f;
    const float iTop = 20 + origins[0].y + static_cast<float>(i.entry.maxY) / 64.0f;
    const int stemX = static_cast<int>((iLeft + iRight) / 2);
    const int stemY = static_cast<int>((iBottom + iTop) / 2);
    const auto stem = VQTest::readPixel(stemX, stemY);
    EXPECT_GT(stem[0], 200) << stemX << "," << stemY;
    EXPECT_LT(stem[1], 40);
    EXPECT_LT(stem[2], 40);
    // Between the glyph box and the next lit column nothing is drawn, and
    // nothing at all outside the label.
    const auto right = VQTest::readPixel(static_cast<int>(iRight) + 3, stemY);
    EXPECT_LT(right[0], 20);
    int lit = 0;
    int outside = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            if (VQTest::readPixel(x, y)[0] < 128)
                continue;
            ++lit;
            if (x < 10 || x >= 138 || y < 20 || y >= 84)
                ++outside;
        }
    }
    EXPECT_GT(lit, 200);
    EXPECT_EQ(outside, 0);

    // A colour change is drawn after a lazy rebuild, in the new colour.
    label->setColour({0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_TRUE(label->isDirty());
    glClear(GL_COLOR_BUFFER_BIT);
    label->drawTree(VQ::Mat4::ortho(0, 128, 0, 128, -1, 1), VQ::Mat4::identity(), 1.0f);
    glFinish();
    const auto green = VQTest::readPixel(stemX, stemY);
    EXPECT_LT(green[0], 40);
    EXPECT_GT(green[1], 200);

    // The draw's alpha reaches the colour filter: half alpha, half green.
    glClear(GL_COLOR_BUFFER_BIT);
    label->drawTree(VQ::Mat4::ortho(0, 128, 0, 128, -1, 1), VQ::Mat4::identity(), 0.5f);
    glFinish();
    const auto faded = VQTest::readPixel(stemX, stemY);
    EXPECT_NEAR(faded[1], 128, 12);
}

// Numbers in the score font at the sizes of the results and the HUD: every
// digit stands on whole pixels and is drawn exactly as FreeType rasterised
// it. Off the pixel grid, the linear filter spreads a glyph over one more
// column, and a thin "1" fades and looks smaller than its neighbours.
TEST_F(GLTest, DigitsAreDrawnAsFreeTypeRendersThem)
{
    Fonts fonts;
    VQ::Shaders shaders;
    glViewport(0, 0, 128, 128);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const struct {
        int32_t size;
        const char* text;
    } cases[] = {{15, "16"}, {15, "21"}, {15, "1234567890"}, {20, "-1"}, {20, "1111"}, {26, "16"}, {34, "21"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.size));
        auto label = std::make_shared<VQ::Label>(c.text);
        label->setShader(shaders.get("vq.ui.font_rgb"));
        label->setFont(fonts.slab);
        label->setFontSize(c.size);
        label->setColour({1.0f, 1.0f, 1.0f, 1.0f});
        label->setSize({120, 60});
        label->setPivot({0, 0}, true);
        label->setPosition({4, 20});
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        label->drawTree(VQ::Mat4::ortho(0, 128, 0, 128, -1, 1), VQ::Mat4::identity(), 1.0f);
        glFinish();
        std::vector<uint8_t> frame(128 * 128 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 128, 128, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());

        const auto origins = label->getLineOrigins();
        ASSERT_EQ(origins.size(), 1u);
        const std::vector<uint32_t> text(c.text, c.text + std::strlen(c.text));
        const auto placed = VQ::layoutLine(*fonts.slab, text.data(), static_cast<int64_t>(text.size()),
            label->getTextSettings());
        ASSERT_EQ(placed.size(), text.size());
        // The frame FreeType's images give, blended in drawing order.
        std::vector<float> expected(128 * 128, 0.0f);
        for (size_t k = 0; k < placed.size(); ++k) {
            const VQ::GlyphPlacement& g = placed[k];
            const float left = 4 + origins[0].x + static_cast<float>(g.penX + g.entry.minX) / 64.0f;
            const float bottom = 20 + origins[0].y + static_cast<float>(g.penY + g.entry.minY) / 64.0f;
            ASSERT_EQ(left, std::floor(left)) << "glyph " << k << " (" << c.text[k] << ") is off the pixel grid";
            ASSERT_EQ(bottom, std::floor(bottom)) << "glyph " << k << " (" << c.text[k] << ") is off the pixel grid";
            const auto side = static_cast<int>(g.entry.texture->getWidth());
            const auto& page = g.entry.texture->getPixels();
            const int s0 = static_cast<int>(std::lround(g.entry.s0 * static_cast<float>(side)));
            const int t0 = static_cast<int>(std::lround(g.entry.t0 * static_cast<float>(side)));
            const int w = (g.entry.maxX - g.entry.minX) / 64;
            const int h = (g.entry.maxY - g.entry.minY) / 64;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const float a = page[(static_cast<size_t>(t0 + y) * side + s0 + x) * 4 + 3] / 255.0f;
                    float& v = expected[static_cast<size_t>(static_cast<int>(bottom) + y) * 128
                        + static_cast<size_t>(static_cast<int>(left) + x)];
                    v = a + v * (1.0f - a);
                }
            }
        }
        int differing = 0;
        int lit = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const int want = static_cast<int>(std::lround(expected[i] * 255.0f));
            differing += std::abs(frame[i * 4 + 1] - want) > 8;
            lit += want > 128;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(lit, 20);
    }
}

// An outlined, wrapped label: the outline is drawn beneath the glyphs, so
// the stem keeps the text colour and its edge shows the outline colour.
TEST_F(GLTest, OutlinedWrappedLabel)
{
    Fonts fonts;
    VQ::Shaders shaders;
    auto label = std::make_shared<VQ::Label>();
    label->setShader(shaders.get("vq.ui.font_rgb"));
    label->configure(*[] {
        auto n = std::make_shared<VQ::XMLNode>();
        n->name = "Label";
        n->attributes = {{"FONT", "LibraSans"}, {"FONTSIZE", "28"}, {"COLOUR", "(1,1,1)"}, {"STROKE", "3"},
            {"STROKECOLOUR", "(0,0,1)"}, {"WRAPX", ""}, {"JUSTIFY", "Centre"}, {"NOBASELINE", ""}};
        return n;
    }());
    ASSERT_TRUE(fonts.library.find("LibraSans"));
    label->setText("Ill lit hills");
    label->setSize({64, 100});
    label->setPivot({0, 0}, true);
    label->setPosition({4, 4});
    ASSERT_EQ(label->getLines().size(), 2u);

    glViewport(0, 0, 128, 128);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    label->drawTree(VQ::Mat4::ortho(0, 128, 0, 128, -1, 1), VQ::Mat4::identity(), 1.0f);
    glFinish();
    saveFrame("label_outlined_gl.ppm", 128, 128);
    EXPECT_EQ(label->getLineBatchCounts(), (std::vector<size_t> {2, 2}));

    // The first line's "I": white at its stem, blue just left of its box.
    const auto origins = label->getLineOrigins();
    const std::vector<uint32_t> text = {'I'};
    VQ::TextSettings plain = label->getTextSettings();
    plain.outlineWidth = 0;
    const auto placed = VQ::layoutLine(*fonts.sans, text.data(), 1, plain);
    const VQ::GlyphEntry& e = placed.at(0).entry;
    const float left = 4 + origins[0].x + static_cast<float>(e.minX) / 64.0f;
    const float right = 4 + origins[0].x + static_cast<float>(e.maxX) / 64.0f;
    const int y = static_cast<int>(4 + origins[0].y + static_cast<float>(e.minY + e.maxY) / 128.0f);
    const auto stem = VQTest::readPixel(static_cast<int>((left + right) / 2), y);
    EXPECT_GT(stem[0], 200);
    EXPECT_GT(stem[2], 200);
    const auto edge = VQTest::readPixel(static_cast<int>(left) - 2, y);
    EXPECT_LT(edge[0], 100);
    EXPECT_GT(edge[2], 150);
}

// Pages written by another thread while the draw thread uploads them: after
// the last upload the GPU copy equals the page.
TEST_F(GLTest, AtlasPagesNeverLoseAGlyphAddedDuringAnUpload)
{
    VQ::GlyphPageTexture::setFrameClock(0);
    VQ::GlyphAtlas atlas(128);
    std::shared_ptr<VQ::GlyphPageTexture> page;
    {
        std::lock_guard lock(atlas.mutex());
        VQ::GlyphImage first;
        first.width = first.height = 4;
        first.pixels.assign(64, 1);
        atlas.addGlyph(first);
        page = atlas.getPages()[0];
    }
    std::atomic<bool> done {false};
    std::thread writer([&] {
        for (uint32_t g = 0; g < 300; ++g) {
            VQ::GlyphImage image;
            image.glyph = g;
            image.width = 3;
            image.height = 3;
            image.pixels.assign(36, static_cast<uint8_t>(g % 250 + 2));
            std::lock_guard lock(atlas.mutex());
            if (atlas.getPages().size() == 1)
                atlas.addGlyph(image);
        }
        done.store(true);
    });
    while (!done.load())
        page->prepare();
    writer.join();
    page->prepare();
    std::vector<uint8_t> gpu(128 * 128 * 4);
    glBindTexture(GL_TEXTURE_2D, page->getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, gpu.data());
    std::lock_guard lock(atlas.mutex());
    EXPECT_TRUE(gpu == page->getPixels());
    EXPECT_FALSE(page->isDirty());
}

TEST_F(GLTest, AtlasPagesGoUpAtMostOncePerFrame)
{
    VQ::GlyphAtlas atlas(64);
    std::shared_ptr<VQ::GlyphPageTexture> page;
    VQ::GlyphImage image;
    image.width = image.height = 2;
    image.pixels.assign(16, 9);
    {
        std::lock_guard lock(atlas.mutex());
        atlas.addGlyph(image);
        page = atlas.getPages()[0];
    }
    VQ::GlyphPageTexture::setFrameClock(1000);
    page->prepare();
    EXPECT_EQ(page->getUploadCount(), 1u);
    {
        std::lock_guard lock(atlas.mutex());
        atlas.addGlyph(image);
    }
    page->prepare(); // same frame: waits
    EXPECT_EQ(page->getUploadCount(), 1u);
    EXPECT_TRUE(page->isDirty());
    VQ::GlyphPageTexture::setFrameClock(2000);
    page->prepare();
    EXPECT_EQ(page->getUploadCount(), 2u);
    EXPECT_FALSE(page->isDirty());
    VQ::GlyphPageTexture::setFrameClock(0);
}

} // namespace

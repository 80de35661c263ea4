// Text engine benchmarks beside their floors. Rebuilding a 40-character line
// whose glyphs are cached (shaping, glyph lookups, quads) is compared with
// HarfBuzz shaping the same text alone; the first use of a size (95 ASCII
// glyphs rasterised and packed) with FreeType rasterising them alone; and
// wrapping a 400-character paragraph, plain and outlined.
#include "engine/core/Files.h"
#include "engine/core/IOEngine.h"
#include "engine/core/Unicode.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/OTFFont.h"
#include "engine/text/TextGeometry.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/Label.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <memory>
#include <string>

namespace {

const char* label40 = "Steps remaining: 12 of 40 - Energy: 87%!";
const char* paragraph400 =
    "The pedestrian waits at the corner while the lights change, counting the cars that slip through on amber. "
    "A cyclist weaves between the stands of the market, and a police officer watches the crosswalk with folded "
    "arms. Every step on the grass costs a point of patience; every shove earns a glare. The route ends at the "
    "station, where the last train leaves at seven sharp and nobody, not even the mayor, is allowed to be late.";

// State shared by every text benchmark. The font is loaded through the library and IO engine. The
// same font file's path is kept so that the raw FreeType and HarfBuzz floors can open it
// themselves.
struct Setup {
    std::shared_ptr<VQ::IOEngine> io = std::make_shared<VQ::IOEngine>();
    VQ::FontLibrary library;
    std::shared_ptr<VQ::Font> font;
    std::string fontFile;
    Setup()
    {
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        fontFile = std::string(VQ_TEST_ASSETS_DIR) + "/fonts/LibraSans/LibraSans.otf";
        // FreeType is set up before the library loads any font.
        library.initialiseFreeType();
        library.setIOEngine(io);
        font = library.load("LibraSans", "fonts/LibraSans/LibraSans.otf");
        // Geometry buffers post their GL work; with no draw thread here it is dropped.
        VQ::setRenderThreadTarget({[](std::function<void()>) {}, [] { return false; }});
    }
};

// Built once, on the first benchmark that runs; later benchmarks reuse the same font and its glyph
// caches.
Setup& setup()
{
    static Setup s;
    return s;
}

// Settings at a given pixel size. The outline width defaults to 0, which gives plain text.
VQ::TextSettings settings(int32_t size, int32_t outline = 0)
{
    VQ::TextSettings s;
    s.fontSize = size;
    s.outlineWidth = outline;
    return s;
}

// The floor for shaping. It has its own FreeType library and face, apart from the engine's, so no
// engine cache is involved.
void rawHarfBuzzShape40(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, setup().fontFile.c_str(), 0, &face);
    // 16 px, matching settings(16) in the engine benchmarks.
    FT_Set_Pixel_Sizes(face, 0, 16);
    hb_font_t* font = hb_ft_font_create(face, nullptr);
    // HarfBuzz's own OpenType functions are used on top of the FreeType-backed font.
    hb_ot_font_set_funcs(font);
    // The scale is in 26.6 fixed point: 16 px × 64 = 1024.
    hb_font_set_scale(font, 16 * 64, 16 * 64);
    hb_buffer_t* buffer = hb_buffer_create();
    const std::vector<uint32_t> text = VQ::Unicode::utf8ToUtf32(label40);
    for (auto _ : state) {
        // hb_buffer_reset also clears direction, script and language, so all three are set again
        // on every iteration.
        hb_buffer_reset(buffer);
        hb_buffer_add_utf32(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
        hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
        hb_shape(font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
    }
    // The HarfBuzz font is destroyed before the face it was made from, and the face before the
    // FreeType library.
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(rawHarfBuzzShape40);

// What a label's rebuild does per line: lay out (shape, cached glyph
// entries) and build the quads.
void labelRebuild40Cached(benchmark::State& state)
{
    VQ::Font& font = *setup().font;
    const std::vector<uint32_t> text = VQ::Unicode::utf8ToUtf32(label40);
    const VQ::TextSettings s = settings(16);
    // A warm-up layout outside the loop fills the glyph cache for size 16, so the loop only
    // measures the cached path.
    VQ::layoutLine(font, text.data(), static_cast<int64_t>(text.size()), s);
    for (auto _ : state) {
        const auto placed = VQ::layoutLine(font, text.data(), static_cast<int64_t>(text.size()), s);
        VQ::TextGeometry g = VQ::buildTextGeometry(VQ::Mat4::identity(), placed, 1.0f);
        benchmark::DoNotOptimize(g.batches.size());
    }
}
BENCHMARK(labelRebuild40Cached);

// The label itself: a colour change marks it dirty, the rebuild lays out the
// line again from cached glyphs.
void labelWidgetRebuild40(benchmark::State& state)
{
    // The label is built once before the loop, so the iterations never pay for its first build.
    auto label = std::make_shared<VQ::Label>(label40);
    label->setFont(setup().font);
    label->setFontSize(16);
    label->setSize({400.0f, 30.0f});
    label->rebuildText();
    bool red = false;
    for (auto _ : state) {
        // The colour alternates between red and black, so each iteration sets a colour different
        // from the one before.
        red = !red;
        label->setColour(red ? VQ::Colour {1, 0, 0, 1} : VQ::Colour {0, 0, 0, 1});
        label->rebuildText();
    }
}
BENCHMARK(labelWidgetRebuild40);

// The engine's shaping step alone, for comparison with rawHarfBuzzShape40. It has no warm-up.
void shapeOnly40(benchmark::State& state)
{
    VQ::Font& font = *setup().font;
    const std::vector<uint32_t> text = VQ::Unicode::utf8ToUtf32(label40);
    const VQ::TextSettings s = settings(16);
    for (auto _ : state)
        benchmark::DoNotOptimize(font.shape(text.data(), static_cast<int64_t>(text.size()), s).size());
}
BENCHMARK(shapeOnly40);

void rawFreeTypeRasterise95(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, setup().fontFile.c_str(), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, 16);
    for (auto _ : state) {
        // The 95 printable ASCII codes, 32 to 126. Each load reuses the face's one glyph slot and
        // overwrites the last bitmap.
        for (uint32_t c = 32; c < 127; ++c) {
            // FT_LOAD_NO_BITMAP skips embedded bitmaps, so every glyph is rendered from its
            // outline with light hinting.
            FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(rawFreeTypeRasterise95)->Unit(benchmark::kMicrosecond);

// The first use of a size: a fresh cache (a new 1,024 page) and 95 glyphs
// rasterised and packed.
void firstUseOfSize95(benchmark::State& state)
{
    VQ::Font& font = *setup().font;
    const VQ::TextSettings s = settings(16);
    std::vector<uint32_t> ascii;
    for (uint32_t c = 32; c < 127; ++c)
        ascii.push_back(c);
    // Shaping is done once, outside the loop, so only glyph rasterising and packing are timed.
    const auto shaped = font.shape(ascii.data(), static_cast<int64_t>(ascii.size()), s);
    for (auto _ : state) {
        {
            // The cache mutex is held while every size cache is cleared. Each iteration then
            // starts with no cache for size 16.
            std::lock_guard lock(font.cacheMutex);
            font.sizeCaches.clear();
        }
        for (const VQ::ShapedGlyph& g : shaped)
            benchmark::DoNotOptimize(&VQ::getGlyphImage(font, g.glyph, s));
    }
}
BENCHMARK(firstUseOfSize95)->Unit(benchmark::kMicrosecond);

void wrap400(benchmark::State& state)
{
    VQ::Font& font = *setup().font;
    const std::vector<uint32_t> text = VQ::Unicode::utf8ToUtf32(paragraph400);
    // The benchmark argument is the outline width: 0 gives plain text and 2 gives outlined text.
    const VQ::TextSettings s = settings(16, static_cast<int32_t>(state.range(0)));
    // A warm-up wrap caches the glyphs first. 300.0f is the wrap width passed to wrapText.
    VQ::wrapText(font, text, 300.0f, s);
    size_t lines = 0;
    for (auto _ : state)
        lines = VQ::wrapText(font, text, 300.0f, s).size();
    // Holds the line count from the last iteration.
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(wrap400)->Arg(0)->Arg(2)->ArgName("outline")->Unit(benchmark::kMicrosecond);

} // namespace

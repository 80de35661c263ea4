// Fonts shared between threads: several threads measure and lay out text
// with one font while the IO thread is still loading it, and a font library
// is torn down while its IO thread loads, in the engine's shutdown order.
#include "TextTestSupport.h"

#include "engine/core/Files.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/OTFFont.h"
#include "engine/text/TextLayout.h"

#include <gtest/gtest.h>

#include <thread>

using TextTest::u32;

namespace {

TEST(FontThread, ManyThreadsOneFreshFont)
{
    TextTest::fonts();
    std::shared_ptr<VQ::OTFFont> font = VQ::OTFFont::create(TextTest::sansPath, *TextTest::fonts().library);
    ASSERT_TRUE(font);
    const std::vector<uint32_t> text = u32("The quick brown fox jumps over the lazy dog 0123456789");
    std::vector<float> widths(6, 0.0f);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < widths.size(); ++t) {
        threads.emplace_back([&, t] {
            VQ::TextSettings s;
            s.fontSize = 12 + static_cast<int32_t>(t % 3);
            s.outlineWidth = t % 2 ? 1 : 0;
            for (int round = 0; round < 5; ++round) {
                const auto lines = VQ::wrapText(*font, text, 120.0f, s);
                EXPECT_GT(lines.size(), 1u);
                widths[t] = VQ::measureLine(*font, text.data(), static_cast<int64_t>(text.size()), s).width;
                VQ::layoutLine(*font, text.data(), static_cast<int64_t>(text.size()), s);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Each thread measured what one thread alone measures.
    for (size_t t = 0; t < widths.size(); ++t) {
        VQ::TextSettings s;
        s.fontSize = 12 + static_cast<int32_t>(t % 3);
        s.outlineWidth = t % 2 ? 1 : 0;
        EXPECT_EQ(widths[t], VQ::measureLine(*font, text.data(), static_cast<int64_t>(text.size()), s).width) << t;
    }
    EXPECT_GT(widths[0], 100.0f);
}

// The engine's shutdown order: the IO thread stops (its queue dropped, a
// running load finished), then the fonts go, then FreeType.
TEST(FontThread, ShutdownWhileLoading)
{
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    for (int round = 0; round < 20; ++round) {
        auto io = std::make_shared<VQ::IOEngine>();
        VQ::FontLibrary library;
        library.initialiseFreeType();
        library.setIOEngine(io);
        for (int i = 0; i < 4; ++i) {
            library.load("Sans" + std::to_string(i), TextTest::sansPath);
            library.load("Slab" + std::to_string(i), TextTest::slabPath);
        }
        std::shared_ptr<VQ::Font> kept = library.find("Slab0");
        io->stop();
        library.release();
        // A font kept past the library's release still frees its face before
        // FreeType goes.
        kept.reset();
    }
}

} // namespace

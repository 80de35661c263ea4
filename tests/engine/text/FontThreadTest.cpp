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

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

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
// running load finished), then the fonts go, then FreeType. The loads that
// ran are whole and ran in queue order, the dropped ones stay queued and
// never load afterwards, and a loaded font kept past the library's release
// still measures what a font loaded in peace measures.
TEST(FontThread, ShutdownWhileLoading)
{
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    const std::vector<uint32_t> text = u32("Trambeo 0123456789");
    VQ::TextSettings settings;
    settings.fontSize = 14;
    const float slabWidth =
        VQ::measureLine(*TextTest::fonts().slab, text.data(), static_cast<int64_t>(text.size()), settings).width;
    ASSERT_GT(slabWidth, 0.0f);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto io = std::make_shared<VQ::IOEngine>();
        VQ::FontLibrary library;
        library.initialiseFreeType();
        library.setIOEngine(io);
        std::vector<std::shared_ptr<VQ::IOObject>> queued;
        for (int i = 0; i < 4; ++i) {
            for (auto [name, path] : {std::pair{"Sans", TextTest::sansPath}, std::pair{"Slab", TextTest::slabPath}}) {
                auto font = library.load(name + std::to_string(i), path);
                queued.push_back(std::dynamic_pointer_cast<VQ::IOObject>(font));
                ASSERT_TRUE(queued.back());
            }
        }
        // Stop once the first two have loaded, while the others wait or load.
        std::shared_ptr<VQ::Font> kept = library.find("Slab0");
        ASSERT_EQ(queued[1]->waitUntilDone(std::chrono::seconds(30)), VQ::IOObject::Loaded);
        io->stop();
        std::vector<std::int32_t> states;
        for (const auto& font : queued)
            states.push_back(font->getLoadState());
        // A prefix of the queue loaded, the rest still waits.
        const auto firstWaiting = std::find(states.begin(), states.end(), VQ::IOObject::Loading);
        EXPECT_TRUE(std::all_of(states.begin(), firstWaiting, [](std::int32_t s) { return s == VQ::IOObject::Loaded; }));
        EXPECT_TRUE(std::all_of(firstWaiting, states.end(), [](std::int32_t s) { return s == VQ::IOObject::Loading; }));
        library.release();
        for (size_t i = 0; i < queued.size(); ++i)
            EXPECT_EQ(queued[i]->getLoadState(), states[i]) << "font " << i << " changed after the stop";
        queued.clear();
        // A font kept past the library's release still has its face, until
        // it goes too (before FreeType does).
        EXPECT_EQ(VQ::measureLine(*kept, text.data(), static_cast<int64_t>(text.size()), settings).width, slabWidth);
        kept.reset();
    }
}

} // namespace

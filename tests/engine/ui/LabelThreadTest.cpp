// A label changed from two threads, as screens do: the main thread sets its
// text from input callbacks while the draw thread lays it out (size and
// computeSize) and rebuilds it. Every reader sees whole line records.
#include "UITestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/IOEngine.h"
#include "engine/text/FontLibrary.h"
#include "engine/ui/Label.h"
#include "engine/ui/UILayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(LabelThreadTest, TextSetWhileTheLabelIsLaidOutAndRebuilt)
{
    VQTest::TestServices services;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    auto io = std::make_shared<VQ::IOEngine>();
    VQ::FontLibrary library;
    library.initialiseFreeType();
    library.setIOEngine(io);
    std::shared_ptr<VQ::Font> font = library.load("LibraSans", "fonts/LibraSans/LibraSans.otf");

    auto label = std::make_shared<VQ::Label>("start");
    label->setFont(font);
    label->setFontSize(14);
    label->setWrap(true);
    std::atomic<bool> stop {false};
    std::thread input([&] {
        const char* texts[] = {"Steps: 3", "A much longer text that wraps over several lines", "", "x\ny\nz"};
        for (int i = 0; i < 400; ++i)
            label->setText(texts[i % 4]);
        stop.store(true);
    });
    VQ::UILayout fit(label.get());
    fit.noYSize = true;
    float width = 60.0f;
    int rounds = 0;
    while (!stop.load() || rounds < 10) {
        width = width == 60.0f ? 180.0f : 60.0f;
        label->setSize({width, 50.0f});
        const VQ::Vec2 size = label->computeSize(fit, {300.0f, 300.0f});
        EXPECT_GE(size.y, 0.0f);
        label->rebuildText();
        for (const VQ::Label::LineRecord& r : label->getLines())
            EXPECT_GE(r.box.width, 0.0f);
        ++rounds;
    }
    input.join();
    io->stop();
}

} // namespace

// A label changed from two threads, as screens do: the main thread sets its
// text from input callbacks while the draw thread lays it out (size and
// computeSize) and rebuilds it. Every reader sees the lines and the size of
// one whole text at the label's current width, never a mixture.
#include "UITestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/IOEngine.h"
#include "engine/text/FontLibrary.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/Label.h"
#include "engine/ui/UILayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <ostream>
#include <thread>

namespace {

// What one text shows at one width: its lines (code points and widths) and
// the size a layout gives it.
struct Reading {
    std::vector<std::vector<uint32_t>> lines;
    std::vector<float> widths;
    VQ::Vec2 size;
    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* out)
{
    *out << r.lines.size() << " lines, size " << r.size.x << " x " << r.size.y;
}

// As the draw thread lays a label out: under the element's lock, with its
// own default rule, sized to the text.
Reading read(VQ::Label& label)
{
    VQ::ElementLock lock(label);
    VQ::UILayout fit(&label);
    fit.noYSize = true;
    Reading r;
    for (const VQ::Label::LineRecord& line : label.getLines()) {
        r.lines.push_back(line.codepoints);
        r.widths.push_back(line.box.width);
    }
    r.size = label.computeSize(fit, {300.0f, 300.0f});
    return r;
}

TEST(LabelThreadTest, TextSetWhileTheLabelIsLaidOutAndRebuilt)
{
    VQTest::TestServices services;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    auto io = std::make_shared<VQ::IOEngine>();
    VQ::FontLibrary library;
    library.initialiseFreeType();
    library.setIOEngine(io);
    std::shared_ptr<VQ::Font> font = library.load("LibraSans", "fonts/LibraSans/LibraSans.otf");
    auto loading = std::dynamic_pointer_cast<VQ::IOObject>(font);
    ASSERT_TRUE(loading);
    ASSERT_EQ(loading->waitUntilDone(std::chrono::seconds(30)), VQ::IOObject::Loaded);

    // The texts the input thread sets, and the one the label starts with.
    const char* texts[] = {"Steps: 3", "A much longer text that wraps over several lines", "", "x\ny\nz", "start"};
    const float widths[] = {60.0f, 180.0f};
    auto styled = [&](const std::string& text) {
        auto label = std::make_shared<VQ::Label>(text);
        label->setFont(font);
        label->setFontSize(14);
        label->setWrap(true);
        return label;
    };
    // What a reader may see at each width, worked out on a label of its own.
    std::map<float, std::vector<Reading>> allowed;
    for (float width : widths) {
        for (const char* text : texts) {
            auto alone = styled(text);
            alone->setSize({width, 50.0f});
            alone->relayoutText();
            allowed[width].push_back(read(*alone));
        }
    }
    ASSERT_NE(allowed[60.0f][1].lines.size(), allowed[180.0f][1].lines.size()) << "the width must matter";

    auto label = styled("start");
    std::atomic<bool> stop {false};
    std::thread input([&] {
        for (int i = 0; i < 400; ++i)
            label->setText(texts[i % 4]);
        stop.store(true);
    });
    float width = 60.0f;
    int rounds = 0;
    int mixtures = 0;
    while (!stop.load() || rounds < 10) {
        width = width == 60.0f ? 180.0f : 60.0f;
        label->setSize({width, 50.0f});
        const Reading seen = read(*label);
        const std::vector<Reading>& choices = allowed[width];
        if (std::find(choices.begin(), choices.end(), seen) == choices.end())
            ++mixtures;
        label->rebuildText();
        ++rounds;
    }
    input.join();
    EXPECT_EQ(mixtures, 0) << "lines or sizes that belong to no one text at the label's width";
    // The last text set wins.
    EXPECT_EQ(read(*label), allowed[width][3]);
    io->stop();
}

} // namespace

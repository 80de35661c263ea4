// The label: setters that ignore unchanged values, line records and their
// offsets, baseline placement, justification by direction, sizing by the
// layout rules, measuring, and its XML node, with the shipped fonts.
#include "UITestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/Game.h"
#include "engine/core/IOEngine.h"
#include "engine/core/Unicode.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/OTFFont.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UILayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

// The font library of these tests, installed for labels to find by name.
struct LabelFonts {
    // The IO engine the library loads fonts through.
    std::shared_ptr<VQ::IOEngine> io = std::make_shared<VQ::IOEngine>();
    VQ::FontLibrary library;
    std::shared_ptr<VQ::Font> sans;
    // The assets folder points at the test assets only while loading, then is set back. The
    // library is then installed so labels can find these fonts by FONT name.
    LabelFonts()
    {
        const std::string saved = VQ::assetsFolder;
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        library.initialiseFreeType();
        library.setIOEngine(io);
        sans = library.load("LibraSans", "fonts/LibraSans/LibraSans.otf");
        library.load("Slapa", "fonts/Slapa/Slapa.otf");
        for (const auto& [name, font] : library.getFonts())
            font->getLineHeight(VQ::TextSettings {}, false); // waits for the load
        VQ::assetsFolder = saved;
        VQ::installFontLibrary(&library);
    }
};

// Built on first use and never deleted, so the installed library stays in place for the rest of
// the process.
LabelFonts& labelFonts()
{
    static LabelFonts* fonts = new LabelFonts;
    return *fonts;
}

// A game stub whose localise maps only UI_HELLO to a string and returns empty text for every other
// id. Its other hooks do nothing.
class LocalisingGame : public VQ::Game {
public:
    void initialise() override {}
    void update(double) override {}
    void draw() override {}
    void tick(double) override {}
    std::string localise(const std::string& id) override { return id == "UI_HELLO" ? "Hello from strings" : ""; }
};

class LabelTest : public ::testing::Test {
protected:
    // Ensures the fonts are loaded and installed before any test body runs.
    void SetUp() override { labelFonts(); }

    // A label using the sans font at the given size, 20 by default.
    std::shared_ptr<VQ::Label> label(const std::string& text, int32_t size = 20)
    {
        auto l = std::make_shared<VQ::Label>(text);
        l->setFont(labelFonts().sans);
        l->setFontSize(size);
        return l;
    }

    // A fresh set of services for each test. Tests change its scale and game fields.
    VQTest::TestServices services;
};

// Each setter compares against the current value and marks the label dirty only on a real change.
// 0.001 × 255 is about 0.26, which gives 0 whether rounded or truncated. A change to 0.5 does mark
// it dirty.
TEST_F(LabelTest, UnchangedValuesDoNothing)
{
    auto l = label("Score: 10");
    l->setSize({200, 40});
    // Rebuilding clears the dirty flag, so any dirtiness after this point comes from the setters
    // below.
    l->rebuildText();
    EXPECT_FALSE(l->isDirty());
    l->setText("Score: 10");
    l->setFontSize(20);
    l->setFont(labelFonts().sans);
    l->setColour({0.001f, 0, 0, 1}); // quantises to the same black
    l->setSize({200, 40});
    EXPECT_FALSE(l->isDirty());
    l->setColour({0.5f, 0, 0, 1});
    EXPECT_TRUE(l->isDirty());
    l->rebuildText();
    l->setText("Score: 11");
    EXPECT_TRUE(l->isDirty());
}

// There is one line record per newline-separated line, each with a nonzero width. The text offset
// is the largest descent over the lines in y and the largest left overhang in x.
TEST_F(LabelTest, LineRecordsAndOffsets)
{
    auto l = label("first\nsecond gy\nthird");
    const auto lines = l->getLines();
    ASSERT_EQ(lines.size(), 3u);
    float descent = 0.0f;
    float overhang = 0.0f;
    for (const auto& r : lines) {
        EXPECT_GT(r.box.width, 0.0f);
        descent = std::max(descent, r.box.descent);
        overhang = std::max(overhang, r.box.leftOverhang);
    }
    EXPECT_EQ(l->getTextOffset().y, descent);
    EXPECT_EQ(l->getTextOffset().x, overhang);
    // No line records: the offset is (0, 0), never infinities.
    l->buildGlyphRuns({});
    EXPECT_EQ(l->getTextOffset().x, 0.0f);
    EXPECT_EQ(l->getTextOffset().y, 0.0f);
    // A wrapped line that trims to nothing measures zero.
    l->setWrap(true);
    l->setSize({1, 40});
    l->setText("   ");
    ASSERT_EQ(l->getLines().size(), 1u);
    EXPECT_EQ(l->getLines()[0].box.width, 0.0f);
    EXPECT_TRUE(std::isfinite(l->getTextOffset().y));
}

// Labels measured as soon as their font is queued get real lines: the font
// waits for its load.
TEST_F(LabelTest, MeasuredBeforeTheFontFinishesLoading)
{
    // A new font name for a file already loaded under another name. The label is measured right
    // after setFont, and its single line has a real width rather than none.
    const std::string saved = VQ::assetsFolder;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    std::shared_ptr<VQ::Font> fresh = labelFonts().library.load("Fresh", "fonts/Slapa/Slapa.otf");
    auto l = std::make_shared<VQ::Label>("Loading...");
    l->setFont(fresh);
    l->setFontSize(16);
    VQ::assetsFolder = saved;
    ASSERT_EQ(l->getLines().size(), 1u);
    EXPECT_GT(l->getLines()[0].box.width, 20.0f);
}

// In baseline mode, when the rule computes y (noY false, padY 100), the label drops by its descent
// so its baseline sits at the computed y: 100 - descent. keep, a rule left as constructed, yields
// the label's own y of 100. With baseline mode off, both rules give 100.
TEST_F(LabelTest, BaselineModeHangsTheDescentBelowAComputedY)
{
    auto l = label("gypsy");
    l->setBaselineMode(true);
    l->setPosition({10, 100});
    const float descent = l->getTextOffset().y;
    ASSERT_GT(descent, 2.0f);
    VQ::UILayout computed(l.get());
    computed.noY = false;
    computed.padY = 100.0f;
    VQ::UILayout keep(l.get());
    EXPECT_EQ(l->computePosition(computed, {400, 400}).y, 100.0f - descent);
    EXPECT_EQ(l->computePosition(keep, {400, 400}).y, 100.0f);
    l->setBaselineMode(false);
    EXPECT_EQ(l->computePosition(computed, {400, 400}).y, 100.0f);
    EXPECT_EQ(l->computePosition(keep, {400, 400}).y, 100.0f);
}

// Labels in baseline mode stand still however often they are laid out, also
// when their text changes between layouts (as a score does), whether their
// rule keeps y or computes it.
TEST_F(LabelTest, LaidOutAgainALabelStandsWhereItStood)
{
    // kept has NOY set, so it stays at the 40 that code gives it. default has no UILayout and
    // stays at 70. computed has PADY 100 and lands at 100 minus its descent. Each label then goes
    // through text changes and a resize to another size and back. It must end where it first
    // stood, without the descent shift being applied again.
    VQ::registerUINodeTypes();
    const std::string path = VQTest::writeLayout("label_relayout.xml",
        "<UI><Pane TAG=\"root\">"
        "<Label TAG=\"kept\" FONT=\"LibraSans\" FONTSIZE=\"20\" TEXT=\"gypsy\">"
        "<UILayout NOXSIZE=\"1\" NOYSIZE=\"1\" NOY=\"1\" PADX=\"3\"/></Label>"
        "<Label TAG=\"default\" FONT=\"LibraSans\" FONTSIZE=\"20\" TEXT=\"gypsy\"/>"
        "<Label TAG=\"computed\" FONT=\"Slapa\" FONTSIZE=\"20\" TEXT=\"gypsy\">"
        "<UILayout NOXSIZE=\"1\" NOYSIZE=\"1\" PADY=\"100\"/></Label>"
        "</Pane></UI>");
    std::shared_ptr<VQ::UIElement> root = VQ::loadUIFromXML(path);
    ASSERT_TRUE(root);
    root->setSize({400, 300});
    const struct {
        const char* tag;
        float codeY; // where code puts it before the first layout; < 0: nowhere
    } cases[] = {{"kept", 40.0f}, {"default", 70.0f}, {"computed", -1.0f}};
    for (const auto& c : cases)
        if (c.codeY >= 0.0f)
            root->findDescendantByTag<VQ::Label>(c.tag)->setPosition({3, c.codeY});
    root->layout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        auto l = root->findDescendantByTag<VQ::Label>(c.tag);
        ASSERT_TRUE(l->isBaselineMode());
        const float descent = l->getTextOffset().y;
        ASSERT_GT(descent, 2.0f);
        const float first = l->getPosition().y;
        EXPECT_EQ(first, c.codeY >= 0.0f ? c.codeY : 100.0f - descent);
        for (const char* text : {"gypsy", "-12", "gypsy"}) {
            l->setText(text);
            root->layoutChild(l);
            // Any size different from 400x300 works. This one forces a layout at a new size before
            // returning to the old one.
            root->setSize({400 + first, 300 + first}); // a new screen size
            root->layout();
            root->setSize({400, 300});
            root->layout();
        }
        EXPECT_EQ(l->getPosition().y, first);
    }
}

// A zero width or a zero height builds no batches, and rebuilding still clears the dirty flag.
TEST_F(LabelTest, ZeroSizeBuildsNothing)
{
    for (VQ::Vec2 size : {VQ::Vec2 {0, 30}, VQ::Vec2 {100, 0}}) {
        auto l = label("Nothing shown");
        l->setSize(size);
        l->rebuildText();
        EXPECT_TRUE(l->getLineBatchCounts().empty());
        EXPECT_FALSE(l->isDirty());
    }
}

// For left-to-right text, Start puts the line at the left edge (origin = text offset x) and End at
// the right (origin = labelWidth - width). Right-to-left text reverses both. Centre rounds the
// gap: a width of 100 in 301 gives 100.5, which std::round makes 101.
TEST_F(LabelTest, JustificationFollowsTheLineDirection)
{
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    const struct {
        const char* name;
        std::string text;
        int32_t justification;
        bool atRightEdge;
        bool centred;
    } cases[] = {
        {"Start, left to right", "Hello", VQ::Label::JustifyStart, false, false},
        {"End, left to right", "Hello", VQ::Label::JustifyEnd, true, false},
        {"Start, right to left", hebrew, VQ::Label::JustifyStart, true, false},
        {"End, right to left", hebrew, VQ::Label::JustifyEnd, false, false},
        {"Centre", "Hello", VQ::Label::JustifyCentre, false, true},
    };
    // Of two widths one pixel apart, one centres the line half a pixel off the
    // grid: it is drawn on the nearest whole pixel instead.
    for (float labelWidth : {300.0f, 301.0f}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(labelWidth));
            auto l = label(c.text);
            l->setSize({labelWidth, 40});
            l->setJustification(c.justification);
            l->rebuildText();
            const auto origins = l->getLineOrigins();
            ASSERT_EQ(origins.size(), 1u);
            const float width = l->getLines()[0].box.width;
            EXPECT_EQ(width, std::round(width)) << "glyphs stand on whole pixels";
            if (c.atRightEdge)
                EXPECT_FLOAT_EQ(origins[0].x, labelWidth - width);
            else if (c.centred)
                EXPECT_FLOAT_EQ(origins[0].x, std::round((labelWidth - width) * 0.5f));
            else
                EXPECT_FLOAT_EQ(origins[0].x, l->getTextOffset().x);
            EXPECT_EQ(origins[0].x, std::round(origins[0].x));
            // One line: its descent rests on the bottom edge.
            EXPECT_FLOAT_EQ(origins[0].y, l->getLines()[0].box.descent);
        }
    }
}

// Origins are measured up from the bottom. The last line's origin is at its descent, and each line
// above sits one line height higher.
TEST_F(LabelTest, LinesStackOneLineHeightApart)
{
    auto l = label("one\ntwo\nthree");
    l->setSize({300, 100});
    l->rebuildText();
    const auto origins = l->getLineOrigins();
    ASSERT_EQ(origins.size(), 3u);
    const float lh = labelFonts().sans->getLineHeight(l->getTextSettings(), true);
    EXPECT_FLOAT_EQ(origins[2].y, l->getLines()[2].box.descent);
    EXPECT_FLOAT_EQ(origins[0].y - origins[1].y, lh);
    EXPECT_FLOAT_EQ(origins[1].y - origins[2].y, lh);
}

// With both sizes free, the width is the widest line. The height is two line gaps plus the first
// line's part above its descent plus the last line's descent. The gap is LINESPACING snapped to
// device pixels: floor(1.5 × 20) / 1.5 = 20. Each side is then rounded up to an even number of
// device pixels, which can add up to 1/scale. The -1e-3 keeps a value a hair above a whole number
// from counting as the next one.
TEST_F(LabelTest, ComputeSizeFitsTheTextInEvenPixels)
{
    for (float scale : {1.0f, 1.5f, 2.0f}) {
        services.scale = scale;
        auto l = std::make_shared<VQ::Label>();
        l->configure(*VQTest::node("Label", {{"FONT", "LibraSans"}, {"FONTSIZE", "16"}, {"LINESPACING", "20"},
                                                {"TEXT", "Alpha\nBeta gamma\nDelta jig"}}));
        const auto lines = l->getLines();
        ASSERT_EQ(lines.size(), 3u);
        VQ::UILayout fit(l.get());
        fit.noXSize = true;
        fit.noYSize = true;
        const VQ::Vec2 size = l->computeSize(fit, {500, 500});
        float widest = 0.0f;
        for (const auto& r : lines)
            widest = std::max(widest, r.box.width);
        const float lh = std::floor(scale * 20.0f) / scale;
        const float height = 2.0f * lh + (lines[0].box.height - lines[0].box.descent) + lines[2].box.descent;
        EXPECT_NEAR(size.x, widest, 1.0f / scale + 1e-4f) << scale;
        EXPECT_NEAR(size.y, height, 1.0f / scale + 1e-4f) << scale;
        EXPECT_EQ(static_cast<int64_t>(std::ceil(size.x * scale - 1e-3f)) % 2, 0) << scale;
        EXPECT_EQ(static_cast<int64_t>(std::ceil(size.y * scale - 1e-3f)) % 2, 0) << scale;
    }
}

// XSIZE fixes the width at 100, and NOYSIZE leaves the height to be computed. The height comes
// from wrapping the text at 100 rather than at the label's current 1000, so it needs more than two
// lines.
TEST_F(LabelTest, ComputeSizeOfWrappedTextAtANewWidth)
{
    auto l = label("the quick brown fox jumps over the lazy dog", 16);
    l->setWrap(true);
    l->setSize({1000, 20});
    ASSERT_EQ(l->getLines().size(), 1u);
    VQ::UILayout rule(l.get());
    // A null value adds the attribute with no value. Its presence alone sets noYSize.
    rule.configure(*VQTest::node("UILayout", {{"XSIZE", "100"}, {"NOYSIZE", nullptr}}));
    ASSERT_FALSE(rule.noXSize);
    ASSERT_TRUE(rule.noYSize);
    const VQ::Vec2 size = l->computeSize(rule, {1000, 1000});
    EXPECT_EQ(size.x, 100.0f);
    const float lh = labelFonts().sans->getLineHeight(l->getTextSettings(), true);
    EXPECT_GT(size.y, 2.0f * lh);
}

// Two identical lines measure the same as one, in both width and height. Empty text gives 0 and
// also sets the optional out-value's x to 0. A label with no font measures 0.
TEST_F(LabelTest, MeasureText)
{
    auto l = label("x");
    const VQ::Vec2 one = l->measureText("Hello jig");
    const VQ::Vec2 two = l->measureText("Hello jig\nHello jig");
    EXPECT_GT(one.x, 30.0f);
    EXPECT_FLOAT_EQ(two.y, one.y);
    EXPECT_FLOAT_EQ(two.x, one.x);
    VQ::Vec2 second {5, 5};
    EXPECT_EQ(l->measureText("", &second).x, 0.0f);
    EXPECT_EQ(second.x, 0.0f);
    auto noFont = std::make_shared<VQ::Label>("text");
    EXPECT_EQ(noFont->measureText("Hello").x, 0.0f);
}

// Labels hold their font weakly: once it is gone they measure nothing and
// build nothing, until they get another.
TEST_F(LabelTest, AReleasedFontLeavesTheLabelEmpty)
{
    // A font made directly and registered under no name. Only this pointer and the IO thread hold
    // it; the label does not keep it alive. A job queued after the font's and waited on proves the
    // IO thread has finished with the font, so the weak pointer has expired.
    const std::string saved = VQ::assetsFolder;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    std::shared_ptr<VQ::Font> temporary = VQ::OTFFont::create("fonts/Slapa/Slapa.otf", labelFonts().library);
    temporary->getLineHeight(VQ::TextSettings {}, false); // loaded before the folder changes back
    VQ::assetsFolder = saved;
    auto l = std::make_shared<VQ::Label>("Gone soon");
    l->setFont(temporary);
    l->setSize({200, 40});
    ASSERT_EQ(l->getLines().size(), 1u);
    // The IO thread lets go of the font a moment after marking it loaded:
    // once a job queued after the font's has run, it has.
    std::weak_ptr<VQ::Font> watch = temporary;
    temporary.reset();
    auto later = std::make_shared<VQ::IOObject>();
    labelFonts().io->queueLoad(later);
    ASSERT_EQ(later->waitUntilDone(std::chrono::seconds(30)), VQ::IOObject::Loaded);
    ASSERT_TRUE(watch.expired());
    EXPECT_EQ(l->measureText("Anything").x, 0.0f);
    l->setText("Other text");
    EXPECT_TRUE(l->getLines().empty());
    l->rebuildText();
    EXPECT_TRUE(l->getLineBatchCounts().empty());
    l->setFont(labelFonts().sans);
    EXPECT_EQ(l->getLines().size(), 1u);
}

TEST_F(LabelTest, ConfigureReadsItsAttributes)
{
    // The stub game resolves TEXTID. The game is reset to null before the local game is destroyed.
    // Centre reads as 1, STROKE 1.5 keeps only the whole 1, and 0-255 colours become 0-1. The
    // defaults are size 8, black, no outline and baseline mode on. An unknown JUSTIFY value falls
    // back to 0.
    LocalisingGame game;
    services.game = &game;
    auto l = std::make_shared<VQ::Label>();
    l->configure(*VQTest::node("Label", {{"TAG", "title"}, {"FONT", "Slapa"}, {"FONTSIZE", "24"},
                                            {"COLOUR", "(255,0,0)"}, {"JUSTIFY", "Centre"}, {"WRAPX", nullptr},
                                            {"TEXTID", "UI_HELLO"}, {"TEXT", "ignored"}, {"STROKE", "1.5"},
                                            {"STROKECOLOUR", "(0,0,255)"}, {"NOBASELINE", nullptr}}));
    // TEXTID wins over TEXT.
    EXPECT_EQ(VQ::Unicode::utf32ToUtf8(l->getText()), "Hello from strings");
    EXPECT_EQ(l->getFont(), labelFonts().library.find("Slapa"));
    const VQ::TextSettings s = l->getTextSettings();
    EXPECT_EQ(s.fontSize, 24);
    EXPECT_EQ(s.colour, (VQ::Colour {1, 0, 0, 1}));
    EXPECT_EQ(s.outlineWidth, 1);
    EXPECT_EQ(s.outlineColour, (VQ::Colour {0, 0, 1, 1}));
    EXPECT_FALSE(s.hasLineHeight);
    EXPECT_EQ(l->getJustification(), 1);
    EXPECT_TRUE(l->isWrapping());
    EXPECT_FALSE(l->isBaselineMode());

    auto defaults = std::make_shared<VQ::Label>();
    defaults->configure(*VQTest::node("Label", {{"FONT", "LibraSans"}, {"JUSTIFY", "Sideways"}, {"TEXT", "Hi"}}));
    EXPECT_EQ(defaults->getTextSettings().fontSize, 8);
    EXPECT_EQ(defaults->getTextSettings().colour, (VQ::Colour {0, 0, 0, 1}));
    EXPECT_EQ(defaults->getTextSettings().outlineWidth, 0);
    EXPECT_EQ(defaults->getJustification(), 0);
    EXPECT_TRUE(defaults->isBaselineMode());
    EXPECT_FALSE(defaults->isWrapping());
    services.game = nullptr;
}

// A TEXTID is kept as the text id even when localise finds no text for it, in which case the label
// shows empty text. TEXT alone leaves the id empty.
TEST_F(LabelTest, ALocalisedTextKeepsItsKeyAsTheTextId)
{
    LocalisingGame game;
    services.game = &game;
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> attributes;
        const char* shown;
        const char* textId;
    };
    const Case cases[] = {
        {"TEXTID", {{"TEXTID", "UI_HELLO"}}, "Hello from strings", "UI_HELLO"},
        {"TEXTID over TEXT", {{"TEXTID", "UI_HELLO"}, {"TEXT", "ignored"}}, "Hello from strings", "UI_HELLO"},
        {"a key without a text keeps the key", {{"TEXTID", "UI_MISSING"}}, "", "UI_MISSING"},
        {"TEXT alone has no key", {{"TEXT", "As it stands"}}, "As it stands", ""},
    };
    for (const Case& c : cases) {
        auto l = std::make_shared<VQ::Label>();
        // Starts from a node that already names a loaded font, then adds the case's attributes.
        auto n = VQTest::node("Label", {{"FONT", "LibraSans"}});
        for (const auto& [name, value] : c.attributes)
            n->attributes[name] = value;
        l->configure(*n);
        EXPECT_EQ(VQ::Unicode::utf32ToUtf8(l->getText()), c.shown) << c.what;
        EXPECT_EQ(l->getTextId(), c.textId) << c.what;
    }
    // Cleared before the stub game goes out of scope at the end of the test.
    services.game = nullptr;

    // A screen's localised text records its key; a text given as it stands
    // (a number) stands for no key, so no stale key is left behind.
    auto l = label("");
    l->setLocalisedText("ROUTE_RESULTS_NA", "N/A");
    EXPECT_EQ(l->getTextId(), "ROUTE_RESULTS_NA");
    EXPECT_EQ(VQ::Unicode::utf32ToUtf8(l->getText()), "N/A");
    l->setText("12");
    EXPECT_EQ(l->getTextId(), "");
    l->setLocalisedText("ROUTE_RESULTS_NA", "N/A");
    l->setText("N/A");
    EXPECT_EQ(l->getTextId(), "") << "the same text given as it stands";
}

TEST_F(LabelTest, ConfigureFailures)
{
    // The threadsafe style runs each death test in a fresh copy of the process. This matters
    // because the IO engine may already have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A Label with no FONT dies with a message naming its tag. A FONT that names no loaded font
    // dies with that font's name.
    EXPECT_DEATH(std::make_shared<VQ::Label>()->configure(*VQTest::node("Label", {{"TAG", "score"}})),
        "Label score lacks FONT.");
    EXPECT_DEATH(std::make_shared<VQ::Label>()->configure(*VQTest::node("Label", {{"FONT", "Comic"}})),
        "Font not loaded: Comic");
}

TEST_F(LabelTest, BuiltFromXML)
{
    // The node types must be registered before loading, so the Label element can be built.
    // "Points: 7" is 9 code points, so the text has size 9.
    VQ::registerUINodeTypes();
    ASSERT_TRUE(VQ::hasUINodeType("Label"));
    const std::string path = VQTest::writeLayout("label_layout.xml",
        "<UI><Pane TAG=\"root\"><Label TAG=\"score\" FONT=\"LibraSans\" FONTSIZE=\"12\" TEXT=\"Points: 7\"/></Pane></UI>");
    std::shared_ptr<VQ::UIElement> root = VQ::loadUIFromXML(path);
    ASSERT_TRUE(root);
    auto score = root->findDescendantByTag<VQ::Label>("score");
    EXPECT_EQ(score->getText().size(), 9u);
    EXPECT_EQ(score->getTextSettings().fontSize, 12);
}

} // namespace

// Splitting, wrapping, measuring and laying out lines with the shipped fonts.
#include "TextTestSupport.h"

#include "engine/core/Unicode.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextLayout.h"

#include <gtest/gtest.h>

using TextTest::fonts;
using TextTest::u32;

namespace {

// Converts each code-point line back to UTF-8, so expected lines can be written as string literals
// and a mismatch prints readable text.
std::vector<std::string> utf8Lines(const std::vector<std::vector<uint32_t>>& lines)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(VQ::Unicode::utf32ToUtf8(l));
    return out;
}

// Default settings with only the font size changed, so each case differs from the defaults only in
// what it names.
VQ::TextSettings sized(int32_t size)
{
    VQ::TextSettings s;
    s.fontSize = size;
    return s;
}

// Width of one line of text in the sans font. The wrap cases use it to pick widths just above or
// below a word, so they hold whatever metrics the shipped font has.
float widthOf(const std::string& text, const VQ::TextSettings& s)
{
    const std::vector<uint32_t> cps = u32(text);
    return VQ::measureLine(*fonts().sans, cps.data(), static_cast<int64_t>(cps.size()), s).width;
}

// Each break stays at the end of the line it closes, so joining the lines gives back the text. A
// CR then LF counts as one break, a trailing break opens no empty final line, and empty text gives
// no lines.
TEST(TextLayout, SplitLines)
{
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\n\nb", {"a\n", "\n", "b"}},
        {"a\r\nb", {"a\r\n", "b"}},
        {"a\rb", {"a\r", "b"}},
        {"one\n", {"one\n"}},
        {"", {}},
        {"x\xE2\x80\xA8y", {"x\xE2\x80\xA8", "y"}},
        {"x\xC2\x85y", {"x\xC2\x85", "y"}},
        {"plain", {"plain"}},
    };
    // Streaming the text names the failing case in the output.
    for (const auto& c : cases)
        EXPECT_EQ(utf8Lines(VQ::splitLines(u32(c.text))), c.lines) << c.text;
}

// With width a + 1, "a" fits but "a b" does not; with ab + 1 the whole text fits on one line.
TEST(TextLayout, Wrapping)
{
    const VQ::TextSettings s = sized(16);
    // A copy with trimming turned off, for the cases that keep spaces at line ends.
    VQ::TextSettings untrimmed = s;
    untrimmed.trimSpaces = false;
    const float a = widthOf("a", s);
    const float ab = widthOf("a b", s);
    const struct {
        const char* name;
        std::string text;
        float width;
        VQ::TextSettings settings;
        std::vector<std::string> lines;
    } cases[] = {
        {"only a fits", "a b", a + 1, s, {"a", "b"}},
        {"everything fits", "a b", ab + 1, s, {"a b"}},
        {"a word wider than the line stays whole", "wonderful day", a, s, {"wonderful", "day"}},
        {"trimmed between two spaces", "a  b", a + 1, s, {"a", "b"}},
        // Spaces have no ink, so they fit at the end of a line.
        {"untrimmed keeps its spaces", "a  b", a + 1, untrimmed, {"a  ", "b"}},
        {"mandatory breaks end lines", "a\n\nb", 1000, untrimmed, {"a\n", "\n", "b"}},
        // The first code point alone fits: the line ends there rather than
        // overflowing to the next opportunity.
        {"a lone fitting first code point", "-wwwwwwww", widthOf("-", s) + 1, s, {"-", "wwwwwwww"}},
        {"empty text", "", 100, s, {}},
        {"all spaces trim to an empty line", "   ", 0.5f, s, {""}},
    };
    // The name labels a failure, since the texts alone do not tell the cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(utf8Lines(VQ::wrapText(*fonts().sans, u32(c.text), c.width, c.settings)), c.lines) << c.name;
}

TEST(TextLayout, MeasureLine)
{
    VQ::Font& f = *fonts().sans;
    const VQ::TextSettings s = sized(20);
    // An empty run measures zero, never the extremes of int32.
    const VQ::LineMetrics empty = VQ::measureLine(f, nullptr, 0, s);
    EXPECT_EQ(empty.width, 0.0f);
    EXPECT_EQ(empty.height, 0.0f);
    EXPECT_EQ(empty.leftOverhang, 0.0f);
    EXPECT_EQ(empty.descent, 0.0f);

    // "gy" reaches below the baseline, so descent must be positive and height larger than descent.
    const std::vector<uint32_t> gy = u32("gy");
    const VQ::LineMetrics m = VQ::measureLine(f, gy.data(), 2, s);
    EXPECT_GT(m.width, 5.0f);
    EXPECT_GT(m.descent, 2.0f);
    EXPECT_GT(m.height, m.descent);
    // Direction 0 for this Latin run; the Hebrew run below reports 1.
    EXPECT_EQ(m.direction, 0);
    // The box is the union of the glyph entries placed along the pen.
    const std::vector<VQ::GlyphPlacement> placed = VQ::layoutLine(f, gy.data(), 2, s);
    ASSERT_EQ(placed.size(), 2u);
    // Entry extents are offsets from each glyph's pen position, so adding penX places them on the
    // line. The min and max over both glyphs give the ink box, and dividing by 64 gives the units
    // measureLine reports.
    const int32_t minX = std::min(placed[0].penX + placed[0].entry.minX, placed[1].penX + placed[1].entry.minX);
    const int32_t maxX = std::max(placed[0].penX + placed[0].entry.maxX, placed[1].penX + placed[1].entry.maxX);
    EXPECT_FLOAT_EQ(m.width, static_cast<float>(maxX - minX) / 64.0f);
    // Descent is the lowest glyph bottom, the most negative minY, negated.
    EXPECT_FLOAT_EQ(m.descent, -static_cast<float>(std::min(placed[0].entry.minY, placed[1].entry.minY)) / 64.0f);
    {
        // The override lasts only for this block; its destructor reinstalls the previous app
        // services, so later checks see the usual scale.
        TextTest::ScaleOverride scale(2.0f);
        const VQ::LineMetrics doubled = VQ::measureLine(f, gy.data(), 2, sized(10));
        EXPECT_NEAR(doubled.width, m.width / 2.0f, 1.0f);
    }
    const std::vector<uint32_t> hebrew = {0x05D0, 0x05D1};
    EXPECT_EQ(VQ::measureLine(f, hebrew.data(), 2, s).direction, 1);
    // A line's own break character has no box and no glyph (fonts would show
    // a missing-glyph box for it).
    for (uint32_t end : {0x0Au, 0x0Du, 0x0Bu, 0x85u, 0x2028u}) {
        // Appending a break must leave width, height and glyph count as they are for plain "gy".
        const std::vector<uint32_t> withBreak = {'g', 'y', end};
        const VQ::LineMetrics b = VQ::measureLine(f, withBreak.data(), 3, s);
        EXPECT_EQ(b.width, m.width) << end;
        EXPECT_EQ(b.height, m.height) << end;
        EXPECT_EQ(VQ::layoutLine(f, withBreak.data(), 3, s).size(), 2u) << end;
    }
    // A line holding nothing but a break measures zero width, like the empty run.
    const std::vector<uint32_t> lone = {'\n'};
    EXPECT_EQ(VQ::measureLine(f, lone.data(), 1, s).width, 0.0f);
}

TEST(TextLayout, OutlinePlacementsComeFirst)
{
    VQ::Font& f = *fonts().slab;
    VQ::TextSettings s = sized(18);
    s.colour = {1, 0, 0, 1};
    s.outlineWidth = 2;
    s.outlineColour = {0, 0, 1, 1};
    const std::vector<uint32_t> text = u32("aba");
    // With an outline, each character yields two placements: first all outlines, then all fills in
    // the same order. So indices i and i + 3 belong to the same character.
    const std::vector<VQ::GlyphPlacement> placed = VQ::layoutLine(f, text.data(), 3, s);
    ASSERT_EQ(placed.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        // Only the outline placements are flagged owned; the fill placements are not, and each
        // kind carries its own colour.
        EXPECT_TRUE(placed[i].owned);
        EXPECT_EQ(placed[i].colour, s.outlineColour);
        EXPECT_FALSE(placed[i + 3].owned);
        EXPECT_EQ(placed[i + 3].colour, s.colour);
        EXPECT_EQ(placed[i].penX, placed[i + 3].penX);
        // The outline surrounds its glyph.
        EXPECT_LT(placed[i].entry.minX, placed[i + 3].entry.minX);
        EXPECT_GT(placed[i].entry.maxY, placed[i + 3].entry.maxY);
    }
    // The two "a" outlines share one image.
    EXPECT_EQ(placed[0].entry.s0, placed[2].entry.s0);
    // Outlined measuring includes the outline.
    VQ::TextSettings plain = s;
    plain.outlineWidth = 0;
    // Measuring with outlineWidth 2 must come out wider than the same text with outlines off.
    EXPECT_GT(VQ::measureLine(f, text.data(), 3, s).width, VQ::measureLine(f, text.data(), 3, plain).width);
}

} // namespace

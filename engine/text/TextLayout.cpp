// Line breaking, wrapping, measuring and glyph layout.
#include "engine/text/TextLayout.h"

#include "engine/core/AppServices.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextDirection.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace VQ {

namespace {

using C = LineClass;

// A pen position (26.6) on the nearest whole device pixel. Glyph images are
// rasterised on the pixel grid; drawn at a fraction of a pixel, the linear
// filter spreads them over one more column, and thin stems (a "1") fade.
int64_t onWholePixel(int64_t pen)
{
    // Adds half a pixel, then floors in steps of 64, so halves round up. 95 gives 64, -33 gives
    // -64 and -32 gives 0.
    const int64_t shifted = pen + 32;
    return (shifted >= 0 ? shifted / 64 : (shifted - 63) / 64) * 64;
}

LineClass fromIcu(UChar32 c, int32_t icuClass)
{
    // NL folds into BK, CJ into NS and CB into B2. SA letters become AL and SA marks become CM.
    // Every class not listed becomes AL.
    switch (static_cast<ULineBreak>(icuClass)) {
    case U_LB_MANDATORY_BREAK: return C::BK;
    case U_LB_NEXT_LINE: return C::BK;
    case U_LB_CARRIAGE_RETURN: return C::CR;
    case U_LB_LINE_FEED: return C::LF;
    case U_LB_SPACE: return C::SP;
    case U_LB_ZWSPACE: return C::ZW;
    case U_LB_ZWJ: return C::ZWJ;
    case U_LB_WORD_JOINER: return C::WJ;
    case U_LB_GLUE: return C::GL;
    case U_LB_COMBINING_MARK: return C::CM;
    case U_LB_OPEN_PUNCTUATION: return C::OP;
    case U_LB_CLOSE_PUNCTUATION: return C::CL;
    case U_LB_CLOSE_PARENTHESIS: return C::CP;
    case U_LB_QUOTATION: return C::QU;
    case U_LB_EXCLAMATION: return C::EX;
    case U_LB_BREAK_SYMBOLS: return C::SY;
    case U_LB_INFIX_NUMERIC: return C::IS;
    case U_LB_NONSTARTER: return C::NS;
    case U_LB_CONDITIONAL_JAPANESE_STARTER: return C::NS;
    case U_LB_BREAK_AFTER: return C::BA;
    case U_LB_BREAK_BEFORE: return C::BB;
    case U_LB_BREAK_BOTH: return C::B2;
    case U_LB_CONTINGENT_BREAK: return C::B2;
    case U_LB_HYPHEN: return C::HY;
    case U_LB_INSEPARABLE: return C::IN;
    case U_LB_NUMERIC: return C::NU;
    case U_LB_PREFIX_NUMERIC: return C::PR;
    case U_LB_POSTFIX_NUMERIC: return C::PO;
    case U_LB_HEBREW_LETTER: return C::HL;
    case U_LB_IDEOGRAPHIC: return C::ID;
    case U_LB_E_BASE: return C::EB;
    case U_LB_E_MODIFIER: return C::EM;
    case U_LB_H2: return C::H2;
    case U_LB_H3: return C::H3;
    case U_LB_JL: return C::JL;
    case U_LB_JV: return C::JV;
    case U_LB_JT: return C::JT;
    case U_LB_REGIONAL_INDICATOR: return C::RI;
    case U_LB_COMPLEX_CONTEXT: {
        const int8_t category = u_charType(c);
        return category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK ? C::CM : C::AL;
    }
    default: // AI, AL, SG, XX
        return C::AL;
    }
}

bool in(LineClass c, std::initializer_list<LineClass> set)
{
    return std::find(set.begin(), set.end(), c) != set.end();
}

// The pair rules from rule 4 on, for cur/next at position i. Returns the
// break value and may resolve a leading mark's class (rule 8).
uint8_t pairRulesFrom4(LineClass& cur, LineClass next)
{
    // 4
    if (in(next, {C::BK, C::CR, C::LF, C::NL, C::ZW, C::SP}))
        return BreakNever;
    // 5, 6 (never true after a combining sequence, kept for the plain path)
    if (cur == C::ZW)
        return BreakAllowed;
    // The value 255 means these rules left the position undecided.
    if (cur == C::ZWJ)
        return BreakNever;
    return 255;
}

uint8_t pairRulesFrom8(LineClass& cur, LineClass next)
{
    // 8: a mark with no base counts as a letter.
    if (cur == C::CM)
        cur = C::AL;
    if (cur == C::WJ || cur == C::GL) // 9, 10
        return BreakNever;
    // 11
    if (next == C::GL && !in(cur, {C::HY, C::BA, C::SP}))
        return BreakNever;
    if (in(next, {C::CL, C::CP, C::EX, C::SY, C::IS}))
        return BreakNever;
    if (cur == C::OP || cur == C::QU) // 12, 13
        return BreakNever;
    // 14
    if (in(cur, {C::CL, C::CP}) && next == C::NS)
        return BreakNever;
    if (cur == C::B2 && next == C::B2)
        return BreakNever;
    if (cur == C::SP) // 15
        return BreakAllowed;
    if (next == C::QU) // 16
        return BreakNever;
    if (in(next, {C::BA, C::HY, C::NS}) || cur == C::BB) // 17
        return BreakNever;
    if (cur == C::SY && next == C::HL) // 18
        return BreakNever;
    if (next == C::IN && in(cur, {C::EX, C::NU, C::AL, C::HL, C::ID, C::IN, C::EB, C::EM})) // 19
        return BreakNever;
    // Rule 20 forbids any break before or after a NU, PR or PO code point.
    if (in(cur, {C::NU, C::PR, C::PO}) || in(next, {C::NU, C::PR, C::PO})) // 20
        return BreakNever;
    // 21: Hangul syllables.
    if ((cur == C::JL && in(next, {C::H2, C::H3, C::JL, C::JV})) || (in(cur, {C::JV, C::H2}) && in(next, {C::JV, C::JT}))
        || (in(cur, {C::JT, C::H3}) && next == C::JT))
        return BreakNever;
    if (next == C::IN && in(cur, {C::H2, C::H3, C::JL, C::JV, C::JT}))
        return BreakNever;
    // 22
    if (in(cur, {C::AL, C::HL, C::IS}) && in(next, {C::AL, C::HL}))
        return BreakNever;
    // 23
    if (next == C::OP && in(cur, {C::NU, C::AL, C::HL}))
        return BreakNever;
    if (cur == C::CP && in(next, {C::NU, C::AL, C::HL}))
        return BreakNever;
    return 255; // 24 and 25 are decided by the caller
}

// A line keeps its break character at its end; it is not drawn or measured
// (fonts have no ink for it, or show a missing-glyph box).
int64_t withoutTrailingBreaks(const uint32_t* codepoints, int64_t count)
{
    // Strips every trailing BK, CR, LF and NL: "a\r\n" with count 3 becomes 1.
    while (count > 0) {
        const LineClass c = lineBreakClass(codepoints[count - 1]);
        if (c != C::BK && c != C::CR && c != C::LF && c != C::NL)
            break;
        --count;
    }
    return count;
}

} // namespace

LineClass lineBreakClass(uint32_t codepoint)
{
    const auto c = static_cast<UChar32>(codepoint);
    return fromIcu(c, u_getIntPropertyValue(c, UCHAR_LINE_BREAK));
}

bool isTrimmedSpace(uint32_t c)
{
    // This set includes no-break spaces and the range U+2000 to U+200B, so trimming removes them
    // as well. Tabs are not in it.
    return c == 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::vector<uint8_t> findLineBreaks(const std::vector<uint32_t>& text)
{
    const size_t n = text.size();
    // b[i] is the break after code point i. Every slot starts as mandatory, and the last one is
    // mandatory again at the end.
    std::vector<uint8_t> b(n, BreakMandatory);
    if (n == 0)
        return b;
    std::vector<LineClass> c(n);
    for (size_t i = 0; i < n; ++i)
        c[i] = lineBreakClass(text[i]);
    size_t i = 0;
    while (i + 1 < n) {
        LineClass cur = c[i];
        LineClass next = c[i + 1];
        // 1-3: the text's own line breaks.
        if (cur == C::BK || cur == C::LF || cur == C::NL) {
            // A break is mandatory after each hard line break.
            b[i++] = BreakMandatory;
            continue;
        }
        if (cur == C::CR) {
            // CR followed by LF stays together, so the mandatory break falls after the LF.
            b[i] = next == C::LF ? BreakNever : BreakMandatory;
            ++i;
            continue;
        }
        uint8_t v = pairRulesFrom4(cur, next);
        if (v != 255) {
            b[i++] = v;
            continue;
        }
        // 7: a combining sequence takes its base's class; the rules from 4
        // on (not only from 8) then judge the position after its last mark,
        // so a mark never takes a break before a space or a line break.
        if (cur != C::SP && (next == C::CM || next == C::ZWJ)) {
            // Each mark takes its base's class and forbids a break before itself. i moves to the
            // last mark of the sequence.
            while (i + 1 < n && (c[i + 1] == C::CM || c[i + 1] == C::ZWJ)) {
                b[i] = BreakNever;
                ++i;
                c[i] = cur;
            }
            if (i + 1 >= n)
                break; // the sequence ends the text; its last mark keeps 0
            next = c[i + 1];
            v = pairRulesFrom4(cur, next);
            if (v != 255) {
                b[i++] = v;
                continue;
            }
        }
        const LineClass before = cur;
        v = pairRulesFrom8(cur, next);
        // The resolved class is stored, so the next pair sees the mark as a letter.
        if (cur != before)
            c[i] = cur;
        if (v != 255) {
            b[i++] = v;
            continue;
        }
        // 24: regional indicators pair up from the run's first.
        if (cur == C::RI) {
            // Regional indicators pair up from the first in the run. For four in a row: never,
            // allowed, never, then allowed after the last, whatever class follows it.
            size_t last = i;
            while (last + 1 < n && c[last + 1] == C::RI)
                ++last;
            for (size_t k = i; k <= last; ++k) {
                if (k + 1 >= n)
                    break; // the text's last code point keeps 0
                b[k] = ((k - i) % 2 == 0 && k < last) ? BreakNever : BreakAllowed;
            }
            i = last + 1;
            continue;
        }
        // Rule 25: all remaining pairs allow a break.
        b[i++] = BreakAllowed; // 25
    }
    // The end of the text is always a mandatory break, which ends wrapText's final line.
    b[n - 1] = BreakMandatory;
    return b;
}

std::vector<std::vector<uint32_t>> splitLines(const std::vector<uint32_t>& text)
{
    std::vector<std::vector<uint32_t>> lines;
    const size_t n = text.size();
    size_t start = 0;
    // Cuts after each hard break and keeps the break in its line. A CR followed by LF is not cut,
    // so the cut falls after the LF.
    for (size_t i = 0; i < n; ++i) {
        const LineClass c = lineBreakClass(text[i]);
        bool cut = c == C::BK || c == C::LF || c == C::NL;
        if (c == C::CR)
            cut = !(i + 1 < n && lineBreakClass(text[i + 1]) == C::LF);
        if (cut) {
            lines.emplace_back(text.begin() + static_cast<ptrdiff_t>(start), text.begin() + static_cast<ptrdiff_t>(i + 1));
            start = i + 1;
        }
    }
    // A trailing newline adds no empty last line, and empty text gives no lines at all.
    if (start < n)
        lines.emplace_back(text.begin() + static_cast<ptrdiff_t>(start), text.end());
    return lines;
}

std::vector<std::vector<uint32_t>> wrapText(Font& font, const std::vector<uint32_t>& text, float width,
    const TextSettings& settings)
{
    std::vector<std::vector<uint32_t>> lines;
    const std::vector<uint8_t> b = findLineBreaks(text);
    const size_t n = text.size();
    size_t start = 0;
    size_t fit = 0;
    // Whether a candidate of the current line has fitted: fit == start is a
    // real fit when the line's first code point alone fits.
    bool fitted = false;
    size_t i = 0;
    while (i < n) {
        // Each break candidate measures the line from start through i. Positions where a break is
        // never allowed are skipped.
        if (b[i] == BreakNever) {
            ++i;
            continue;
        }
        const LineMetrics m = measureLine(font, text.data() + start, static_cast<int64_t>(i - start + 1), settings);
        bool emit = false;
        // A candidate fits only if its width is below the limit; equal does not fit. A fitting
        // mandatory break ends the line there.
        if (m.width < width) {
            fit = i;
            fitted = true;
            emit = b[i] == BreakMandatory;
        } else {
            // A line whose first candidate already overflows is cut at that candidate, so an
            // overlong word stays whole instead of looping.
            if (!fitted)
                fit = i;
            emit = true;
        }
        if (!emit) {
            ++i;
            continue;
        }
        size_t first = start;
        // For example, at width 100, "ab cd" fits after the space (i = 2) but not at the end. So
        // "ab " is emitted and trimmed to "ab", and wrapping restarts at index 3.
        size_t end = fit + 1;
        if (settings.trimSpaces) {
            while (first < end && isTrimmedSpace(text[first]))
                ++first;
            while (end > first && isTrimmedSpace(text[end - 1]))
                --end;
        }
        lines.emplace_back(text.begin() + static_cast<ptrdiff_t>(first), text.begin() + static_cast<ptrdiff_t>(end));
        start = fit + 1;
        fit = start;
        fitted = false;
        // The scan goes back to the new line's start, so candidates past the cut are measured
        // again from there.
        i = start;
    }
    return lines;
}

std::vector<GlyphPlacement> layoutLine(Font& font, const uint32_t* codepoints, int64_t count,
    const TextSettings& settings)
{
    std::vector<GlyphPlacement> out;
    // Trailing breaks are removed before shaping, so they produce no glyphs.
    count = withoutTrailingBreaks(codepoints, count);
    const std::vector<ShapedGlyph> shaped = font.shape(codepoints, count, settings);
    std::vector<const GlyphEntry*> entries;
    entries.reserve(shaped.size());
    for (const ShapedGlyph& g : shaped)
        entries.push_back(&getGlyphImage(font, g.glyph, settings));
    // With no outline, this atlas is empty and each glyph gets a single placement.
    const OutlineAtlas outline = font.renderGlyphs(shaped, settings);
    out.reserve(shaped.size() * (outline.empty() ? 1 : 2));
    // The pens advance exactly; each glyph stands on the pixel nearest its pen.
    auto pen = [](int64_t v) { return static_cast<int32_t>(onWholePixel(v)); };
    // Outline placements come first in the output, each before every fill placement. Glyphs
    // missing from the atlas get no outline.
    if (!outline.empty()) {
        int64_t x = 0;
        int64_t y = 0;
        for (const ShapedGlyph& g : shaped) {
            auto found = outline.find(g.glyph);
            if (found != outline.end())
                out.push_back({pen(x), pen(y), found->second, true, settings.outlineColour});
            x += g.xAdvance;
            y += g.yAdvance;
        }
    }
    int64_t x = 0;
    int64_t y = 0;
    for (size_t k = 0; k < shaped.size(); ++k) {
        // Fills walk the same advances as the outlines, so each outline shares its fill's pen.
        out.push_back({pen(x), pen(y), *entries[k], false, settings.colour});
        x += shaped[k].xAdvance;
        y += shaped[k].yAdvance;
    }
    return out;
}

LineMetrics measureLine(Font& font, const uint32_t* codepoints, int64_t count, const TextSettings& settings)
{
    LineMetrics m;
    // Direction is taken from the whole run, trailing breaks included, before trimming.
    m.direction = getTextDirection(codepoints, count);
    count = withoutTrailingBreaks(codepoints, count);
    if (count <= 0)
        return m;
    // The same bounds layoutLine's placements give, without packing an
    // outline atlas: outline entries take their bounds from the images.
    const std::vector<ShapedGlyph> shaped = font.shape(codepoints, count, settings);
    if (shaped.empty())
        return m;
    // The extremes start at the int32 limits in int64, so the first glyph sets all four.
    int64_t minX = std::numeric_limits<int32_t>::max();
    int64_t minY = std::numeric_limits<int32_t>::max();
    int64_t maxX = std::numeric_limits<int32_t>::min();
    int64_t maxY = std::numeric_limits<int32_t>::min();
    // Only x adds the pen. The y bounds take no pen offset, so yAdvance does not move them.
    auto include = [&](int64_t penX, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        minX = std::min(minX, penX + x0);
        minY = std::min<int64_t>(minY, y0);
        maxX = std::max(maxX, penX + x1);
        maxY = std::max<int64_t>(maxY, y1);
    };
    const std::vector<std::shared_ptr<const GlyphImage>> outline = font.outlineImages(shaped, settings);
    if (!outline.empty()) {
        std::unordered_map<uint32_t, const GlyphImage*> byGlyph;
        // Each distinct glyph has one image, so the map holds one image per glyph.
        for (const auto& image : outline)
            byGlyph.emplace(image->glyph, image.get());
        int64_t x = 0;
        for (const ShapedGlyph& g : shaped) {
            auto found = byGlyph.find(g.glyph);
            if (found != byGlyph.end()) {
                GlyphEntry e;
                setEntryBounds(e, *found->second);
                include(onWholePixel(x), e.minX, e.minY, e.maxX, e.maxY);
            }
            x += g.xAdvance;
        }
    }
    int64_t x = 0;
    for (const ShapedGlyph& g : shaped) {
        const GlyphEntry& e = getGlyphImage(font, g.glyph, settings);
        include(onWholePixel(x), e.minX, e.minY, e.maxX, e.maxY);
        x += g.xAdvance;
    }
    const float d = currentDisplayScale();
    // 26.6 is converted to pixels and then to logical units: 1920 at display scale 1.5 is 30
    // pixels, which is 20 logical.
    m.width = static_cast<float>(maxX - minX) / 64.0f / d;
    m.height = static_cast<float>(maxY - minY) / 64.0f / d;
    // leftOverhang is positive when ink starts left of the pen origin. descent is positive when
    // ink goes below the baseline.
    m.leftOverhang = static_cast<float>(-minX) / 64.0f / d;
    m.descent = static_cast<float>(-minY) / 64.0f / d;
    return m;
}

} // namespace VQ

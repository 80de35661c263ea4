// Text layout: line-break opportunities by the pair rules of the Unicode line
// breaking algorithm over resolved classes, splitting at the text's own line
// breaks, greedy wrapping to a width, measuring a line and placing its glyphs.
// Runs on the calling thread; the fonts guard their own state.
#pragma once

#include "engine/text/Font.h"

#include <cstdint>
#include <vector>

namespace VQ {

// What may happen after a code point.
enum BreakValue : uint8_t { BreakMandatory = 0, BreakAllowed = 1, BreakNever = 3 };

// The resolved line-break classes (AI, SG, XX resolve to AL, CB to B2, CJ to
// NS, NL to BK, SA to CM for marks and to AL otherwise).
enum class LineClass : uint8_t {
    BK, CR, LF, NL, SP, ZW, ZWJ, WJ, GL, CM, OP, CL, CP, QU, EX, SY, IS, NS, BA, BB, B2, HY, IN, NU, PR, PO,
    AL, HL, ID, EB, EM, H2, H3, JL, JV, JT, RI,
};

// One placed glyph: pen (26.6, from the line's start on the baseline), its
// atlas entry (a copy; `owned` marks outline entries of a per-call atlas).
struct GlyphPlacement {
    int32_t penX = 0;
    int32_t penY = 0;
    GlyphEntry entry;
    bool owned = false;
    Colour colour;
};

// Logical units.
struct LineMetrics {
    float width = 0.0f;
    float height = 0.0f;
    float leftOverhang = 0.0f;
    float descent = 0.0f;
    uint8_t direction = 2;
};

LineClass lineBreakClass(uint32_t codepoint);
std::vector<uint8_t> findLineBreaks(const std::vector<uint32_t>& text);
// Cut after BK, LF and NL, and after a CR (after the LF of a CR LF pair); the
// break character stays at its line's end; no empty last line.
std::vector<std::vector<uint32_t>> splitLines(const std::vector<uint32_t>& text);
// Greedy: the longest candidate line narrower than `width` at each break
// opportunity; a line in which nothing fits overflows to its first
// opportunity. With trimSpaces, lines lose their edge spaces.
std::vector<std::vector<uint32_t>> wrapText(Font& font, const std::vector<uint32_t>& text, float width,
    const TextSettings& settings);
// The box of the laid-out run; an empty run measures zero. Line-break
// characters at the run's end are left out here and in layoutLine.
LineMetrics measureLine(Font& font, const uint32_t* codepoints, int64_t count, const TextSettings& settings);
// Outline placements first (drawn beneath), then the glyphs; each glyph's pen
// stands on the whole device pixel nearest the shaped advances' sum.
std::vector<GlyphPlacement> layoutLine(Font& font, const uint32_t* codepoints, int64_t count,
    const TextSettings& settings);

// The space code points that trimming drops.
bool isTrimmedSpace(uint32_t codepoint);

} // namespace VQ

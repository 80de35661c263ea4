// UTF conversions; see Unicode.h.
#include "engine/core/Unicode.h"

#include "engine/core/Log.h"

namespace VQ::Unicode {

namespace {

// Indexed by the lead byte shifted right by 3.
constexpr uint8_t sequenceLengths[32] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 0x00-0x7F
    0, 0, 0, 0, 0, 0, 0, 0,                         // 0x80-0xBF continuation
    2, 2, 2, 2,                                     // 0xC0-0xDF
    3, 3,                                           // 0xE0-0xEF
    4,                                              // 0xF0-0xF7
    0,                                              // 0xF8-0xFF
};

bool isContinuation(char byte)
{
    // Continuation bytes have top bits 10, so only 0x80-0xBF pass.
    return (static_cast<uint8_t>(byte) & 0xC0) == 0x80;
}

// This matches the byte count appendUtf8 writes, including 0 from 0x110000 up, so utf32ToUtf8's
// reserve is exact.
size_t utf8Length(uint32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    if (c < 0x110000)
        return 4;
    return 0;
}

} // namespace

int sequenceLength(uint8_t lead)
{
    // Shifting right by 3 keeps the top five bits, giving 32 table slots; 0xE2 >> 3 is 28, which
    // gives 3.
    return sequenceLengths[lead >> 3];
}

uint32_t nextCodepoint(const char* bytes, int length)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    switch (length) {
    case 1:
        return b[0] & 0x7Fu;
    case 2:
        // For 0xC3 0xA9: (0x03 << 6) | 0x29 = 0xE9.
        return (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
    case 3:
        return (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
    case 4:
        // Leads 0xF0-0xF7 yield up to 21 bits (at most 0x1FFFFF), which is why utf8ToUtf32 still
        // checks against 0x10FFFF.
        return (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
    default:
        fatalError("Unicode: Unsafe nextCodepoint");
    }
}

std::vector<uint32_t> utf8ToUtf32(const std::string& text)
{
    std::vector<uint32_t> out;
    // Every code point takes at least one byte, so the output never holds more entries than the
    // text has bytes.
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const int length = sequenceLength(static_cast<uint8_t>(text[i]));
        // n - i cannot underflow, since the loop keeps i < n.
        bool whole = length > 0 && static_cast<size_t>(length) <= n - i;
        // Stricter than decoding by the masks alone: a lead byte whose
        // followers are not continuation bytes (Latin-1 text read as UTF-8)
        // would otherwise swallow the letters after it.
        for (int k = 1; whole && k < length; ++k)
            whole = isContinuation(text[i + k]);
        if (!whole) {
            ++i;
            continue;
        }
        const uint32_t c = nextCodepoint(text.data() + i, length);
        // For example, F4 90 80 80 passes the continuation check but decodes to 0x110000, so only
        // its lead byte is skipped.
        if (c > 0x10FFFF) {
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(length);
    }
    return out;
}

std::vector<uint32_t> utf16ToUtf32(const std::u16string& text)
{
    std::vector<uint32_t> out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t u = text[i];
        if (u < 0xD800 || u > 0xDFFF) {
            out.push_back(u);
            continue;
        }
        // A high surrogate at the end, or one followed by anything but a low surrogate, falls
        // through and is dropped; the following unit is examined again on the next pass.
        if (u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // For D83D DE00: (0x3D << 10) | 0x200 = 0xF600, plus 0x10000 gives 0x1F600.
            out.push_back((((u & 0x3FFu) << 10) | (text[i + 1] & 0x3FFu)) + 0x10000u);
            ++i;
        }
        // Any other surrogate unit is dropped.
    }
    return out;
}

bool appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        // Because c is below 0x110000, c >> 18 is at most 4, so the lead byte stays within
        // 0xF0-0xF4.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        return false;
    }
    return true;
}

std::string utf32ToUtf8(const std::vector<uint32_t>& codePoints)
{
    // Sized by a first pass so the fill never reallocates.
    size_t size = 0;
    for (uint32_t c : codePoints)
        size += utf8Length(c);
    std::string out;
    out.reserve(size);
    for (uint32_t c : codePoints)
        appendUtf8(out, c);
    return out;
}

} // namespace VQ::Unicode

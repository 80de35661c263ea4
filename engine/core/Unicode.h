// UTF-8, UTF-16 and UTF-32 conversions shared by the XML reader, the locale
// lookup and the text engine, which works on UTF-32 code points.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VQ::Unicode {

// How many bytes the sequence led by this byte takes: 1 for 0x00-0x7F, 2 for
// 0xC0-0xDF, 3 for 0xE0-0xEF, 4 for 0xF0-0xF7; 0 for a continuation byte
// (0x80-0xBF) or 0xF8-0xFF, which cannot start a sequence.
int sequenceLength(uint8_t lead);

// Decodes one sequence of `length` bytes (1 ... 4) by masking, without
// checking the continuation bytes. Any other length is fatal.
uint32_t nextCodepoint(const char* bytes, int length);

// Decodes UTF-8. A byte that cannot start a sequence, a sequence that would
// run past the end, a sequence whose following bytes are not all continuation
// bytes, or one that decodes above 0x10FFFF is skipped one byte at a time, so
// the bytes after a broken lead are read again on their own. Overlong forms
// and encoded surrogates are not rejected: they decode to what the masks give.
std::vector<uint32_t> utf8ToUtf32(const std::string& text);

// Decodes UTF-16. A high surrogate followed by a low one gives one code point
// and consumes both; any other surrogate unit (a lone low surrogate, or a high
// surrogate not followed by a low one) is dropped on its own.
std::vector<uint32_t> utf16ToUtf32(const std::u16string& text);

// Appends the UTF-8 form of one code point: 1 byte below 0x80, 2 below 0x800,
// 3 below 0x10000, 4 below 0x110000. From 0x110000 up nothing is appended and
// the result is false.
bool appendUtf8(std::string& out, uint32_t codePoint);

// The UTF-8 form of a sequence of code points; code points from 0x110000 up
// produce nothing.
std::string utf32ToUtf8(const std::vector<uint32_t>& codePoints);

} // namespace VQ::Unicode

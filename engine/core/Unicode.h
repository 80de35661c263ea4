// Small UTF conversions shared by the XML reader and the text code.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VQ::Unicode {

// Appends the UTF-8 form of one code point: 1 byte below 0x80, 2 below 0x800,
// 3 below 0x10000, 4 below 0x110000. From 0x110000 up nothing is appended and
// the result is false.
bool appendUtf8(std::string& out, uint32_t codePoint);

// The UTF-8 form of a sequence of code points; code points from 0x110000 up
// produce nothing.
std::string utf32ToUtf8(const std::vector<uint32_t>& codePoints);

} // namespace VQ::Unicode

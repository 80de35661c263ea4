// The string hash checked against zlib's CRC-32: started from the register
// 0xEDB88320 zlib complements it to 0x12477CDF, exactly the hash's start.
#include "game/data/HashString.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

std::uint32_t zlibReference(const std::string& s) {
    return static_cast<std::uint32_t>(
        crc32(0xEDB88320uL, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

TEST(HashString, MatchesZlibForManyStrings) {
    std::vector<std::string> samples = {
        "", "a", "abc", "ABC", "intro_1", "intro_", "park_paths", "step_sidewalk",
        "The quick brown fox jumps over the lazy dog", std::string("\0x\0", 3),
        "\xff\xfe\x80\x7f", "caf\xc3\xa9"};
    // Every single byte value, and strings of growing length.
    for (int b = 0; b < 256; ++b)
        samples.push_back(std::string(1, static_cast<char>(b)));
    std::string grow;
    for (int i = 0; i < 300; ++i) {
        grow.push_back(static_cast<char>('a' + (i * 7) % 26));
        samples.push_back(grow);
    }
    for (const auto& s : samples)
        EXPECT_EQ(Game::hashString(s), zlibReference(s)) << "string of " << s.size() << " bytes";
}

TEST(HashString, KnownValues) {
    EXPECT_EQ(Game::hashString(""), 0xEDB88320u);
    EXPECT_EQ(Game::hashString("abc"), 0xD87DF7F9u);
    // The common CRC-32 of "abc" differs: a library routine cannot be used as is.
    EXPECT_NE(Game::hashString("abc"),
              static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3)));
}

TEST(HashString, IsByteExact) {
    EXPECT_NE(Game::hashString("Intro_1"), Game::hashString("intro_1"));
    EXPECT_NE(Game::hashString("intro_1"), Game::hashString("intro_1 "));
}

} // namespace

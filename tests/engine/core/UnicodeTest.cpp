// UTF-8 encoding of code points, checked against Python's own encoder at
// every length boundary.
#include "engine/core/Unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::vector<uint32_t> boundaries = {0x1, 0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0xFFF, 0x1000, 0xD7FF, 0xE000,
    0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(Unicode, Utf8MatchesPython)
{
    std::string command = "python3 -c \"import sys\nfor c in sys.argv[1:]: print(chr(int(c)).encode('utf-8').hex())\"";
    for (uint32_t c : boundaries)
        command += " " + std::to_string(c);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        GTEST_SKIP() << "python3 not available";
    std::vector<std::string> expected;
    char line[64];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::string l(line);
        expected.push_back(l.substr(0, l.find('\n')));
    }
    if (pclose(pipe) != 0 && expected.empty())
        GTEST_SKIP() << "python3 not available";
    ASSERT_EQ(expected.size(), boundaries.size());
    for (std::size_t i = 0; i < boundaries.size(); ++i) {
        std::string out;
        EXPECT_TRUE(VQ::Unicode::appendUtf8(out, boundaries[i]));
        EXPECT_EQ(hex(out), expected[i]) << std::hex << boundaries[i];
    }
}

TEST(Unicode, BeyondTheLastCodePointGivesNothing)
{
    for (uint32_t c : {0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::string out = "x";
        EXPECT_FALSE(VQ::Unicode::appendUtf8(out, c));
        EXPECT_EQ(out, "x");
    }
    EXPECT_EQ(VQ::Unicode::utf32ToUtf8({0x41, 0x110000, 0xE9, 0x1F600}), "A\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(VQ::Unicode::utf32ToUtf8({}), "");
}

} // namespace

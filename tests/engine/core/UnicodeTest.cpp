// UTF-8 encoding of code points, checked against Python's own encoder at
// every length boundary.
#include "engine/core/Unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Code points on each side of every UTF-8 length edge (0x7F/0x80, 0x7FF/0x800, 0xFFFF/0x10000),
// plus 0x10FFFF, the last one. 0xD7FF and 0xE000 sit on either side of the surrogate range, which
// is left out.
const std::vector<uint32_t> boundaries = {0x1, 0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0xFFF, 0x1000, 0xD7FF, 0xE000,
    0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};

// Two lowercase digits per byte, the form Python's bytes.hex() prints, so the two sides compare as
// plain strings: "\xC3\xA9" gives "c3a9".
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
    // Python prints one hex line per decimal argument, in argument order, so expected[i] belongs
    // to boundaries[i].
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
    // popen succeeds whenever the shell starts, so a missing python3 shows up as a failing status
    // with no output.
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
    // Above 0x10FFFF, appendUtf8 returns false and leaves what the string already held, here "x",
    // untouched.
    for (uint32_t c : {0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::string out = "x";
        EXPECT_FALSE(VQ::Unicode::appendUtf8(out, c));
        EXPECT_EQ(out, "x");
    }
    // The out-of-range 0x110000 is skipped and the rest still encode, for example 0xE9 gives C3
    // A9.
    EXPECT_EQ(VQ::Unicode::utf32ToUtf8({0x41, 0x110000, 0xE9, 0x1F600}), "A\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(VQ::Unicode::utf32ToUtf8({}), "");
}

} // namespace

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<uint32_t> expected;
};

TEST(Unicode, Utf8Decoding)
{
    // Malformed bytes are dropped, never replaced: in "A\xC3" "B" the lead C3 needs a
    // continuation, B is none, so C3 goes and B decodes afresh. Overlong and surrogate forms
    // decode by mask alone: ED A0 80 gives (0xED & 0x0F) << 12 | (0xA0 & 0x3F) << 6 = 0xD000 |
    // 0x800 = 0xD800. Literals are split after a hex escape so that a following hex letter is not
    // read as part of it.
    const DecodeCase cases[] = {
        {"euro after a letter", "A\xE2\x82\xAC", {0x41, 0x20AC}},
        {"truncated tail gives nothing", "ab\xE2\x82", {0x61, 0x62}},
        {"lone continuation dropped", "a\x80" "b", {0x61, 0x62}},
        {"bad continuation keeps the next letter", "A\xC3" "B", {0x41, 0x42}},
        {"lead F5 is above the code space", "a\xF5\x80\x80\x80" "b", {0x61, 0x62}},
        {"lead F7 is above the code space", "\xF7\xBF\xBF\xBF", {}},
        {"lead F8 cannot start", "\xF8" "a", {0x61}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"highest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"overlong slash decodes by mask", "\xC0\xAF", {0x2F}},
        {"encoded surrogate decodes by mask", "\xED\xA0\x80", {0xD800}},
        {"empty", "", {}},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(VQ::Unicode::utf8ToUtf32(c.bytes), c.expected) << c.name;
}

TEST(Unicode, Utf8RoundTripAtBoundaries)
{
    // Encoding the whole list and decoding the result must give the list back, so both directions
    // agree at every length edge.
    EXPECT_EQ(VQ::Unicode::utf8ToUtf32(VQ::Unicode::utf32ToUtf8(boundaries)), boundaries);
}

TEST(Unicode, SequenceLengthTable)
{
    // Only the lead byte's high bits count: 0xC0 and 0xF7 still give 2 and 4. Whether the value is
    // in range is settled while decoding, as the F5 and F7 cases show.
    const std::pair<uint8_t, int> cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2},
        {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 0}, {0xFF, 0}};
    for (auto [lead, length] : cases)
        EXPECT_EQ(VQ::Unicode::sequenceLength(lead), length) << int(lead);
}

TEST(Unicode, NextCodepointRejectsUnsafeLengths)
{
    EXPECT_DEATH(VQ::Unicode::nextCodepoint("abcde", 5), "Unicode: Unsafe nextCodepoint");
    EXPECT_DEATH(VQ::Unicode::nextCodepoint("a", 0), "Unicode: Unsafe nextCodepoint");
}

TEST(Unicode, Utf16Decoding)
{
    // A pair combines as 0x10000 + ((0xD83D - 0xD800) << 10 | (0xDE00 - 0xDC00)) = 0x10000 +
    // 0xF600 = 0x1F600. A high surrogate without a following low one, a lone low one, and a high
    // one at the end are all dropped.
    const std::pair<std::u16string, std::vector<uint32_t>> cases[] = {
        {u"\xD83D\xDE00", {0x1F600}},
        {std::u16string{0xD83D, 0x0041}, {0x41}},
        {std::u16string{0xDC00}, {}},
        {std::u16string{0x0041, 0xD800}, {0x41}},
        {u"enCA", {0x65, 0x6E, 0x43, 0x41}},
        {u"\xFFFF", {0xFFFF}},
    };
    for (const auto& [units, expected] : cases)
        EXPECT_EQ(VQ::Unicode::utf16ToUtf32(units), expected);
}

TEST(Unicode, Utf32ToUtf8Cases)
{
    EXPECT_EQ(VQ::Unicode::utf32ToUtf8({0x1F600}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(VQ::Unicode::utf32ToUtf8({0x110000}), "");
}

} // namespace

// The debug log line format and the fatal routine.
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct LineCase {
    std::size_t textLength;
    std::size_t writtenText; // characters of text before the newline
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.textLength << " characters";
}

class LogLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLineTest, KeepsAtMost254CharactersAndANewline)
{
    std::string text(GetParam().textLength, 'x');
    char buffer[256];
    std::size_t size = VQ::formatLogLine(buffer, "%s", text.c_str());
    ASSERT_EQ(size, GetParam().writtenText + 1);
    EXPECT_EQ(std::string(buffer, size), std::string(GetParam().writtenText, 'x') + "\n");
}

INSTANTIATE_TEST_SUITE_P(Lengths, LogLineTest,
    ::testing::Values(LineCase{0, 0}, LineCase{1, 1}, LineCase{253, 253}, LineCase{254, 254}, LineCase{255, 254},
        LineCase{256, 254}, LineCase{5000, 254}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::to_string(p.param.textLength) + "_characters"; });

struct ExcerptCase {
    std::string bytes;
    std::size_t limit;
    std::string shown;
};

TEST(Log, ExcerptsOfFileContentArePrintableAndShort)
{
    const ExcerptCase cases[] = {
        {"", 60, ""},
        {"plain <text a=\"1\"/> & more~", 60, "plain <text a=\"1\"/> & more~"},
        {"back\\slash", 60, "back\\slash"},
        // Control characters, escape sequences and bytes above 0x7E.
        {std::string("a\0b", 3), 60, "a\\x00b"},
        {"tab\tline\ncr\r", 60, "tab\\x09line\\x0Acr\\x0D"},
        {"\x1B[2J\x1B]0;title\x07", 60, "\\x1B[2J\\x1B]0;title\\x07"},
        {"\x7F\x80\xFF", 60, "\\x7F\\x80\\xFF"},
        {"Fran\xC3\xA7" "ais", 60, "Fran\\xC3\\xA7ais"},
        // Cut after the limit, never inside an escape, with a mark.
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abcdef..."},
        {"abc\x01", 6, "abc..."},
        {"ab\x01", 6, "ab\\x01"},
        {std::string(100, 'z'), 60, std::string(60, 'z') + "..."},
        {std::string(100, '\x1B'), 60, [] {
             std::string s;
             for (int i = 0; i < 15; ++i)
                 s += "\\x1B";
             return s + "...";
         }()},
    };
    for (const ExcerptCase& c : cases) {
        const std::string shown = VQ::logExcerpt(c.bytes, c.limit);
        EXPECT_EQ(shown, c.shown) << c.shown;
        for (char ch : shown)
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << c.shown;
    }
    EXPECT_EQ(VQ::logExcerpt(std::string(200, 'q')), std::string(VQ::LogExcerptLength, 'q') + "...");
}

std::string lastLine;
int lastLevel = -1;

TEST(Log, LevelDoesNotChangeTheLine)
{
    VQ::setLogObserver([](int level, const char* line) {
        lastLevel = level;
        lastLine = line;
    });
    VQ::logMessage(3, "Test: %d %s", 7, "seven");
    EXPECT_EQ(lastLine, "Test: 7 seven");
    EXPECT_EQ(lastLevel, 3);
    VQ::logMessage(4, "Test: %d %s", 7, "seven");
    EXPECT_EQ(lastLine, "Test: 7 seven");
    VQ::setLogObserver(nullptr);
}

TEST(LogDeathTest, FatalErrorWritesTheLineAndEnds)
{
    EXPECT_EXIT(VQ::fatalError("Platform: Cannot locate local preferences folder."), ::testing::ExitedWithCode(1),
        "^Platform: Cannot locate local preferences folder\\.\n$");
}

struct FatalSeen {
    std::string line;
};

TEST(LogDeathTest, AFatalHandlerSeesTheLineAndMayThrow)
{
    VQ::setFatalHandler([](const char* line) { throw FatalSeen{line}; });
    std::string seen;
    try {
        VQ::fatalError("Tiles: bad value %d in %s", 7, "xml/tiles.xml");
    } catch (const FatalSeen& fatal) {
        seen = fatal.line;
    }
    EXPECT_EQ(seen, "Tiles: bad value 7 in xml/tiles.xml");
    // A handler that returns does not keep the process alive.
    VQ::setFatalHandler([](const char*) {});
    EXPECT_EXIT(VQ::fatalError("Ends anyway."), ::testing::ExitedWithCode(1), "^Ends anyway\\.\n$");
    VQ::setFatalHandler(nullptr);
}

} // namespace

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

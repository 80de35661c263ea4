// The debug log line format and the fatal routine.
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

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

// Every message is made safe where its line is written, whatever its
// arguments hold (a path from HOME, a name from a file): one line, and no
// byte that a terminal would act on.
TEST(Log, EveryMessageIsOnePrintableLine)
{
    struct Case {
        const char* name;
        std::string argument;
        std::string shown;
    };
    const Case cases[] = {
        {"a newline in a path", "/home/a\nPlayer: forged/.local", "/home/a\\x0APlayer: forged/.local"},
        {"escape sequences", "/tmp/\x1B[2J\x1B]0;title\x07/ts", "/tmp/\\x1B[2J\\x1B]0;title\\x07/ts"},
        {"a carriage return and a tab", "a\rb\tc", "a\\x0Db\\x09c"},
        {"UTF-8 and bytes above 0x7E", "Fran\xC3\xA7" "ais \x7F\x9B", "Fran\\xC3\\xA7ais \\x7F\\x9B"},
        {"text already escaped stays as it is", "\\x1B[2J and back\\slash", "\\x1B[2J and back\\slash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[256];
        const std::size_t size = VQ::formatLogLine(buffer, "Files: in %s.", c.argument.c_str());
        const std::string line(buffer, size);
        EXPECT_EQ(line, "Files: in " + c.shown + ".\n");
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            EXPECT_TRUE(line[i] >= 0x20 && line[i] < 0x7F) << "byte " << i;
    }
    // The format's own text too: a message is one line.
    char buffer[256];
    const std::size_t size = VQ::formatLogLine(buffer, "Two\nlines %d", 2);
    EXPECT_EQ(std::string(buffer, size), "Two\\x0Alines 2\n");
}

// A line too long for the buffer: long paths give up their middle first, so
// that what follows them (the reason a save failed) still shows; what is cut
// at the end is never cut inside an escape.
TEST(Log, ALongPathGivesWaySoThatTheReasonShows)
{
    std::string folder = "/home/player";
    while (folder.size() < 1000)
        folder += "/a-folder-with-a-long-name";
    const std::string path = folder + "/qor/ts/player.fb";
    char buffer[256];
    std::size_t size = VQ::formatLogLine(buffer, "SafeFileWriter: %s kept unchanged: cannot create a temporary file beside %s: %s",
        path.c_str(), path.c_str(), "File name too long");
    std::string line(buffer, size);
    EXPECT_LE(size, 255u);
    EXPECT_EQ(line.rfind("SafeFileWriter: /home/player/a-folder", 0), 0u) << line;
    EXPECT_NE(line.find("/qor/ts/player.fb kept unchanged: cannot create a temporary file beside "), std::string::npos)
        << line;
    EXPECT_NE(line.find("..."), std::string::npos) << line;
    EXPECT_NE(line.find("/qor/ts/player.fb: File name too long\n"), std::string::npos) << line;

    // Escaped bytes in a long path count as what they show, and are kept or
    // dropped whole.
    const std::string odd = "/home/" + std::string(300, '\x1B') + "/ts/player.fb";
    size = VQ::formatLogLine(buffer, "Preferences: Not saved: cannot replace %s: %s", odd.c_str(), "Permission denied");
    line.assign(buffer, size);
    EXPECT_LE(size, 255u);
    EXPECT_NE(line.find("\\x1B...\\x1B"), std::string::npos) << line;
    EXPECT_NE(line.find("/ts/player.fb: Permission denied\n"), std::string::npos) << line;

    // Words without a '/' are text, not paths: a line of them is cut at its
    // end as before; and the cut keeps an escape whole or leaves it out.
    size = VQ::formatLogLine(buffer, "%s\x01", std::string(253, 'x').c_str());
    EXPECT_EQ(std::string(buffer, size), std::string(253, 'x') + "\n");
    size = VQ::formatLogLine(buffer, "%s\x01", std::string(250, 'x').c_str());
    EXPECT_EQ(std::string(buffer, size), std::string(250, 'x') + "\\x01\n");
}

// The two folders as the start-up sets them, for one scope.
class FoldersSet {
public:
    FoldersSet(std::string preferences, std::string assets)
        : savedPreferences(std::exchange(VQ::preferencesFolder, std::move(preferences)))
        , savedAssets(std::exchange(VQ::assetsFolder, std::move(assets)))
    {
    }
    ~FoldersSet()
    {
        VQ::preferencesFolder = savedPreferences;
        VQ::assetsFolder = savedAssets;
    }
    FoldersSet(const FoldersSet&) = delete;
    FoldersSet& operator=(const FoldersSet&) = delete;

private:
    std::string savedPreferences;
    std::string savedAssets;
};

// A home folder of at least `length` characters whose names hold spaces.
std::string spacedFolder(std::size_t length)
{
    std::string folder = "/home/Jo Player";
    while (folder.size() < length)
        folder += "/My Saved Games";
    return folder;
}

// A path of `length` characters without spaces, ending in `file`.
std::string plainPath(const std::string& file, std::size_t length)
{
    return "/srv/" + std::string(length - 6 - file.size(), 'd') + "/" + file;
}

// A path is what the message says it is, spaces or not: one in the
// preferences or the assets folder is cut as one, wherever the user's home
// has spaces. And the last path gives first, each only what the line still
// lacks: what the paths give adds up to the excess exactly, so the line is
// full and the earlier paths stay whole as long as they can.
TEST(Log, EachPathGivesOnlyWhatTheLineStillLacks)
{
    const std::string spacedPreferences = spacedFolder(200) + "/qor/ts";
    const std::string spacedAssets = spacedFolder(300) + "/assets";
    const std::string first = plainPath("first.fb", 60);
    const std::string middle = plainPath("middle.fb", 70);
    const std::string longMiddle = plainPath("middle.fb", 100);
    const std::string last = plainPath("last.fb", 100);
    const std::string shortLast = plainPath("last.fb", 60);
    struct Case {
        const char* name;
        std::string preferences;
        std::string assets;
        std::string text;
        std::string starts;              // the line starts so
        std::string ends;                // and ends so, before its newline
        std::vector<std::string> whole;  // shown as they stand
        std::vector<std::string> cut;    // shown by their start and their file's name
    };
    const Case cases[] = {
        {"a preferences folder with spaces", spacedPreferences, "",
            "Preferences: " + spacedPreferences + "/preferences.fb is damaged (its check value does not match); moved it to "
                + spacedPreferences + "/preferences.fb.bad-2; defaults are used.",
            "Preferences: /home/Jo Player/My Saved Games/", "/preferences.fb.bad-2; defaults are used.",
            {" is damaged (its check value does not match); moved it to "},
            {spacedPreferences + "/preferences.fb", spacedPreferences + "/preferences.fb.bad-2"}},
        {"an assets folder with spaces", "", spacedAssets,
            "Files: The assets folder is missing: looked for it at " + spacedAssets + ", beside the executable.",
            "Files: The assets folder is missing: looked for it at /home/Jo Player/", "/assets, beside the executable.",
            {}, {spacedAssets}},
        {"three paths, only the last gives way", "", "",
            "SafeFileWriter: " + first + " and " + middle + " kept; cannot replace " + last + ": Permission denied",
            "SafeFileWriter: " + first + " and " + middle + " kept; cannot replace /srv/", "/last.fb: Permission denied",
            {first, middle}, {last}},
        {"three paths, the last to its least and the one before the rest", "", "",
            "SafeFileWriter: " + first + " and " + longMiddle + " kept; cannot replace " + shortLast
                + ": Permission denied",
            "SafeFileWriter: " + first + " and /srv/", "/last.fb: Permission denied", {first}, {longMiddle, shortLast}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FoldersSet folders(c.preferences, c.assets);
        ASSERT_GT(c.text.size(), 254u);
        char buffer[256];
        const std::size_t size = VQ::formatLogLine(buffer, "%s", c.text.c_str());
        const std::string line(buffer, size);
        EXPECT_EQ(size, 255u) << line;
        EXPECT_EQ(line.rfind(c.starts, 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - c.ends.size() - 1), c.ends + "\n") << line;
        for (const std::string& piece : c.whole)
            EXPECT_NE(line.find(piece), std::string::npos) << "not whole: " << piece << "\n" << line;
        for (const std::string& path : c.cut) {
            EXPECT_EQ(line.find(path), std::string::npos) << "not cut: " << path << "\n" << line;
            EXPECT_NE(line.find(path.substr(0, 12)), std::string::npos) << path << "\n" << line;
            const std::string file = path.substr(path.rfind('/'));
            EXPECT_NE(line.find("..."), std::string::npos) << line;
            EXPECT_NE(line.find(file), std::string::npos) << path << "\n" << line;
        }
    }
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

// The data tool: .fb files to text and back byte for byte, the route layout
// grids and the story route sources, and the files the build made with it.
#include "engine/core/FileBlock.h"
#include "game/data/Player.h"
#include "tools/datatool/FileBlockText.h"
#include "tools/datatool/SourceCompilers.h"
#include "tools/datatool/TextLexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

namespace fs = std::filesystem;
using DataTool::SourceError;

// Reads the whole file as raw bytes. Binary mode and istreambuf_iterator keep every byte,
// including newlines and whitespace. A file that cannot be opened yields an empty vector rather
// than an error, so callers check the size or compare against expected bytes.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text is the file's exact bytes, so a source is compiled exactly as it sits on disk, line
// endings included.
std::string readText(const fs::path& path) {
    const auto bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The built assets that tests compare with, and the text sources they are compiled from, under the
// source tree's assets/xml.
const fs::path assets = VQ_TEST_ASSETS_DIR;
const fs::path sources = fs::path(VQ_TEST_SOURCE_DIR) / "assets" / "xml";

// Bytes -> text -> bytes gives the bytes back, and text -> bytes -> text the text.
void expectRoundTrip(const std::vector<std::uint8_t>& bytes) {
    // The dump is the reference text. Parsing it back under the name "dump" (the prefix the parse
    // errors carry, as in BadDumpTextNamesTheLine) must rebuild identical bytes.
    const std::string text = DataTool::dumpFileBlock(DataTool::fileBlockFromBytes(bytes));
    const auto again = DataTool::fileBlockBytes(DataTool::parseFileBlockText(text, "dump"));
    // Streaming the dump makes a byte mismatch show the text it came from.
    EXPECT_EQ(again, bytes) << text;
    // The second check catches a dump that is not stable: text that parses to the same bytes but
    // dumps differently.
    EXPECT_EQ(DataTool::dumpFileBlock(DataTool::fileBlockFromBytes(again)), text);
}

TEST(DataTool, ShippedRouteFilesRoundTrip) {
    for (const char* name : {"xml/route_layouts.fb", "xml/story_route_layouts.fb"}) {
        SCOPED_TRACE(name);
        const auto bytes = readBytes(assets / name);
        // A missing or truncated asset fails here instead of round-tripping next to nothing, since
        // readBytes gives an empty vector for a file it cannot open.
        ASSERT_GT(bytes.size(), 100u);
        expectRoundTrip(bytes);
    }
}

TEST(DataTool, OddFilesRoundTrip) {
    // Files built by hand, by the block classes and by the game's save code. Each goes through
    // expectRoundTrip below.
    std::vector<std::vector<std::uint8_t>> files;
    // An empty root: 4 zero bytes, no name table, an empty container.
    files.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0});
    // Every class, extreme values, escapes, a name table.
    {
        // One child of each block class, with the values that text most easily loses.
        auto root = std::make_shared<VQ::ContainerBlock>("root");
        root->children.push_back(std::make_shared<VQ::BlobBlock>("blob", std::vector<std::uint8_t>{0, 1, 0xfe, 0xff}));
        root->children.push_back(std::make_shared<VQ::ByteBlock>("byte", 0xff));
        root->children.push_back(std::make_shared<VQ::IntBlock>("int", std::numeric_limits<std::int32_t>::min()));
        // 0.1f has no exact decimal form, so the dump must print enough digits to restore the same
        // bits.
        root->children.push_back(std::make_shared<VQ::FloatBlock>("float", 0.1f));
        // The bytes are compared, not the values, so a NaN must come back bit for bit. The
        // negative double NaN below also checks that its sign survives the text.
        root->children.push_back(std::make_shared<VQ::FloatBlock>("nan", std::numeric_limits<float>::quiet_NaN()));
        root->children.push_back(std::make_shared<VQ::FloatBlock>("inf", -std::numeric_limits<float>::infinity()));
        // The smallest denormal checks that very small floats are printed without flushing to
        // zero.
        root->children.push_back(std::make_shared<VQ::FloatBlock>("tiny", std::numeric_limits<float>::denorm_min()));
        // The name holds a quote and a backslash. The value holds a tab, a newline, the bytes 0x80
        // and 0x01 and UTF-8. The dump must escape all of these so parsing restores the exact
        // bytes.
        root->children.push_back(std::make_shared<VQ::StringBlock>("quote \" and \\", "tab\tline\nbyte\x80\x01 é"));
        root->children.push_back(std::make_shared<VQ::BoolBlock>("bool", true));
        root->children.push_back(std::make_shared<VQ::ShortBlock>("short", -32768));
        root->children.push_back(std::make_shared<VQ::LongBlock>("long", std::numeric_limits<std::int64_t>::min()));
        root->children.push_back(std::make_shared<VQ::UIntBlock>("uint", 0xFFFFFFFFu));
        root->children.push_back(std::make_shared<VQ::DoubleBlock>("double", 1.0 / 3.0));
        root->children.push_back(std::make_shared<VQ::DoubleBlock>("dnan", -std::numeric_limits<double>::quiet_NaN()));
        // A child container with an empty name.
        root->children.push_back(std::make_shared<VQ::ContainerBlock>(""));
        VQ::FileBlockFile file;
        file.root = root;
        // The first encoding has no name table.
        files.push_back(DataTool::fileBlockBytes(file));
        // collectNames fills a std::set, so the names come sorted and without duplicates. The same
        // tree is then encoded a second time, with a name table.
        std::set<std::string> names;
        root->collectNames(names);
        file.names.assign(names.begin(), names.end());
        files.push_back(DataTool::fileBlockBytes(file));
    }
    // Tags the classes do not build: an Int stored with size class 0, an
    // unknown type 11 with one byte, an unknown type 12 with a length.
    files.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 3,
                     0x02, 0, 1, 'a', 0, 0, 0, 7,
                     0x2B, 0, 1, 'b', 0x42,
                     0x0C, 0, 0, 0, 0, 0, 2, 0xAA, 0xBB});
    // Progress as the game saves it.
    {
        // Save data built through the game's own Player type. Its toFile gives the block tree the
        // game would write.
        Game::Player player;
        player.routeResults["intro_1"].completion = 2;
        player.routeResults["intro_1"].jerkPoints[Game::JerkKind::Shoved] = 1;
        player.items = {"city_pass"};
        player.oneTimeEvents = {"park_run"};
        player.runUnlocked = true;
        files.push_back(DataTool::fileBlockBytes(player.toFile()));
    }
    // The traced index tells which file failed: 0 the empty root, 1 every class without names, 2
    // with the name table, 3 the raw tags, 4 the player save.
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE("file " + std::to_string(i));
        expectRoundTrip(files[i]);
    }
}

// Whether a message holds only printable ASCII: the sources' bytes reach the
// terminal that runs the build.
bool printable(const std::string& message) {
    // Bytes of 0x80 and above fail whether char is signed (they are negative, below 0x20) or
    // unsigned (at or above 0x7F). Any non-ASCII byte therefore makes the message unprintable.
    for (char c : message) {
        if (c < 0x20 || c >= 0x7F)
            return false;
    }
    return true;
}

// Each text must be refused with a SourceError whose message contains the expected fragment, most
// with the "dump:<line>:" prefix, and holds only printable ASCII.
TEST(DataTool, BadDumpTextNamesTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"container \"\" {\n  short \"s\" = 40000\n}", "dump:2: 40000 does not fit"},
        {"container \"\" {\n  int \"i\" = 1.5\n}", "dump:2: '1.5' is not a whole number"},
        {"container \"\" {\n  tick \"i\" = 1\n}", "dump:2: unknown block class 'tick'"},
        {"container \"\" {\n  bool \"b\" = yes\n}", "dump:2: expected true or false"},
        {"container \"\" {\n  string \"s\" = \"open\n}", "dump:2: a quoted string runs past"},
        {"container \"\" {\n  byte \"b\" = 1\n", "container \"\" is not closed"},
        {"int \"a\" = 1\nint \"b\" = 2", "dump:2: text after the root block"},
        {"container \"\" { blob \"b\" = \"abc\" }", "hexadecimal"},
        // The source's bytes are quoted escaped and cut short.
        {"container \"\" {\n  \x1B[2J \"s\" = 1\n}", "dump:2: unexpected character '\\x1B'"},
        {"container \"\" {\n  int \"i\" = \"\x1B]0;x\x07\"\n}", "dump:2: expected a whole number, found '\\x1B]0;x\\x07'"},
        {"container \"\" {\n  int \"i\" = 1\n  t\xC3\xA9 \"i\" = 1\n}", "dump:3: unexpected character '\\xC3'"},
    };
    for (const auto& c : cases) {
        try {
            DataTool::parseFileBlockText(c.text, "dump");
            // ADD_FAILURE does not stop the loop, so the remaining cases still run. An exception
            // other than SourceError escapes the catch and fails the whole test.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SourceError& error) {
            // A substring match, so the message may carry more text around the expected part.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            // Together with the cases holding ESC and UTF-8 bytes, this checks that source bytes
            // are echoed as \x escapes.
            EXPECT_TRUE(printable(error.what())) << error.what();
        }
    }
}

// ---- Route layout grids ----------------------------------------------------

TEST(DataTool, LayoutGridsAreStoredColumnByColumn) {
    // The grid has 3 rows of 2 cells, so xsize is 2 and ysize is 3. A digit or signed number after
    // a symbol sets "rot". "." is an empty cell. A legend entry "beta:open" adds state_id. The
    // uneven spacing checks that cells are split on any whitespace.
    const auto file = DataTool::compileRouteLayouts(R"(# a comment
layout two_by_three
legend
  a alpha
  b beta:open
grid
  a   b-1
   a2  .
  b    a127
end
)",
                                                    "grid");
    // Tiles run down each column before moving right. Column one is a, a2, b: alpha rot 0, alpha
    // rot 2, beta rot 0. Column two is b-1, ., a127: beta rot -1, an empty tile, alpha rot 127.
    const std::string expected = R"(container "route_layouts" {
  container "route_layout" {
    string "id" = "two_by_three"
    int "xsize" = 2
    int "ysize" = 3
    container "tiles" {
      container "tile" {
        string "tile_id" = "alpha"
        byte "rot" = 0
      }
      container "tile" {
        string "tile_id" = "alpha"
        byte "rot" = 2
      }
      container "tile" {
        string "tile_id" = "beta"
        byte "rot" = 0
        string "state_id" = "open"
      }
      container "tile" {
        string "tile_id" = "beta"
        byte "rot" = -1
        string "state_id" = "open"
      }
      container "tile" {
      }
      container "tile" {
        string "tile_id" = "alpha"
        byte "rot" = 127
      }
    }
  }
}
)";
    EXPECT_EQ(DataTool::dumpFileBlock(file), expected);
}

TEST(DataTool, BadLayoutGrids) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"layout a\nlegend\n s x\ngrid\n s s\n s\nend\n", "grid:6: row has 1 cells, the first row 2"},
        {"layout a\nlegend\n s x\ngrid\n s q\nend\n", "grid:5: 'q' does not start with a symbol"},
        {"layout a\nlegend\n s x\ngrid\n s200\nend\n", "grid:5: 's200': the turns do not fit"},
        {"layout a\nlegend\n s x\ngrid\n s1x\nend\n", "grid:5: 's1x': the turns after the symbol"},
        {"layout a\nlegend\n s x\ngrid\n s\n", "grid:1: layout 'a' has no 'end'"},
        {"layout a\ngrid\n s\nend\n", "grid:2: layout 'a' has no legend"},
        {"layout a\nlegend\n s x\n s y\n", "grid:4: legend symbol 's' is given twice"},
        {"layout a\nlegend\n s1 x\n", "grid:3: legend symbol 's1' must be letters only"},
        {"layout a\nlegend\n s x:\n", "grid:3: 'x:' names no state"},
        {"layout a\nlegend\n s x\ngrid\n s\nend\nlayout a\n", "grid:7: layout 'a' is already defined on line 1"},
        {"tiles a\n", "grid:1: expected 'layout <id>'"},
        {"layout a\nlegend\n s x\ngrid\nend\n", "grid:5: layout 'a' ends without a grid"},
        {"layout a\nlegend\n s x\ngrid\n s \x1B[2J\nend\n", "grid:5: '\\x1B[2J' does not start with a symbol"},
    };
    // The same check as for dump text: refused with the expected fragment, in printable ASCII.
    for (const auto& c : cases) {
        try {
            DataTool::compileRouteLayouts(c.text, "grid");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SourceError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_TRUE(printable(error.what())) << error.what();
        }
    }
}

// ---- Story route sources ---------------------------------------------------

const std::string minimalRoute = R"(story_route {
  id = "r" nameId = "N" descriptionId = "D" route_layout_id = "L" max_turns = 9
  light { x = 1 y = 2 z = 3 r = 1 g = 1 b = 1 }
)";

// The source writes bare numbers, and the compiler chooses each key's block class: max_turns an
// int, "cam start x" a short, z a float, human a byte. Enum words become byte indexes: Lanes is 1
// and AfterTurns is 3.
TEST(DataTool, StoryRouteKeysGetTheirClasses) {
    const auto file = DataTool::compileStoryRoutes(minimalRoute + R"(
  "cam start x" = -2
  human = 0
  waypoint { id = "w" x = 1 y = 2 exit = true "wait turns" = 1 "wait rot" = -1 pathing = Lanes lanes = [3 4] initial = false }
  trigger { type = AfterTurns turns = 3 effects = [ { waypoint = "w" "waypoint wait" = true } ] }
  Par { Steps = 40 }
})",
                                                   "routes");
    // Keys absent from the source, such as "piece id", "energy" and "cancel triggers", still
    // appear with default values. "initial" is a bool in a waypoint but a short elsewhere, so a
    // key's class depends on its container.
    const std::string text = DataTool::dumpFileBlock(file);
    for (const char* line : {
             "int \"max_turns\" = 9",
             "short \"cam start x\" = -2",
             "float \"z\" = 3",
             "byte \"human\" = 0",
             "byte \"pathing\" = 1",
             "byte \"wait rot\" = -1",
             "container \"lanes\" {\n        byte \"lane\" = 3\n        byte \"lane\" = 4\n      }",
             "bool \"initial\" = false",
             "byte \"type\" = 3",
             "short \"turns\" = 3",
             "short \"initial\" = 0",
             "string \"piece id\" = \"\"",
             "bool \"waypoint wait\" = true",
             "short \"energy\" = 0",
             "bool \"cancel triggers\" = false",
             "short \"Steps\" = 40",
         }) {
        // The lanes line embeds its indentation, so it also checks the nesting depth at which
        // lanes are dumped.
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

TEST(DataTool, BadStoryRouteSources) {
    const struct {
        // std::string fields let the cases be built by concatenation.
        std::string text;
        std::string message;
    } cases[] = {
        {minimalRoute + "  max_turn = 3\n}", "routes:4: unknown key \"max_turn\" in 'story_route'"},
        {minimalRoute + "  \"cam start x\" = 40000\n}", "routes:4: 40000 is out of range"},
        {minimalRoute + "  \"cam start x\" = 1.5\n}", "'1.5' is not a whole number"},
        {minimalRoute + "  human = 200\n}", "200 is out of range (-128 to 127)"},
        {minimalRoute + "  max_turns = 4\n}", "key \"max_turns\" is given twice"},
        {minimalRoute + "  item = 4\n}", "routes:4: expected a quoted string"},
        {"story_route { id = \"r\" }", "'story_route' lacks the key \"nameId\""},
        {minimalRoute + "  waypoint { id = \"w\" x = 1 y = 2 exit = true \"wait turns\" = 1 \"wait rot\" = 0 pathing = Around }\n}",
         "'Around' is not one of: Direct Lanes Crowd"},
        {minimalRoute + "  waypoint { id = \"w\" x = 1 y = 2 exit = true \"wait turns\" = 1 \"wait rot\" = 0 pathing = 3 }\n}",
         "3 is out of range (0 to 2)"},
        {minimalRoute + "  trigger { type = Tapped effects = [] }\n}", "'Tapped' is not one of"},
        {minimalRoute + "  trigger { type = Start effects = [ { waypoint = \"w\" } ] }\n}", "needs \"waypoint wait\""},
        {minimalRoute + "  trigger { type = Start effects = [ { colour = 1 } ] }\n}", "unknown key \"colour\" in 'effect'"},
        {minimalRoute + "  lane { id = 1 cells = [(1 2) (3)] }\n}", "expected a whole number, found ')'"},
        {minimalRoute + "  exit = yes\n}", "unknown key \"exit\""},
        {minimalRoute + "}\n" + minimalRoute + "}", "story route 'r' is already defined on line 1"},
        {minimalRoute, "'story_route' is not closed"},
        {"route { }", "expected 'story_route {'"},
        {minimalRoute + "  \"\x1B]0;x\x07\" = 1\n}", "routes:4: unknown key \"\\x1B]0;x\\x07\" in 'story_route'"},
        {minimalRoute + "  \"" + std::string(100, 'k') + "\" = 1\n}", "unknown key \"" + std::string(60, 'k') + "...\""},
    };
    // The 100-character key is expected back cut to 60 characters plus "...", keeping a long
    // source line out of the message.
    for (const auto& c : cases) {
        try {
            DataTool::compileStoryRoutes(c.text, "routes");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SourceError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_TRUE(printable(error.what())) << error.what();
        }
    }
}

// ---- The build's outputs ---------------------------------------------------

TEST(DataTool, BuildMadeTheRouteFilesFromTheirSources) {
    // Compiling the checked-in sources now must give exactly the shipped bytes, so an asset left
    // stale after a source change fails here.
    const auto layouts = DataTool::compileRouteLayouts(readText(sources / "route_layouts.fb.txt"), "layouts");
    EXPECT_EQ(DataTool::fileBlockBytes(layouts), readBytes(assets / "xml/route_layouts.fb"));
    const auto routes = DataTool::compileStoryRoutes(readText(sources / "story_route_layouts.fb.txt"), "routes");
    EXPECT_EQ(DataTool::fileBlockBytes(routes), readBytes(assets / "xml/story_route_layouts.fb"));
}

TEST(DataTool, CommandLineDumpsAndUndumps) {
    // The command-line tool as built, run through the shell by std::system.
    const fs::path tool = fs::path(VQ_TEST_BINARY_DIR) / "tools" / "vq_datatool";
    ASSERT_TRUE(fs::exists(tool));
    // The pid in the folder name keeps runs happening at the same time out of each other's files.
    const fs::path scratch = fs::temp_directory_path() / ("vq_datatool_test_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    const fs::path input = assets / "xml/story_route_layouts.fb";
    // Each path is quoted so that spaces in the build or temp directory survive the shell.
    const std::string dump = "\"" + tool.string() + "\" dump \"" + input.string() + "\" \"" + (scratch / "d.txt").string() + "\"";
    ASSERT_EQ(std::system(dump.c_str()), 0);
    const std::string undump = "\"" + tool.string() + "\" undump \"" + (scratch / "d.txt").string() + "\" \"" +
                               (scratch / "d.fb").string() + "\"";
    ASSERT_EQ(std::system(undump.c_str()), 0);
    // Dump then undump through the tool gives back the input bytes.
    EXPECT_EQ(readBytes(scratch / "d.fb"), readBytes(input));
    // A broken source fails with a message and no output.
    std::ofstream(scratch / "bad.txt") << "layout a\nlegend\n s x\ngrid\n s q\nend\n";
    const std::string bad = "\"" + tool.string() + "\" layouts \"" + (scratch / "bad.txt").string() + "\" \"" +
                            (scratch / "bad.fb").string() + "\" 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
    EXPECT_FALSE(fs::exists(scratch / "bad.fb"));
    fs::remove_all(scratch);
}

} // namespace

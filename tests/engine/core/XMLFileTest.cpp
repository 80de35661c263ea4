// The XML reader's parse: token rules, tree building, malformed markup and
// entity references, fed whole and cut into pieces at every byte.
#include "engine/core/XMLFile.h"
#include "engine/core/Files.h"
#include "engine/core/XMLParser.h"

#include "XMLTestDump.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using XMLTest::dump;

struct ParseCase {
    const char* what;
    std::string input;
    std::string tree;
    std::vector<std::string> log; // lines expected, in order
};

// gtest calls this to name a failing case by its description instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.what;
}

// "<!-->" cannot close itself, since "<!--" and "-->" together take seven characters. That comment
// therefore runs to the next "-->" and hides <b/>. In the many-attributes case, t and s appear
// three and two times and end as 21 and 20, and the dump lists keys in sorted order.
const std::vector<ParseCase>& parseCases()
{
    // Quoted text in a log line is cut at 60 characters after escaping, then "..." is added:
    // "\\x1B]0;x" is 8 characters plus 52 'y' = 60, and "& " plus 58 'z' = 60. Offsets count raw
    // bytes: "<n a=\"" is six bytes, so the escape byte after it is at 6. In the long-text case 3
    // + 37 + 2 + 20 = 62, so 0x7F and the tab pass and only 0x1F is logged.
    static const std::vector<ParseCase> cases = {
        // What a result is.
        {"comment only", "<!-- nothing here -->", "null", {}},
        {"element never closes", "<a><b/>", "null", {}},
        {"empty input", "", "null", {}},
        {"two top-level elements give the second", "<a/><b x=\"1\"></b>", "b{x=1}", {}},
        {"top-level empty element", "<root/>", "root", {}},
        {"text outside every element", "before<a/>after", "a", {}},
        {"nesting and document order", "<a><b/><c><d/></c><b/></a>", "a[b,c[d],b]", {}},

        // End tags.
        {"mismatched end tag is ignored", "<a><b></c></b></a>", "a[b]", {}},
        {"end tag with blanks", "<a></a >", "a", {}},
        {"end tag without name", "<a></></a>", "a", {}},
        {"unclosed child is dropped with its parent", "<a><b></a>", "null", {}},

        // Attributes.
        {"unquoted value", "<n a=1></n>", "n{a=1}", {}},
        {"unquoted value takes the slash along", "<n b=1/>", "n{b=1/}", {}},
        {"quoted values", "<n a=\"x y\" b=\"\"/>", "n{a=x y,b=}", {}},
        {"single quotes", "<n a='x \"y\"'/>", "n{a=x \\x22y\\x22}", {}},
        {"blanks around the equals sign", "<n a = \"1\"\tb\t=\t'2' />", "n{a=1,b=2}", {}},
        {"attributes over several lines", "<n\n  a=\"1\"\n  b=\"2\"\n/>", "n{a=1,b=2}", {}},
        {"greater-than sign inside a quoted value", "<n a=\"x>y\" b=\"2\"/>", "n{a=x>y,b=2}", {}},
        {"slash inside a quoted value", "<n a=\"x/\"></n>", "n{a=x/}", {}},
        {"repeated attribute keeps its last value", "<n a=\"1\" a=\"2\"/>", "n{a=2}", {}},
        {"many attributes, repeated ones keep their last value",
            "<n t=1 s=2 r=3 q=4 p=5 o=6 n=7 m=8 l=9 k=10 j=11 i=12 h=13 g=14 f=15 e=16 d=17 t=18 c=19 s=20 a=&lt; t=21 />",
            "n{a=<,c=19,d=17,e=16,f=15,g=14,h=13,i=12,j=11,k=10,l=9,m=8,n=7,o=6,p=5,q=4,r=3,s=20,t=21}", {}},
        {"attribute with &lt;", "<n a=\"&lt;b&gt;\"/>", "n{a=<b>}", {}},
        {"all named entities", "<n a=\"&lt;&gt;&quot;&amp;&apos;\"/>", "n{a=<>\\x22&'}", {}},
        {"entity in a name", "<n a&amp;b=\"1\"/>", "n{a&b=1}", {}},
        {"ampersand without semicolon drops the attribute", "<n a=\"1\" b=\"x & y\" c=\"3\"/>", "n{a=1,c=3}",
            {"Invalid encoding in: x & y"}},
        {"unknown entity stays", "<n a=\"&nbsp;\"/>", "n{a=&nbsp;}",
            {"XMLFile: Unknown encoded character. code: nbsp"}},
        {"unknown entity is logged with control bytes escaped", "<n a=\"&\x07\x1B[2J;\"/>", "n{a=&\\x07\\x1B\\x5B2J;}",
            {"Invalid encoding at byte 7: \\x07\\x1B[2J;\"/>", "XMLFile: Unknown encoded character. code: \\x07\\x1B[2J"}},
        {"unknown entity is logged without the text around it",
            "<n a=\"" + std::string(300, 'x') + "&nbsp;" + std::string(300, 'y') + "\"/>",
            "n{a=" + std::string(300, 'x') + "&nbsp;" + std::string(300, 'y') + "}",
            {"XMLFile: Unknown encoded character. code: nbsp"}},
        {"a missing semicolon is logged with the text's start only",
            "<n b=\"& " + std::string(300, 'z') + "\"/>", "n",
            {"Invalid encoding in: & " + std::string(58, 'z') + "..."}},
        {"a missing semicolon is logged with control bytes escaped", "<n b=\"\x1B[31m & x\"/>", "n",
            {"Invalid encoding at byte 6: \\x1B[31m & x\"/>", "Invalid encoding in: \\x1B[31m & x"}},
        {"an invalid tag is logged short and with control bytes escaped", "<a/><\x1B]0;x" + std::string(300, 'y'), "a",
            {"Invalid encoding at byte 5: \\x1B]0;x" + std::string(52, 'y') + "...",
                "Invalid tag: <\\x1B]0;x" + std::string(51, 'y') + "..."}},
        {"no attribute without equals sign", "<n a b/>", "n", {}},
        {"nothing after the equals sign", "<n a=", "null", {"Invalid tag: <n a="}},
        {"unterminated quote runs to the end of the token", "<n a=\"1><x/>", "null", {"Invalid tag: <n a=\"1><x/>"}},

        // Numeric character references.
        {"decimal reference", "<n a=\"&#65;\"/>", "n{a=A}", {}},
        {"hexadecimal reference", "<n a=\"&#x41;&#x6a;\"/>", "n{a=Aj}", {}},
        {"two-byte reference", "<n a=\"&#233;\"/>", "n{a=\\xC3\\xA9}", {}},
        {"four-byte reference", "<n a=\"&#x1F600;\"/>", "n{a=\\xF0\\x9F\\x98\\x80}", {}},
        {"last code point", "<n a=\"&#x10FFFF;\"/>", "n{a=\\xF4\\x8F\\xBF\\xBF}", {}},

        // Text.
        {"text with &lt; keeps the reference", "<a>x &lt; y</a>", "a\"x &lt; y\"", {}},
        {"last run of text wins", "<a>one<b/>two</a>", "a\"two\"[b]", {}},
        {"indentation before a child is the text", "<a>\n  <b/>\n</a>", "a\"\\n  \"[b]", {}},
        {"a lone line feed is skipped", "<a>x<b/>\n</a>", "a\"x\"[b]", {}},
        {"blanks-only text is skipped", "<a>x<b/>  \t </a>", "a\"x\"[b]", {}},
        {"indentation after the last child is the text", "<a>x\n  <b/>\n  </a>", "a\"\\n  \"[b]", {}},
        {"leading white space is kept", "<a>  x</a>", "a\"  x\"", {}},
        {"carriage returns are removed", "<a\r\n b=\"1\r2\">x\r\ny</a>\r\n", "a{b=12}\"x\\ny\"", {}},

        // Bytes that are not text: logged once, at the first, with the rest
        // of its token; the parse goes on as before.
        {"control byte in text", "<a>x\x01y</a>", "a\"x\\x01y\"", {"Invalid encoding at byte 4: \\x01y"}},
        {"escape sequence in an attribute", "<n a=\"\x1B[2J\"/>", "n{a=\\x1B\\x5B2J}", {"Invalid encoding at byte 6: \\x1B[2J\"/>"}},
        {"escape sequence in a comment", "<a><!-- \x1B[2J --></a>", "a", {"Invalid encoding at byte 8: \\x1B[2J -->"}},
        {"zero byte", std::string("<a>\0</a>", 8), "a\"\\x00\"", {"Invalid encoding at byte 3: \\x00"}},
        {"only the first bad byte is logged", "<a b=\"\xFF\">\x02</a>", "a{b=\\xFF}\"\\x02\"",
            {"Invalid encoding at byte 6: \\xFF\">"}},
        {"stray continuation byte", "<a>\x80</a>", "a\"\\x80\"", {"Invalid encoding at byte 3: \\x80"}},
        {"overlong form", "<a>\xC0\xAF</a>", "a\"\\xC0\\xAF\"", {"Invalid encoding at byte 3: \\xC0\\xAF"}},
        {"overlong three bytes", "<a>\xE0\x9F\xBF</a>", "a\"\\xE0\\x9F\\xBF\"", {"Invalid encoding at byte 3: \\xE0\\x9F\\xBF"}},
        {"surrogate", "<a>\xED\xA0\x80</a>", "a\"\\xED\\xA0\\x80\"", {"Invalid encoding at byte 3: \\xED\\xA0\\x80"}},
        {"above the last code point", "<a>\xF4\x90\x80\x80</a>", "a\"\\xF4\\x90\\x80\\x80\"",
            {"Invalid encoding at byte 3: \\xF4\\x90\\x80\\x80"}},
        {"sequence cut short", "<a>ok \xE2\x82</a>", "a\"ok \\xE2\\x82\"", {"Invalid encoding at byte 6: \\xE2\\x82"}},
        {"sequence cut by a tag", "<a>\xE2\x82<b/></a>", "a\"\\xE2\\x82\"[b]", {"Invalid encoding at byte 3: \\xE2\\x82"}},
        {"well-formed UTF-8 is text", "<a b=\"\xC3\xA9\xE2\x82\xAC\">\xF0\x9F\x98\x80\xEF\xBB\xBF\xF4\x8F\xBF\xBF</a>",
            "a{b=\\xC3\\xA9\\xE2\\x82\\xAC}\"\\xF0\\x9F\\x98\\x80\\xEF\\xBB\\xBF\\xF4\\x8F\\xBF\\xBF\"", {}},
        {"long text is checked eight bytes at a time", "<a>" + std::string(37, 'w') + "\x7F\t" + std::string(20, 'w') + "\x1F</a>",
            "a\"" + std::string(37, 'w') + "\\x7F\\x09" + std::string(20, 'w') + "\\x1F\"",
            {"Invalid encoding at byte 62: \\x1F"}},

        // Tags the reader skips.
        {"declaration is skipped", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", "a", {}},
        {"comment with markup inside", "<a><!-- <b/> -> --><c/></a>", "a[c]", {}},
        {"comment needs seven characters", "<a><!--><b/>--><c/></a>", "a[c]", {}},
        {"empty tag", "<a><></a>", "a", {}},
        {"blank tag name", "<a>< ></a>", "a", {}},
        {"tag without closing sign at the end", "<a/><b", "a", {"Invalid tag: <b"}},
        {"lone less-than sign at the end", "<a/><", "a", {"Invalid tag: <"}},
    };
    return cases;
}

class XMLParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XMLParseTest, BuildsTheTree)
{
    XMLTest::LogCapture log;
    EXPECT_EQ(dump(VQ::XMLParser::parseText(GetParam().input)), GetParam().tree);
    EXPECT_EQ(log.take(), GetParam().log);
}

TEST_P(XMLParseTest, PiecesOfAnySizeGiveTheSameTree)
{
    // Tokens run across the reader's buffer refills: cutting the file in two
    // at every byte, or feeding it byte by byte, changes nothing.
    const std::string& input = GetParam().input;
    XMLTest::LogCapture log;
    // cut runs from 0 up to and including the size, so an empty first or last piece is fed too.
    // The log is checked at every cut, so a token split across feeds must not log twice or
    // differently.
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        VQ::XMLParser parser;
        parser.feed(input.data(), cut);
        parser.feed(input.data() + cut, input.size() - cut);
        EXPECT_EQ(dump(parser.finish()), GetParam().tree) << "cut at " << cut;
        EXPECT_EQ(log.take(), GetParam().log) << "cut at " << cut;
    }
    VQ::XMLParser parser;
    // Feeding one byte at a time splits every token at every position.
    for (char c : input)
        parser.feed(&c, 1);
    EXPECT_EQ(dump(parser.finish()), GetParam().tree) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Cases, XMLParseTest, ::testing::ValuesIn(parseCases()),
    [](const ::testing::TestParamInfo<ParseCase>& p) { return VQTest::nameFrom(p.param.what); });

// ok is what decodeEntities returns. output is checked only when ok is true, and logged asks for
// exactly one log line.
struct EntityCase {
    std::string input;
    bool ok;
    std::string output;
    bool logged;
};

void PrintTo(const EntityCase& c, std::ostream* os)
{
    *os << c.input;
}

class XMLEntityTest : public ::testing::TestWithParam<EntityCase> {};

TEST_P(XMLEntityTest, Decodes)
{
    XMLTest::LogCapture log;
    std::string text = GetParam().input;
    EXPECT_EQ(VQ::XMLFile::decodeEntities(text), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(text, GetParam().output);
    }
    EXPECT_EQ(log.take().size(), GetParam().logged ? 1u : 0u);
}

// Accepted numbers run from 1 to 0x10FFFF, leaving out 0xD800..0xDFFF, written in decimal or with
// a lowercase x. 55296 is 0xD800 and 1114112 is 0x110000, so both stay as written. A lone '&' with
// no ';' makes the whole decode fail, even after a good reference, as in "&lt;&".
INSTANTIATE_TEST_SUITE_P(Cases, XMLEntityTest,
    ::testing::Values(EntityCase{"plain", true, "plain", false}, EntityCase{"", true, "", false},
        EntityCase{"&lt;", true, "<", false}, EntityCase{"a&amp;b", true, "a&b", false},
        // Scanning resumes after the replacement's first byte.
        EntityCase{"&amp;lt;", true, "&lt;", false}, EntityCase{"&amp;&amp;", true, "&&", false},
        EntityCase{"&#65;&#x41;", true, "AA", false}, EntityCase{"&#x7F;", true, "\x7F", false},
        EntityCase{"&#x80;", true, "\xC2\x80", false}, EntityCase{"&#x7FF;", true, "\xDF\xBF", false},
        EntityCase{"&#x800;", true, "\xE0\xA0\x80", false}, EntityCase{"&#xFFFF;", true, "\xEF\xBF\xBF", false},
        EntityCase{"&#x10000;", true, "\xF0\x90\x80\x80", false}, EntityCase{"&#00065;", true, "A", false},
        // Numbers that are no character stay as written, logged like unknown names.
        EntityCase{"&#0;", true, "&#0;", true}, EntityCase{"&#x0;", true, "&#x0;", true},
        EntityCase{"&#xD800;", true, "&#xD800;", true}, EntityCase{"&#xDFFF;", true, "&#xDFFF;", true},
        EntityCase{"&#55296;", true, "&#55296;", true}, EntityCase{"&#x110000;", true, "&#x110000;", true},
        EntityCase{"&#1114112;", true, "&#1114112;", true},
        EntityCase{"&#99999999999999999999;", true, "&#99999999999999999999;", true},
        EntityCase{"&#xFFFFFFFF41;", true, "&#xFFFFFFFF41;", true}, EntityCase{"&#;", true, "&#;", true},
        EntityCase{"&#x;", true, "&#x;", true}, EntityCase{"&#12a;", true, "&#12a;", true},
        EntityCase{"&#-5;", true, "&#-5;", true}, EntityCase{"&#X41;", true, "&#X41;", true},
        EntityCase{"&foo;", true, "&foo;", true}, EntityCase{"&;", true, "&;", true},
        // An unknown reference does not hide a known one after it.
        EntityCase{"&foo&amp;", true, "&foo&", true}, EntityCase{"&foo;&amp;", true, "&foo;&", true},
        EntityCase{"a & b", false, "", true}, EntityCase{"&lt;&", false, "", true}),
    [](const ::testing::TestParamInfo<EntityCase>& p) { return VQTest::numberedName(p.index, p.param.input); });

// A document much larger than the reader's buffer, with long tokens.
std::string largeDocument()
{
    // Each item's name "n&amp;" + 7i decodes to "n&" + 7i. A 40000-character comment follows items
    // 0, 500, ..., 2500, six in all. The closing element has a 70000-byte value.
    std::string text = "<root>\n";
    for (int i = 0; i < 3000; ++i) {
        text += "  <item id=\"" + std::to_string(i) + "\" name=\"n&amp;" + std::to_string(i * 7) + "\">";
        text += std::string(static_cast<std::size_t>(i % 50), 'x') + "</item>\n";
        if (i % 500 == 0)
            text += "<!-- " + std::string(40000, 'c') + " -->";
    }
    text += "  <long value=\"" + std::string(70000, 'v') + "\"/>\n</root>\n";
    return text;
}

TEST(XMLFile, ParseOfAReaderEqualsTheWholeText)
{
    // The same text read through a MemoryReader and parsed whole must give the same tree, for a
    // large, a small and an empty input. Only the empty input may leave the reader short of its
    // end.
    for (const std::string& text : {largeDocument(), std::string("<a b=\"1\">t</a>"), std::string()}) {
        VQ::MemoryReader reader(text.data(), text.size());
        std::shared_ptr<VQ::XMLNode> parsed = VQ::XMLFile::parse(reader);
        EXPECT_EQ(dump(parsed), dump(VQ::XMLParser::parseText(text)));
        EXPECT_TRUE(reader.isEndOfFile() || text.empty());
    }
    VQ::MemoryReader reader(largeDocument().data(), largeDocument().size());
    std::shared_ptr<VQ::XMLNode> root = VQ::XMLFile::parse(reader);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->getChildren("item").size(), 3000u);
    // Item 2999 is the last one, so its decoded name is "n&20993".
    EXPECT_EQ(root->getChildren("item")[2999]->getStringAttribute("name"), "n&" + std::to_string(2999 * 7));
    EXPECT_EQ(root->getChildren("long")[0]->getStringAttribute("value").size(), 70000u);
}

// Readers that misbehave: one that stops giving bytes without reaching its
// end, one that fails part-way.
class StuckReader : public VQ::FileReader {
public:
    // The first read hands out "<a/>", or less if count is smaller. Every later read returns 0 or
    // throws, although getSize claims 100 bytes.
    explicit StuckReader(bool failWhenAskedAgain) : throws(failWhenAskedAgain) {}
    std::int32_t read(void* buffer, std::uint64_t count) override
    {
        // Post-increment, so this is false only on the very first call.
        if (calls++ > 0) {
            if (throws)
                throw std::runtime_error("disk gone");
            return 0;
        }
        const char text[] = "<a/>";
        std::size_t n = count < 4 ? count : 4;
        std::memcpy(buffer, text, n);
        return static_cast<std::int32_t>(n);
    }
    void seek(std::uint64_t) override {}
    bool isOpen() const override { return true; }
    std::uint64_t getSize() override { return 100; }

private:
    bool throws;
    int calls = 0;
};

TEST(XMLFile, ReaderThatStopsOrFailsEndsTheParse)
{
    XMLTest::LogCapture log;
    StuckReader stuck(false);
    // The four bytes form a whole element. A read of 0 before the claimed size ends the parse with
    // that tree and no log line.
    EXPECT_EQ(dump(VQ::XMLFile::parse(stuck)), "a");
    EXPECT_TRUE(log.take().empty());
    StuckReader failing(true);
    // The exception does not leave parse: the result is null and the message is logged as one
    // line.
    EXPECT_EQ(VQ::XMLFile::parse(failing), nullptr);
    EXPECT_EQ(log.take(), std::vector<std::string>{"XMLFile: Cannot read the file: disk gone"});
}

// Loading by relative path: the preferences folder first, then the assets.
class XMLLoadTest : public ::testing::Test {
protected:
    // Each test points the global assets and preferences folders into its own per-process
    // temporary folder, cleared first. TearDown restores both, so later tests see the values they
    // had before.
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("vq_xml_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        savedAssets = VQ::assetsFolder;
        savedPreferences = VQ::preferencesFolder;
        VQ::assetsFolder = (folder / "assets").string();
        VQ::preferencesFolder = (folder / "prefs").string();
    }
    void TearDown() override
    {
        VQ::assetsFolder = savedAssets;
        VQ::preferencesFolder = savedPreferences;
        std::filesystem::remove_all(folder);
    }
    // Creates the parent folders and writes in binary, so the bytes land exactly as given.
    void write(const std::string& relative, const std::string& text)
    {
        std::filesystem::path path = folder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path folder;
    std::string savedAssets;
    std::string savedPreferences;
};

TEST_F(XMLLoadTest, PreferencesFolderFirstThenAssets)
{
    write("assets/xml/tiles.xml", "<tiles from=\"assets\"/>");
    write("assets/xml/only.xml", "<only/>");
    write("prefs/xml/tiles.xml", "<tiles from=\"prefs\"/>");
    // The copy in the preferences folder wins over the shipped one. only.xml exists only among the
    // assets, so it is found there.
    EXPECT_EQ(dump(VQ::XMLFile::load("xml/tiles.xml")), "tiles{from=prefs}");
    EXPECT_EQ(dump(VQ::XMLFile::load("xml/only.xml")), "only");
}

// An XML file is looked up as every other file is: a copy in the
// preferences folder that is there but cannot be read is the file meant, so
// the shipped one never takes its place; the log names the copy and why.
TEST_F(XMLLoadTest, ACopyThatCannotBeReadIsNotPassedOverForTheShippedFile)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& copy)> make;
        const char* why;
    };
    // Each entry puts something at the copy's path that exists but is not a readable file. The
    // link names its own file name, so resolving it loops, and the system's message is quoted. An
    // ASSERT inside a lambda leaves only the lambda.
    const Case cases[] = {
        {"a folder", [](const fs::path& copy) { fs::create_directories(copy / "inside"); }, "it is a folder, not a file"},
        {"a named pipe", [](const fs::path& copy) { ASSERT_EQ(mkfifo(copy.c_str(), 0600), 0); },
            "it is a named pipe, not a file"},
        {"a link to itself", [](const fs::path& copy) { fs::create_symlink(copy.filename(), copy); },
            "Too many levels of symbolic links"},
    };
    write("assets/xml/tiles.xml", "<tiles from=\"assets\"/>");
    const fs::path copy = folder / "prefs" / "xml" / "tiles.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing and recreating the folder first removes the previous case's entry.
        fs::remove_all(copy.parent_path());
        fs::create_directories(copy.parent_path());
        c.make(copy);
        XMLTest::LogCapture log;
        // The result is null, not the assets file: the copy that exists but cannot be read ends
        // the search.
        EXPECT_EQ(VQ::XMLFile::load("xml/tiles.xml"), nullptr);
        const std::vector<std::string> lines = log.take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Files: " + copy.string() + " cannot be read (" + c.why + "); it is taken for a damaged file.");
    }
}

TEST_F(XMLLoadTest, MissingFileOrEmptyPathIsLoggedAndEmpty)
{
    XMLTest::LogCapture log;
    // The empty path and the missing file log one line each. An empty file gives null with no line
    // at all.
    EXPECT_EQ(VQ::XMLFile::load(""), nullptr);
    EXPECT_EQ(VQ::XMLFile::load("xml/none.xml"), nullptr);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Cannot open empty path.", "Could not open xml/none.xml"}));
    write("assets/xml/empty.xml", "");
    EXPECT_EQ(VQ::XMLFile::load("xml/empty.xml"), nullptr);
    EXPECT_TRUE(log.take().empty());
}

// What a damaged file puts in the log: lines that name the file (the full
// path of a copy in the preferences folder) and quote its bytes escaped, so
// that neither a terminal nor a log viewer gets raw control bytes.
TEST_F(XMLLoadTest, DamageIsLoggedNamingTheFileWithoutItsRawBytes)
{
    const std::string damaged = std::string("<layout>\n  <Label Text=\"ok\"/>\n  <Label Text=\"a & \x1B[2J\x1B[1mowned\x07")
        + std::string("\0\x9B" "31m\x7F\xC0\xFF", 8) + "\"/>\n  <Label Text=\"&\x1B[5m;\"/>\n</layout>\n<\x1B[8m";
    struct Where {
        const char* file;
        std::string named;
    };
    // The shipped file is named by its relative path, the copy in the preferences folder by its
    // full path.
    const Where places[] = {
        {"assets/xml/ui/damaged.xml", "xml/ui/damaged.xml"},
        {"prefs/xml/ui/damaged.xml", (folder / "prefs" / "xml" / "ui" / "damaged.xml").string()},
    };
    for (const Where& where : places) {
        SCOPED_TRACE(where.file);
        write(where.file, damaged);
        XMLTest::LogCapture log;
        std::shared_ptr<VQ::XMLNode> root = VQ::XMLFile::load("xml/ui/damaged.xml");
        ASSERT_TRUE(root);
        EXPECT_EQ(root->getChildren("Label").size(), 3u);
        const std::vector<std::string> lines = log.take();
        // One line each, in this order: the first bad byte with the rest of its token, the value
        // whose '&' has no ';', the unknown reference, and the unfinished tag at the end.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "Invalid encoding in: " + where.named + ", byte 49: \\x1B[2J\\x1B[1mowned\\x07\\x00\\x9B" "31m\\x7F\\xC0\\xFF\"/>");
        EXPECT_EQ(lines[1], "Invalid encoding in: " + where.named + ": a & \\x1B[2J\\x1B[1mowned\\x07\\x00\\x9B" "31m\\x7F\\xC0\\xFF");
        EXPECT_EQ(lines[2], "XMLFile: Unknown encoded character in " + where.named + ". code: \\x1B[5m");
        EXPECT_EQ(lines[3], "Invalid tag in " + where.named + ": <\\x1B[8m");
        // Every character logged must be printable ASCII, 0x20 to 0x7E.
        for (const std::string& line : lines) {
            for (char c : line)
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
        }
    }
}

TEST(XMLFile, ManyReferencesDecodeInLinearTime)
{
    // Decoding in place would move the rest of the text for every reference.
    std::string value;
    // 300000 copies of the 11-character "&amp;&#x41;" each decode to the two bytes "&A", 600000
    // bytes in all. No timer is used, so a quadratic decoder would show only as a very long run.
    for (int i = 0; i < 300000; ++i)
        value += "&amp;&#x41;";
    std::string text = "<a v=\"" + value + "\"/>";
    std::shared_ptr<VQ::XMLNode> root = VQ::XMLParser::parseText(text);
    ASSERT_TRUE(root);
    const std::string& decoded = root->attributes["v"];
    ASSERT_EQ(decoded.size(), 600000u);
    EXPECT_EQ(decoded.substr(0, 4), "&A&A");
}

// 200000 nested e elements. The walk follows first children to count the depth.
TEST(XMLFile, DeepNestingIsBuiltAndFreedWithoutRecursion)
{
    constexpr int Depth = 200000;
    std::string text;
    for (int i = 0; i < Depth; ++i)
        text += "<e>";
    for (int i = 0; i < Depth; ++i)
        text += "</e>";
    std::shared_ptr<VQ::XMLNode> root = VQ::XMLParser::parseText(text);
    ASSERT_TRUE(root);
    int depth = 1;
    for (const VQ::XMLNode* node = root.get(); !node->children.empty(); node = node->children[0].get())
        ++depth;
    EXPECT_EQ(depth, Depth);
    // Releasing the root frees all 200000 levels here, inside the test.
    root.reset();
}

} // namespace

// Localised texts: choosing the language, storing texts, filling in
// arguments, and files that are missing or hold nothing.
#include "engine/core/LocalisationLibrary.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLParser.h"
#include "engine/platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Declares enCA and frFR, with a text placed before those declarations, one text that has only
// frFR, one attribute for the undeclared xxYY, and an element named Other rather than String. The
// entities come back decoded: the character reference in frFR's Name becomes the UTF-8 bytes
// checked in the attribute test, and &amp; becomes "&" in TITLE.
const char* twoLanguages = "<strings>\n"
                           "  <String Id=\"EARLY\" enCA=\"before the languages\"/>\n"
                           "  <Language Id=\"enCA\" Language=\"en\" Region=\"CA\" Name=\"English\" EnglishName=\"English\"/>\n"
                           "  <Language Id=\"frFR\" Language=\"fr\" Region=\"FR\" Name=\"Fran&#231;ais\" EnglishName=\"French\"/>\n"
                           "  <String Id=\"UI_CONFIRM_EXIT\" enCA=\"Quit?\" frFR=\"Quitter ?\"/>\n"
                           "  <String Id=\"COUNT\" enCA=\"%0% of %1%\" frFR=\"%0% sur %1%\"/>\n"
                           "  <String Id=\"ONLY_FR\" frFR=\"seulement\"/>\n"
                           "  <String Id=\"TITLE\" enCA=\"Title &amp; more\" xxYY=\"dropped\"/>\n"
                           "  <Other Id=\"IGNORED\" enCA=\"no\"/>\n"
                           "</strings>\n";

// Points the global assets and preferences folders at a temporary folder for each test, so every
// load reads only the files the test itself wrote.
class LocalisationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps two test processes that run at once from sharing, and
        // deleting, one folder.
        folder = std::filesystem::temp_directory_path() / ("vq_strings_" + std::to_string(::getpid()));
        // A copy left in prefs by an earlier run would be read ahead of the shipped file (see
        // ThePreferencesCopyComesFirst), so the folder starts empty.
        std::filesystem::remove_all(folder);
        // Saved before they are overwritten, so that TearDown can hand the next test the folders
        // it had before.
        savedAssets = VQ::assetsFolder;
        savedPreferences = VQ::preferencesFolder;
        VQ::assetsFolder = (folder / "assets").string();
        VQ::preferencesFolder = (folder / "prefs").string();
    }
    void TearDown() override
    {
        // Restored before the folder is deleted, so that no global is left naming a folder that no
        // longer exists.
        VQ::assetsFolder = savedAssets;
        VQ::preferencesFolder = savedPreferences;
        std::filesystem::remove_all(folder);
    }
    void writeStrings(const std::string& text)
    {
        // load() is given the relative name "xml/strings.xml" and looks it up under the assets
        // folder, so the file is written there.
        std::filesystem::path path = folder / "assets" / "xml" / "strings.xml";
        std::filesystem::create_directories(path.parent_path());
        // Binary mode writes the bytes unchanged, and the temporary stream is flushed and closed
        // at the end of this statement, before load() reads the file.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Writes the text, then loads it into a fresh library that is returned by value, so each call
    // starts from nothing.
    VQ::LocalisationLibrary loaded(const std::string& text)
    {
        writeStrings(text);
        VQ::LocalisationLibrary library;
        library.load("xml/strings.xml");
        return library;
    }

    std::filesystem::path folder;
    std::string savedAssets;
    std::string savedPreferences;
};

// A user code passed to setLanguage and the language id expected to be current afterwards.
struct LanguageCase {
    const char* code;
    const char* chosen;
};

TEST_F(LocalisationTest, ChoosesTheLanguageFromTheUserCode)
{
    // An exact id wins. A code that shares a declared language's two letters ("frCA", "fr") picks
    // that language. Anything else ("deDE", "f", "", or "FRFR" in another case) leaves the enCA
    // chosen at load.
    const LanguageCase cases[] = {{"frCA", "frFR"}, {"enGB", "enCA"}, {"deDE", "enCA"}, {"frFR", "frFR"},
        {"enCA", "enCA"}, {"fr", "frFR"}, {"f", "enCA"}, {"", "enCA"}, {"FRFR", "enCA"}};
    // A fresh library for each case, because a choice made by setLanguage lasts (see the next
    // test) and would carry into the next case.
    for (const LanguageCase& c : cases) {
        VQ::LocalisationLibrary library = loaded(twoLanguages);
        library.setLanguage(c.code);
        EXPECT_EQ(library.getCurrentLanguage(), c.chosen) << "code \"" << c.code << "\"";
    }
}

TEST_F(LocalisationTest, ACodeThatMatchesNothingKeepsThePreviousChoice)
{
    VQ::LocalisationLibrary library = loaded(twoLanguages);
    library.setLanguage("frFR");
    // deDE matches no declared language, so the earlier frFR choice stays.
    library.setLanguage("deDE");
    EXPECT_EQ(library.getCurrentLanguage(), "frFR");
}

TEST_F(LocalisationTest, LoadingMovesToAnUndeclaredLanguagesSmallestId)
{
    VQ::LocalisationLibrary library = loaded("<s><Language Id=\"frFR\" Language=\"fr\"/><Language Id=\"esES\" Language=\"es\"/>"
                                             "<String Id=\"A\" frFR=\"a\" esES=\"b\"/></s>");
    // enCA is not declared here, and "esES" sorts before "frFR", so loading picks esES; a code
    // that matches nothing leaves that choice in place.
    EXPECT_EQ(library.getCurrentLanguage(), "esES");
    library.setLanguage("deDE");
    EXPECT_EQ(library.getCurrentLanguage(), "esES");
    // With one declared language, that language is the one chosen.
    VQ::LocalisationLibrary onlyFrench = loaded("<s><Language Id=\"frFR\" Language=\"fr\"/></s>");
    EXPECT_EQ(onlyFrench.getCurrentLanguage(), "frFR");
}

TEST_F(LocalisationTest, LanguageRecordsKeepTheirAttributes)
{
    VQ::LocalisationLibrary library = loaded(twoLanguages);
    // Exactly two: the String elements and the Other element add no language records.
    ASSERT_EQ(library.getLanguages().size(), 2u);
    // at() throws when the id is missing, so the test fails cleanly instead of reading a default
    // record.
    const VQ::LocalisationLibrary::Language& french = library.getLanguages().at("frFR");
    EXPECT_EQ(french.id, "frFR");
    EXPECT_EQ(french.language, "fr");
    EXPECT_EQ(french.region, "FR");
    // The literal is split because a hex escape would otherwise go on to swallow the following "a"
    // as another hex digit.
    EXPECT_EQ(french.name, "Fran\xC3\xA7" "ais");
    EXPECT_EQ(french.englishName, "French");
}

// The language to select, the text id, the arguments to fill in, and the expected result.
struct LookupCase {
    const char* language;
    const char* id;
    std::vector<std::string> arguments;
    const char* text;
};

TEST_F(LocalisationTest, LooksUpTextsInTheCurrentLanguage)
{
    const LookupCase cases[] = {
        {"enCA", "UI_CONFIRM_EXIT", {}, "Quit?"},
        {"frFR", "UI_CONFIRM_EXIT", {}, "Quitter ?"},
        {"enCA", "COUNT", {"3", "7"}, "3 of 7"},
        {"enCA", "COUNT", {"3"}, "3 of %1%"},
        {"frFR", "COUNT", {"3", "7", "unused"}, "3 sur 7"},
        {"enCA", "COUNT", {}, "%0% of %1%"},
        // No fallback to a language that has the text.
        {"enCA", "ONLY_FR", {}, ""},
        {"frFR", "ONLY_FR", {}, "seulement"},
        {"enCA", "UNKNOWN", {"x"}, ""},
        {"enCA", "TITLE", {}, "Title & more"},
        // Texts written before the languages in the file still count.
        {"enCA", "EARLY", {}, "before the languages"},
        {"enCA", "IGNORED", {}, ""},
    };
    for (const LookupCase& c : cases) {
        // Each lookup gets a freshly loaded library, so no case depends on the language an earlier
        // case selected.
        VQ::LocalisationLibrary library = loaded(twoLanguages);
        library.setLanguage(c.language);
        EXPECT_EQ(library.getString(c.id, c.arguments), c.text) << c.language << " " << c.id;
    }
}

struct MarkerCase {
    const char* text;
    std::vector<std::string> arguments;
    const char* result;
};

// Builds the library in memory through addLanguage and addString, so each text reaches the marker
// code exactly as written, with no file or XML escaping in between.
TEST(LocalisationMarkers, EachArgumentIsOnePassOverTheText)
{
    // Traces: in "%1% %0%" pass 0 turns the text into "%1% %1%", then pass 1 gives "y y". In "%10%
    // %1%", pass 1 does not match "%10%" because a "0" follows "%1", so pass 10 gives "K". In
    // "100%0% %", only "%0%" is a marker.
    const MarkerCase cases[] = {
        {"%0% of %1%", {"3", "7"}, "3 of 7"},
        {"%0%%0% %0%", {"ab"}, "abab ab"},
        // A later argument's marker arriving inside an earlier argument is
        // replaced in its own pass; an argument holding its own marker is not
        // replaced again.
        {"%0%", {"<%1%>", "x"}, "<x>"},
        {"%0%", {"%0%%0%"}, "%0%%0%"},
        {"%1% %0%", {"%1%", "y"}, "y y"},
        {"%10% %1%", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "K"}, "K b"},
        {"100%0% %", {"!"}, "100! %"},
        {"%0", {"x"}, "%0"},
        {"", {"x"}, ""},
        {"%0%", {""}, ""},
    };
    for (const MarkerCase& c : cases) {
        VQ::LocalisationLibrary library;
        // A declared enCA is needed first, or addString would drop the enCA attribute as a text of
        // an undeclared language.
        auto language = VQ::XMLParser::parseText("<Language Id=\"enCA\" Language=\"en\"/>");
        library.addLanguage(*language);
        // A node built by hand: addString reads its Id and its language attributes by name.
        VQ::XMLNode text;
        text.name = "String";
        text.attributes = {{"Id", "T"}, {"enCA", c.text}};
        library.addString(text);
        EXPECT_EQ(library.getString("T", c.arguments), c.result) << c.text;
    }
}

TEST(LocalisationStrings, TextsOfUndeclaredLanguagesAreDropped)
{
    VQ::LocalisationLibrary library;
    library.addLanguage(*VQ::XMLParser::parseText("<Language Id=\"enCA\" Language=\"en\"/>"));
    // xxYY is not declared when this element is added, so only its enCA text is kept.
    library.addString(*VQ::XMLParser::parseText("<String Id=\"TITLE\" enCA=\"Title\" xxYY=\"Other\"/>"));
    // Declaring the language afterwards does not bring the dropped text back.
    library.addLanguage(*VQ::XMLParser::parseText("<Language Id=\"xxYY\" Language=\"xx\"/>"));
    // The later declaration makes xxYY selectable, yet TITLE stays empty in it.
    library.setLanguage("xxYY");
    EXPECT_EQ(library.getCurrentLanguage(), "xxYY");
    EXPECT_EQ(library.getString("TITLE"), "");
    library.setLanguage("enCA");
    EXPECT_EQ(library.getString("TITLE"), "Title");
    // A later element of the same id replaces the text.
    library.addString(*VQ::XMLParser::parseText("<String Id=\"TITLE\" enCA=\"New\"/>"));
    EXPECT_EQ(library.getString("TITLE"), "New");
}

TEST_F(LocalisationTest, ALanguageWithoutTextsGivesEmptyTexts)
{
    VQ::LocalisationLibrary library = loaded("<s><Language Id=\"enCA\" Language=\"en\"/><Language Id=\"frFR\" Language=\"fr\"/>"
                                             "<String Id=\"A\" enCA=\"a\"/></s>");
    library.setLanguage("frFR");
    EXPECT_EQ(library.getString("A"), "");
    EXPECT_EQ(library.getString("A", {"x"}), "");
    VQ::LocalisationLibrary empty = loaded("<s/>");
    EXPECT_EQ(empty.getCurrentLanguage(), "enCA");
    EXPECT_EQ(empty.getString("A"), "");
    VQ::LocalisationLibrary fresh;
    EXPECT_EQ(fresh.getString("A"), "");
}

// The observers below capture nothing, so the lines they keep go into this namespace-scope vector,
// which each test clears before use.
std::vector<std::string> problemLines;

// A text that is not there shows empty; the log names the file and the id,
// once per id however often it is asked for, so that a strings file without
// entries does not blank the screens without a word.
TEST_F(LocalisationTest, EachMissingTextIsLoggedOnceNamingTheFile)
{
    VQ::setLogObserver([](int level, const char* line) {
        if (level == VQ::LogProblem)
            problemLines.emplace_back(line);
    });
    // Cleared before the load, so the expectation below also proves that loading an empty root
    // logs nothing.
    problemLines.clear();
    VQ::LocalisationLibrary empty = loaded("<Strings></Strings>");
    // Three rounds stand for three frames; the expected log still holds one line per id.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(empty.getString("UI_OK"), "");
        EXPECT_EQ(empty.getString("UI_CANCEL", {"x"}), "");
    }
    EXPECT_FALSE(empty.hasString("UI_OK"));
    EXPECT_EQ(problemLines, (std::vector<std::string>{
        "LocalisationLibrary: xml/strings.xml has no text for UI_OK in enCA; it shows empty.",
        "LocalisationLibrary: xml/strings.xml has no text for UI_CANCEL in enCA; it shows empty."}));

    problemLines.clear();
    // A second library: its own missing id is logged even though the first library already logged
    // others.
    VQ::LocalisationLibrary library = loaded(twoLanguages);
    EXPECT_TRUE(library.hasString("UI_CONFIRM_EXIT"));
    EXPECT_FALSE(library.hasString("ONLY_FR"));
    EXPECT_EQ(library.getString("UI_CONFIRM_EXIT"), "Quit?");
    EXPECT_EQ(library.getString("ONLY_FR"), "");
    EXPECT_EQ(library.getString("ONLY_FR"), "");
    // Only ONLY_FR is named, in enCA, the current language; the found UI_CONFIRM_EXIT adds no
    // line, and the repeated lookup adds none.
    EXPECT_EQ(problemLines, (std::vector<std::string>{
        "LocalisationLibrary: xml/strings.xml has no text for ONLY_FR in enCA; it shows empty."}));
    // Reset so later tests do not feed lines into problemLines.
    VQ::setLogObserver(nullptr);
}

// An id comes from a layout or a data file, so the log quotes it as it
// quotes other file content: escaped and cut short.
TEST_F(LocalisationTest, AMissingIdIsQuotedEscapedAndShort)
{
    VQ::setLogObserver([](int level, const char* line) {
        if (level == VQ::LogProblem)
            problemLines.emplace_back(line);
    });
    problemLines.clear();
    VQ::LocalisationLibrary library = loaded(twoLanguages);
    // The id starts with an escape character and then 200 X characters.
    EXPECT_EQ(library.getString("\x1B[2J" + std::string(200, 'X')), "");
    VQ::setLogObserver(nullptr);
    // The escape character shows as the four characters \x1B, so with "[2J" the excerpt spends 7
    // of LogExcerptLength on them and has room for LogExcerptLength - 7 X characters before "...".
    EXPECT_EQ(problemLines, (std::vector<std::string>{"LocalisationLibrary: xml/strings.xml has no text for \\x1B[2J"
        + std::string(VQ::LogExcerptLength - 7, 'X') + "... in enCA; it shows empty."}));
}

// No label shows more than a few thousand bytes of text, and a text of
// megabytes would cost the layout gigabytes: a longer text is cut (never
// inside a character), and one line names the file and the id. A copy in
// the preferences folder is named by its full path.
TEST_F(LocalisationTest, AHugeTextIsCutNamingTheFileAndTheId)
{
    // "A", then 52 MB of a character of two bytes.
    std::string huge(1 + 52u * 1024 * 1024, '\xA9');
    // Byte 0 is "A"; each odd index then gets the lead byte 0xC3 and the byte after it keeps 0xA9,
    // so the text is "A" followed by whole two-byte UTF-8 sequences, 52 MiB of them.
    huge[0] = 'A';
    for (std::size_t i = 1; i < huge.size(); i += 2)
        huge[i] = '\xC3';
    // A copy here is read ahead of the shipped file, and its log line names it by its full path.
    const std::filesystem::path copy = folder / "prefs" / "xml" / "strings.xml";
    struct Where {
        const char* name;
        std::filesystem::path file;
        std::string named;
    };
    // Both files stay in place after the first round, so the second round loads the preferences
    // copy.
    const Where places[] = {
        {"shipped", folder / "assets" / "xml" / "strings.xml", "xml/strings.xml"},
        {"a copy in the preferences folder", copy, copy.string()},
    };
    for (const Where& where : places) {
        SCOPED_TRACE(where.name);
        std::filesystem::create_directories(where.file.parent_path());
        std::ofstream(where.file, std::ios::binary) << "<strings><Language Id=\"enCA\" Language=\"en\"/><String Id=\"HUGE\" enCA=\""
                                                    << huge << "\"/><String Id=\"SMALL\" enCA=\"small\"/></strings>";
        // Observed only around load(); the lookups below find their texts and should log nothing.
        VQ::setLogObserver([](int level, const char* line) {
            if (level == VQ::LogProblem)
                problemLines.emplace_back(line);
        });
        problemLines.clear();
        VQ::LocalisationLibrary library;
        library.load("xml/strings.xml");
        VQ::setLogObserver(nullptr);
        const std::string shown = library.getString("HUGE");
        // Its size is LongestText or one byte less.
        EXPECT_LE(shown.size(), VQ::LocalisationLibrary::LongestText);
        EXPECT_GE(shown.size(), VQ::LocalisationLibrary::LongestText - 1);
        EXPECT_EQ(shown, huge.substr(0, shown.size())) << "the text's start";
        // "A" plus whole pairs gives an odd size; an even size would end on a lone 0xC3. So
        // whichever of LongestText and LongestText - 1 is odd is kept.
        EXPECT_EQ(shown.size() % 2, 1u) << "a character cut in two";
        // The cut text does not disturb parsing: the element after it still loads.
        EXPECT_EQ(library.getString("SMALL"), "small");
        // The line gives the full size of the text and the number of bytes kept.
        EXPECT_EQ(problemLines, (std::vector<std::string>{"LocalisationLibrary: " + where.named + ": the text of HUGE in enCA is "
            + std::to_string(huge.size()) + " bytes long; only its first " + std::to_string(shown.size()) + " are kept."}));
    }
}

// Garbage in the middle of the file costs texts, but never in silence:
// loading says where the damage starts, naming the file (the full path of a
// copy in the preferences folder), and quotes none of its raw bytes.
TEST_F(LocalisationTest, GarbageInTheFileIsLoggedNamingIt)
{
    std::string text = "<Strings>\n  <Language Id=\"enCA\" Language=\"en\"/>\n";
    for (int i = 0; i < 24; ++i)
        text += "  <String Id=\"TEXT_" + std::to_string(i) + "\" enCA=\"Text number " + std::to_string(i) + "\"/>\n";
    text += "</Strings>\n";
    // 64 bytes: binary garbage that ends with a quotation mark and the start
    // of an attribute, put at the end of a text in the middle of the file,
    // so that the damage swallows the next element.
    std::string garbage;
    // A fixed seed gives the same garbage on every run.
    std::uint32_t state = 5u;
    while (garbage.size() < 60) {
        state = state * 1664525u + 1013904223u;
        // The top byte of the state is taken. Characters with meaning in XML are skipped, so the
        // garbage itself cannot end the attribute; only the quotation mark appended next can.
        const char c = static_cast<char>(state >> 24);
        if (c != '"' && c != '<' && c != '>' && c != '=' && c != '&')
            garbage += c;
    }
    // The quotation mark ends TEXT_12's value early. x then takes the original closing quote and
    // runs to the next quote, inside TEXT_13's element: x="/>\n  <String Id=".
    garbage += "\" x=";
    // The offset just past the 14 characters of "Text number 12", where the garbage goes in. "Text
    // number 1" is followed by a quotation mark, so find() cannot stop there.
    const std::size_t middle = text.find("Text number 12") + 14;
    const std::string damaged = text.substr(0, middle) + garbage + text.substr(middle);

    struct Where {
        std::filesystem::path file;
        std::string named;
    };
    const Where places[] = {
        {folder / "assets" / "xml" / "strings.xml", "xml/strings.xml"},
        {folder / "prefs" / "xml" / "strings.xml", (folder / "prefs" / "xml" / "strings.xml").string()},
    };
    // One observer serves both rounds; problemLines is cleared before each load.
    VQ::setLogObserver([](int level, const char* line) {
        if (level == VQ::LogProblem)
            problemLines.emplace_back(line);
    });
    for (const Where& where : places) {
        SCOPED_TRACE(where.named);
        std::filesystem::create_directories(where.file.parent_path());
        // The assets file is still there in the second round, so this round shows the copy's full
        // path being named.
        std::ofstream(where.file, std::ios::binary) << damaged;
        problemLines.clear();
        VQ::LocalisationLibrary library;
        library.load("xml/strings.xml");
        int lost = 0;
        for (int i = 0; i < 24; ++i)
            lost += library.hasString("TEXT_" + std::to_string(i)) ? 0 : 1;
        EXPECT_GT(lost, 0);
        const std::string prefix = "Invalid encoding in: " + where.named + ", byte ";
        ASSERT_FALSE(problemLines.empty());
        // The first problem line must start with the prefix, followed by the byte offset.
        ASSERT_EQ(problemLines[0].rfind(prefix, 0), 0u) << problemLines[0];
        // stoul reads the digits after the prefix and stops at the first non-digit.
        const unsigned long at = std::stoul(problemLines[0].substr(prefix.size()));
        // The offset must fall inside the inserted garbage, which is 64 bytes from middle onward.
        EXPECT_GE(at, middle);
        EXPECT_LT(at, middle + garbage.size());
        // Every logged byte must be printable ASCII, so no raw garbage byte reaches the log.
        for (const std::string& line : problemLines) {
            for (char c : line)
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
        }
    }
    VQ::setLogObserver(nullptr);
}

TEST_F(LocalisationTest, ThePreferencesCopyComesFirst)
{
    writeStrings(twoLanguages);
    std::filesystem::path user = folder / "prefs" / "xml" / "strings.xml";
    std::filesystem::create_directories(user.parent_path());
    // The copy's text differs from the shipped "Quit?", so the result shows which file was read.
    std::ofstream(user, std::ios::binary) << "<s><Language Id=\"enCA\"/><String Id=\"UI_CONFIRM_EXIT\" enCA=\"Mine\"/></s>";
    VQ::LocalisationLibrary library;
    library.load("xml/strings.xml");
    EXPECT_EQ(library.getString("UI_CONFIRM_EXIT"), "Mine");
}

TEST_F(LocalisationTest, UserLanguageFromTheEnvironment)
{
    struct EnvironmentCase {
        const char* lang;
        const char* chosen;
    };
    // LANG values with an encoding or a modifier ("fr_CA.UTF-8", "fr_FR@euro") still choose frFR;
    // "C", "POSIX" and an empty value fall back to enCA.
    const EnvironmentCase cases[] = {{"fr_CA.UTF-8", "frFR"}, {"en_GB.UTF-8", "enCA"}, {"C", "enCA"},
        {"POSIX", "enCA"}, {"", "enCA"}, {"fr_FR@euro", "frFR"}};
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    bool had[3];
    // had tells an unset variable from an empty one, so the loop at the end puts the environment
    // back exactly as it was.
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        had[i] = value != nullptr;
        saved[i] = value ? value : "";
    }
    for (const EnvironmentCase& c : cases) {
        // With these two unset, LANG is the only one of the three variables that is set.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        VQ::LocalisationLibrary library = loaded(twoLanguages);
        // The code read from the environment goes straight into setLanguage, the same path the
        // other tests use.
        library.setLanguage(VQ::getUserLanguage());
        EXPECT_EQ(library.getCurrentLanguage(), c.chosen) << "LANG=" << c.lang;
    }
    // Restores each variable, or unsets it if it was unset before.
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

using LocalisationDeathTest = LocalisationTest;

TEST_F(LocalisationDeathTest, AFileThatCannotBeReadIsFatal)
{
    VQ::LocalisationLibrary library;
    // SetUp left no strings file, so this first load finds nothing. EXPECT_EXIT runs the statement
    // in a child process, which is why one library serves all three checks.
    EXPECT_EXIT(library.load("xml/strings.xml"), ::testing::ExitedWithCode(1),
        "LocalisationLibrary: Cannot read xml/strings\\.xml \\(missing, unreadable or without a root element\\)\\.\n$");
    // An empty file exits with the same message as a missing one.
    writeStrings("");
    EXPECT_EXIT(library.load("xml/strings.xml"), ::testing::ExitedWithCode(1),
        "LocalisationLibrary: Cannot read xml/strings\\.xml \\(missing, unreadable or without a root element\\)\\.\n$");
    // A root element that is never closed is also fatal, with the same message.
    writeStrings("<strings><Language Id=\"enCA\"/>");
    EXPECT_EXIT(library.load("xml/strings.xml"), ::testing::ExitedWithCode(1),
        "LocalisationLibrary: Cannot read xml/strings\\.xml \\(missing, unreadable or without a root element\\)\\.\n$");
}

} // namespace

// Line-break opportunities: the worked cases, then every line of Unicode's
// own LineBreakTest.txt (Unicode 15.0, package unicode-data) except those
// whose rules this program knowingly applies differently.
#include "TextTestSupport.h"

#include "engine/text/TextLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using VQ::findLineBreaks;
using TextTest::u32;

namespace {

// expected holds one value per code point, for the position after it. As the cases read, 3 keeps
// the pair together, 1 allows a break and 0 forces one; 0 is also the value after the last code
// point.
struct BreakCase {
    const char* name;
    std::vector<uint32_t> text;
    std::vector<uint8_t> expected;
};

TEST(LineBreak, WorkedCases)
{
    // Regional indicators pair from the left, so five of them give 3, 1, 3, 1, 0, a break after
    // each complete pair. CR LF keeps CR with LF (3) and breaks once, after LF.
    const BreakCase cases[] = {
        {"space between letters", {'a', ' ', 'b'}, {3, 1, 0}},
        {"after a hyphen, not before", {'a', '-', 'b'}, {3, 1, 0}},
        {"letter and its combining mark", {'e', 0x301, 'x'}, {3, 3, 0}},
        {"number with a comma", u32("10,000"), {3, 3, 3, 3, 3, 0}},
        {"mark before a space does not break before it", {'a', 0x301, ' ', 'b'}, {3, 3, 1, 0}},
        {"mark ending the text", {'a', 0x301}, {3, 0}},
        {"mark with no base", {0x301, 'a'}, {3, 0}},
        {"line feed is mandatory", {'a', '\n', 'b'}, {3, 0, 0}},
        {"CR LF counts once", {'a', '\r', '\n', 'b'}, {3, 3, 0, 0}},
        {"lone CR", {'a', '\r', 'b'}, {3, 0, 0}},
        {"opening bracket then spaces", {'(', ' ', ' ', 'a'}, {3, 3, 1, 0}},
        {"no break before a closing bracket", {'a', ' ', ')', 'b'}, {3, 3, 3, 0}},
        {"regional indicators pair", {0x1F1E6, 0x1F1E7, 0x1F1E8, 0x1F1E9, 0x1F1EA}, {3, 1, 3, 1, 0}},
        {"regional indicator run then a letter", {0x1F1E6, 0x1F1E7, 0x1F1E8, 'a'}, {3, 1, 1, 0}},
        {"zero width space", {'a', 0x200B, 'b'}, {3, 1, 0}},
        {"no-break space glues", {'a', 0xA0, 'b'}, {3, 3, 0}},
        {"empty text", {}, {}},
        {"one code point", {'a'}, {0}},
    };
    for (const BreakCase& c : cases)
        EXPECT_EQ(findLineBreaks(c.text), c.expected) << c.name;
}

TEST(LineBreak, ResolvedClasses)
{
    using C = VQ::LineClass;
    // These code points have classes in the data file that get resolved. The Thai letter 0E01 and
    // mark 0E31 are SA and become AL and CM. A surrogate and a private-use code point become AL,
    // 3041 becomes NS and FFFC becomes B2, matching the name table further down.
    const std::pair<uint32_t, C> cases[] = {
        {0x0085, C::BK}, {0x2010, C::BA}, {0x3041, C::NS}, {0x0E01, C::AL}, {0x0E31, C::CM}, {0x2014, C::B2},
        {0xFFFC, C::B2}, {0xD800, C::AL}, {0xE000, C::AL}, {0x05D0, C::HL}, {0x200D, C::ZWJ}, {0x1F1E6, C::RI},
        {0x261D, C::EB}, {0x1F3FB, C::EM}, {0x2060, C::WJ}, {'1', C::NU}, {'$', C::PR}, {'%', C::PO},
    };
    for (auto [cp, expected] : cases)
        EXPECT_EQ(VQ::lineBreakClass(cp), expected) << std::hex << cp;
}

// Rules of UAX #14 (by their numbers in the test file's comments) that this
// program applies differently on purpose; lines that name any of them are
// skipped, every other line must agree.
const std::map<std::string, const char*> knownDifferences = {
    {"8.0", "ZW SP* \u00f7: the space pair is judged first, so the break comes after the spaces as pairs allow"},
    {"11.01", "no rule keeps a word joiner from the code point before it"},
    {"14.0", "OP SP* \u00d7: only the pair before the first space is kept together"},
    {"15.0", "QU SP* \u00d7 OP: judged pairwise"},
    {"16.0", "(CL|CP) SP* \u00d7 NS: a break opportunity after the spaces"},
    {"17.0", "B2 SP* \u00d7 B2: a break opportunity after the spaces"},
    {"20.01", "CB resolves to B2, so \u00f7 CB becomes the B2 B2 pair rule"},
    {"20.02", "CB resolves to B2, so CB \u00f7 becomes the B2 B2 pair rule"},
    {"21.1", "no rule for HL (HY|BA) \u00d7"},
    {"22.0", "\u00d7 IN only after EX, NU, AL, HL, ID, IN, EB, EM and the Hangul classes"},
    {"30.21", "no rule for EB \u00d7 EM"},
    {"30.22", "no rule for unassigned pictographs \u00d7 EM"},
};

// One parsed line of LineBreakTest.txt. Once parse drops the leading mark and rule, breakAfter and
// ruleAfter hold one entry per code point, and rules holds every rule number the line names.
struct OracleLine {
    int lineNumber = 0;
    std::vector<uint32_t> text;
    std::vector<uint8_t> breakAfter; // true where UAX #14 allows a break
    std::set<std::string> rules;
    std::vector<std::string> ruleAfter; // the rule that decided each position
};

// Code point ranges of a property file of the Unicode data ("XXXX..YYYY;V").
std::map<uint32_t, std::pair<uint32_t, std::string>> readRanges(const char* path)
{
    // Ranges are keyed by their first code point so lookUp can search with upper_bound. Lines with
    // no semicolon, such as comments and blanks, are skipped, and a span without '..' is a single
    // code point.
    std::map<uint32_t, std::pair<uint32_t, std::string>> ranges;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const std::string data = line.substr(0, line.find('#'));
        const size_t semi = data.find(';');
        if (semi == std::string::npos)
            continue;
        const std::string span = data.substr(0, semi);
        std::string value = data.substr(semi + 1);
        value.erase(value.find_last_not_of(" \t") + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        const size_t dots = span.find("..");
        const uint32_t first = static_cast<uint32_t>(std::stoul(span.substr(0, dots), nullptr, 16));
        const uint32_t last =
            dots == std::string::npos ? first : static_cast<uint32_t>(std::stoul(span.substr(dots + 2), nullptr, 16));
        ranges[first] = {last, value};
    }
    return ranges;
}

std::string lookUp(const std::map<uint32_t, std::pair<uint32_t, std::string>>& ranges, uint32_t cp)
{
    // upper_bound finds the first range starting after cp, and stepping back gives the last range
    // starting at or before cp; cp is in it only up to that range's last code point. With
    // 1100..115F as W, 1150 gives W, while 1160 and anything below 1100 give the empty string.
    auto it = ranges.upper_bound(cp);
    if (it == ranges.begin())
        return "";
    --it;
    return cp <= it->second.first ? it->second.second : "";
}

// The class a position's left side counts as: a combining sequence counts as
// its base, a mark with no base as a letter.
VQ::LineClass leftClass(const std::vector<uint32_t>& text, size_t i)
{
    using C = VQ::LineClass;
    // Walks back from i over CM and ZWJ to their base. A space, break or ZW base followed by such
    // marks counts as AL, but when text[i] is itself that base its own class stands. {' ', 0x301}
    // at i = 1 gives AL, and marks that reach the start of the text also give AL.
    size_t k = i + 1;
    while (k > 0) {
        const C c = VQ::lineBreakClass(text[k - 1]);
        if (c != C::CM && c != C::ZWJ)
            return (c == C::SP || c == C::BK || c == C::CR || c == C::LF || c == C::ZW) && k - 1 < i ? C::AL : c;
        --k;
    }
    return C::AL;
}

// Positions where the default rule of UAX #14 breaks but this program's pair
// rules knowingly keep the code points together.
const char* knownPairDifference(const std::vector<uint32_t>& text, size_t i,
    const std::map<uint32_t, std::pair<uint32_t, std::string>>& eastAsianWidths)
{
    using C = VQ::LineClass;
    // Only the left side counts its whole combining sequence; the right side is the plain class of
    // the next code point. The caller asks only where rule 999.0 broke but this program kept the
    // pair.
    const C left = leftClass(text, i);
    const C right = VQ::lineBreakClass(text[i + 1]);
    auto numeric = [](C c) { return c == C::NU || c == C::PR || c == C::PO; };
    if (numeric(left) || numeric(right))
        return "NU, PR and PO are kept with either neighbour";
    const std::string width = lookUp(eastAsianWidths, text[i + 1]);
    if (right == C::OP && (left == C::AL || left == C::HL) && (width == "F" || width == "W" || width == "H"))
        return "letters stay with a following opening punctuation of any East Asian width";
    return nullptr;
}

bool parse(const std::string& line, int number, OracleLine& out)
{
    const size_t hash = line.find('#');
    const std::string data = line.substr(0, hash);
    if (data.find_first_not_of(" \t") == std::string::npos)
        return false;
    out.lineNumber = number;
    std::istringstream in(data);
    std::string token;
    // Marks alternate with code points and also open and close the line, so n code points come
    // with n + 1 marks. Three code points bring four marks, and dropping the first leaves one per
    // code point, the last standing for the end of the text.
    while (in >> token) {
        if (token == "\xC3\x97") // ×
            out.breakAfter.push_back(0);
        else if (token == "\xC3\xB7") // ÷
            out.breakAfter.push_back(1);
        else
            out.text.push_back(static_cast<uint32_t>(std::stoul(token, nullptr, 16)));
    }
    // The first mark is the one before the first code point.
    out.breakAfter.erase(out.breakAfter.begin());
    const std::string comment = hash == std::string::npos ? "" : line.substr(hash);
    // Rule numbers sit in square brackets in the comment, one per mark and in order. ruleAfter
    // lines up with breakAfter once its first entry goes too, while rules keeps them as a set for
    // the skip check.
    for (size_t at = comment.find('['); at != std::string::npos; at = comment.find('[', at + 1)) {
        const size_t end = comment.find(']', at);
        out.rules.insert(comment.substr(at + 1, end - at - 1));
        out.ruleAfter.push_back(comment.substr(at + 1, end - at - 1));
    }
    // The first rule is the one before the first code point.
    if (!out.ruleAfter.empty())
        out.ruleAfter.erase(out.ruleAfter.begin());
    return true;
}

TEST(LineBreak, AgreesWithUnicodeLineBreakTest)
{
    // The oracle comes from the system's Unicode data. Without it the test is skipped rather than
    // failed, but once it is present EastAsianWidth.txt must be too.
    std::ifstream file("/usr/share/unicode/auxiliary/LineBreakTest.txt");
    if (!file)
        GTEST_SKIP() << "LineBreakTest.txt missing (install unicode-data)";
    const auto eastAsianWidths = readRanges("/usr/share/unicode/EastAsianWidth.txt");
    ASSERT_FALSE(eastAsianWidths.empty()) << "EastAsianWidth.txt missing (install unicode-data)";
    std::string line;
    int number = 0;
    int pairsExcused = 0;
    int checked = 0;
    int skipped = 0;
    int failed = 0;
    std::map<std::string, int> failuresByRules;
    while (std::getline(file, line)) {
        ++number;
        OracleLine t;
        if (!parse(line, number, t))
            continue;
        bool skip = false;
        // A line is skipped whole if any rule it names is a known difference, even at positions
        // that rule did not decide.
        for (const std::string& r : t.rules)
            skip = skip || knownDifferences.count(r) != 0;
        if (skip) {
            ++skipped;
            continue;
        }
        ++checked;
        const std::vector<uint8_t> b = findLineBreaks(t.text);
        ASSERT_EQ(b.size(), t.text.size());
        bool same = true;
        ASSERT_EQ(t.ruleAfter.size(), t.text.size()) << "line " << number;
        for (size_t i = 0; i < b.size(); ++i) {
            // Only whether a break is possible is compared, so a mandatory break and an allowed
            // break count as the same.
            const bool agrees = (b[i] != VQ::BreakNever) == (t.breakAfter[i] != 0);
            // A disagreement is excused only when the default rule 999.0 decided it, this program
            // kept the pair, and knownPairDifference gives a reason.
            if (!agrees && t.ruleAfter[i] == "999.0" && b[i] == VQ::BreakNever
                && knownPairDifference(t.text, i, eastAsianWidths)) {
                ++pairsExcused;
                continue;
            }
            same = same && agrees;
        }
        if (!same) {
            ++failed;
            std::string key;
            for (const std::string& r : t.rules)
                key += r + " ";
            // Failing lines are grouped by the rules they name, and only the first two of each
            // group are printed, while failed still counts every one.
            if (failuresByRules[key]++ < 2)
                ADD_FAILURE() << "line " << number << ": " << line;
        }
    }
    for (const auto& [rules, count] : failuresByRules)
        std::cout << "rules " << rules << ": " << count << " lines differ\n";
    std::cout << checked << " lines checked, " << skipped << " skipped, " << pairsExcused
              << " default-rule positions kept together on purpose\n";
    EXPECT_EQ(failed, 0);
    EXPECT_GT(checked, 2000);
}

} // namespace

namespace {

// Every code point listed in Unicode's LineBreak.txt resolves to the class
// the file gives it (after the resolution of AI, SG, XX, CB, CJ, NL and SA).
TEST(LineBreak, ClassesAgreeWithLineBreakTxt)
{
    using C = VQ::LineClass;
    // File class names are mapped to this program's resolved classes: NL becomes BK, CJ becomes
    // NS, CB becomes B2, and AI, SG and XX become AL. SA is decided below from the general
    // category.
    const std::map<std::string, C> names = {{"BK", C::BK}, {"CR", C::CR}, {"LF", C::LF}, {"NL", C::BK},
        {"SP", C::SP}, {"ZW", C::ZW}, {"ZWJ", C::ZWJ}, {"WJ", C::WJ}, {"GL", C::GL}, {"CM", C::CM}, {"OP", C::OP},
        {"CL", C::CL}, {"CP", C::CP}, {"QU", C::QU}, {"EX", C::EX}, {"SY", C::SY}, {"IS", C::IS}, {"NS", C::NS},
        {"CJ", C::NS}, {"BA", C::BA}, {"BB", C::BB}, {"B2", C::B2}, {"CB", C::B2}, {"HY", C::HY}, {"IN", C::IN},
        {"NU", C::NU}, {"PR", C::PR}, {"PO", C::PO}, {"AL", C::AL}, {"AI", C::AL}, {"SG", C::AL}, {"XX", C::AL},
        {"HL", C::HL}, {"ID", C::ID}, {"EB", C::EB}, {"EM", C::EM}, {"H2", C::H2}, {"H3", C::H3}, {"JL", C::JL},
        {"JV", C::JV}, {"JT", C::JT}, {"RI", C::RI}};
    std::ifstream file("/usr/share/unicode/LineBreak.txt");
    if (!file)
        GTEST_SKIP() << "LineBreak.txt missing (install unicode-data)";
    std::string line;
    int checked = 0;
    int wrong = 0;
    while (std::getline(file, line)) {
        const size_t hash = line.find('#');
        const std::string data = line.substr(0, hash);
        const size_t semi = data.find(';');
        if (semi == std::string::npos)
            continue;
        std::string value = data.substr(semi + 1);
        value.erase(value.find_last_not_of(" \t") + 1);
        const std::string span = data.substr(0, semi);
        const size_t dots = span.find("..");
        const uint32_t first = static_cast<uint32_t>(std::stoul(span.substr(0, dots), nullptr, 16));
        const uint32_t last =
            dots == std::string::npos ? first : static_cast<uint32_t>(std::stoul(span.substr(dots + 2), nullptr, 16));
        C expected = C::AL;
        if (value == "SA") {
            // The comment starts with the general category.
            const std::string category = hash == std::string::npos ? "" : line.substr(hash + 2, 2);
            expected = category == "Mn" || category == "Mc" ? C::CM : C::AL;
        } else {
            auto found = names.find(value);
            ASSERT_NE(found, names.end()) << value;
            expected = found->second;
        }
        // Every code point of the range is checked, but only the first ten mismatches are
        // reported; wrong counts them all.
        for (uint32_t cp = first; cp <= last; ++cp) {
            ++checked;
            if (VQ::lineBreakClass(cp) != expected && wrong++ < 10)
                ADD_FAILURE() << std::hex << cp << " " << value;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, 100000);
}

} // namespace

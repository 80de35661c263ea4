// Typed attribute getters of XML nodes and the locale-free number readers.
#include "engine/core/XMLNode.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// Builds a node whose only attribute, "V", holds the given text, so every table-driven case below
// reads the same attribute name.
VQ::XMLNode nodeWith(const std::string& value)
{
    VQ::XMLNode node;
    node.name = "n";
    node.attributes["V"] = value;
    return node;
}

// Numbers.

struct IntCase {
    const char* text;
    int value;
};

TEST(XMLNumbers, StringToInt)
{
    // Expected reading: leading whitespace is skipped, an optional sign is taken, then decimal
    // digits up to the first non-digit. No digits gives 0, as in "abc", "-" and "- 5". "0x10"
    // stops at the 'x' after its 0. Values past the int range clamp to INT_MAX or INT_MIN instead
    // of wrapping.
    const IntCase cases[] = {{"12", 12}, {"12px", 12}, {"abc", 0}, {"", 0}, {" 7", 7}, {"\t\n 7", 7}, {"-3", -3},
        {"+4", 4}, {"-", 0}, {"+", 0}, {"1.9", 1}, {"1e3", 1}, {"007", 7}, {"0x10", 0}, {"- 5", 0},
        {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::numeric_limits<int>::max()}, {"-99999999999999", std::numeric_limits<int>::min()}};
    // One test covers every case, so each failure message shows the input text that failed.
    for (const IntCase& c : cases)
        EXPECT_EQ(VQ::stringToInt(c.text), c.value) << "\"" << c.text << "\"";
}

struct FloatCase {
    const char* text;
    double value;
};

TEST(XMLNumbers, StringToFloatAndDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Expected forms: digits may be missing on either side of the point, but not on both. An
    // exponent with no digits is ignored, so "1e+" reads 1. There is no "inf", "nan" or hex form,
    // and a comma never acts as a decimal point. Overflow gives a signed infinity, underflow gives
    // 0, and a zero mantissa stays 0 even with a huge exponent.
    const FloatCase cases[] = {{"1.5abc", 1.5}, {" 7", 7}, {"abc", 0}, {"", 0}, {"-2.25", -2.25}, {"+0.5", 0.5},
        {".5", 0.5}, {"5.", 5}, {"-.5", -0.5}, {".", 0}, {"-", 0}, {"1e3", 1000}, {"1E-2", 0.01}, {"2.5e+1x", 25},
        {"1e", 1}, {"1e+", 1}, {"3.0.1", 3}, {"1,5", 1}, {"inf", 0}, {"nan", 0}, {"0x1p3", 0}, {"1e999", inf},
        {"-1e999", -inf}, {"1e-999", 0}, {"0.000e999", 0}, {"123456789", 123456789}};
    for (const FloatCase& c : cases) {
        // The float reader must equal the double result rounded to float; for example "123456789"
        // becomes 123456792 as a float.
        EXPECT_EQ(VQ::stringToFloat(c.text), static_cast<float>(c.value)) << "\"" << c.text << "\"";
        EXPECT_EQ(VQ::stringToDouble(c.text), c.value) << "\"" << c.text << "\"";
    }
    // Beyond the float range but inside the double range.
    EXPECT_EQ(VQ::stringToFloat("1e39"), std::numeric_limits<float>::infinity());
    // 1e39 is above the largest float, about 3.4e38, so only the float reader overflows to
    // infinity.
    EXPECT_EQ(VQ::stringToDouble("1e39"), 1e39);
    // 0.1 must round straight to the nearest float, the same value the literal 0.1f gives.
    EXPECT_EQ(VQ::stringToFloat("0.1"), 0.1f);
    EXPECT_EQ(VQ::stringToDouble("0.1"), 0.1);
}

// A locale whose decimal separator is a comma must not change the readers.
TEST(XMLNumbers, IndependentOfTheProcessLocale)
{
    // The same comma-decimal locale is spelled differently on different systems, so several names
    // are tried.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : names) {
        // setlocale returns null when the locale is not installed. On success it switches the
        // whole process, which the last line of the test undoes.
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen) {
        // Build one into the test's own folder when the system has the sources.
        std::string folder = std::string(VQ_TEST_BINARY_DIR) + "/test-locales";
        // glibc remembers a locale it failed to find, so build it before
        // the first attempt.
        std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder
            + "/de_DE.UTF-8' >/dev/null 2>&1";
        // A locale built on an earlier run is reused; otherwise localedef compiles one. LOCPATH
        // then points the C library at that folder, overwriting any value already set.
        if (std::filesystem::exists(folder + "/de_DE.UTF-8") || std::system(command.c_str()) == 0) {
            setenv("LOCPATH", folder.c_str(), 1);
            if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
                chosen = "de_DE.UTF-8";
        }
    }
    // A machine with no usable comma locale skips the test instead of failing it.
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma available";
    char buffer[16];
    // snprintf follows the current locale, so getting "1,5" proves the switch took effect before
    // the readers are judged.
    std::snprintf(buffer, sizeof(buffer), "%.1f", 1.5);
    EXPECT_STREQ(buffer, "1,5") << "the locale did not take effect";
    // The readers must still take '.' as the decimal point and stop at ',', just as under the "C"
    // locale.
    EXPECT_EQ(VQ::stringToFloat("1.5"), 1.5f);
    EXPECT_EQ(VQ::stringToDouble("2.25e1"), 22.5);
    EXPECT_EQ(VQ::stringToFloat("1,5"), 1.0f);
    // Restores "C" so the rest of the process does not run under a comma locale. EXPECT failures
    // do not return early, so this line always runs.
    std::setlocale(LC_ALL, "C");
}

// Getters of numbers and strings.

TEST(XMLNode, NumberGettersUseTheDefaultWhenAbsentOrEmpty)
{
    VQ::XMLNode node;
    // Each attribute targets one rule: partly numeric text, non-numeric text, an empty value, a
    // float, and a string with spaces around it.
    node.attributes = {{"A", "12px"}, {"B", "abc"}, {"E", ""}, {"F", "2.5"}, {"S", " x "}};
    EXPECT_EQ(node.getIntAttribute("A", 9), 12);
    // Text that is present but not a number reads as 0. Only an empty or missing value falls back
    // to the default, as the next two lines show.
    EXPECT_EQ(node.getIntAttribute("B", 9), 0);
    EXPECT_EQ(node.getIntAttribute("E", 9), 9);
    EXPECT_EQ(node.getIntAttribute("missing", 9), 9);
    EXPECT_EQ(node.getFloatAttribute("F", 1.0f), 2.5f);
    EXPECT_EQ(node.getFloatAttribute("E", 1.0f), 1.0f);
    EXPECT_EQ(node.getFloatAttribute("B", 1.0f), 0.0f);
    EXPECT_EQ(node.getDoubleAttribute("F", 1.0), 2.5);
    EXPECT_EQ(node.getDoubleAttribute("missing", -1.0), -1.0);
    // Strings come back as written, spaces included. Missing and empty values both give "".
    EXPECT_EQ(node.getStringAttribute("S"), " x ");
    EXPECT_EQ(node.getStringAttribute("missing"), "");
    EXPECT_EQ(node.getStringAttribute("E"), "");
}

TEST(XMLNode, GetChildrenByNameInDocumentOrder)
{
    VQ::XMLNode root;
    // "string" differs from "String" only in case, which shows that matching is case sensitive.
    // "Language" sits between matches to check that order is kept.
    const char* names[] = {"String", "Language", "String", "string", "String"};
    for (const char* name : names) {
        auto child = std::make_shared<VQ::XMLNode>();
        child->name = name;
        root.children.push_back(child);
    }
    // The result holds the same shared pointers stored in children, in document order, so the
    // checks below compare pointer identity.
    auto strings = root.getChildren("String");
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0], root.children[0]);
    EXPECT_EQ(strings[1], root.children[2]);
    EXPECT_EQ(strings[2], root.children[4]);
    EXPECT_TRUE(root.getChildren("Other").empty());
    EXPECT_TRUE(root.children[0]->getChildren("String").empty());
}

// Vectors.

struct VecCase {
    const char* value;
    float x, y, z;
};

// With this, gtest prints the input text for a failing parameter instead of raw bytes.
void PrintTo(const VecCase& c, std::ostream* os)
{
    *os << "\"" << c.value << "\"";
}

class XMLVecTest : public ::testing::TestWithParam<VecCase> {};

TEST_P(XMLVecTest, Vec3AndVec2)
{
    VQ::XMLNode node = nodeWith(GetParam().value);
    VQ::XMLVec3 v3 = node.getVec3Attribute("V", VQ::XMLVec3{9, 9, 9});
    EXPECT_EQ(v3.x, GetParam().x);
    EXPECT_EQ(v3.y, GetParam().y);
    EXPECT_EQ(v3.z, GetParam().z);
    // Vec2 takes the first two components. The int vector must equal the float components
    // truncated by static_cast.
    VQ::XMLVec2 v2 = node.getVec2Attribute("V", VQ::XMLVec2{9, 9});
    EXPECT_EQ(v2.x, GetParam().x);
    EXPECT_EQ(v2.y, GetParam().y);
    VQ::XMLIVec2 iv = node.getIVec2Attribute("V");
    EXPECT_EQ(iv.x, static_cast<int>(GetParam().x));
    EXPECT_EQ(iv.y, static_cast<int>(GetParam().y));
}

// Cases: parentheses are optional, and spaces around components are allowed. Components beyond the
// type's count are dropped, and missing ones become 0. An empty component is skipped, so "(1,,3)"
// puts 3 in y. An unclosed "(1,2,3" loses z. Non-numeric text gives 0, not the default of 9. The
// test name is built from the case's index and its input text.
INSTANTIATE_TEST_SUITE_P(Cases, XMLVecTest,
    ::testing::Values(VecCase{"(1,2,3)", 1, 2, 3}, VecCase{"1,2", 1, 2, 0}, VecCase{"(1,,3)", 1, 3, 0},
        VecCase{"(1,2,3", 1, 2, 0}, VecCase{"1,2,3,4", 1, 2, 3}, VecCase{"(-4, 5.5 ,6)", -4, 5.5f, 6},
        VecCase{"7", 7, 0, 0}, VecCase{"(", 0, 0, 0}, VecCase{"()", 0, 0, 0}, VecCase{",,", 0, 0, 0},
        VecCase{"a,b,c", 0, 0, 0}),
    [](const ::testing::TestParamInfo<VecCase>& p) { return VQTest::numberedName(p.index, p.param.value); });

TEST(XMLNode, VectorDefaults)
{
    // An empty value and a missing attribute both return the default. Without a default, the int
    // vector is zero.
    VQ::XMLNode node = nodeWith("");
    VQ::XMLVec3 v3 = node.getVec3Attribute("V", VQ::XMLVec3{1, 2, 3});
    EXPECT_EQ(v3.z, 3);
    VQ::XMLVec2 v2 = node.getVec2Attribute("missing", VQ::XMLVec2{4, 5});
    EXPECT_EQ(v2.y, 5);
    VQ::XMLIVec2 iv = node.getIVec2Attribute("missing");
    EXPECT_EQ(iv.x, 0);
    EXPECT_EQ(iv.y, 0);
}

// The getters fill the caller's own value types: aggregates and classes with
// a constructor over the components alike.
struct OtherVec2 {
    // The user-declared constructor makes this type a non-aggregate, unlike OtherQuaternion. The
    // -1 member defaults show when a field was left unfilled.
    OtherVec2() = default;
    OtherVec2(float ax, float ay) : x(ax), y(ay) {}
    float x = -1, y = -1;
};
struct OtherQuaternion {
    double x, y, z, w;
};

TEST(XMLNode, GettersFillOtherValueTypes)
{
    VQ::XMLNode node = nodeWith("(3,4)");
    // The result carries the parsed components, not the default's (1,1).
    OtherVec2 v = node.getVec2Attribute("V", OtherVec2(1, 1));
    EXPECT_EQ(v.x, 3);
    EXPECT_EQ(v.y, 4);
    OtherVec2 d = node.getVec2Attribute("missing", OtherVec2(1, 2));
    EXPECT_EQ(d.y, 2);
    // With no default given, the type is named explicitly, and a missing attribute yields the
    // identity rotation with w equal to 1.
    OtherQuaternion q = node.getQuaternionAttribute<OtherQuaternion>("missing");
    EXPECT_EQ(q.w, 1.0);
}

// Colours.

struct ColourCase {
    const char* value;
    float r, g, b, a;
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << "\"" << c.value << "\"";
}

class XMLColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(XMLColourTest, Reads)
{
    VQ::XMLColour c = nodeWith(GetParam().value).getColourAttribute("V", VQ::XMLColour{9, 9, 9, 9});
    EXPECT_NEAR(c.r, GetParam().r, 1e-5);
    EXPECT_NEAR(c.g, GetParam().g, 1e-5);
    EXPECT_NEAR(c.b, GetParam().b, 1e-5);
    EXPECT_NEAR(c.a, GetParam().a, 1e-5);
}

// Cases: three or four components, with alpha 1 when it is missing. If any component is above 1,
// all of them are divided by 255, so "(1,1,1,128)" gives 1/255 per channel. A fifth component is
// ignored. A trailing "HSV" switches to hue, saturation and value. At hue 0.6, 0.6×6 = 3.6 falls
// in sector 3 with fraction 0.6, giving r = 0, g = 1−0.6 = 0.4 and b = 1. Zero saturation gives
// grey at the value. Lowercase "hsv" is not recognised and reads as an alpha of 0.
INSTANTIATE_TEST_SUITE_P(Cases, XMLColourTest,
    ::testing::Values(ColourCase{"(255,128,0)", 1, 0.50196f, 0, 1}, ColourCase{"(0.5,0.5,0.5)", 0.5f, 0.5f, 0.5f, 1},
        ColourCase{"(1,0,0,0.25)", 1, 0, 0, 0.25f}, ColourCase{"(1,1,1,128)", 1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 128 / 255.0f},
        ColourCase{"0,0,1", 0, 0, 1, 1}, ColourCase{"(1,0,0,0.5,ignored)", 1, 0, 0, 0.5f},
        // Hue 0.6 (216 degrees) at full saturation and value.
        ColourCase{"(0.6,1,1,HSV)", 0, 0.4f, 1, 1}, ColourCase{"(0.6,1,1,0.5,HSV)", 0, 0.4f, 1, 0.5f},
        // A value above 1 takes the 0-to-255 scale for the missing alpha.
        ColourCase{"(0.6,1,2,HSV)", 0, 0.8f, 2, 255}, ColourCase{"(0,0,0.3,HSV)", 0.3f, 0.3f, 0.3f, 1},
        ColourCase{"(1,1,1,hsv)", 1, 1, 1, 0}),
    [](const ::testing::TestParamInfo<ColourCase>& p) { return VQTest::numberedName(p.index, p.param.value); });

TEST(XMLNode, ColourDefaultWhenAbsentOrEmpty)
{
    // An empty value and a missing attribute both fall back to the whole default colour.
    VQ::XMLColour c = nodeWith("").getColourAttribute("V", VQ::XMLColour{0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_EQ(c.b, 0.3f);
    c = nodeWith("(1,0,0)").getColourAttribute("missing", VQ::XMLColour{0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_EQ(c.a, 0.4f);
}

// The HSV conversion against Python's colorsys over a grid of values.
TEST(XMLNode, HsvMatchesPythonColorsys)
{
    // Prints 41 hues in steps of 0.025, times three saturations, times three values: 369 rows of
    // six numbers each.
    const char* command = "python3 -c \"import colorsys\n"
                          "for i in range(0, 41):\n"
                          "  for s in (0.0, 0.25, 1.0):\n"
                          "    for v in (0.0, 0.5, 1.0):\n"
                          "      print(i / 40, s, v, *colorsys.hsv_to_rgb(i / 40, s, v))\"";
    // popen starts a shell, so it can succeed even without python3. Whether python3 is really
    // absent is decided after reading, from the exit status.
    FILE* pipe = popen(command, "r");
    if (!pipe)
        GTEST_SKIP() << "python3 not available";
    int rows = 0;
    double h, s, v, r, g, b;
    while (std::fscanf(pipe, "%lf %lf %lf %lf %lf %lf", &h, &s, &v, &r, &g, &b) == 6) {
        float rgba[4];
        // Alpha is passed in and must come out unchanged in rgba[3].
        VQ::hsvToRgba(static_cast<float>(h), static_cast<float>(s), static_cast<float>(v), 0.75f, rgba);
        EXPECT_NEAR(rgba[0], r, 1e-5) << h << " " << s << " " << v;
        EXPECT_NEAR(rgba[1], g, 1e-5) << h << " " << s << " " << v;
        EXPECT_NEAR(rgba[2], b, 1e-5) << h << " " << s << " " << v;
        EXPECT_EQ(rgba[3], 0.75f);
        ++rows;
    }
    // A failed exit with no rows means no interpreter, so the test skips. Once rows were read, the
    // row count below still decides the result.
    if (pclose(pipe) != 0 && rows == 0)
        GTEST_SKIP() << "python3 not available";
    // 41 × 9 = 369 confirms that no row was lost or cut short.
    EXPECT_EQ(rows, 41 * 9);
}

// Rotations.

struct QuaternionCase {
    const char* value;
    double x, y, z, w;
};

void PrintTo(const QuaternionCase& c, std::ostream* os)
{
    *os << "\"" << c.value << "\"";
}

class XMLQuaternionTest : public ::testing::TestWithParam<QuaternionCase> {};

TEST_P(XMLQuaternionTest, Reads)
{
    VQ::XMLQuaternion q = nodeWith(GetParam().value).getQuaternionAttribute("V");
    EXPECT_NEAR(q.x, GetParam().x, 1e-5);
    EXPECT_NEAR(q.y, GetParam().y, 1e-5);
    EXPECT_NEAR(q.z, GetParam().z, 1e-5);
    EXPECT_NEAR(q.w, GetParam().w, 1e-5);
}

// Cases: an axis in parentheses, then an angle in degrees, with an optional comma and optional
// outer parentheses. The result is the axis times sin(angle/2), with w = cos(angle/2). For 90°
// both are about 0.70711. For "(0,0,2),60", z = 2 × sin 30° = 1 and w = cos 30° ≈ 0.86603. An
// empty value gives the identity.
INSTANTIATE_TEST_SUITE_P(Cases, XMLQuaternionTest,
    ::testing::Values(QuaternionCase{"(0,1,0),90", 0, 0.70711, 0, 0.70711},
        QuaternionCase{"(0,1,0)90", 0, 0.70711, 0, 0.70711}, QuaternionCase{"((0,1,0),90)", 0, 0.70711, 0, 0.70711},
        QuaternionCase{"(1,0,0),180", 1, 0, 0, 0}, QuaternionCase{"(0,0,2),0", 0, 0, 0, 1},
        // The axis is not normalised.
        QuaternionCase{"(0,0,2),60", 0, 0, 1, 0.86603}, QuaternionCase{"", 0, 0, 0, 1}),
    [](const ::testing::TestParamInfo<QuaternionCase>& p) { return VQTest::numberedName(p.index, p.param.value); });

TEST(XMLNode, QuaternionProductsInDoubleFromFloatSine)
{
    VQ::XMLQuaternion q = nodeWith("(0.3,0.4,0.5),33").getQuaternionAttribute("V");
    // Repeats the expected arithmetic step by step so EXPECT_EQ can be exact. The radians are
    // computed in double and rounded to float, halved in float, and the float sine and cosine are
    // taken. The products with the components are done in double.
    float half = static_cast<float>(33.0f * 0.017453292519943295) * 0.5f;
    float s = std::sin(half);
    EXPECT_EQ(q.x, static_cast<double>(0.3f) * s);
    EXPECT_EQ(q.z, static_cast<double>(0.5f) * s);
    EXPECT_EQ(q.w, static_cast<double>(std::cos(half)));
    // The node holds "V", but "missing" is read, so the identity comes back.
    VQ::XMLQuaternion identity = nodeWith("x").getQuaternionAttribute("missing");
    EXPECT_EQ(identity.w, 1.0);
}

// Rectangles.

TEST(XMLNode, Rect2d)
{
    // With or without parentheses, the order is minX, minY, maxX, maxY.
    for (const char* value : {"0,0,10,20", "(0,0,10,20)"}) {
        VQ::XMLRect2d r = nodeWith(value).getRect2dAttribute("V");
        EXPECT_EQ(r.minX, 0);
        EXPECT_EQ(r.minY, 0);
        EXPECT_EQ(r.maxX, 10);
        EXPECT_EQ(r.maxY, 20) << value;
    }
    VQ::XMLRect2d r = nodeWith("(-1.5,2,3,4.25)").getRect2dAttribute("V");
    EXPECT_EQ(r.minX, -1.5f);
    EXPECT_EQ(r.maxY, 4.25f);
    // An empty value gives all-zero bounds.
    VQ::XMLRect2d zero = nodeWith("").getRect2dAttribute("V");
    EXPECT_EQ(zero.maxX, 0);
}

// Values from the program's own data that do not fit their forms are fatal.

struct FatalCase {
    const char* kind;
    const char* value;
    const char* message;
};

void PrintTo(const FatalCase& c, std::ostream* os)
{
    *os << c.kind << " \"" << c.value << "\"";
}

class XMLFatalTest : public ::testing::TestWithParam<FatalCase> {};

TEST_P(XMLFatalTest, StopsWithTheMessage)
{
    // kind is copied into a std::string so that == compares text rather than pointers.
    VQ::XMLNode node = nodeWith(GetParam().value);
    std::string kind = GetParam().kind;
    // The block runs in a child process. The test requires exit code 1 and stderr matching the
    // message regex.
    EXPECT_EXIT(
        {
            if (kind == "colour")
                node.getColourAttribute("V");
            else if (kind == "quaternion")
                node.getQuaternionAttribute("V");
            else
                node.getRect2dAttribute("V");
        },
        ::testing::ExitedWithCode(1), GetParam().message);
}

// Colours fail with two components, with six, or with all components empty. Quaternion messages
// quote the value with the outer and axis parentheses and the axis separator removed, so
// "(0,1),90" appears as "0,1,90". A trailing comma with no angle counts as invalid values. A rect
// needs exactly four values.
INSTANTIATE_TEST_SUITE_P(Cases, XMLFatalTest,
    ::testing::Values(FatalCase{"colour", "(1,2)", "^Invalid colour attribute\\."},
        FatalCase{"colour", "(1,2,3,4,5,6)", "^Invalid colour attribute\\."},
        FatalCase{"colour", "(,,,)", "^Invalid colour attribute\\."},
        FatalCase{"quaternion", "0,1,0,90", "^Invalid quaternion attribute\\. Missing axis separator in 0,1,0,90\\."},
        FatalCase{"quaternion", "()", "^Invalid quaternion attribute\\. Missing axis separator in \\."},
        FatalCase{"quaternion", "(0,1),90", "^Invalid quaternion attribute\\. Invalid values in 0,1,90\\."},
        FatalCase{"quaternion", "(0,1,0)", "^Invalid quaternion attribute\\. Missing axis separator in 0,1,0\\."},
        FatalCase{"quaternion", "(0,1,0),", "^Invalid quaternion attribute\\. Invalid values in 0,1,0,\\."},
        FatalCase{"rect", "(0,0,10)", "^Invalid rect2d attribute\\. Invalid values in 0,0,10\\."},
        FatalCase{"rect", "1,2,3,4,5", "^Invalid rect2d attribute\\. Invalid values in 1,2,3,4,5\\."}),
    [](const ::testing::TestParamInfo<FatalCase>& p) { return VQTest::numberedName(p.index, std::string(p.param.kind) + " " + p.param.value); });

} // namespace

namespace {

// Joins the entries in iteration order, so a single string shows both the order and the contents.
std::string listed(const VQ::XMLAttributes& attributes)
{
    std::string out;
    for (const auto& [key, value] : attributes)
        out += key + "=" + value + ";";
    return out;
}

// The attribute map keeps names sorted and unique whichever way it is filled.
TEST(XMLAttributesTest, StaysSortedAndUniqueLikeAMap)
{
    // The key "b" appears twice in the initializer, and the later value, "3", is kept.
    VQ::XMLAttributes attributes{{"b", "2"}, {"a", "1"}, {"b", "3"}};
    EXPECT_EQ(listed(attributes), "a=1;b=3;");
    attributes["c"] = "4";
    // operator[] on a new key inserts an empty value. "0" sorts before the letters.
    attributes["0"];
    attributes.insert_or_assign("a", "5");
    EXPECT_EQ(listed(attributes), "0=;a=5;b=3;c=4;");
    EXPECT_EQ(attributes.size(), 4u);
    EXPECT_EQ(attributes.count("b"), 1u);
    EXPECT_EQ(attributes.count("d"), 0u);
    EXPECT_EQ(attributes.find("d"), attributes.end());
    EXPECT_EQ(attributes.at("c"), "4");
    // at throws std::out_of_range for a missing key. The cast discards the unused result.
    EXPECT_THROW((void)attributes.at("d"), std::out_of_range);
    // erase returns how many entries it removed: 1 the first time, 0 once the key is gone.
    EXPECT_EQ(attributes.erase("b"), 1u);
    EXPECT_EQ(attributes.erase("b"), 0u);
    EXPECT_EQ(listed(attributes), "0=;a=5;c=4;");
    attributes.clear();
    EXPECT_TRUE(attributes.empty());
}

} // namespace

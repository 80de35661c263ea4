// XML element getters and the locale-free number readers; see XMLNode.h.
#include "engine/core/XMLNode.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace VQ {
namespace {

// Tests the same six characters std::isspace accepts in the C locale, without asking the process
// locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The longest prefix of `text` (after leading white space) that forms a
// decimal number, with its sign. `decimalExponent` receives the position of
// the number's first significant digit relative to the decimal point plus the
// written exponent, which tells an overflow from an underflow.
struct NumberText {
    std::string_view digits; // without a leading '+', with a leading '-'
    bool negative = false;
    // For a number with a non-zero digit, the value lies between 10^(exponent-1) and 10^exponent:
    // "123" gives 3, "0.005" gives -2 (two zeros after the point before the 5), and "1.5e10" gives
    // 11.
    long long decimalExponent = 0;
};

// Returns true when at least one digit stands before or after the point; otherwise it returns
// false, and `out` may already hold the sign. The exponent is read only when `fractional` is set.
// An 'e' without digits after it is left out of `digits`, so "1e" reads as 1.
bool scanNumber(std::string_view text, bool fractional, NumberText& out)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isSpace(text[i]))
        ++i;
    std::size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
    }
    std::size_t intDigits = 0;
    long long magnitude = 0; // digits before the point, leading zeros left out
    bool seenNonZero = false;
    while (i < n && isDigit(text[i])) {
        // Leading zeros of the integer part do not count, so "007" gives a magnitude of 1.
        if (text[i] != '0' || seenNonZero) {
            seenNonZero = true;
            ++magnitude;
        }
        ++i;
        ++intDigits;
    }
    std::size_t fracDigits = 0;
    if (fractional && i < n && text[i] == '.') {
        std::size_t j = i + 1;
        while (j < n && isDigit(text[j])) {
            // Each zero in the fraction moves the first significant digit one place further right,
            // but only until a significant digit has been seen.
            if (!seenNonZero) {
                if (text[j] != '0')
                    seenNonZero = true;
                else
                    --magnitude;
            }
            ++j;
            ++fracDigits;
        }
        // A '.' with no digit on either side is not taken into the number.
        if (intDigits + fracDigits > 0)
            i = j;
    }
    if (intDigits + fracDigits == 0)
        return false;
    if (fractional && i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j < n && isDigit(text[j])) {
            long long exponent = 0;
            while (j < n && isDigit(text[j])) {
                // Digits past this bound are consumed but no longer added, which keeps the sum
                // within long long however long the written exponent is.
                if (exponent < 1000000000)
                    exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            magnitude += negativeExponent ? -exponent : exponent;
            i = j;
        }
    }
    // std::from_chars rejects a leading '+' and does not skip white space, so the view starts
    // after the blanks and drops the '+'; a '-' stays, since from_chars reads it.
    std::size_t digitsStart = text[start] == '+' ? start + 1 : start;
    out.digits = text.substr(digitsStart, i - digitsStart);
    out.decimalExponent = magnitude;
    return true;
}

// Shared by stringToFloat and stringToDouble. The accepted prefix is converted by std::from_chars,
// which ignores the locale; text without a number gives 0.
template <class F>
F readFloating(std::string_view text)
{
    NumberText number;
    if (!scanNumber(text, true, number))
        return 0;
    F value = 0;
    auto result = std::from_chars(number.digits.data(), number.digits.data() + number.digits.size(), value,
        std::chars_format::general);
    // For double, "1e400" scans to decimalExponent 401 and gives infinity, while "1e-400" scans to
    // -399 and reads as 0; a '-' sign gives the negative of that limit.
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the type's range: infinity for large numbers, zero for tiny.
        F limit = number.decimalExponent > 0 ? std::numeric_limits<F>::infinity() : F(0);
        return number.negative ? -limit : limit;
    }
    if (result.ec != std::errc())
        return 0;
    return value;
}

// Pieces of `text` between commas, empty pieces left out.
int splitAtCommas(std::string_view text, std::string_view* pieces, int maxPieces, int& total)
{
    // Counts every non-empty piece in `total`, stores at most `maxPieces` of them and returns how
    // many were stored. For example, "1,2,3,4,5" with a maximum of 4 stores 4 and counts 5. The <=
    // bound lets the piece after the last comma be examined before the break.
    total = 0;
    int stored = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (end > start) {
            if (stored < maxPieces)
                pieces[stored++] = text.substr(start, end - start);
            ++total;
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return stored;
}

// A value that begins with '(' loses its first and its last character.
std::string_view stripLeadingParenthesis(std::string_view value)
{
    if (!value.empty() && value.front() == '(')
        return value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view();
    return value;
}

// A value that both begins with '(' and ends with ')' loses both.
std::string_view stripEnclosingParentheses(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '(' && value.back() == ')')
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

// Scans without fraction or exponent, so "3.7" reads as 3 and "1e5" as 1; an out-of-range value
// gives INT_MIN or INT_MAX according to its sign.
int stringToInt(std::string_view text)
{
    NumberText number;
    if (!scanNumber(text, false, number))
        return 0;
    int value = 0;
    auto result = std::from_chars(number.digits.data(), number.digits.data() + number.digits.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return number.negative ? INT_MIN : INT_MAX;
    return result.ec == std::errc() ? value : 0;
}

float stringToFloat(std::string_view text)
{
    return readFloating<float>(text);
}

double stringToDouble(std::string_view text)
{
    return readFloating<double>(text);
}

// Sextant conversion: k is the chroma, x the middle component and m the amount added to all three.
// For example, hue 0.5, saturation 1 and value 1 give h 180, which falls in the 180 to 240 branch
// with x equal to k and yields cyan (0, 1, 1).
void hsvToRgba(float hue, float saturation, float value, float alpha, float (&rgba)[4])
{
    rgba[3] = alpha;
    if (saturation == 0.0f) {
        rgba[0] = rgba[1] = rgba[2] = value;
        return;
    }
    // A hue of exactly 1 gives h 360, which lands in the last branch with x 0, so it reads as red
    // like hue 0.
    float h = (hue < 0.0f ? 0.0f : (hue > 1.0f ? 1.0f : hue)) * 360.0f;
    float k = saturation * value;
    float x = k * (1.0f - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1.0f));
    float m = value - k;
    float r, g, b;
    if (h < 60.0f) {
        r = k, g = x, b = 0;
    } else if (h < 120.0f) {
        r = x, g = k, b = 0;
    } else if (h < 180.0f) {
        r = 0, g = k, b = x;
    } else if (h < 240.0f) {
        r = 0, g = x, b = k;
    } else if (h < 300.0f) {
        r = x, g = 0, b = k;
    } else {
        r = k, g = 0, b = x;
    }
    rgba[0] = r + m;
    rgba[1] = g + m;
    rgba[2] = b + m;
}

// Binary search for the first entry not less than the name; it is correct only because every
// insertion keeps the entries sorted by name.
std::vector<XMLAttributes::value_type>::iterator XMLAttributes::lowerBound(std::string_view name)
{
    return std::lower_bound(entries.begin(), entries.end(), name,
        [](const value_type& entry, std::string_view wanted) { return std::string_view(entry.first) < wanted; });
}

std::vector<XMLAttributes::value_type>::const_iterator XMLAttributes::lowerBound(std::string_view name) const
{
    return std::lower_bound(entries.begin(), entries.end(), name,
        [](const value_type& entry, std::string_view wanted) { return std::string_view(entry.first) < wanted; });
}

const std::string& XMLAttributes::at(std::string_view name) const
{
    auto it = find(name);
    if (it == end())
        throw std::out_of_range("XMLAttributes::at: no attribute " + std::string(name));
    return it->second;
}

// Inserting at the lower bound keeps the array sorted; like any vector insertion, it can
// invalidate earlier iterators and references into the array.
std::string& XMLAttributes::operator[](std::string_view name)
{
    auto it = lowerBound(name);
    if (it == entries.end() || it->first != name)
        it = entries.insert(it, value_type(std::string(name), std::string()));
    return it->second;
}

void XMLAttributes::insert_or_assign(std::string name, std::string value)
{
    auto it = lowerBound(name);
    if (it != entries.end() && it->first == name)
        it->second = std::move(value);
    else
        entries.insert(it, value_type(std::move(name), std::move(value)));
}

std::size_t XMLAttributes::erase(std::string_view name)
{
    auto it = lowerBound(name);
    if (it == entries.end() || it->first != name)
        return 0;
    entries.erase(it);
    return 1;
}

// The children are moved into a local list first, which leaves this node's own vector empty. A
// child popped from the list while still held elsewhere is only released and keeps its subtree for
// its other holders. The loop ends once every subtree that dies here has been flattened into the
// list.
XMLNode::~XMLNode()
{
    if (children.empty())
        return;
    std::vector<std::shared_ptr<XMLNode>> doomed = std::move(children);
    while (!doomed.empty()) {
        std::shared_ptr<XMLNode> node = std::move(doomed.back());
        doomed.pop_back();
        // Only a node that dies here hands its children over; it is then
        // freed with an empty child list.
        if (node.use_count() == 1 && !node->children.empty()) {
            for (auto& child : node->children)
                doomed.push_back(std::move(child));
            node->children.clear();
        }
    }
}

// Returns shared pointers, so the caller's list keeps the matching children alive on its own.
std::vector<std::shared_ptr<XMLNode>> XMLNode::getChildren(std::string_view childName) const
{
    std::vector<std::shared_ptr<XMLNode>> found;
    for (const auto& child : children) {
        if (child->name == childName)
            found.push_back(child);
    }
    return found;
}

// The pointer refers into the attribute array and stays valid only until that array next changes.
const std::string* XMLNode::findAttribute(const std::string& attributeName) const
{
    auto it = attributes.find(attributeName);
    return it == attributes.end() ? nullptr : &it->second;
}

std::string XMLNode::getStringAttribute(const std::string& attributeName) const
{
    const std::string* value = findAttribute(attributeName);
    return value ? *value : std::string();
}

// An empty value falls back to the default, but a non-empty one without a number reads as 0: ""
// gives the default, while "abc" gives 0.
int XMLNode::getIntAttribute(const std::string& attributeName, int defaultValue) const
{
    const std::string* value = findAttribute(attributeName);
    return value && !value->empty() ? stringToInt(*value) : defaultValue;
}

float XMLNode::getFloatAttribute(const std::string& attributeName, float defaultValue) const
{
    const std::string* value = findAttribute(attributeName);
    return value && !value->empty() ? stringToFloat(*value) : defaultValue;
}

double XMLNode::getDoubleAttribute(const std::string& attributeName, double defaultValue) const
{
    const std::string* value = findAttribute(attributeName);
    return value && !value->empty() ? stringToDouble(*value) : defaultValue;
}

// The getters pass a count of 2 or 3, which fits the four slots of `pieces`. Extra pieces are
// ignored and missing ones become 0, so "(5)" read as two floats gives (5, 0), and "1,,2" gives
// (1, 2).
bool XMLNode::readFloats(const std::string& attributeName, float* out, int count) const
{
    const std::string* value = findAttribute(attributeName);
    if (!value || value->empty())
        return false;
    std::string_view pieces[4];
    int total = 0;
    int stored = splitAtCommas(stripLeadingParenthesis(*value), pieces, count, total);
    for (int i = 0; i < count; ++i)
        out[i] = i < stored ? stringToFloat(pieces[i]) : 0.0f;
    return true;
}

// Splits the value exactly as readFloats does, with each piece read by stringToInt, so "1.9,2"
// gives (1, 2).
bool XMLNode::readInts(const std::string& attributeName, int* out, int count) const
{
    const std::string* value = findAttribute(attributeName);
    if (!value || value->empty())
        return false;
    std::string_view pieces[4];
    int total = 0;
    int stored = splitAtCommas(stripLeadingParenthesis(*value), pieces, count, total);
    for (int i = 0; i < count; ++i)
        out[i] = i < stored ? stringToInt(pieces[i]) : 0;
    return true;
}

bool XMLNode::readColour(const std::string& attributeName, float (&rgba)[4]) const
{
    const std::string* value = findAttribute(attributeName);
    if (!value || value->empty())
        return false;
    std::string_view pieces[5];
    int total = 0;
    splitAtCommas(stripLeadingParenthesis(*value), pieces, 5, total);
    // Only non-empty pieces count, so "(1,,0,0)" has three parts.
    if (total < 3 || total > 5)
        fatalError("Invalid colour attribute. %s=\"%s\"", attributeName.c_str(), logExcerpt(*value).c_str());
    // The marker must be written exactly as "HSV" in the last part, with no blanks around it,
    // since pieces are not trimmed.
    const bool hsv = pieces[total - 1] == "HSV";
    float r = stringToFloat(pieces[0]);
    float g = stringToFloat(pieces[1]);
    float b = stringToFloat(pieces[2]);
    // A fourth part is alpha unless it is the marker: "(h,s,v,HSV)" has no alpha, and
    // "(h,s,v,a,HSV)" has one.
    const bool hasAlpha = total >= 4 && pieces[3] != "HSV";
    float a = hasAlpha ? stringToFloat(pieces[3]) : 0.0f;
    // The scale follows from the values: any component above 1 selects 0 to 255. So "(255,128,0)"
    // becomes about (1, 0.502, 0, 1), while "(1,1,1)" is white on the 0 to 1 scale.
    const bool byteScale = r > 1.0f || g > 1.0f || b > 1.0f || (hasAlpha && a > 1.0f);
    // A missing alpha is opaque on whichever scale was chosen.
    if (!hasAlpha)
        a = byteScale ? 255.0f : 1.0f;
    if (hsv) {
        hsvToRgba(r, g, b, a, rgba);
    } else if (byteScale) {
        rgba[0] = r / 255.0f;
        rgba[1] = g / 255.0f;
        rgba[2] = b / 255.0f;
        rgba[3] = a / 255.0f;
    } else {
        rgba[0] = r;
        rgba[1] = g;
        rgba[2] = b;
        rgba[3] = a;
    }
    return true;
}

bool XMLNode::readQuaternion(const std::string& attributeName, double (&xyzw)[4]) const
{
    const std::string* value = findAttribute(attributeName);
    if (!value || value->empty())
        return false;
    // A value wrapped whole in one pair of parentheses is unwrapped first, so "((0,0,1),90)" is
    // accepted. "(0,0,1)" alone becomes "0,0,1", which no longer starts with '(' and is fatal.
    std::string valueText(stripEnclosingParentheses(*value));
    std::size_t close = valueText.find(')');
    if (valueText.empty() || valueText.front() != '(' || close == std::string::npos)
        fatalError("Invalid quaternion attribute. Missing axis separator in %s.", logExcerpt(valueText).c_str());
    // The ')' that closes the axis becomes the separator before the angle.
    valueText.erase(0, 1);
    --close;
    // Both "(0,0,1),90" and "(0,0,1)90" become "0,0,1,90" here.
    if (close + 1 < valueText.size() && valueText[close + 1] == ',')
        valueText.erase(close, 1);
    else
        valueText[close] = ',';
    std::string_view pieces[4];
    int total = 0;
    splitAtCommas(valueText, pieces, 4, total);
    if (total != 4)
        fatalError("Invalid quaternion attribute. Invalid values in %s.", logExcerpt(valueText).c_str());
    float x = stringToFloat(pieces[0]);
    float y = stringToFloat(pieces[1]);
    float z = stringToFloat(pieces[2]);
    float angle = stringToFloat(pieces[3]);
    // Converts degrees to radians and halves the angle, in float. The axis is used as written, not
    // normalised: axis (0,0,1) with angle 90 gives about (0, 0, 0.7071, 0.7071).
    float half = static_cast<float>(angle * 0.017453292519943295) * 0.5f;
    float s = std::sin(half);
    float c = std::cos(half);
    xyzw[0] = static_cast<double>(x) * s;
    xyzw[1] = static_cast<double>(y) * s;
    xyzw[2] = static_cast<double>(z) * s;
    xyzw[3] = c;
    return true;
}

bool XMLNode::readRect(const std::string& attributeName, float (&rect)[4]) const
{
    const std::string* value = findAttribute(attributeName);
    if (!value || value->empty())
        return false;
    // Parentheses are removed only when both are present. Empty pieces are not counted, so
    // "1,,2,3,4" still gives four values.
    std::string_view valueText = stripEnclosingParentheses(*value);
    std::string_view pieces[4];
    int total = 0;
    splitAtCommas(valueText, pieces, 4, total);
    if (total != 4)
        fatalError("Invalid rect2d attribute. Invalid values in %s.", logExcerpt(valueText).c_str());
    for (int i = 0; i < 4; ++i)
        rect[i] = stringToFloat(pieces[i]);
    return true;
}

} // namespace VQ

// A parsed XML element (name, attributes, text, children) with typed
// attribute getters, and the locale-free number readers they use.
// A tree is built by one thread and afterwards only read; getters never change
// the node, so several threads may read one tree at once.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VQ {

// Plain records the vector, colour, rotation and rectangle getters give by
// default. The getters are templates: the graphics layer asks for its own
// maths types instead (getVec2Attribute("POS", VQ::Vec2{}),
// getQuaternionAttribute<VQ::Quaternion>("ROT")); any type that can be
// brace-initialised from its components in the order of these records works.
struct XMLVec2 {
    float x = 0, y = 0;
};
struct XMLVec3 {
    float x = 0, y = 0, z = 0;
};
struct XMLIVec2 {
    int x = 0, y = 0;
};
struct XMLColour {
    float r = 0, g = 0, b = 0, a = 1;
};
struct XMLQuaternion {
    double x = 0, y = 0, z = 0, w = 1;
};
struct XMLRect2d {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Numbers in attribute text: leading white space is skipped and the longest
// prefix that forms a decimal number (sign, digits, and for the floating
// types a fraction and an exponent) is read; the rest is ignored. Text
// without such a prefix reads as 0. Values beyond the type's range give its
// limit (ints) or infinity (floats). Independent of the process locale.
int stringToInt(std::string_view text);
float stringToFloat(std::string_view text);
double stringToDouble(std::string_view text);

// Hue, saturation, value and alpha (floats, hue 0 to 1) to red, green, blue
// and alpha: saturation exactly 0 gives grey; the hue is clamped to 0 to 1;
// alpha passes through unchanged.
void hsvToRgba(float hue, float saturation, float value, float alpha, float (&rgba)[4]);

// An element's attributes: a map from name to value, sorted by name, kept in
// one array (most elements have a handful of attributes, and one allocation
// for all of them makes a document far cheaper to build and free than a node
// per attribute). It offers the operations of a std::map that callers use;
// iterators run in name order over pairs of name and value, and stay valid
// only until the next insertion.
class XMLAttributes {
public:
    using value_type = std::pair<std::string, std::string>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    XMLAttributes() = default;
    XMLAttributes(std::initializer_list<value_type> pairs)
    {
        for (const value_type& pair : pairs)
            insert_or_assign(pair.first, pair.second);
    }

    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    void clear() { entries.clear(); }

    const_iterator find(std::string_view name) const
    {
        auto it = lowerBound(name);
        return it != entries.end() && it->first == name ? const_iterator(it) : end();
    }
    std::size_t count(std::string_view name) const { return find(name) == end() ? 0 : 1; }
    bool contains(std::string_view name) const { return find(name) != end(); }
    // Throws std::out_of_range when absent, like std::map::at.
    const std::string& at(std::string_view name) const;
    // The value, inserted empty when absent.
    std::string& operator[](std::string_view name);
    // Stores the value, replacing an earlier one of the same name.
    void insert_or_assign(std::string name, std::string value);
    // Removes the attribute of that name; the count removed (0 or 1).
    std::size_t erase(std::string_view name);

    // For the reader, which fills the array sorted by name without repeats.
    std::vector<value_type>& entriesForReader() { return entries; }

    bool operator==(const XMLAttributes& other) const { return entries == other.entries; }

private:
    std::vector<value_type>::iterator lowerBound(std::string_view name);
    std::vector<value_type>::const_iterator lowerBound(std::string_view name) const;

    std::vector<value_type> entries;
};

class XMLNode {
public:
    XMLNode() = default;
    // Frees the subtree without recursion, so a deeply nested file cannot
    // exhaust the stack.
    ~XMLNode();
    XMLNode(const XMLNode&) = default;
    XMLNode& operator=(const XMLNode&) = default;

    std::string name;
    // The last run of text read inside the element, entity references kept
    // as written.
    std::string text;
    // Attribute values with entity references decoded; a repeated attribute
    // keeps its last value.
    XMLAttributes attributes;
    // Child elements in document order.
    std::vector<std::shared_ptr<XMLNode>> children;

    // The direct children of that name, in document order.
    std::vector<std::shared_ptr<XMLNode>> getChildren(std::string_view childName) const;

    // The attribute's value; empty when absent.
    std::string getStringAttribute(const std::string& attributeName) const;
    // The attribute read as a number; the default when absent or empty.
    int getIntAttribute(const std::string& attributeName, int defaultValue) const;
    float getFloatAttribute(const std::string& attributeName, float defaultValue) const;
    double getDoubleAttribute(const std::string& attributeName, double defaultValue) const;

    // Two or three floats written "x,y" or "(x,y)"; missing parts are 0; the
    // default when absent or empty.
    template <class V = XMLVec2>
    V getVec2Attribute(const std::string& attributeName, const V& defaultValue = V{}) const
    {
        float v[2];
        return readFloats(attributeName, v, 2) ? V{v[0], v[1]} : defaultValue;
    }
    template <class V = XMLVec3>
    V getVec3Attribute(const std::string& attributeName, const V& defaultValue = V{}) const
    {
        float v[3];
        return readFloats(attributeName, v, 3) ? V{v[0], v[1], v[2]} : defaultValue;
    }
    // Two ints written the same way; (0, 0) when absent or empty.
    template <class V = XMLIVec2>
    V getIVec2Attribute(const std::string& attributeName) const
    {
        int v[2] = {0, 0};
        readInts(attributeName, v, 2);
        return V{v[0], v[1]};
    }
    // "(r,g,b)", "(r,g,b,a)" on a 0-to-1 or 0-to-255 scale, or
    // "(h,s,v[,a],HSV)"; the default when absent or empty. Any other count of
    // parts is fatal.
    template <class C = XMLColour>
    C getColourAttribute(const std::string& attributeName, const C& defaultValue = C{}) const
    {
        float c[4];
        return readColour(attributeName, c) ? C{c[0], c[1], c[2], c[3]} : defaultValue;
    }
    // An axis and an angle in degrees, "(x,y,z),angle"; the identity
    // (0, 0, 0, 1) when absent or empty. A malformed value is fatal.
    template <class Q = XMLQuaternion>
    Q getQuaternionAttribute(const std::string& attributeName) const
    {
        double q[4] = {0, 0, 0, 1};
        readQuaternion(attributeName, q);
        return Q{q[0], q[1], q[2], q[3]};
    }
    // Four floats (minimum x, minimum y, maximum x, maximum y), parentheses
    // optional; zeros when absent or empty. A malformed value is fatal.
    template <class R = XMLRect2d>
    R getRect2dAttribute(const std::string& attributeName) const
    {
        float r[4] = {0, 0, 0, 0};
        readRect(attributeName, r);
        return R{r[0], r[1], r[2], r[3]};
    }

    // The attribute's value, or nullptr when absent.
    const std::string* findAttribute(const std::string& attributeName) const;

private:
    // Each fills its output and returns true when the attribute is present
    // and not empty; otherwise leaves the output alone and returns false.
    bool readFloats(const std::string& attributeName, float* out, int count) const;
    bool readInts(const std::string& attributeName, int* out, int count) const;
    bool readColour(const std::string& attributeName, float (&rgba)[4]) const;
    bool readQuaternion(const std::string& attributeName, double (&xyzw)[4]) const;
    bool readRect(const std::string& attributeName, float (&rect)[4]) const;
};

} // namespace VQ

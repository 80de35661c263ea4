// FileBlock files as readable text and back (see FileBlockText.h).
//
//   names = ["a" "b"]              (only when the file has a name table)
//   container "" {
//     int "xsize" = 5
//     byte "rot" = -1
//     float "x" = 0.25             (0x3e800000: raw bits, for non-finite values)
//     blob@0x2b "odd" = "ff"       (hex bytes; @ gives a tag byte of its own)
//   }
#include "tools/datatool/FileBlockText.h"

#include "engine/core/Log.h"
#include "tools/datatool/TextLexer.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace DataTool {
namespace {

// The position in this table is the block type id. dumpBlock, blockClassWord and
// blockClassFromWord all look words up by index, so the order must match the ids that
// VQ::FileBlock::create takes.
constexpr const char* classWords[] = {"blob", "byte", "int", "float", "string", "container",
                                      "bool", "short", "long", "uint", "double"};
// Fixes the table at ids 0 to 10, the bound that the range checks below write as "<= 10".
static_assert(std::size(classWords) == 11, "one word per block type id");

// Finite values get nine significant digits, which is enough for any float to read back to the
// same bits. NaN and infinities have no such decimal form, so their raw bits are written as 0x and
// eight hex digits, which parseBlock reads back as bits.
std::string formatFloat(float v) {
    char buf[48];
    if (std::isfinite(v)) {
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    } else {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        std::snprintf(buf, sizeof buf, "0x%08" PRIx32, bits);
    }
    return buf;
}

// Same scheme as formatFloat at double width: seventeen significant digits for finite values,
// otherwise 0x and sixteen hex digits of raw bits.
std::string formatDouble(double v) {
    char buf[48];
    if (std::isfinite(v)) {
        std::snprintf(buf, sizeof buf, "%.17g", v);
    } else {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        std::snprintf(buf, sizeof buf, "0x%016" PRIx64, bits);
    }
    return buf;
}

// Writes two lowercase digits per byte, high nibble first, inside quotes: {0xff, 0x0a} gives
// "ff0a", the form parseHex reads.
std::string hexBytes(const std::vector<std::uint8_t>& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::uint8_t b : data) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out + "\"";
}

// Appends one line for a value block. For a container it appends an opening line, then its
// children one level deeper, then a closing brace, indenting two spaces per level. A type id above
// 10 is written as "blob", and its tag is compared against a blob's default tag.
void dumpBlock(const VQ::FileBlock& block, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    const int type = block.typeId();
    out += type <= 10 ? classWords[type] : "blob";
    // The tag each class gets when built; anything else is written out.
    auto probe = VQ::FileBlock::create(type <= 10 ? type : 0);
    if (probe->tag != block.tag) {
        char buf[8];
        // Any tag from 0 to 255 fits this @0x form, which parseBlock reads back through its "@"
        // branch.
        std::snprintf(buf, sizeof buf, "@0x%02x", block.tag);
        out += buf;
    }
    out += ' ';
    out += quote(block.name);
    // Containers carry no " = value"; their body is the braced list of children that parseBlock
    // expects.
    if (auto* c = dynamic_cast<const VQ::ContainerBlock*>(&block)) {
        out += " {\n";
        for (const auto& child : c->children)
            dumpBlock(*child, depth + 1, out);
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += "}\n";
        return;
    }
    out += " = ";
    // In the byte branch below, bytes print as signed, so 255 is written -1. parseBlock accepts
    // -128 to 255 for a byte, and both forms cast back to the same stored byte.
    if (auto* b = dynamic_cast<const VQ::BlobBlock*>(&block))
        out += hexBytes(b->data);
    else if (auto* v = dynamic_cast<const VQ::ByteBlock*>(&block))
        out += std::to_string(static_cast<std::int8_t>(v->value));
    else if (auto* i = dynamic_cast<const VQ::IntBlock*>(&block))
        out += std::to_string(i->value);
    else if (auto* f = dynamic_cast<const VQ::FloatBlock*>(&block))
        out += formatFloat(f->value);
    else if (auto* s = dynamic_cast<const VQ::StringBlock*>(&block))
        out += quote(s->value);
    else if (auto* o = dynamic_cast<const VQ::BoolBlock*>(&block))
        out += o->value ? "true" : "false";
    else if (auto* h = dynamic_cast<const VQ::ShortBlock*>(&block))
        out += std::to_string(h->value);
    else if (auto* l = dynamic_cast<const VQ::LongBlock*>(&block))
        out += std::to_string(l->value);
    else if (auto* u = dynamic_cast<const VQ::UIntBlock*>(&block))
        out += std::to_string(u->value);
    else if (auto* d = dynamic_cast<const VQ::DoubleBlock*>(&block))
        out += formatDouble(d->value);
    out += '\n';
}

// ---- Parsing ---------------------------------------------------------------

long long parseInteger(TextLexer& lex, const Token& t, long long lo, long long hi) {
    // Base 0 lets strtoll read "0x1f" as hex and a leading zero as octal, so "010" reads as 8.
    // errno catches overflow of long long, and *end catches trailing characters, before the [lo,
    // hi] check.
    if (t.kind != Token::Kind::Number)
        lex.fail(t, "expected a whole number, found '" + VQ::logExcerpt(t.text) + "'");
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        lex.fail(t, "'" + VQ::logExcerpt(t.text) + "' is not a whole number");
    if (v < lo || v > hi)
        lex.fail(t, VQ::logExcerpt(t.text) + " does not fit (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    return v;
}

// Rejects a leading '-' first, because strtoull would negate and wrap "-1" to its maximum. The
// caller's hi then bounds the value: for example 255 for a tag, or 0xFFFFFFFF for a uint.
unsigned long long parseUnsigned(TextLexer& lex, const Token& t, unsigned long long hi) {
    if (t.kind != Token::Kind::Number || t.text[0] == '-')
        lex.fail(t, "expected a whole number of 0 or more, found '" + VQ::logExcerpt(t.text) + "'");
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(t.text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > hi)
        lex.fail(t, "'" + VQ::logExcerpt(t.text) + "' does not fit");
    return v;
}

// A 0x or 0X prefix followed by at least one more character marks raw IEEE bits for float and
// double blocks instead of a decimal value. Any other number token goes to parseReal.
bool isHexBits(const std::string& s) {
    return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

// Accepts any form strtod reads, as long as it uses the whole token. The float branch narrows the
// resulting double afterwards.
double parseReal(TextLexer& lex, const Token& t) {
    if (t.kind != Token::Kind::Number)
        lex.fail(t, "expected a number, found '" + VQ::logExcerpt(t.text) + "'");
    char* end = nullptr;
    const double v = std::strtod(t.text.c_str(), &end);
    if (*end != '\0')
        lex.fail(t, "'" + VQ::logExcerpt(t.text) + "' is not a number");
    return v;
}

// Each pair is decoded on its own. strtoul alone would skip leading spaces and accept a sign, so
// the isxdigit test on the first character and the *end test after the second leave exactly two
// hex digits per byte.
std::vector<std::uint8_t> parseHex(TextLexer& lex, const Token& t) {
    if (t.kind != Token::Kind::String || t.text.size() % 2 != 0)
        lex.fail(t, "expected a quoted even count of hexadecimal digits");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < t.text.size(); i += 2) {
        const std::string pair = t.text.substr(i, 2);
        char* end = nullptr;
        const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0])))
            lex.fail(t, "'" + VQ::logExcerpt(pair) + "' is not a hexadecimal byte");
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

// Reads a class word, an optional "@tag" and a quoted name, then either a braced child list or "=
// value". The block is built by VQ::FileBlock::create, so fields the text omits, the tag among
// them, keep the class's defaults. depth counts containers from the root at 1.
std::shared_ptr<VQ::FileBlock> parseBlock(TextLexer& lex, int depth) {
    const Token word = lex.next();
    if (word.kind != Token::Kind::Word)
        lex.fail(word, "expected a block class (int, string, container, ...), found '" + VQ::logExcerpt(word.text) + "'");
    const int type = blockClassFromWord(word.text);
    if (type < 0)
        lex.fail(word, "unknown block class '" + VQ::logExcerpt(word.text) + "'");
    auto block = VQ::FileBlock::create(type);
    if (lex.accept("@"))
        block->tag = static_cast<std::uint8_t>(parseUnsigned(lex, lex.next(), 255));
    const Token name = lex.next();
    if (name.kind != Token::Kind::String)
        lex.fail(name, "expected the block's name in quotes");
    block->name = name.text;

    if (auto* c = dynamic_cast<VQ::ContainerBlock*>(block.get())) {
        // A container is refused once its depth reaches VQ::maxFileBlockDepth, before any of its
        // children are read, which also bounds the recursion.
        if (depth >= VQ::maxFileBlockDepth)
            lex.fail(name, "containers nest too deep");
        lex.expect("{");
        // peekIs("}") is false at the end of input, so the atEnd test is what reports a missing
        // closing brace as an unclosed container.
        while (!lex.peekIs("}")) {
            if (lex.atEnd())
                lex.fail(lex.peek(), "container \"" + VQ::logExcerpt(name.text) + "\" is not closed");
            c->children.push_back(parseBlock(lex, depth + 1));
        }
        lex.expect("}");
        return block;
    }
    lex.expect("=");
    const Token v = lex.next();
    if (auto* b = dynamic_cast<VQ::BlobBlock*>(block.get())) {
        b->data = parseHex(lex, v);
    } else if (auto* y = dynamic_cast<VQ::ByteBlock*>(block.get())) {
        // The -128 to 255 range takes both the signed form dumpBlock writes and plain unsigned
        // values: -1 and 255 both store 0xff.
        y->value = static_cast<std::uint8_t>(parseInteger(lex, v, -128, 255));
    } else if (auto* i = dynamic_cast<VQ::IntBlock*>(block.get())) {
        i->value = static_cast<std::int32_t>(
            parseInteger(lex, v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    } else if (auto* f = dynamic_cast<VQ::FloatBlock*>(block.get())) {
        // A hex token is taken as raw bits, which is how non-finite values arrive from dumpBlock;
        // "0x3e800000" stores 0.25.
        if (v.kind == Token::Kind::Number && isHexBits(v.text)) {
            const auto bits = static_cast<std::uint32_t>(parseUnsigned(lex, v, 0xFFFFFFFFu));
            std::memcpy(&f->value, &bits, 4);
        } else {
            f->value = static_cast<float>(parseReal(lex, v));
        }
    } else if (auto* s = dynamic_cast<VQ::StringBlock*>(block.get())) {
        if (v.kind != Token::Kind::String)
            lex.fail(v, "expected a quoted string");
        s->value = v.text;
    } else if (auto* o = dynamic_cast<VQ::BoolBlock*>(block.get())) {
        if (v.kind != Token::Kind::Word || (v.text != "true" && v.text != "false"))
            lex.fail(v, "expected true or false");
        o->value = v.text == "true";
    } else if (auto* h = dynamic_cast<VQ::ShortBlock*>(block.get())) {
        h->value = static_cast<std::int16_t>(parseInteger(lex, v, -32768, 32767));
    } else if (auto* l = dynamic_cast<VQ::LongBlock*>(block.get())) {
        l->value = static_cast<std::int64_t>(
            parseInteger(lex, v, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()));
    } else if (auto* u = dynamic_cast<VQ::UIntBlock*>(block.get())) {
        // The bound 0xFFFFFFFF keeps the value within uint32, so the cast loses nothing.
        u->value = static_cast<std::uint32_t>(parseUnsigned(lex, v, 0xFFFFFFFFu));
    } else if (auto* d = dynamic_cast<VQ::DoubleBlock*>(block.get())) {
        if (v.kind == Token::Kind::Number && isHexBits(v.text)) {
            const auto bits = static_cast<std::uint64_t>(parseUnsigned(lex, v, ~0ull));
            std::memcpy(&d->value, &bits, 8);
        } else {
            d->value = parseReal(lex, v);
        }
    }
    return block;
}

} // namespace

// Out-of-range ids, negative ones included, map to "blob", matching how dumpBlock writes them.
const char* blockClassWord(int typeId) {
    return typeId >= 0 && typeId <= 10 ? classWords[typeId] : "blob";
}

// The index of the matching word is the type id passed to VQ::FileBlock::create; -1 makes
// parseBlock report an unknown class.
int blockClassFromWord(const std::string& word) {
    for (int i = 0; i <= 10; ++i) {
        if (word == classWords[i])
            return i;
    }
    return -1;
}

// The name table comes first, one quoted name per line, and only when it has entries; the root
// block tree follows from depth 0.
std::string dumpFileBlock(const VQ::FileBlockFile& file) {
    std::string out;
    if (!file.names.empty()) {
        out += "names = [\n";
        for (const auto& name : file.names)
            out += "  " + quote(name) + "\n";
        out += "]\n";
    }
    if (file.root)
        dumpBlock(*file.root, 0, out);
    return out;
}

// "names" is not a class word, so a leading word "names" can only open the table. After that
// optional table, exactly one root block must follow, parsed at container depth 1, and any further
// token is an error.
VQ::FileBlockFile parseFileBlockText(const std::string& text, const std::string& sourceName) {
    TextLexer lex(text, sourceName);
    VQ::FileBlockFile file;
    if (lex.peek().kind == Token::Kind::Word && lex.peek().text == "names") {
        lex.next();
        lex.expect("=");
        lex.expect("[");
        while (!lex.accept("]")) {
            const Token t = lex.next();
            if (t.kind != Token::Kind::String)
                lex.fail(t, "expected a quoted name or ']'");
            file.names.push_back(t.text);
        }
    }
    file.root = parseBlock(lex, 1);
    if (!lex.atEnd())
        lex.fail(lex.peek(), "text after the root block");
    return file;
}

// Serialises through FileBlockFile::write into memory; fileBlockFromBytes reads the same bytes
// back with FileBlockFile::read.
std::vector<std::uint8_t> fileBlockBytes(const VQ::FileBlockFile& file) {
    VQ::MemoryWriter writer;
    file.write(writer);
    return writer.getBytes();
}

// Nothing here catches, so anything FileBlockFile::read throws reaches the caller unchanged.
VQ::FileBlockFile fileBlockFromBytes(const std::vector<std::uint8_t>& bytes) {
    VQ::MemoryReader reader(bytes);
    VQ::FileBlockFile file;
    file.read(reader);
    return file;
}

} // namespace DataTool

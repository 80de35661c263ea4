// The XML reader's tokeniser and tree builder; see XMLParser.h.
//
// A token is text (up to the next '<'), a comment ('<!' up to a '-->' that
// makes it at least 7 characters long) or a tag ('<' up to the first '>' that
// is not inside a quoted attribute value). Inside tags, line feeds count as
// blanks, and blanks may stand around the '=' of an attribute.
#include "engine/core/XMLParser.h"

#include "engine/core/Log.h"
#include "engine/core/XMLFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>

namespace VQ {

// The nodes of one document (each with its shared-pointer control block) come
// from a few large blocks instead of one heap allocation each. Every node
// holds the arena, so it lives until the last node of the document is gone,
// whoever holds that node. Only the parsing thread allocates; freeing a node
// gives nothing back (the blocks go with the arena).
class XMLParser::NodeArena {
public:
    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    ~NodeArena()
    {
        for (void* block : blocks)
            ::operator delete(block);
    }

    void* allocate(std::size_t size, std::size_t alignment)
    {
        std::size_t offset = (used + alignment - 1) & ~(alignment - 1);
        if (blocks.empty() || offset + size > blockSize) {
            // Large requests get a block of their own.
            const std::size_t wanted = size > BlockSize ? size : BlockSize;
            blocks.push_back(::operator new(wanted));
            blockSize = wanted;
            offset = 0;
        }
        used = offset + size;
        return static_cast<char*>(blocks.back()) + offset;
    }

private:
    // Enough for about a hundred nodes; small files use one block.
    static constexpr std::size_t BlockSize = 16384;
    std::vector<void*> blocks;
    std::size_t blockSize = 0;
    std::size_t used = 0;
};

namespace {

// The allocator that places a node and its control block in the arena.
template <class T>
struct ArenaAllocator {
    using value_type = T;
    std::shared_ptr<XMLParser::NodeArena> arena;

    explicit ArenaAllocator(std::shared_ptr<XMLParser::NodeArena> arenaIn) : arena(std::move(arenaIn)) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena)
    {
    }
    T* allocate(std::size_t count) { return static_cast<T*>(arena->allocate(sizeof(T) * count, alignof(T))); }
    void deallocate(T*, std::size_t) {}
    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const
    {
        return arena == other.arena;
    }
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool endsName(char c)
{
    return isBlank(c) || c == '/' || c == '>';
}

// The first '>' at or after `from` that is not inside a quoted attribute
// value (a quote opens a value only right after '=' and blanks).
std::size_t findTagEnd(std::string_view token, std::size_t from)
{
    char quote = 0;
    bool afterEquals = false;
    for (std::size_t i = from; i < token.size(); ++i) {
        char c = token[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '>') {
            return i;
        } else if (c == '=') {
            afterEquals = true;
        } else if (afterEquals) {
            if (c == '"' || c == '\'') {
                quote = c;
                afterEquals = false;
            } else if (!isBlank(c)) {
                afterEquals = false;
            }
        }
    }
    return std::string_view::npos;
}

// A tag name from `pos`: blanks skipped, then up to a blank, '/' or '>'.
// Empty when '>' comes first or when the name runs to the end of the token.
std::string_view readTagName(std::string_view token, std::size_t& pos)
{
    const std::size_t n = token.size();
    while (pos < n && isBlank(token[pos]))
        ++pos;
    if (pos < n && token[pos] == '>')
        return {};
    std::size_t start = pos;
    while (pos < n && !endsName(token[pos]))
        ++pos;
    if (pos >= n)
        return {};
    return token.substr(start, pos - start);
}

// Characters the tag scanner must stop at outside quoted values.
struct TagStops {
    bool stop[256] = {};
    constexpr TagStops()
    {
        stop[static_cast<unsigned char>('>')] = true;
        stop[static_cast<unsigned char>('=')] = true;
        stop[static_cast<unsigned char>('\r')] = true;
    }
};
constexpr TagStops tagStops;

// Where the first byte that is not text stands in `token`: a control
// character other than tab, line feed and carriage return, or a byte that is
// not part of a well-formed UTF-8 sequence (overlong forms, surrogates and
// code points above 0x10FFFF included). npos when there is none. Every token
// ends before '<' or after '>', so no sequence runs across two tokens.
std::size_t firstBadByte(std::string_view token)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(token.data());
    const std::size_t n = token.size();
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    std::size_t i = 0;
    while (i < n) {
        // Eight bytes at a time while they are all from 0x20 to 0x7F.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((((word - ones * 0x20) & ~word) | word) & highBits) {
                // Some byte is below 0x20 or above 0x7F: look at each.
            } else {
                i += 8;
                continue;
            }
        }
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return i;
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return i;
        }
        if (n - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return i;
        for (std::size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

// Reads the attributes of a start or empty-element tag from `pos` on.
void readAttributes(std::string_view token, std::size_t pos, std::vector<XMLParser::RawAttribute>& found,
    std::deque<std::string>& decoded, std::string_view source)
{
    const std::size_t n = token.size();
    while (pos < n) {
        while (pos < n && isBlank(token[pos]))
            ++pos;
        if (pos >= n)
            break;
        // The name runs up to the '=', blanks before it left out.
        const std::size_t nameStart = pos;
        // Names are short: a plain loop beats a library search.
        while (pos < n && token[pos] != '=')
            ++pos;
        if (pos >= n)
            break;
        std::size_t nameEnd = pos;
        while (nameEnd > nameStart && isBlank(token[nameEnd - 1]))
            --nameEnd;
        std::size_t p = pos + 1;
        while (p < n && isBlank(token[p]))
            ++p;
        if (p >= n)
            break;
        // A quoted value runs to its closing quotation mark (or the end of the
        // token); any other value up to a blank or '>'.
        std::size_t valueStart = p;
        std::size_t valueEnd = p;
        if (token[p] == '"' || token[p] == '\'') {
            valueStart = p + 1;
            const void* close = std::memchr(token.data() + valueStart, token[p], n - valueStart);
            valueEnd = close ? static_cast<std::size_t>(static_cast<const char*>(close) - token.data()) : n;
            pos = close ? valueEnd + 1 : n;
        } else {
            while (valueEnd < n && !isBlank(token[valueEnd]) && token[valueEnd] != '>')
                ++valueEnd;
            pos = valueEnd;
        }
        if (nameEnd == nameStart)
            continue;
        std::string_view rawName = token.substr(nameStart, nameEnd - nameStart);
        std::string_view rawValue = token.substr(valueStart, valueEnd - valueStart);
        // Between the name and the value stand only '=', blanks and a quote,
        // so one search covers both.
        const auto order = static_cast<std::uint32_t>(found.size());
        const std::size_t span = valueEnd - nameStart;
        bool references = false;
        if (span > 32) {
            references = std::memchr(token.data() + nameStart, '&', span) != nullptr;
        } else {
            for (std::size_t i = nameStart; i < valueEnd; ++i)
                references |= token[i] == '&';
        }
        if (!references) {
            found.push_back({rawName, rawValue, order, -1});
            continue;
        }
        // Decoded texts live in a deque, whose elements never move, so the
        // views into them stay valid until the tag is done.
        const auto index = static_cast<std::int32_t>(decoded.size());
        std::string& name = decoded.emplace_back();
        std::string& value = decoded.emplace_back();
        if (XMLFile::decodeEntitiesInto(rawName, name, source) && XMLFile::decodeEntitiesInto(rawValue, value, source))
            found.push_back({name, value, order, index});
    }
}

} // namespace

void XMLParser::feed(const char* data, std::size_t size)
{
    const char* p = data;
    const char* const end = data + size;
    const char* start = p; // where the current token's bytes in this piece begin

    auto complete = [&](const char* tokenEnd) {
        // Text is searched for carriage returns when it is used; tags were
        // searched while they were scanned; comments are skipped.
        const bool mayHoldCR = kind == Token::Text || (kind == Token::Tag && carriageReturn);
        const bool endsTag = kind == Token::Tag;
        if (pending.empty()) {
            processToken(std::string_view(start, static_cast<std::size_t>(tokenEnd - start)), mayHoldCR, endsTag);
        } else {
            pending.append(start, tokenEnd);
            processToken(pending, mayHoldCR, endsTag);
            pending.clear();
        }
        kind = Token::None;
    };

    while (p < end) {
        switch (kind) {
        case Token::None:
            start = p;
            tokenStart = fed + static_cast<std::uint64_t>(p - data);
            carriageReturn = false;
            if (*p == '<') {
                kind = Token::Open;
                ++p;
            } else {
                kind = Token::Text;
            }
            break;
        case Token::Open:
            // The character after '<' decides between a comment and a tag.
            if (*p == '!') {
                kind = Token::Comment;
                hyphens = 0;
                commentLength = 1;
            } else {
                kind = Token::Tag;
                quote = 0;
                afterEquals = false;
            }
            break;
        case Token::Text: {
            const void* lt = std::memchr(p, '<', static_cast<std::size_t>(end - p));
            if (!lt) {
                p = end;
            } else {
                p = static_cast<const char*>(lt);
                complete(p);
            }
            break;
        }
        case Token::Comment:
            while (p < end) {
                char c = *p++;
                ++commentLength;
                if (c == '>' && hyphens >= 2 && commentLength >= 7) {
                    complete(p);
                    break;
                }
                hyphens = c == '-' ? hyphens + 1 : 0;
            }
            break;
        case Token::Tag:
            while (p < end) {
                if (quote) {
                    // Library searches: values can be long (texts, paths).
                    const void* close = std::memchr(p, quote, static_cast<std::size_t>(end - p));
                    const char* stop = close ? static_cast<const char*>(close) : end;
                    if (!carriageReturn && std::memchr(p, '\r', static_cast<std::size_t>(stop - p)))
                        carriageReturn = true;
                    p = stop;
                    if (p == end)
                        break;
                    quote = 0;
                    ++p;
                    continue;
                }
                if (!afterEquals) {
                    while (p < end && !tagStops.stop[static_cast<unsigned char>(*p)])
                        ++p;
                    if (p == end)
                        break;
                }
                const char c = *p++;
                if (c == '>') {
                    complete(p);
                    break;
                }
                if (c == '\r') {
                    carriageReturn = true;
                } else if (c == '=') {
                    afterEquals = true;
                } else if (afterEquals) {
                    if (c == '"' || c == '\'') {
                        quote = c;
                        afterEquals = false;
                    } else if (!isBlank(c)) {
                        afterEquals = false;
                    }
                }
            }
            break;
        }
    }
    if (kind != Token::None)
        pending.append(start, end);
    fed += size;
}

std::shared_ptr<XMLNode> XMLParser::finish()
{
    if (kind != Token::None) {
        std::string last;
        last.swap(pending);
        kind = Token::None;
        processToken(last, true, false);
    }
    stack.clear();
    pending.clear();
    return std::move(result);
}

std::shared_ptr<XMLNode> XMLParser::parseText(std::string_view text, std::string sourceName)
{
    XMLParser parser(std::move(sourceName));
    parser.feed(text.data(), text.size());
    return parser.finish();
}

void XMLParser::checkEncoding(std::string_view token)
{
    const std::size_t bad = firstBadByte(token);
    if (bad == std::string_view::npos)
        return;
    // Once per file: a damaged file should not flood the log, and the first
    // place tells where the damage starts.
    encodingReported = true;
    const std::string shown = logExcerpt(token.substr(bad));
    const auto at = static_cast<unsigned long long>(tokenStart + bad);
    if (source.empty())
        logMessage(LogProblem, "Invalid encoding at byte %llu: %s", at, shown.c_str());
    else
        logMessage(LogProblem, "Invalid encoding in: %s, byte %llu: %s", source.c_str(), at, shown.c_str());
}

void XMLParser::processToken(std::string_view token, bool mayHoldCR, bool endsTag)
{
    if (!encodingReported)
        checkEncoding(token);
    if (mayHoldCR && token.find('\r') != std::string_view::npos) {
        scratch.clear();
        for (char c : token) {
            if (c != '\r')
                scratch += c;
        }
        token = scratch;
    }
    if (token.empty() || token == "\n")
        return;
    std::size_t first = token.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return;
    if (token[first] != '<') {
        // Text: the whole token, white space included, replaces the text of
        // the open element; text outside every element is ignored.
        if (!stack.empty())
            stack.back()->text.assign(token);
        return;
    }
    if (first + 1 < token.size()) {
        char next = token[first + 1];
        if (next == '/') {
            endElement(token.substr(first + 2));
            return;
        }
        // Comments, declarations and processing instructions are skipped.
        if (next == '!' || next == '?')
            return;
    }
    std::size_t gt = endsTag ? token.size() - 1 : findTagEnd(token, first + 1);
    if (gt == std::string_view::npos) {
        const std::string shown = logExcerpt(token);
        if (source.empty())
            logMessage(LogProblem, "Invalid tag: %s", shown.c_str());
        else
            logMessage(LogProblem, "Invalid tag in %s: %s", source.c_str(), shown.c_str());
        return;
    }
    startElement(token.substr(first), gt - first, token[gt - 1] == '/');
}

void XMLParser::startElement(std::string_view token, std::size_t gt, bool empty)
{
    std::size_t pos = 1;
    std::string_view name = readTagName(token, pos);
    if (name.empty())
        return;
    if (!arena)
        arena = std::make_shared<NodeArena>();
    auto node = std::allocate_shared<XMLNode>(ArenaAllocator<XMLNode>(arena));
    node->name.assign(name);
    rawAttributes.clear();
    decodedTexts.clear();
    readAttributes(token.substr(0, gt + 1), pos, rawAttributes, decodedTexts, source);
    if (!rawAttributes.empty())
        storeAttributes(*node);
    if (empty)
        attach(std::move(node));
    else
        stack.push_back(std::move(node));
}

void XMLParser::storeAttributes(XMLNode& node)
{
    // Sorted by name, and among equal names by document order, so that the
    // last of each run is the value that counts. Elements have a few
    // attributes; only many of them need the general sort.
    const auto before = [](const RawAttribute& a, const RawAttribute& b) {
        return a.name < b.name || (a.name == b.name && a.order < b.order);
    };
    if (rawAttributes.size() <= 16) {
        for (std::size_t i = 1; i < rawAttributes.size(); ++i) {
            const RawAttribute moving = rawAttributes[i];
            std::size_t j = i;
            for (; j > 0 && before(moving, rawAttributes[j - 1]); --j)
                rawAttributes[j] = rawAttributes[j - 1];
            rawAttributes[j] = moving;
        }
    } else {
        std::sort(rawAttributes.begin(), rawAttributes.end(), before);
    }
    std::vector<XMLAttributes::value_type>& entries = node.attributes.entriesForReader();
    entries.clear();
    entries.reserve(rawAttributes.size());
    for (std::size_t i = 0; i < rawAttributes.size(); ++i) {
        const RawAttribute& raw = rawAttributes[i];
        if (i + 1 < rawAttributes.size() && rawAttributes[i + 1].name == raw.name)
            continue;
        if (raw.decoded >= 0) {
            // Decoded texts are moved over, not copied.
            const auto at = static_cast<std::size_t>(raw.decoded);
            entries.emplace_back(std::move(decodedTexts[at]), std::move(decodedTexts[at + 1]));
        } else {
            entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(raw.name),
                std::forward_as_tuple(raw.value));
        }
    }
}

void XMLParser::endElement(std::string_view afterSlash)
{
    std::size_t pos = 0;
    std::string_view name = readTagName(afterSlash, pos);
    if (name.empty() || stack.empty() || stack.back()->name != name)
        return;
    std::shared_ptr<XMLNode> node = std::move(stack.back());
    stack.pop_back();
    attach(std::move(node));
}

void XMLParser::attach(std::shared_ptr<XMLNode> node)
{
    if (stack.empty())
        result = std::move(node);
    else
        stack.back()->children.push_back(std::move(node));
}

} // namespace VQ

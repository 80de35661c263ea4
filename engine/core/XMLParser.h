// The XML reader's tokeniser and tree builder, fed with bytes in pieces of
// any size. Private to the XML reader (XMLFile); tests and the fuzz target
// use it directly. One parser belongs to one thread.
#pragma once

#include "engine/core/XMLNode.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VQ {

class XMLParser {
public:
    // `source` names the file in log lines (empty: the lines name none).
    explicit XMLParser(std::string sourceName = {}) : source(std::move(sourceName)) {}

    // Takes the next bytes of the file; a token may run across pieces.
    void feed(const char* data, std::size_t size);
    // Ends the file: an unfinished token is handled like a complete one.
    // Returns the last element that closed at the top level (empty when none);
    // elements still open are dropped.
    std::shared_ptr<XMLNode> finish();

    // Parses a whole text at once.
    static std::shared_ptr<XMLNode> parseText(std::string_view text, std::string sourceName = {});

    // Where the nodes of one document are placed.
    class NodeArena;

    // One attribute as read, before it is stored: its place in the tag
    // decides which of a repeated name wins.
    struct RawAttribute {
        std::string_view name;
        std::string_view value;
        std::uint32_t order;
        // Index of the decoded name in decodedTexts (the value follows it),
        // or -1 when the views point into the token.
        std::int32_t decoded;
    };

private:
    enum class Token : unsigned char { None, Open, Text, Comment, Tag };

    // `mayHoldCR` false: the token is known to hold no carriage return.
    // `endsTag`: the tokeniser ended the token at the tag's closing '>'.
    void processToken(std::string_view token, bool mayHoldCR, bool endsTag);
    // Logs the first byte of the file that is not text (see XMLParser.cpp).
    void checkEncoding(std::string_view token);
    void startElement(std::string_view token, std::size_t gt, bool empty);
    void endElement(std::string_view token);
    void attach(std::shared_ptr<XMLNode> node);
    void storeAttributes(XMLNode& node);

    std::string source;
    // Bytes fed so far, and where the current token starts in the file.
    std::uint64_t fed = 0;
    std::uint64_t tokenStart = 0;
    // The file's encoding is reported once, at its first bad byte.
    bool encodingReported = false;
    Token kind = Token::None;
    // Tag scanning state, kept across pieces: inside a quoted value (the
    // quote character), or just after '=' where a quote opens a value.
    char quote = 0;
    bool afterEquals = false;
    bool carriageReturn = false;
    // Comment scanning state: hyphens just read and the token's length.
    int hyphens = 0;
    std::size_t commentLength = 0;
    std::string pending;
    std::string scratch;
    // The attributes of the tag being read, as views into the token (or into
    // decodedTexts when they held references).
    std::vector<RawAttribute> rawAttributes;
    std::deque<std::string> decodedTexts;
    std::vector<std::shared_ptr<XMLNode>> stack;
    std::shared_ptr<XMLNode> result;
    std::shared_ptr<NodeArena> arena;
};

} // namespace VQ

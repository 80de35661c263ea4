// Tokens of the data tool's text formats (see TextLexer.h).
#include "tools/datatool/TextLexer.h"

#include "engine/core/Log.h"

#include <cctype>
#include <cstring>

namespace DataTool {
namespace {

// -1 marks a character that is not a hexadecimal digit, which the \x escape rejects.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// '-' and digits can appear inside a word but never start one, because a leading digit, '-' or '+'
// is taken by the number branch first.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':' || c == '-';
}

} // namespace

// The whole text is turned into tokens up front, so a bad character or an unclosed string throws
// before any parsing starts. Lines are counted from 1.
TextLexer::TextLexer(const std::string& text, std::string sourceName) : sourceName_(std::move(sourceName)) {
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
            ++i;
        } else if (c == '#') {
            while (i < n && text[i] != '\n')
                ++i;
        } else if (std::strchr("{}[]()=@", c)) {
            tokens_.push_back({Token::Kind::Punct, std::string(1, c), line});
            ++i;
        } else if (c == '"') {
            Token t{Token::Kind::String, {}, line};
            ++i;
            bool closed = false;
            while (i < n) {
                const char d = text[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A quoted string cannot span lines. A raw newline inside one is an error.
                if (d == '\n')
                    fail(line, "a quoted string runs past the end of its line");
                if (d != '\\') {
                    t.text.push_back(d);
                    continue;
                }
                // A backslash at the very end of the text leaves `closed` false, which is reported
                // below as an unclosed string.
                if (i >= n)
                    break;
                const char e = text[i++];
                switch (e) {
                case '"': t.text.push_back('"'); break;
                case '\\': t.text.push_back('\\'); break;
                case 'n': t.text.push_back('\n'); break;
                case 't': t.text.push_back('\t'); break;
                case 'x': {
                    // Both digits are bounds-checked before they are read. For example, "\x41"
                    // gives hi 4 and lo 1, so 4 * 16 + 1 = 65.
                    const int hi = i < n ? hexValue(text[i]) : -1;
                    const int lo = i + 1 < n ? hexValue(text[i + 1]) : -1;
                    if (hi < 0 || lo < 0)
                        fail(line, "\\x needs two hexadecimal digits");
                    t.text.push_back(static_cast<char>(hi * 16 + lo));
                    i += 2;
                    break;
                }
                default: fail(line, "unknown escape \\" + VQ::logExcerpt(std::string_view(&e, 1)));
                }
            }
            if (!closed)
                fail(line, "a quoted string is not closed");
            tokens_.push_back(std::move(t));
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') {
            const std::size_t start = i++;
            while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                             ((text[i] == '-' || text[i] == '+') && (text[i - 1] == 'e' || text[i - 1] == 'E'))))
                ++i;
            tokens_.push_back({Token::Kind::Number, text.substr(start, i - start), line});
        } else if (isWordChar(c)) {
            const std::size_t start = i;
            while (i < n && isWordChar(text[i]))
                ++i;
            tokens_.push_back({Token::Kind::Word, text.substr(start, i - start), line});
        } else {
            fail(line, "unexpected character '" + VQ::logExcerpt(std::string_view(&c, 1)) + "'");
        }
    }
    // The End token always comes last and carries the final line number for end-of-text errors.
    tokens_.push_back({Token::Kind::End, {}, line});
}

// The position never moves past the End token. Calling next() again at the end keeps returning
// End, and peek() stays valid.
Token TextLexer::next() {
    Token t = tokens_[pos_];
    if (pos_ + 1 < tokens_.size())
        ++pos_;
    return t;
}

bool TextLexer::peekIs(const char* p) const {
    return peek().kind == Token::Kind::Punct && peek().text == p;
}

void TextLexer::expect(const char* p) {
    if (!peekIs(p))
        fail(peek(), std::string("expected '") + p + "' but found '" + VQ::logExcerpt(peek().text) + "'");
    next();
}

bool TextLexer::accept(const char* p) {
    if (!peekIs(p))
        return false;
    next();
    return true;
}

void TextLexer::fail(int line, const std::string& message) const {
    throw SourceError(sourceName_ + ":" + std::to_string(line) + ": " + message);
}

// Writes the escapes the lexer reads back, so the result lexes to the same bytes. Other control
// bytes and bytes from 0x7f upward use two lowercase hex digits; for example, 0x7f becomes \x7f.
std::string quote(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u >= 0x7f) {
            out += "\\x";
            out.push_back(digits[u >> 4]);
            out.push_back(digits[u & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

} // namespace DataTool

// Splits the data tool's text formats into tokens: words, quoted strings,
// numbers and the punctuation { } [ ] ( ) = @. '#' starts a comment to the
// end of the line; commas count as blanks. Errors name the source and line.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace DataTool {

// A problem in a text source; what() is "source:line: message".
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Token {
    enum class Kind { Word, String, Number, Punct, End };
    Kind kind = Kind::End;
    std::string text; // the word, the decoded string, the number as written, or the punctuation
    int line = 0;
};

class TextLexer {
public:
    TextLexer(const std::string& text, std::string sourceName);

    const Token& peek() const { return tokens_[pos_]; }
    Token next();
    bool atEnd() const { return peek().kind == Token::Kind::End; }
    // Takes the punctuation `p` or fails.
    void expect(const char* p);
    // Takes the punctuation `p` when it comes next.
    bool accept(const char* p);
    bool peekIs(const char* p) const;

    [[noreturn]] void fail(int line, const std::string& message) const;
    [[noreturn]] void fail(const Token& at, const std::string& message) const { fail(at.line, message); }

private:
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::string sourceName_;
};

// Escapes a byte string for a quoted token: \" \\ \n \t and \xNN for other
// bytes outside printable ASCII.
std::string quote(const std::string& bytes);

} // namespace DataTool

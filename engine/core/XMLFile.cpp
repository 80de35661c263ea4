// XML files: loading through the file readers, and entity references.
#include "engine/core/XMLFile.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Unicode.h"
#include "engine/core/XMLParser.h"

#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

namespace VQ {
namespace {

struct NamedEntity {
    std::string_view name;
    char character;
};

// The only named entities the reader knows; a constant table, so there is
// nothing to build or guard.
constexpr NamedEntity namedEntities[] = {
    {"lt", '<'},
    {"gt", '>'},
    {"quot", '"'},
    {"amp", '&'},
    {"apos", '\''},
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code point of a numeric reference ("#65", "#x41"); false when the text
// is no number, or the number is 0, a surrogate or above 0x10FFFF.
bool numericReference(std::string_view reference, uint32_t& codePoint)
{
    const bool hex = reference.size() >= 2 && reference[1] == 'x';
    std::string_view digits = reference.substr(hex ? 2 : 1);
    if (digits.empty())
        return false;
    uint32_t value = 0;
    for (char c : digits) {
        int digit = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        if (value > 0x10FFFF)
            return false;
    }
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    codePoint = value;
    return true;
}

// Bytes read from the file at a time; tokens run across refills.
constexpr std::size_t ChunkSize = 16384;

} // namespace

std::shared_ptr<XMLNode> XMLFile::load(const std::string& path)
{
    if (path.empty()) {
        logMessage(LogProblem, "Cannot open empty path.");
        return nullptr;
    }
    // The one lookup of every file: the preferences folder first, then the
    // assets, and a copy there that cannot be read is not passed over. A
    // copy in the preferences folder is named in full, so that a damaged one
    // can be found and removed.
    std::shared_ptr<FileReader> reader = openFile(path);
    if (!reader || !reader->isOpen()) {
        logMessage(LogProblem, "Could not open %s", path.c_str());
        return nullptr;
    }
    return parse(*reader, contentFileName(path));
}

std::shared_ptr<XMLNode> XMLFile::parse(FileReader& reader, const std::string& source)
{
    if (!reader.isOpen())
        return nullptr;
    XMLParser parser(source);
    std::vector<char> buffer(ChunkSize);
    try {
        // Refill only while the reader is not at its end, so the parse never
        // reads past it; a reader that stops giving bytes ends the file too.
        while (!reader.isEndOfFile()) {
            std::int32_t got = reader.read(buffer.data(), buffer.size());
            if (got <= 0)
                break;
            parser.feed(buffer.data(), static_cast<std::size_t>(got));
        }
    } catch (const std::exception& e) {
        if (source.empty())
            logMessage(LogProblem, "XMLFile: Cannot read the file: %s", e.what());
        else
            logMessage(LogProblem, "XMLFile: Cannot read %s: %s", source.c_str(), e.what());
        return nullptr;
    }
    return parser.finish();
}

bool XMLFile::decodeEntities(std::string& text)
{
    if (text.find('&') == std::string::npos)
        return true;
    std::string out;
    if (!decodeEntitiesInto(text, out))
        return false;
    text.swap(out);
    return true;
}

bool XMLFile::decodeEntitiesInto(std::string_view text, std::string& out, std::string_view source)
{
    out.clear();
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos) {
        out.assign(text);
        return true;
    }
    // One pass into the output, so the work grows with the text's length
    // however many references it holds. Log lines name the reference, not
    // the text around it: a broken file could otherwise fill the log.
    out.reserve(text.size());
    out.append(text.substr(0, amp));
    std::size_t semicolon = 0;
    while (true) {
        if (semicolon <= amp)
            semicolon = text.find(';', amp + 1);
        if (semicolon == std::string_view::npos) {
            const std::string shown = logExcerpt(text);
            if (source.empty())
                logMessage(LogProblem, "Invalid encoding in: %s", shown.c_str());
            else
                logMessage(LogProblem, "Invalid encoding in: %.*s: %s", static_cast<int>(source.size()), source.data(),
                    shown.c_str());
            return false;
        }
        std::string_view reference = text.substr(amp + 1, semicolon - amp - 1);
        std::size_t resume;
        bool known = false;
        if (!reference.empty() && reference[0] == '#') {
            uint32_t codePoint = 0;
            known = numericReference(reference, codePoint) && Unicode::appendUtf8(out, codePoint);
        } else {
            for (const NamedEntity& entity : namedEntities) {
                if (entity.name == reference) {
                    out += entity.character;
                    known = true;
                    break;
                }
            }
        }
        if (known) {
            resume = semicolon + 1;
        } else {
            // Left as written; scanning goes on after the '&'.
            const std::string shown = logExcerpt(reference, 40);
            if (source.empty())
                logMessage(LogProblem, "XMLFile: Unknown encoded character. code: %s", shown.c_str());
            else
                logMessage(LogProblem, "XMLFile: Unknown encoded character in %.*s. code: %s",
                    static_cast<int>(source.size()), source.data(), shown.c_str());
            out += '&';
            resume = amp + 1;
        }
        // The replacement is never scanned again, so "&amp;lt;" gives "&lt;"
        // and not "<".
        amp = text.find('&', resume);
        out.append(text.substr(resume, amp == std::string_view::npos ? std::string_view::npos : amp - resume));
        if (amp == std::string_view::npos)
            break;
    }
    return true;
}

} // namespace VQ

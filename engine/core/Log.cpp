// Debug log and fatal errors on the platform's debug output. Every line is
// made safe where it is built, whatever the message's arguments hold: each
// byte that is not printable ASCII shows as \xNN, so a message is one line
// and sends no control sequence to a terminal; a line too long for the
// buffer takes what it must from the middle of its paths before its end is
// cut, so that what follows a path (a reason) still shows.
#include "engine/core/Log.h"

#include "engine/core/Files.h"
#include "engine/platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace VQ {
namespace {

std::atomic<LogObserver> logObserver{nullptr};
std::atomic<bool> logQuiet{false};
std::atomic<FatalHandler> fatalHandler{nullptr};

constexpr int FatalLevel = 0;

// Characters of text a line holds before its newline.
constexpr std::size_t LineTextLength = 254;
// The most of a message's text that is formatted at all; no message of the
// program comes near it (a path is at most 4096 bytes).
constexpr std::size_t FormattedLength = 65536;
// A path (see splitAtPaths) that a line too long takes characters from
// keeps at least this many: its start, "..." and its end (the file's name).
// The first path of a line names what the message is about and keeps more.
constexpr std::size_t ShortestPath = 40;
constexpr std::size_t ShortestFirstPath = 120;

constexpr char Cut[] = "...";

bool isPrintable(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

// How many characters a byte shows as: itself, or \xNN.
std::size_t shownWidth(unsigned char c)
{
    return isPrintable(c) ? 1 : 4;
}

std::size_t shownWidth(std::string_view text)
{
    std::size_t width = 0;
    for (char c : text)
        width += shownWidth(static_cast<unsigned char>(c));
    return width;
}

// The longest start, or end, of `word` that shows in at most `width` characters.
std::string_view headOf(std::string_view word, std::size_t width)
{
    std::size_t used = 0;
    std::size_t count = 0;
    while (count < word.size() && used + shownWidth(static_cast<unsigned char>(word[count])) <= width)
        used += shownWidth(static_cast<unsigned char>(word[count++]));
    return word.substr(0, count);
}

std::string_view tailOf(std::string_view word, std::size_t width)
{
    std::size_t used = 0;
    std::size_t count = 0;
    while (count < word.size()
        && used + shownWidth(static_cast<unsigned char>(word[word.size() - 1 - count])) <= width)
        used += shownWidth(static_cast<unsigned char>(word[word.size() - 1 - count++]));
    return word.substr(word.size() - count);
}

// A piece of a line's text: a path, or the text around paths.
struct Piece {
    std::string_view text;
    bool path;
};

// Where a path that starts in one of the program's two folders begins in
// `text`, at or after `from`, and how long the folder is; npos when none
// does. Those folders come from the user's home and the executable's place
// and may hold spaces, so a word cannot tell where such a path starts; the
// folder can. The names under it are the program's own, without spaces.
// Both folders are set at start-up before any other thread runs (Files.h),
// and are read here only for a line too long.
std::pair<std::size_t, std::size_t> findFolderPath(std::string_view text, std::size_t from)
{
    std::pair<std::size_t, std::size_t> found{std::string_view::npos, 0};
    for (const std::string* folder : {&preferencesFolder, &assetsFolder}) {
        // A folder that is not an absolute path (unset, or "assets" in a
        // test) would match ordinary words.
        if (folder->size() < 2 || folder->front() != '/')
            continue;
        const std::size_t at = text.find(*folder, from);
        if (at < found.first || (at == found.first && at != std::string_view::npos && folder->size() > found.second))
            found = {at, folder->size()};
    }
    return found;
}

// Splits `text` around its spaces into words, a word holding a '/' being a
// path.
void addWords(std::string_view text, std::vector<Piece>& pieces)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == start) {
            pieces.push_back({text.substr(start, 1), false});
            ++start;
            continue;
        }
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = text.substr(start, end - start);
        pieces.push_back({word, word.find('/') != std::string_view::npos});
        start = end;
    }
}

// The paths of `text` and the text between them: each path that starts in
// the preferences or the assets folder, spaces or not, runs to the end of
// the word after the folder; any other word that holds a '/' is a path too.
void splitAtPaths(std::string_view text, std::vector<Piece>& pieces)
{
    std::size_t position = 0;
    while (position < text.size()) {
        const auto [at, folderLength] = findFolderPath(text, position);
        if (at == std::string_view::npos) {
            addWords(text.substr(position), pieces);
            return;
        }
        addWords(text.substr(position, at - position), pieces);
        std::size_t end = text.find(' ', at + folderLength);
        if (end == std::string_view::npos)
            end = text.size();
        pieces.push_back({text.substr(at, end - at), true});
        position = end;
    }
}

// The pieces of `text` that make its line when it shows `excess` characters
// more than the line holds: the paths give up their middles, the last path
// first, each only what is still missing and at most down to ShortestPath
// (the first one down to ShortestFirstPath), until the text fits or no path
// has more to give. A path cut keeps a third of what it shows at its start
// and the rest at its end.
void shortenPaths(std::string_view text, std::size_t excess, std::vector<std::string_view>& shown)
{
    std::vector<Piece> pieces;
    splitAtPaths(text, pieces);
    std::vector<std::size_t> targets(pieces.size()); // as each will show
    for (std::size_t i = 0; i < pieces.size(); ++i)
        targets[i] = shownWidth(pieces[i].text);
    const auto firstPath = std::find_if(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.path; })
        - pieces.begin();
    for (std::size_t i = pieces.size(); i-- > 0 && excess > 0;) {
        const std::size_t shortest = static_cast<std::ptrdiff_t>(i) == firstPath ? ShortestFirstPath : ShortestPath;
        if (!pieces[i].path || targets[i] <= shortest)
            continue;
        const std::size_t given = std::min(excess, targets[i] - shortest);
        targets[i] -= given;
        excess -= given;
    }
    shown.clear();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i].text;
        if (targets[i] == shownWidth(piece)) {
            shown.push_back(piece);
            continue;
        }
        const std::size_t kept = targets[i] - (sizeof Cut - 1);
        shown.push_back(headOf(piece, kept / 3));
        shown.push_back(Cut);
        shown.push_back(tailOf(piece, kept - kept / 3));
    }
}

// Writes the pieces into the buffer as they show, cut after LineTextLength
// characters but never inside an escape, then the newline and the zero.
std::size_t finishLine(char (&buffer)[256], const std::string_view* pieces, std::size_t count)
{
    static const char hex[] = "0123456789ABCDEF";
    std::size_t size = 0;
    bool full = false;
    for (std::size_t p = 0; p < count && !full; ++p) {
        for (char ch : pieces[p]) {
            const auto c = static_cast<unsigned char>(ch);
            if (size + shownWidth(c) > LineTextLength) {
                full = true;
                break;
            }
            if (isPrintable(c)) {
                buffer[size++] = ch;
            } else {
                buffer[size++] = '\\';
                buffer[size++] = 'x';
                buffer[size++] = hex[c >> 4];
                buffer[size++] = hex[c & 15];
            }
        }
    }
    buffer[size] = '\n';
    buffer[size + 1] = '\0';
    return size + 1;
}

std::size_t lineFromText(char (&buffer)[256], std::string_view text)
{
    const std::size_t width = shownWidth(text);
    if (width <= LineTextLength)
        return finishLine(buffer, &text, 1);
    try {
        std::vector<std::string_view> pieces;
        shortenPaths(text, width - LineTextLength, pieces);
        return finishLine(buffer, pieces.data(), pieces.size());
    } catch (const std::bad_alloc&) {
        return finishLine(buffer, &text, 1);
    }
}

std::size_t formatLine(char (&buffer)[256], const char* format, va_list args) __attribute__((format(printf, 2, 0)));

std::size_t formatLine(char (&buffer)[256], const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    char first[256];
    const int length = std::vsnprintf(first, sizeof first, format, args);
    std::size_t size = 0;
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof first) {
        size = lineFromText(buffer, std::string_view(first, static_cast<std::size_t>(length)));
    } else if (length >= 0) {
        // Longer than the line: the whole text, so that its end can show.
        const std::size_t whole = std::min<std::size_t>(static_cast<std::size_t>(length), FormattedLength);
        try {
            std::vector<char> text(whole + 1);
            std::vsnprintf(text.data(), text.size(), format, again);
            size = lineFromText(buffer, std::string_view(text.data(), whole));
        } catch (const std::bad_alloc&) {
            size = lineFromText(buffer, std::string_view(first, sizeof first - 1));
        }
    }
    va_end(again);
    return size;
}

void writeLine(int level, const char* buffer, std::size_t size)
{
    if (size == 0)
        return;
    Platform::writeDebugLine(buffer, size);
    if (LogObserver observer = logObserver.load()) {
        std::string line(buffer, size - 1);
        observer(level, line.c_str());
    }
}

} // namespace

std::string logExcerpt(std::string_view bytes, std::size_t limit)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(limit < bytes.size() * 4 ? limit + 3 : bytes.size() * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool printable = c >= 0x20 && c < 0x7F;
        if (out.size() + (printable ? 1 : 4) > limit) {
            out += "...";
            break;
        }
        if (printable) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::size_t formatLogLine(char (&buffer)[256], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::size_t size = formatLine(buffer, format, args);
    va_end(args);
    return size;
}

void logMessage(int level, const char* format, ...)
{
    if (logQuiet.load(std::memory_order_relaxed))
        return;
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::size_t size = formatLine(buffer, format, args);
    va_end(args);
    writeLine(level, buffer, size);
}

void fatalError(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::size_t size = formatLine(buffer, format, args);
    va_end(args);
    writeLine(FatalLevel, buffer, size);
    if (FatalHandler handler = fatalHandler.load()) {
        if (size > 0)
            buffer[size - 1] = '\0';
        handler(buffer);
    }
    Platform::exitImmediately();
}

void setLogObserver(LogObserver observer)
{
    logObserver.store(observer);
}

void setLogQuiet(bool quiet)
{
    logQuiet.store(quiet);
}

void setFatalHandler(FatalHandler handler)
{
    fatalHandler.store(handler);
}

} // namespace VQ

// Debug log and fatal errors: every diagnostic of the program is one line on
// the debug output (stderr). Any thread may call these at any time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace VQ {

// Log levels: 3 for problems the program survives, 4 for information. The
// level is not written into the line.
constexpr int LogProblem = 3;
constexpr int LogInfo = 4;

// Formats one line (at most 254 characters of text and a newline) and writes
// it. The line is made safe here, whatever the arguments hold (a path from
// the environment, a name from a file): every byte that is not printable
// ASCII shows as \xNN, as logExcerpt shows it, so a message is one line and
// sends nothing a terminal acts on. A text too long for the line first takes
// what it must from the middle of its paths (those in the preferences or
// the assets folder, spaces and all, and any other word holding a '/'), the
// last path first and each only what is still missing, each keeping its
// start and its file name, so that what follows a path (the reason a save
// failed, where a damaged file went) still shows; only then is the end cut,
// never inside an escape.
// A log that cannot be written (its reader has gone) loses the line, and
// nothing else happens.
void logMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes the line like logMessage, then ends the process at once with a
// failure status; no clean-up runs and nothing is saved.
[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How many characters of quoted file content a log line shows at most.
constexpr std::size_t LogExcerptLength = 60;

// Bytes of a file (which may be damaged or made to harm) as a short text
// that is safe to put in a log line: printable ASCII as it is, every other
// byte (control characters, UTF-8 sequences) as \xNN with two hexadecimal
// digits; after `limit` characters, never inside an escape, the rest is cut
// and "..." marks the cut. Every message that quotes file content goes
// through it, so that no file fills a line; what it gives passes the line's
// own escaping unchanged. Any thread.
std::string logExcerpt(std::string_view bytes, std::size_t limit = LogExcerptLength);

// Builds the line exactly as the two routines do: returns the number of bytes
// in `buffer` (text and newline), or 0 on a formatting error. Exposed for tests.
std::size_t formatLogLine(char (&buffer)[256], const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests can watch the lines written (level, line without its newline). The
// observer is called on the logging thread after the line is written; pass
// nullptr to stop. Not for use by the program itself.
using LogObserver = void (*)(int level, const char* line);
void setLogObserver(LogObserver observer);

// Fuzz targets feed broken input by the million and would drown in their own
// log: while quiet, logMessage formats and writes nothing. Fatal errors are
// always written. Any thread. Not for use by the program itself.
void setLogQuiet(bool quiet);

// Fuzz targets feed broken data on purpose, for which a fatal error is the
// right answer; they install a handler that throws, so that one run can go
// on to the next input instead of ending. The handler is called with the
// line (without its newline) after it is written; when it returns, the
// process ends as usual. Not for use by the program itself.
using FatalHandler = void (*)(const char* line);
void setFatalHandler(FatalHandler handler);

} // namespace VQ

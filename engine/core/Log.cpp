// Debug log and fatal errors on the platform's debug output.
#include "engine/core/Log.h"

#include "engine/platform/Platform.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace VQ {
namespace {

std::atomic<LogObserver> logObserver{nullptr};
std::atomic<bool> logQuiet{false};
std::atomic<FatalHandler> fatalHandler{nullptr};

constexpr int FatalLevel = 0;

std::size_t formatLine(char (&buffer)[256], const char* format, va_list args) __attribute__((format(printf, 2, 0)));

std::size_t formatLine(char (&buffer)[256], const char* format, va_list args)
{
    int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (length < 0)
        return 0;
    // The buffer keeps at most 254 characters of text, then the newline.
    std::size_t textLength = length < 255 ? static_cast<std::size_t>(length) : 254;
    buffer[textLength] = '\n';
    buffer[textLength + 1] = '\0';
    return textLength + 1;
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

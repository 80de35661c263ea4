// Collects the log lines written while a test runs (shared test helper).
#include "LogWatch.h"

#include <mutex>

namespace VQTest {

namespace {
std::mutex linesMutex;
std::vector<std::string> lines;

void observe(int level, const char* line) {
    if (level != VQ::LogProblem) return;
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.emplace_back(line);
}
} // namespace

LogWatch::LogWatch() {
    clear();
    VQ::setLogObserver(observe);
}

LogWatch::~LogWatch() { VQ::setLogObserver(nullptr); }

std::vector<std::string> LogWatch::problems() const {
    std::lock_guard<std::mutex> lock(linesMutex);
    return lines;
}

void LogWatch::clear() {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.clear();
}

} // namespace VQTest

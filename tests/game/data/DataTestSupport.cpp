// Helpers shared by the game data tests (see DataTestSupport.h).
#include "DataTestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLParser.h"
#include "tools/datatool/FileBlockText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>

namespace DataTest {
namespace {

std::mutex logMutex;
std::condition_variable logLineAdded;
std::vector<std::pair<int, std::string>> logLines; // guarded by logMutex

void observe(int level, const char* line) {
    {
        std::lock_guard lock(logMutex);
        logLines.emplace_back(level, line);
    }
    logLineAdded.notify_all();
}

} // namespace

VQ::FileBlockFile fileFromText(const std::string& text) {
    return DataTool::parseFileBlockText(text, "test");
}

std::shared_ptr<VQ::XMLNode> xmlFromText(const std::string& text) {
    auto root = VQ::XMLParser::parseText(text);
    EXPECT_TRUE(root) << "no XML root in: " << text;
    return root;
}

ScratchPreferences::ScratchPreferences() : saved_(VQ::preferencesFolder) {
    static std::atomic<int> counter{0};
    std::random_device seed;
    folder_ = std::filesystem::temp_directory_path() /
              ("vq_data_test_" + std::to_string(seed()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(folder_);
    VQ::preferencesFolder = folder_.string();
}

ScratchPreferences::~ScratchPreferences() {
    VQ::preferencesFolder = saved_;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

LogWatch::LogWatch() {
    std::lock_guard lock(logMutex);
    logLines.clear();
    VQ::setLogObserver(observe);
}

LogWatch::~LogWatch() {
    VQ::setLogObserver(nullptr);
}

std::vector<std::pair<int, std::string>> LogWatch::lines() const {
    std::lock_guard lock(logMutex);
    return logLines;
}

bool LogWatch::waitFor(const std::string& part, std::chrono::milliseconds patience) const {
    std::unique_lock lock(logMutex);
    return logLineAdded.wait_for(lock, patience, [&] {
        for (const auto& [level, line] : logLines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    });
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace DataTest

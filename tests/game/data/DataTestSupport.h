// Helpers shared by the game data tests: FileBlock trees and XML roots from
// text, a scratch preferences folder, and a log watcher.
#pragma once

#include "engine/core/FileBlock.h"
#include "engine/core/XMLNode.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DataTest {

// A tree from the data tool's FileBlock text (class "name" = value ...).
VQ::FileBlockFile fileFromText(const std::string& text);
// An XML root parsed from text; fails the test when nothing parses.
std::shared_ptr<VQ::XMLNode> xmlFromText(const std::string& text);

// Points the preferences folder at a fresh empty folder for the test's life
// and puts the old one back afterwards.
class ScratchPreferences {
public:
    ScratchPreferences();
    ~ScratchPreferences();
    const std::filesystem::path& path() const { return folder_; }
    std::filesystem::path file(const std::string& name) const { return folder_ / name; }

private:
    std::string saved_;
    std::filesystem::path folder_;
};

// Collects the log lines written while it lives.
class LogWatch {
public:
    LogWatch();
    ~LogWatch();
    std::vector<std::pair<int, std::string>> lines() const;
    // Waits until a line holding `part` is logged (any thread); false when
    // none came in `patience`.
    bool waitFor(const std::string& part, std::chrono::milliseconds patience) const;
};

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace DataTest

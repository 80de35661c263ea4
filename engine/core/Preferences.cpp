// The preference store. One mutex serialises every load-change-save, so the
// main, draw and tick threads never lose each other's changes or read a file
// half written; the safe writer keeps the file whole across crashes.
#include "engine/core/Preferences.h"

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <mutex>

namespace VQ {

namespace {

std::mutex preferencesMutex;

std::string preferencesPath()
{
    return joinPath(preferencesFolder, preferencesFileName);
}

std::shared_ptr<FileBlockFile> emptyPreferences()
{
    auto file = std::make_shared<FileBlockFile>();
    file->root = std::make_shared<ContainerBlock>("");
    return file;
}

void moveDamagedFileAside(const std::string& path, const char* problem)
{
    std::string aside = joinPath(preferencesFolder, damagedPreferencesFileName);
    logMessage(LogProblem, "Preferences: %s is damaged (%s); moved to %s, defaults are used.", path.c_str(), problem,
        aside.c_str());
    if (!Platform::renameFile(path, aside))
        logMessage(LogProblem, "Preferences: Cannot move %s aside.", path.c_str());
}

// Caller holds preferencesMutex.
std::shared_ptr<FileBlockFile> loadPreferencesLocked()
{
    const std::string path = preferencesPath();
    FSReader reader(path, true);
    if (!reader.isOpen())
        return emptyPreferences();
    auto file = std::make_shared<FileBlockFile>();
    try {
        file->read(reader);
    } catch (const std::exception& e) {
        moveDamagedFileAside(path, e.what());
        return emptyPreferences();
    }
    if (!std::dynamic_pointer_cast<ContainerBlock>(file->root)) {
        moveDamagedFileAside(path, "its root is not a container");
        return emptyPreferences();
    }
    return file;
}

// Caller holds preferencesMutex.
bool savePreferencesLocked(const FileBlockFile& file)
{
    MemoryWriter bytes;
    try {
        file.write(bytes);
    } catch (const std::exception& e) {
        logMessage(LogProblem, "Preferences: Not saved to %s: %s", preferencesPath().c_str(), e.what());
        return false;
    }
    auto writer = openUserFileWriter(preferencesFileName);
    writer->write(bytes.getBytes().data(), bytes.getBytes().size());
    return writer->close();
}

ContainerBlock& rootOf(FileBlockFile& file)
{
    return static_cast<ContainerBlock&>(*file.root);
}

std::shared_ptr<FileBlock> findLocked(const std::string& key)
{
    auto file = loadPreferencesLocked();
    for (const auto& child : rootOf(*file).children) {
        if (child->name == key)
            return child;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<FileBlockFile> loadPreferences()
{
    std::lock_guard lock(preferencesMutex);
    return loadPreferencesLocked();
}

bool savePreferences(const std::shared_ptr<FileBlockFile>& file)
{
    std::lock_guard lock(preferencesMutex);
    return savePreferencesLocked(*file);
}

bool addDefaultPreference(std::shared_ptr<FileBlock> block)
{
    assert(block);
    std::lock_guard lock(preferencesMutex);
    auto file = loadPreferencesLocked();
    auto& children = rootOf(*file).children;
    bool present = std::any_of(children.begin(), children.end(),
        [&](const std::shared_ptr<FileBlock>& child) { return child->name == block->name; });
    if (present)
        return true;
    children.push_back(std::move(block));
    return savePreferencesLocked(*file);
}

bool setPreference(std::shared_ptr<FileBlock> block)
{
    assert(block);
    std::lock_guard lock(preferencesMutex);
    auto file = loadPreferencesLocked();
    auto& children = rootOf(*file).children;
    auto first = std::find_if(children.begin(), children.end(),
        [&](const std::shared_ptr<FileBlock>& child) { return child->name == block->name; });
    if (first != children.end())
        children.erase(first);
    children.push_back(std::move(block));
    return savePreferencesLocked(*file);
}

bool addDefaultIntPreference(const std::string& key, int value)
{
    return addDefaultPreference(std::make_shared<IntBlock>(key, value));
}

bool addDefaultStringPreference(const std::string& key, const char* value)
{
    return addDefaultPreference(std::make_shared<StringBlock>(key, value));
}

bool addDefaultWindowPreferences()
{
    bool saved = addDefaultStringPreference("game_title", "Trambeo");
    saved = addDefaultStringPreference("game_icon", "images/icon_picture.png") && saved;
    saved = addDefaultPreference(std::make_shared<BoolBlock>("game_fullscreen", false)) && saved;
    saved = addDefaultIntPreference("game_screen_xsize", 800) && saved;
    saved = addDefaultIntPreference("game_screen_ysize", 600) && saved;
    return saved;
}

int getIntPreference(const std::string& key, int defaultValue)
{
    std::lock_guard lock(preferencesMutex);
    auto block = std::dynamic_pointer_cast<IntBlock>(findLocked(key));
    return block ? block->value : defaultValue;
}

float getFloatPreference(const std::string& key, float defaultValue)
{
    std::lock_guard lock(preferencesMutex);
    auto block = std::dynamic_pointer_cast<FloatBlock>(findLocked(key));
    return block ? block->value : defaultValue;
}

std::string getStringPreference(const std::string& key, const std::string& defaultValue)
{
    std::lock_guard lock(preferencesMutex);
    auto block = std::dynamic_pointer_cast<StringBlock>(findLocked(key));
    return block ? block->value : defaultValue;
}

} // namespace VQ

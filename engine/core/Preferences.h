// The user's settings, kept in "preferences.fb" in the preferences folder: a
// root container whose direct children are the settings, named by key. No
// cache: every get reads the file, every change rewrites it whole (safely).
// Any thread; every operation takes the one process-wide preferences mutex.
#pragma once

#include "engine/core/FileBlock.h"

#include <memory>
#include <string>

namespace VQ {

// The file name under the preferences folder, and where a damaged one is moved.
inline constexpr const char* preferencesFileName = "preferences.fb";
inline constexpr const char* damagedPreferencesFileName = "preferences.fb.bad";

// The file's tree. A missing file gives an empty root container (empty name).
// A damaged file (truncated, garbage, a root that is not a container) is
// logged at level 3 with its path, renamed to "preferences.fb.bad", and an
// empty root is returned so that defaults are written afresh.
std::shared_ptr<FileBlockFile> loadPreferences();

// Replaces the file with the tree, crash-safely. False (logged at level 3,
// the old file kept) when the tree cannot be stored or the file not written.
bool savePreferences(const std::shared_ptr<FileBlockFile>& file);

// Adds the block when no setting of its name exists (whatever its class) and
// saves; otherwise changes nothing and writes nothing. False when a save
// was needed and failed.
bool addDefaultPreference(std::shared_ptr<FileBlock> block);

// Removes the first setting of the block's name, appends the block at the end
// and saves. False when the save failed.
bool setPreference(std::shared_ptr<FileBlock> block);

bool addDefaultIntPreference(const std::string& key, int value);
bool addDefaultStringPreference(const std::string& key, const char* value);

// Start-up's window settings, each added only when missing, in this order:
// "game_title" "Trambeo", "game_icon" "images/icon_picture.png",
// "game_fullscreen" false, "game_screen_xsize" 800, "game_screen_ysize" 600.
// False when a needed save failed.
bool addDefaultWindowPreferences();

// The first setting named `key` when it has the expected class, else the default.
int getIntPreference(const std::string& key, int defaultValue);
float getFloatPreference(const std::string& key, float defaultValue);
std::string getStringPreference(const std::string& key, const std::string& defaultValue);

} // namespace VQ

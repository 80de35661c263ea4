// The user's settings, kept in "preferences.fb" in the preferences folder: a
// root container whose direct children are the settings, named by key. The
// file is read once (again when the preferences folder changes) and the
// settings kept in memory; every change updates memory and rewrites the file
// whole (safely). Settings in memory hold whether or not the file could be
// written, so a run without a writable folder still has its defaults.
// Any thread; every operation takes the one process-wide preferences mutex.
#pragma once

#include "engine/core/FileBlock.h"

#include <memory>
#include <string>

namespace VQ {

// The file name under the preferences folder, and where a damaged one is
// moved (a later one to "preferences.fb.bad-2", and so on).
inline constexpr const char* preferencesFileName = "preferences.fb";
inline constexpr const char* damagedPreferencesFileName = "preferences.fb.bad";

// Reads the file afresh, makes it the settings in memory and returns a copy of
// its tree (the root container is the caller's; the setting blocks are
// shared and must not be changed in place). A missing file gives an empty
// root container (empty name). A damaged file (as readSaveFile finds it:
// truncated, garbage, larger than any save, bytes that do not match their
// check value or that the tree leaves unread; or a root that is not a
// container) is logged at level 3 with its path, moved aside under a name
// of its own (setAsideDamagedFile: "preferences.fb.bad", then
// "preferences.fb.bad-2", ...), told to the player by that name, and an
// empty root is returned so that defaults are written afresh. Something there that cannot be read (as openSaveFile
// decides: permissions, a folder or a named pipe of that name, a link in a
// loop or to nothing), or a damaged file that cannot be moved aside, is
// logged once and left alone: the settings live in memory only and no save
// touches the file for the rest of the run (or until the folder changes).
// A file that cannot be opened for want of descriptors or memory is logged
// and told as that, and gives the defaults for now: every later operation
// reads it again, and no change is written before it has been read. Once it
// reads, what was done meanwhile is laid over it in the order done, and
// saved: a default (addDefaultPreference) only where the file has no
// setting of its name, so stored settings keep their values; a change
// (setPreference, or a setting that savePreferences added or replaced) in
// place of the file's setting of its name. When it then proves unreadable
// (and is left alone), what was done meanwhile stays in memory, laid over
// the defaults the same way, and nothing is written.
std::shared_ptr<FileBlockFile> loadPreferences();

// Makes the tree the settings and replaces the file with it (with its check
// value, saveFileBytes), crash-safely (through a link, when the file is
// one), extending the file's name table by any name it lacks. The last
// change wins: settings another copy of the program saved meanwhile are not
// merged. False (logged at
// level 3) when the tree cannot be stored (memory keeps the old settings) or
// the file not written (memory keeps the new ones; the old file stays). A
// write failure is logged once until a write succeeds again.
bool savePreferences(const std::shared_ptr<FileBlockFile>& file);

// Adds the block when no setting of its name exists (whatever its class) and
// saves; otherwise changes nothing and writes nothing. False when a save
// was needed and failed (the setting still holds in memory).
bool addDefaultPreference(std::shared_ptr<FileBlock> block);

// Removes the first setting of the block's name, appends the block at the end
// and saves. False when the save failed (see savePreferences).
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

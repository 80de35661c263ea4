// The player's progress: best results per story route, items, ability
// unlocks, jerk totals, city tiles already unlocked and one-time events; and
// the progression questions of the story map. Kept in "player.fb".
// Threads: tick thread for load, save and recording; the draw thread reads.
// The mutex guards everything but the four atomic flags.
#pragma once

#include "game/data/NameTables.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace VQ {
class FileBlockFile;
}

namespace Game {

class RouteLibrary;

struct StoryRouteResult {
    std::int32_t plays = 0;
    std::int32_t completion = 0;
    std::int32_t turns = std::numeric_limits<std::int32_t>::max();
    std::int32_t steps = std::numeric_limits<std::int32_t>::max();
    std::int32_t jerk = std::numeric_limits<std::int32_t>::max();
    std::map<JerkKind, std::int32_t> jerkPoints;

    friend bool operator==(const StoryRouteResult&, const StoryRouteResult&) = default;
};

// What recordRouteResult reads of the human side's statistics at the end of
// a route.
struct RouteRunStats {
    std::int32_t turnsTaken = 0;
    std::int32_t stepsTaken = 0;
    std::map<JerkKind, std::int32_t> jerkCounts;
};

class Player {
public:
    Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The route library the progression questions read. Must be set before
    // any of them runs (else fatal); the library outlives the player.
    void setRouteLibrary(std::shared_ptr<const RouteLibrary> library);

    // Replaces the contents from "player.fb" in the preferences folder,
    // first removing what saves cut short left beside it. No file: empty
    // progress. A damaged file (as VQ::readSaveFile finds it: larger than any
    // save, bytes that do not match their check value, bytes the tree leaves
    // unread; or a tree the progress cannot come from) is logged, moved
    // aside to "player.fb.bad", reported as a save problem and gives empty
    // progress. Something there that cannot be read (as
    // VQ::openSaveFile decides: a folder, a named pipe, a link in a loop or
    // to nothing, permissions), or a damaged file that cannot be moved aside,
    // is logged, reported as a save problem and left alone: progress starts
    // empty and no save of this run writes over it. Never blocks on what
    // stands at the path. Tick thread; whole call under the mutex.
    void load();
    // Writes "player.fb" (with its check value, VQ::saveFileBytes) through
    // the crash-safe writer: an interrupted or failed save leaves the
    // previous file. False (logged, and reported as a
    // save problem) on failure, and always while the file is left alone.
    // Tick thread; whole call under the mutex.
    bool save();

    // The tree save() writes, and the reading of such a tree into this
    // player (false when it is damaged: a root that is not a container or an
    // unknown jerk kind name; the player is then left empty). The caller
    // holds the mutex or is the player's only user. Exposed for tests.
    VQ::FileBlockFile toFile() const;
    bool fromFile(const VQ::FileBlockFile& file, std::string& problem);

    bool hasCompletedRoute(const std::string& routeId) const;
    bool isStoryComplete(const std::string& storyId) const;
    std::set<std::string> getAvailableStories() const;
    std::set<std::string> getAvailableRoutes(const std::string& storyId) const;
    std::set<std::string> getRoutesDependingOn(const std::string& storyId, const std::string& routeId) const;
    StoryRouteResult getRouteResult(const std::string& routeId) const;
    void recordRouteResult(const std::string& routeId, const RouteRunStats& stats);
    // Appends an item not held yet and announces the change.
    void addItem(std::string itemId);
    bool hasItem(const std::string& itemId) const;

    // Guards the members below (not the flags). Not recursive: never call
    // a Player operation while holding it.
    mutable std::mutex mutex;

    std::atomic<bool> energyUnlocked{false};
    std::atomic<bool> shovesUnlocked{false};
    std::atomic<bool> slipsUnlocked{false};
    std::atomic<bool> runUnlocked{false};
    std::map<std::string, StoryRouteResult> routeResults;
    std::set<std::string> storyTiles;
    std::map<std::string, std::set<std::string>> routeTiles;
    std::vector<std::string> items;
    std::set<std::string> oneTimeEvents;
    std::map<JerkKind, std::int32_t> jerkStats;

private:
    const RouteLibrary& routes() const;
    StoryRouteResult freshResult(const std::string& routeId) const;
    bool hasCompletedRouteLocked(const std::string& routeId) const;
    void clearLocked();

    std::shared_ptr<const RouteLibrary> routeLibrary;
    // The file load() found but could not read; saves leave it as it is.
    // Guarded by the mutex.
    bool fileLeftAlone = false;
};

} // namespace Game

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
namespace Platform {
struct FileIdentity;
}
} // namespace VQ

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
    // unread; or a tree the progress cannot come from) is read again under the file's save lock (a
    // save of another copy may have replaced it meanwhile), then logged,
    // moved aside under a name of its own ("player.fb.bad", then
    // "player.fb.bad-2", ...: VQ::setAsideDamagedFile), told to the player
    // by that name, and gives empty progress. Something there that cannot
    // be read (as VQ::openSaveFile decides: a folder, a named pipe, a link in
    // a loop or to nothing, permissions), or a damaged file that cannot be
    // moved aside, is logged, reported as a save problem and left alone:
    // progress starts empty and no save of this run writes over it. A file
    // that cannot be opened for want of descriptors or memory is logged and
    // told as that and gives empty progress; the next save reads it again
    // (and keeps what it holds) before it writes. What a file read holds
    // is what this run's later increases are counted from (see
    // mergeLocked); no file, a damaged one or a shortage counts them from
    // nothing. Never blocks on what stands at the path. Tick thread; under
    // the mutex but for the wait for another copy's save lock (a damaged
    // file), which is logged and, from its first second, told to the player
    // (VQ::tellSaveWait).
    void load();
    // Saves without dropping what another copy of the game saved on the same
    // profile since this one read the file: under the file's save lock
    // (VQ::Platform::SaveLock), reads "player.fb" as it is now, merges it
    // into this player (each route's best of each record; completion counts
    // and jerk totals as the file's plus what this run added since it last
    // read or wrote the file; the union of items, abilities, one-time events
    // and map tiles; see mergeLocked), and writes the result (with its check
    // value, VQ::saveFileBytes) through the crash-safe writer (through a
    // link, when the file is one). This player keeps the merged progress,
    // and counts its increases from what it wrote (from what it read, when
    // the write fails), so a second save adds nothing twice. A damaged
    // file found then is moved aside as load() does, and this player's
    // progress written; one that cannot be read is left alone from then on.
    // A file that cannot be opened for want of descriptors or memory fails
    // this save only. An interrupted or failed save leaves the previous
    // file. False (logged, and reported as a save problem) on failure, and
    // always while the file is left alone. A save that goes ahead without
    // the lock (another copy held it too long, the program is ending, or the
    // file system keeps no locks) says so in the log. Since such a save may
    // land while another writes, every save checks, once its new file is
    // written and flushed and just before that file takes the old one's
    // place, that "player.fb" is still the file it read (device, inode, size
    // and modification time, or still absent: Platform::fileIdentity); when
    // it is not, the save reads and merges the file again and writes anew,
    // three rounds at most, the last putting its file in place all the same
    // and saying so in the log. Tick thread; under the
    // mutex from the file's read to its replacement (the wait for another
    // copy's lock comes before, outside it: logged, noted as the thread's
    // activity while it lasts and, from its first second, told to the
    // player). The caller holds none of the game's locks either.
    bool save();

    // The tree save() writes, and the reading of such a tree into this
    // player. False, with `problem` saying what is wrong, when the tree is
    // damaged: a root that is not a container, a block every save writes
    // missing or of another kind ("RunUnlocked", "StoryTiles",
    // "StoryRouteTiles" and "OneTimeEvent" may be missing: early versions
    // did not write them), an unknown jerk kind name, or a count that no
    // play gives (a negative count of plays, completions, turns, steps,
    // jerk points, or acts of a kind); the player is then left empty. An
    // item listed twice is taken once. A tree read is the file as this run
    // last saw it: its counts are those the merge counts this run's
    // increases from. The caller holds the mutex or is the player's only
    // user. Exposed for tests.
    VQ::FileBlockFile toFile() const;
    bool fromFile(const VQ::FileBlockFile& file, std::string& problem);

    // Takes into this player what `other` (the file as a save finds it)
    // holds and it lacks: for each route, the larger play count and the
    // lowest turns, steps, jerk score and count of each jerk kind of the two
    // records; for each route's completion count and each jerk kind's total,
    // other's count plus what this player added since it last read or
    // wrote the file (all of its count when it read nothing), but never
    // less than this player's own (the file may have been replaced by a
    // smaller one), stopping at the largest int32; the items `other` holds
    // that this one does not, after this one's own in their order; either
    // one's ability unlocks; and the union of one-time events and of the
    // stories and routes whose map tiles have played their unlock. One pass
    // over each list (a crafted profile may hold tens of thousands of
    // items). Returns a short account of what came in ("routes intro_1;
    // items city_pass"; a long list names a few and counts the rest), empty
    // when nothing did. Announces a change of the items or of running. The
    // caller holds this player's mutex; `other` is the caller's alone.
    std::string mergeLocked(const Player& other);

    bool hasCompletedRoute(const std::string& routeId) const;
    bool isStoryComplete(const std::string& storyId) const;
    std::set<std::string> getAvailableStories() const;
    std::set<std::string> getAvailableRoutes(const std::string& storyId) const;
    std::set<std::string> getRoutesDependingOn(const std::string& storyId, const std::string& routeId) const;
    StoryRouteResult getRouteResult(const std::string& routeId) const;
    // Merges one completion. Counts and totals stop at the largest int32
    // instead of wrapping, and a best below 0 (a par below 0 in the route's
    // data) is stored as 0, so that what it records always reads back.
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
    // What one read of "player.fb" found. LacksResources: it could not be
    // opened for want of descriptors or memory, which says nothing of the
    // file; a later read may well succeed.
    enum class FileState { Absent, Read, Unreadable, Damaged, LacksResources };

    const RouteLibrary& routes() const;
    StoryRouteResult freshResult(const std::string& routeId) const;
    bool hasCompletedRouteLocked(const std::string& routeId) const;
    void clearLocked();
    // Reads the file at `path` into this player (emptied first); `problem`
    // says why it is Unreadable or Damaged; `identity` (when given) gets the
    // file as it was opened. The caller holds the mutex or is the player's
    // only user.
    FileState readFileLocked(const std::string& path, std::string& problem,
                             VQ::Platform::FileIdentity* identity = nullptr);
    // The read and merge of one round of save(): reads the file at `path`,
    // merges it into this player (a damaged one is moved aside, one that
    // cannot be read left alone) and counts this run's increases from what
    // it held. `read` gets the file as read (Absent when nothing was there
    // or it was moved aside). False when the save must not write. The caller
    // holds the mutex, and the save lock when it could take it.
    bool mergeFileForSaveLocked(const std::string& path, VQ::Platform::FileIdentity& read);
    // Moves the damaged file aside and tells the player; when it cannot be
    // moved, leaves it alone for the rest of the run. `after` ends the log
    // line. False when it is left alone. The caller holds the mutex and the
    // file's save lock.
    bool setAsideLocked(const std::string& path, const std::string& problem, const char* after);
    // Leaves the file that cannot be read alone for the rest of the run,
    // saying why once. The caller holds the mutex.
    void leaveAloneLocked(const std::string& path, const std::string& why);

    // The counts that add up over runs, as the file held them.
    struct Counts {
        std::map<std::string, std::int32_t> completions; // by route id
        std::map<JerkKind, std::int32_t> jerkTotals;
    };
    // This player's counts. The caller holds the mutex.
    Counts countsLocked() const;

    std::shared_ptr<const RouteLibrary> routeLibrary;
    // The counts of "player.fb" when this run last read it (load, or the
    // read inside save) or last wrote it: what this run has added since is
    // its counts less these. Empty when it read nothing. Guarded by the
    // mutex.
    Counts countsInFile;
    // The file load() found but could not read; saves leave it as it is.
    // Guarded by the mutex.
    bool fileLeftAlone = false;
};

} // namespace Game

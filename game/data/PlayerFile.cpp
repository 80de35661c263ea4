// "player.fb": the tree of the player's progress, its reading and writing.
// A save reads the file under its save lock and merges what another copy of
// the game saved meanwhile before it writes, through the crash-safe writer with a check value
// (and reads and merges again when a copy saving without the lock replaced the file meanwhile);
// a damaged file (or one larger than any save) is moved aside under a name of its own so that it cannot
// stop every later start, and a file that exists but cannot be read is never
// saved over.
#include "game/data/Player.h"

#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/SaveFileBlocks.h"
#include "engine/core/SaveProblems.h"
#include "engine/core/ThreadActivity.h"
#include "engine/platform/Platform.h"
#include "game/data/FileBlockLookup.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Game {
namespace {

template <typename T, typename... Args>
std::shared_ptr<VQ::FileBlock> block(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// The tree is damaged: what is wrong, for the log line.
struct TreeDamage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void damaged(const std::string& what) {
    throw TreeDamage(what);
}

// A name or id from the file, quoted and cut short for the log.
std::string quoted(std::string_view text) {
    return "\"" + VQ::logExcerpt(text, 32) + "\"";
}

// The block kinds the reader asks for, as its messages name them.
template <typename T>
inline constexpr const char* kindName = "a block";
template <>
inline constexpr const char* kindName<VQ::StringBlock> = "a string";
template <>
inline constexpr const char* kindName<VQ::IntBlock> = "an int";
template <>
inline constexpr const char* kindName<VQ::BoolBlock> = "a bool";
template <>
inline constexpr const char* kindName<VQ::ContainerBlock> = "a container";

// The first child named `name`, which must be a T; `where` names the
// container for the message ("" for the root).
template <typename T>
const T& requiredChild(const VQ::ContainerBlock& container, const char* name, const std::string& where) {
    for (const auto& child : container.children) {
        if (!child || child->name != name)
            continue;
        if (auto* typed = dynamic_cast<const T*>(child.get()))
            return *typed;
        damaged(quoted(name) + where + " is not " + kindName<T>);
    }
    damaged(quoted(name) + where + " is missing");
}

// A count play never makes negative: the turns, steps and jerk score of a
// completion, how often a route was played or completed, and acts counted.
std::int32_t countOf(const VQ::IntBlock& count, const std::string& where) {
    if (count.value < 0)
        damaged(quoted(count.name) + where + " is " + std::to_string(count.value) + ", which no play gives");
    return count.value;
}

std::int32_t requiredCount(const VQ::ContainerBlock& container, const char* name, const std::string& where) {
    return countOf(requiredChild<VQ::IntBlock>(container, name, where), where);
}

// The child of a list, which must be a T; `position` counts from 1.
template <typename T>
const T& listEntry(const std::shared_ptr<VQ::FileBlock>& child, std::size_t position, const char* list) {
    if (auto* typed = dynamic_cast<const T*>(child.get()))
        return *typed;
    damaged("entry " + std::to_string(position) + " of " + quoted(list) + " is not " + kindName<T>);
}

bool boolOr(const VQ::ContainerBlock& c, const char* key) {
    auto b = getFirstChild<VQ::BoolBlock>(c, key);
    return b && b->value;
}

void readRouteResults(const VQ::ContainerBlock& root, std::map<std::string, StoryRouteResult>& routeResults) {
    const char* const listName = "StoryRoutesResults";
    const auto& list = requiredChild<VQ::ContainerBlock>(root, listName, "");
    std::size_t position = 0;
    for (const auto& child : list.children) {
        ++position;
        const auto& route = listEntry<VQ::ContainerBlock>(child, position, listName);
        const std::string entry = " of entry " + std::to_string(position) + " of " + quoted(listName);
        const std::string& id = requiredChild<VQ::StringBlock>(route, "Id", entry).value;
        const std::string where = " of story route " + quoted(id);
        StoryRouteResult& record = routeResults[id];
        record.plays = requiredCount(route, "Plays", where);
        record.completion = requiredCount(route, "Completion", where);
        record.turns = requiredCount(route, "Turns", where);
        record.steps = requiredCount(route, "Steps", where);
        record.jerk = requiredCount(route, "Jerk", where);
        std::size_t pointsPosition = 0;
        for (const auto& points : getChildren<VQ::ContainerBlock>(route, "Jerkpoints")) {
            ++pointsPosition;
            const std::string in = " of \"Jerkpoints\" " + std::to_string(pointsPosition) + where;
            const std::string& name = requiredChild<VQ::StringBlock>(*points, "Id", in).value;
            const std::int32_t count = requiredCount(*points, "Count", in);
            JerkKind kind{};
            if (!jerkKindFromName(name, kind))
                damaged("JerkScoring: Unknown name " + VQ::logExcerpt(name, 32));
            record.jerkPoints[kind] = count;
        }
    }
}

// Items in file order, each once: a file may list one many times (saves
// never do), and a list of thousands is read in one pass.
void readItems(const VQ::ContainerBlock& root, std::vector<std::string>& items) {
    const auto& list = requiredChild<VQ::ContainerBlock>(root, "Items", "");
    std::unordered_set<std::string_view> seen;
    std::size_t position = 0;
    for (const auto& child : list.children) {
        const std::string& item = listEntry<VQ::StringBlock>(child, ++position, "Items").value;
        if (seen.insert(item).second)
            items.push_back(item);
    }
}

// The totals under the kinds' names; children of other names are not looked at.
void readStats(const VQ::ContainerBlock& root, std::map<JerkKind, std::int32_t>& jerkStats) {
    const auto& stats = requiredChild<VQ::ContainerBlock>(root, "Stats", "");
    const std::string where = " of \"Stats\"";
    for (const auto& child : stats.children) {
        JerkKind kind{};
        if (!child || !jerkKindFromName(child->name, kind))
            continue;
        auto* count = dynamic_cast<const VQ::IntBlock*>(child.get());
        if (!count)
            damaged(quoted(child->name) + where + " is not an int");
        jerkStats[kind] = countOf(*count, where);
    }
}

// The map tiles already unlocked: optional, since files of early versions
// lack them.
void readTiles(const VQ::ContainerBlock& root, std::set<std::string>& storyTiles,
               std::map<std::string, std::set<std::string>>& routeTiles) {
    if (auto tiles = getFirstChild<VQ::ContainerBlock>(root, "StoryTiles")) {
        std::size_t position = 0;
        for (const auto& child : tiles->children)
            storyTiles.insert(listEntry<VQ::StringBlock>(child, ++position, "StoryTiles").value);
    }
    if (auto tiles = getFirstChild<VQ::ContainerBlock>(root, "StoryRouteTiles")) {
        std::size_t position = 0;
        for (const auto& child : tiles->children) {
            const auto& story = listEntry<VQ::ContainerBlock>(child, ++position, "StoryRouteTiles");
            const std::string entry = " of entry " + std::to_string(position) + " of \"StoryRouteTiles\"";
            const std::string& storyId = requiredChild<VQ::StringBlock>(story, "Id", entry).value;
            for (const auto& routeId : getChildren<VQ::StringBlock>(story, "RouteId"))
                routeTiles[storyId].insert(routeId->value);
        }
    }
}

// How long a save waits for another copy of the game to release the save
// lock, and how long before the player is told of the wait.
constexpr int lockPatienceMilliseconds = 10000;
constexpr int waitToldAfterMilliseconds = 1000;

// How many times a save reads, merges and writes when it finds, each time
// just before its new file takes the old one's place, that the file is no
// longer the one it read; the last time it puts its file in place anyway.
constexpr int saveRounds = 3;

// Takes the save lock of "player.fb" at `path`. A wait for another copy of
// the game is logged and noted as the thread's activity (so that a quit that
// cannot wait for the thread says what held it), and told to the player from
// its first second to its end. The caller holds none of the player's or the
// game's mutexes: input, drawing and a quit go on meanwhile.
std::unique_ptr<VQ::Platform::SaveLock> takeSaveLock(const std::string& path)
{
    using VQ::Platform::SaveLock;
    auto lock = std::make_unique<SaveLock>(path, 0);
    if (lock->state() != SaveLock::State::Busy)
        return lock;
    const std::string lockFile = lock->lockPath();
    const VQ::ActivityNote waiting("waiting for another copy of the game to release " + lockFile);
    VQ::logMessage(VQ::LogInfo, "Player: waiting for another copy of the game to release %s.", lockFile.c_str());
    lock.reset();
    lock = std::make_unique<SaveLock>(path, waitToldAfterMilliseconds);
    if (lock->state() == SaveLock::State::Busy) {
        lock.reset();
        VQ::tellSaveWait(VQ::SavedFile::Progress, VQ::SaveWait::Started);
        lock = std::make_unique<SaveLock>(path, lockPatienceMilliseconds - waitToldAfterMilliseconds);
        VQ::tellSaveWait(VQ::SavedFile::Progress, VQ::SaveWait::Ended);
    }
    return lock;
}

// Why the lock is not held, for the log line of what goes ahead without it.
std::string withoutTheLock(const VQ::Platform::SaveLock& lock)
{
    if (lock.state() == VQ::Platform::SaveLock::State::Busy)
        return "another process has held " + lock.lockPath() + " for " + std::to_string(lockPatienceMilliseconds / 1000)
            + " s";
    return lock.problem();
}

} // namespace

VQ::FileBlockFile Player::toFile() const {
    auto root = std::make_shared<VQ::ContainerBlock>("");

    auto results = std::make_shared<VQ::ContainerBlock>("StoryRoutesResults");
    for (const auto& [id, record] : routeResults) {
        auto route = std::make_shared<VQ::ContainerBlock>("StoryRoute");
        route->children.push_back(block<VQ::StringBlock>("Id", id));
        route->children.push_back(block<VQ::IntBlock>("Plays", record.plays));
        route->children.push_back(block<VQ::IntBlock>("Completion", record.completion));
        route->children.push_back(block<VQ::IntBlock>("Turns", record.turns));
        route->children.push_back(block<VQ::IntBlock>("Steps", record.steps));
        route->children.push_back(block<VQ::IntBlock>("Jerk", record.jerk));
        for (const auto& [kind, count] : record.jerkPoints) {
            auto points = std::make_shared<VQ::ContainerBlock>("Jerkpoints");
            points->children.push_back(block<VQ::StringBlock>("Id", jerkKindNames.at(kind)));
            points->children.push_back(block<VQ::IntBlock>("Count", count));
            route->children.push_back(points);
        }
        results->children.push_back(route);
    }
    root->children.push_back(results);

    auto itemBlock = std::make_shared<VQ::ContainerBlock>("Items");
    for (const auto& item : items)
        itemBlock->children.push_back(block<VQ::StringBlock>("Id", item));
    root->children.push_back(itemBlock);

    root->children.push_back(block<VQ::BoolBlock>("EnergyUnlocked", energyUnlocked.load()));
    root->children.push_back(block<VQ::BoolBlock>("ShovesUnlocked", shovesUnlocked.load()));
    root->children.push_back(block<VQ::BoolBlock>("SlipsUnlocked", slipsUnlocked.load()));
    root->children.push_back(block<VQ::BoolBlock>("RunUnlocked", runUnlocked.load()));

    auto stats = std::make_shared<VQ::ContainerBlock>("Stats");
    for (const auto& [kind, count] : jerkStats)
        stats->children.push_back(block<VQ::IntBlock>(jerkKindNames.at(kind), count));
    root->children.push_back(stats);

    auto storyTileBlock = std::make_shared<VQ::ContainerBlock>("StoryTiles");
    for (const auto& id : storyTiles)
        storyTileBlock->children.push_back(block<VQ::StringBlock>("StoryId", id));
    root->children.push_back(storyTileBlock);

    auto routeTileBlock = std::make_shared<VQ::ContainerBlock>("StoryRouteTiles");
    for (const auto& [storyId, routeIds] : routeTiles) {
        auto story = std::make_shared<VQ::ContainerBlock>("RouteTiles");
        story->children.push_back(block<VQ::StringBlock>("Id", storyId));
        for (const auto& routeId : routeIds)
            story->children.push_back(block<VQ::StringBlock>("RouteId", routeId));
        routeTileBlock->children.push_back(story);
    }
    root->children.push_back(routeTileBlock);

    for (const auto& id : oneTimeEvents)
        root->children.push_back(block<VQ::StringBlock>("OneTimeEvent", id));

    VQ::FileBlockFile file;
    file.root = root;
    return file;
}

bool Player::fromFile(const VQ::FileBlockFile& file, std::string& problem) {
    clearLocked();
    auto* root = dynamic_cast<const VQ::ContainerBlock*>(file.root.get());
    if (!root) {
        problem = "the root block is not a container";
        return false;
    }
    try {
        readRouteResults(*root, routeResults);
        readItems(*root, items);
        energyUnlocked = requiredChild<VQ::BoolBlock>(*root, "EnergyUnlocked", "").value;
        shovesUnlocked = requiredChild<VQ::BoolBlock>(*root, "ShovesUnlocked", "").value;
        slipsUnlocked = requiredChild<VQ::BoolBlock>(*root, "SlipsUnlocked", "").value;
        runUnlocked = boolOr(*root, "RunUnlocked");
        readStats(*root, jerkStats);
        readTiles(*root, storyTiles, routeTiles);
    } catch (const TreeDamage& damage) {
        problem = damage.what();
        clearLocked();
        return false;
    }
    for (const auto& id : getChildren<VQ::StringBlock>(*root, "OneTimeEvent"))
        oneTimeEvents.insert(id->value);
    countsInFile = countsLocked();
    return true;
}

Player::FileState Player::readFileLocked(const std::string& path, std::string& problem,
                                         VQ::Platform::FileIdentity* identity) {
    clearLocked();
    VQ::OpenedSaveFile opened = VQ::openSaveFile(path);
    if (identity != nullptr)
        *identity = opened.identity;
    if (opened.found == VQ::Platform::InputFile::Found::Absent)
        return FileState::Absent;
    if (!opened.reader) {
        problem = opened.problem;
        return opened.lacksResources ? FileState::LacksResources : FileState::Unreadable;
    }
    VQ::FileBlockFile file;
    try {
        VQ::readSaveFile(*opened.reader, file);
    } catch (const std::bad_alloc&) {
        problem = "no memory to read it into";
        return FileState::LacksResources;
    } catch (const std::exception& error) {
        problem = error.what();
        return FileState::Damaged;
    }
    if (!fromFile(file, problem))
        return FileState::Damaged;
    return FileState::Read;
}

void Player::leaveAloneLocked(const std::string& path, const std::string& why) {
    fileLeftAlone = true;
    VQ::logMessage(VQ::LogProblem,
                   "Player: %s cannot be read (%s); it is left alone and this run's progress is not saved.",
                   path.c_str(), why.c_str());
    VQ::reportSaveProblem(VQ::SavedFile::Progress, VQ::SaveProblem::Unreadable);
}

bool Player::setAsideLocked(const std::string& path, const std::string& problem, const char* after) {
    // A link whose file is moved aside leads to an empty progress at once.
    Player empty;
    const std::vector<std::uint8_t> fresh = VQ::saveFileBytes(empty.toFile());
    std::string aside;
    std::string error;
    if (VQ::setAsideDamagedFile(path, fresh, aside, error)) {
        VQ::logMessage(VQ::LogProblem, "Player: %s is damaged (%s); moved it to %s; %s.", path.c_str(),
                       problem.c_str(), aside.c_str(), after);
        VQ::reportSaveProblem(VQ::SavedFile::Progress, VQ::SaveProblem::SetAside, VQ::nameForPlayer(aside));
        return true;
    }
    // What could not be moved aside would be lost by the next save.
    fileLeftAlone = true;
    VQ::logMessage(VQ::LogProblem,
                   "Player: %s is damaged (%s) and cannot be moved aside (%s); it is left alone and this run's "
                   "progress is not saved.",
                   path.c_str(), problem.c_str(), error.c_str());
    VQ::reportSaveProblem(VQ::SavedFile::Progress, VQ::SaveProblem::Unreadable);
    return false;
}

void Player::load() {
    std::unique_lock lock(mutex);
    clearLocked();
    fileLeftAlone = false;
    const std::string path = VQ::joinPath(VQ::preferencesFolder, playerFileName);
    for (const std::string& name : VQ::Platform::removeTemporaryFiles(path))
        VQ::logMessage(VQ::LogInfo, "Player: removed %s, left by a save that was cut short.", name.c_str());
    const VQ::ActivityNote note("reading " + path);
    std::string problem;
    FileState state = readFileLocked(path, problem);
    if (state == FileState::Damaged) {
        // Another copy's save may have replaced the file since it was read:
        // only the file read again under the lock, which keeps saves out, is
        // the one moved aside. The wait for the lock holds no mutex.
        lock.unlock();
        const auto saving = takeSaveLock(path);
        lock.lock();
        if (!saving->held())
            VQ::logMessage(VQ::LogProblem, "Player: reading %s again without the lock: %s.", path.c_str(),
                           withoutTheLock(*saving).c_str());
        problem.clear();
        state = readFileLocked(path, problem);
        if (state == FileState::Damaged) {
            clearLocked();
            setAsideLocked(path, problem, "starting with empty progress");
            return;
        }
    }
    if (state == FileState::Unreadable)
        leaveAloneLocked(path, problem);
    if (state == FileState::LacksResources) {
        // Nothing is known of the file: it is neither left alone nor saved
        // over, since every save reads it (and keeps what it holds) first.
        VQ::logMessage(VQ::LogProblem,
                       "Player: %s cannot be opened for want of resources (%s); starting with empty progress, "
                       "and the next save reads it again before it writes.",
                       path.c_str(), problem.c_str());
        VQ::reportSaveProblem(VQ::SavedFile::Progress, VQ::SaveProblem::NoResources);
    }
}

bool Player::mergeFileForSaveLocked(const std::string& path, VQ::Platform::FileIdentity& read) {
    Player onDisk;
    std::string problem;
    switch (onDisk.readFileLocked(path, problem, &read)) {
    case FileState::Absent:
        break;
    case FileState::Read: {
        const std::string gained = mergeLocked(onDisk);
        if (!gained.empty())
            VQ::logMessage(VQ::LogInfo, "Player: kept the progress another copy saved in %s: %s.", path.c_str(),
                           gained.c_str());
        break;
    }
    case FileState::Damaged:
        if (!setAsideLocked(path, problem, "this run's progress is saved in its place"))
            return false;
        // Nothing of it was read. Through a link an empty file now stands
        // there, which the check before the rename finds and reads.
        read = VQ::Platform::FileIdentity{};
        break;
    case FileState::Unreadable:
        leaveAloneLocked(path, problem);
        return false;
    case FileState::LacksResources:
        // A passing shortage: this save fails, and the next reads the file
        // again. Never written over unread.
        VQ::logMessage(VQ::LogProblem,
                       "Player: not saved: %s cannot be opened for want of resources (%s); the next save tries again.",
                       path.c_str(), problem.c_str());
        VQ::reportSaveProblem(VQ::SavedFile::Progress, VQ::SaveProblem::NoResources);
        return false;
    }
    // What this run adds from now on counts from what the file held (nothing
    // when it was absent or set aside), until the write lands.
    countsInFile = onDisk.countsLocked();
    return true;
}

bool Player::save() {
    {
        std::lock_guard lock(mutex);
        if (fileLeftAlone) {
            VQ::logMessage(VQ::LogProblem, "Player: not saved: %s could not be read at start and is left alone.",
                           playerFileName);
            return false;
        }
    }
    const std::string path = VQ::joinPath(VQ::preferencesFolder, playerFileName);
    const VQ::ActivityNote note("saving " + path);
    // Held until the file is replaced: no other copy's save comes between
    // the read of the file and its replacement. Taken before the mutex, so
    // that a wait for another copy's save holds up no other thread here.
    const auto saving = takeSaveLock(path);
    // From here to the end a quit waits for the save to land; the wait for
    // the lock above is not covered, since a quit ends that at once.
    const VQ::SaveWriteMark writing(path);
    if (!saving->held())
        VQ::logMessage(VQ::LogProblem, "Player: saving without the lock: %s.", withoutTheLock(*saving).c_str());
    std::lock_guard lock(mutex);
    if (fileLeftAlone)
        return false;
    // A copy that saves without the lock (one that is quitting, or on a file
    // system that keeps no locks) may replace the file while this save
    // writes, which on a slow disk takes seconds. So just before its new
    // file takes the old one's place, a save checks that the file there is
    // still the one it read; when it is not, it reads, merges and writes
    // again, up to saveRounds times, and then puts its file in place all the
    // same. What another copy saves between that check and the rename is
    // still lost.
    for (int round = 1;; ++round) {
        VQ::Platform::FileIdentity read;
        if (!mergeFileForSaveLocked(path, read))
            return false;
        const VQ::FileBlockFile file = toFile();
        auto writer = VQ::openUserFileWriter(playerFileName);
        bool replacedMeanwhile = false;
        writer->setReplaceCheck([&] {
            replacedMeanwhile = !VQ::Platform::fileIdentity(path).isSameAs(read);
            return !replacedMeanwhile || round == saveRounds;
        });
        try {
            const std::vector<std::uint8_t> bytes = VQ::saveFileBytes(file);
            writer->write(bytes.data(), bytes.size());
        } catch (const std::exception& error) {
            VQ::logMessage(VQ::LogProblem, "Player: cannot save %s: %s", playerFileName, error.what());
            VQ::reportSaveProblem(VQ::SavedFile::Progress, VQ::SaveProblem::Other);
            return false;
        }
        if (writer->close()) {
            if (replacedMeanwhile)
                VQ::logMessage(VQ::LogProblem,
                               "Player: %s was replaced while this save wrote it, %d times in a row; saved over it "
                               "all the same, so what was saved there last may be lost.",
                               path.c_str(), saveRounds);
            countsInFile = countsLocked();
            return true;
        }
        if (writer->replaceCalledOff()) {
            VQ::logMessage(VQ::LogInfo, "Player: %s is no longer the file this save read; reading it again.",
                           path.c_str());
            continue;
        }
        VQ::logMessage(VQ::LogProblem, "Player: saving %s failed; the previous progress is kept.", playerFileName);
        VQ::reportSaveProblem(VQ::SavedFile::Progress, VQ::saveProblemFor(writer->getProblem()));
        return false;
    }
}

} // namespace Game

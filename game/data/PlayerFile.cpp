// "player.fb": the tree of the player's progress, its reading and writing.
// A save reads the file under its save lock and merges what another copy of
// the game saved meanwhile before it writes, through the crash-safe writer with a check value;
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
#include <new>
#include <optional>
#include <vector>

namespace Game {
namespace {

template <typename T, typename... Args>
std::shared_ptr<VQ::FileBlock> block(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

std::int32_t intOr(const VQ::ContainerBlock& c, const char* key, std::int32_t fallback) {
    auto b = getFirstChild<VQ::IntBlock>(c, key);
    return b ? b->value : fallback;
}

bool boolOr(const VQ::ContainerBlock& c, const char* key) {
    auto b = getFirstChild<VQ::BoolBlock>(c, key);
    return b && b->value;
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

    if (auto results = getFirstChild<VQ::ContainerBlock>(*root, "StoryRoutesResults")) {
        for (const auto& child : results->children) {
            auto* route = dynamic_cast<const VQ::ContainerBlock*>(child.get());
            if (!route)
                continue;
            auto id = getFirstChild<VQ::StringBlock>(*route, "Id");
            if (!id)
                continue;
            StoryRouteResult& record = routeResults[id->value];
            const StoryRouteResult defaults;
            record.plays = intOr(*route, "Plays", defaults.plays);
            record.completion = intOr(*route, "Completion", defaults.completion);
            record.turns = intOr(*route, "Turns", defaults.turns);
            record.steps = intOr(*route, "Steps", defaults.steps);
            record.jerk = intOr(*route, "Jerk", defaults.jerk);
            for (const auto& points : getChildren<VQ::ContainerBlock>(*route, "Jerkpoints")) {
                auto name = getFirstChild<VQ::StringBlock>(*points, "Id");
                auto count = getFirstChild<VQ::IntBlock>(*points, "Count");
                if (!name || !count)
                    continue;
                JerkKind kind{};
                if (!jerkKindFromName(name->value, kind)) {
                    problem = "JerkScoring: Unknown name " + name->value;
                    clearLocked();
                    return false;
                }
                record.jerkPoints[kind] = count->value;
            }
        }
    }

    if (auto itemBlock = getFirstChild<VQ::ContainerBlock>(*root, "Items")) {
        for (const auto& child : itemBlock->children) {
            if (auto* item = dynamic_cast<const VQ::StringBlock*>(child.get()))
                items.push_back(item->value);
        }
    }

    energyUnlocked = boolOr(*root, "EnergyUnlocked");
    shovesUnlocked = boolOr(*root, "ShovesUnlocked");
    slipsUnlocked = boolOr(*root, "SlipsUnlocked");
    runUnlocked = boolOr(*root, "RunUnlocked");

    if (auto stats = getFirstChild<VQ::ContainerBlock>(*root, "Stats")) {
        for (const auto& child : stats->children) {
            auto* count = dynamic_cast<const VQ::IntBlock*>(child.get());
            JerkKind kind{};
            if (count && jerkKindFromName(count->name, kind))
                jerkStats[kind] = count->value;
        }
    }

    if (auto tiles = getFirstChild<VQ::ContainerBlock>(*root, "StoryTiles")) {
        for (const auto& child : tiles->children) {
            if (auto* id = dynamic_cast<const VQ::StringBlock*>(child.get()))
                storyTiles.insert(id->value);
        }
    }

    if (auto tiles = getFirstChild<VQ::ContainerBlock>(*root, "StoryRouteTiles")) {
        for (const auto& child : tiles->children) {
            auto* story = dynamic_cast<const VQ::ContainerBlock*>(child.get());
            if (!story)
                continue;
            auto storyId = getFirstChild<VQ::StringBlock>(*story, "Id");
            if (!storyId)
                continue;
            for (const auto& routeId : getChildren<VQ::StringBlock>(*story, "RouteId"))
                routeTiles[storyId->value].insert(routeId->value);
        }
    }

    for (const auto& id : getChildren<VQ::StringBlock>(*root, "OneTimeEvent"))
        oneTimeEvents.insert(id->value);
    return true;
}

Player::FileState Player::readFileLocked(const std::string& path, std::string& problem) {
    clearLocked();
    VQ::OpenedSaveFile opened = VQ::openSaveFile(path);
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
    std::lock_guard lock(mutex);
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
        // the one moved aside.
        const VQ::Platform::SaveLock saving(path);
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
    // that a wait for another copy's save holds up no other thread here;
    // such a wait is noted, so that a quit that cannot wait for this thread
    // says what held it.
    std::optional<VQ::Platform::SaveLock> saving;
    saving.emplace(path, 0);
    if (saving->state() == VQ::Platform::SaveLock::State::Busy) {
        const VQ::ActivityNote waiting("waiting for another copy of the game to release " + saving->lockPath());
        saving.reset();
        saving.emplace(path);
    }
    if (!saving->held())
        VQ::logMessage(VQ::LogProblem, "Player: saving without the lock: %s.", saving->problem().c_str());
    std::lock_guard lock(mutex);
    if (fileLeftAlone)
        return false;
    Player onDisk;
    std::string problem;
    switch (onDisk.readFileLocked(path, problem)) {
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
    const VQ::FileBlockFile file = toFile();
    auto writer = VQ::openUserFileWriter(playerFileName);
    try {
        const std::vector<std::uint8_t> bytes = VQ::saveFileBytes(file);
        writer->write(bytes.data(), bytes.size());
    } catch (const std::exception& error) {
        VQ::logMessage(VQ::LogProblem, "Player: cannot save %s: %s", playerFileName, error.what());
        VQ::reportSaveProblem(VQ::SavedFile::Progress, VQ::SaveProblem::Other);
        return false;
    }
    if (!writer->close()) {
        VQ::logMessage(VQ::LogProblem, "Player: saving %s failed; the previous progress is kept.", playerFileName);
        VQ::reportSaveProblem(VQ::SavedFile::Progress, VQ::saveProblemFor(writer->getProblem()));
        return false;
    }
    return true;
}

} // namespace Game

// The player's progress and the story map's progression rules (see
// Player.h); the file side is in PlayerFile.cpp.
#include "game/data/Player.h"

#include "engine/core/Log.h"
#include "game/data/PlayerEvents.h"
#include "game/data/RouteLibrary.h"
#include "game/data/SomeNames.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace Game {
namespace {

// A count clamped to what an int32 holds.
std::int32_t saturated(std::int64_t value) {
    // Clamps in 64 bits before narrowing, so a sum such as INT32_MAX + 1 comes out as INT32_MAX
    // instead of wrapping to a negative number.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

} // namespace

void Player::setRouteLibrary(std::shared_ptr<const RouteLibrary> library) {
    // Stored without taking the mutex; every progression question reaches the library through
    // routes().
    routeLibrary = std::move(library);
}

const RouteLibrary& Player::routes() const {
    // A null library ends the program here, before the dereference below.
    if (!routeLibrary)
        VQ::fatalError("Attempting to get routes library before initialisation.");
    return *routeLibrary;
}

bool Player::hasCompletedRouteLocked(const std::string& routeId) const {
    auto it = routeResults.find(routeId);
    // A route never recorded counts as not completed, and so does one whose record still has
    // completion 0.
    return it != routeResults.end() && it->second.completion >= 1;
}

bool Player::hasCompletedRoute(const std::string& routeId) const {
    // Locks only for the lookup; callers that already hold the mutex use the Locked variant
    // instead.
    std::lock_guard lock(mutex);
    return hasCompletedRouteLocked(routeId);
}

bool Player::isStoryComplete(const std::string& storyId) const {
    // Each route check takes and releases the mutex on its own. A story that lists no routes
    // counts as complete.
    for (const auto& route : routes().getStory(storyId).routes) {
        if (!hasCompletedRoute(route.first))
            return false;
    }
    return true;
}

// Resolves stories in rounds until a round resolves nothing: each dependency group is met by any
// one complete member, and every group must be met. Example: A has no groups, B needs [A], C needs
// [B], met in the order C, B, A. Round one makes A available and defers C and B. Round two makes B
// available and defers C. In round three C is available if B is complete, and is marked incomplete
// and left out if it is not.
std::set<std::string> Player::getAvailableStories() const {
    const RouteLibrary& library = routes();
    std::deque<std::string> pending;
    for (const auto& id : library.getStoryIds())
        pending.push_back(id);
    // completeStories and incompleteStories hold what each resolved story turned out to be;
    // deferredStories collects stories whose groups name stories not resolved yet.
    std::set<std::string> completeStories, incompleteStories, deferredStories, result;

    bool progress = true;
    // The loop stops after a round with no progress; anything pending then depends on a story that
    // never resolves.
    while (!pending.empty() && progress) {
        progress = false;
        while (!pending.empty()) {
            const std::string id = pending.front();
            pending.pop_front();
            const Story& story = library.getStory(id);
            bool allMet = true;
            bool deferred = false;
            for (const auto& group : story.dependencies) {
                // An empty group can never be met, so its story is deferred every round and ends
                // in the fatal error below.
                if (group.empty()) {
                    deferred = true;
                    allMet = false;
                    break;
                }
                auto inSet = [&group](const std::set<std::string>& set) {
                    return std::any_of(group.begin(), group.end(), [&set](const std::string& member) {
                        return set.count(member) != 0;
                    });
                };
                if (inSet(completeStories))
                    continue;
                allMet = false;
                // The story is blocked for good, not deferred: it is recorded as incomplete, which
                // counts as progress. A story that needs it in a group with no complete member
                // then resolves the same way.
                if (inSet(incompleteStories)) {
                    incompleteStories.insert(id);
                    progress = true;
                } else {
                    // No member of the group is resolved yet, so the story is tried again next
                    // round.
                    deferred = true;
                }
                break;
            }
            if (allMet) {
                result.insert(id);
                progress = true;
                if (isStoryComplete(id))
                    completeStories.insert(id);
                else
                    incompleteStories.insert(id);
            } else if (deferred) {
                deferredStories.insert(id);
            }
        }
        // Deferred stories go back in sorted order for the next round.
        for (const auto& id : deferredStories)
            pending.push_back(id);
        deferredStories.clear();
    }
    if (!pending.empty())
        VQ::fatalError("Player: Story with unknown dependency.");
    return result;
}

std::set<std::string> Player::getAvailableRoutes(const std::string& storyId) const {
    std::set<std::string> result;
    for (const auto& [routeId, groups] : routes().getStory(storyId).routes) {
        // A completed route stays available, and a route with no groups is open from the start.
        if (hasCompletedRoute(routeId) || groups.empty()) {
            result.insert(routeId);
            continue;
        }
        bool open = true;
        // Every group must hold, each through at least one completed member: groups [[a, b], [c]]
        // open the route once c and either a or b are completed.
        for (const auto& group : groups) {
            bool met = false;
            for (const auto& member : group) {
                if (hasCompletedRoute(member)) {
                    met = true;
                    break;
                }
            }
            if (!met) {
                open = false;
                break;
            }
        }
        if (open)
            result.insert(routeId);
    }
    return result;
}

// Lists only the routes that name routeId directly in one of their groups. Routes that reach it
// through other routes are not included, and neither is routeId itself.
std::set<std::string> Player::getRoutesDependingOn(const std::string& storyId, const std::string& routeId) const {
    std::set<std::string> result;
    for (const auto& [otherId, groups] : routes().getStory(storyId).routes) {
        if (otherId == routeId)
            continue;
        for (const auto& group : groups) {
            if (std::find(group.begin(), group.end(), routeId) != group.end()) {
                result.insert(otherId);
                break;
            }
        }
    }
    return result;
}

// Builds a record for an unplayed route: completion 0, with the route's par turns, steps and
// points as the bests a run has to beat.
StoryRouteResult Player::freshResult(const std::string& routeId) const {
    const StoryRoute& route = routes().getStoryRoute(routeId);
    StoryRouteResult result;
    result.turns = route.parTurns;
    result.steps = route.parSteps;
    result.jerk = route.parPoints;
    return result;
}

StoryRouteResult Player::getRouteResult(const std::string& routeId) const {
    {
        std::lock_guard lock(mutex);
        auto it = routeResults.find(routeId);
        if (it != routeResults.end())
            return it->second;
    }
    // The mutex is released before this call, which reads only the library; the par record is
    // returned without being stored.
    return freshResult(routeId);
}

void Player::recordRouteResult(const std::string& routeId, const RouteRunStats& stats) {
    std::lock_guard lock(mutex);
    auto it = routeResults.find(routeId);
    if (it == routeResults.end()) {
        // freshResult reads the library and no guarded member, so it can run under the mutex.
        StoryRouteResult fresh = freshResult(routeId);
        // A best below 0 is no count of play and the file's reader refuses
        // it: a par set below 0 in the route's data is stored as 0.
        for (std::int32_t* best : {&fresh.turns, &fresh.steps, &fresh.jerk})
            *best = std::max(*best, 0);
        it = routeResults.emplace(routeId, fresh).first;
    }
    StoryRouteResult& record = it->second;
    // Counts stop at their largest value rather than wrap to a negative
    // one, which would read as a damaged file (or an uncompleted route).
    record.completion = saturated(std::int64_t{record.completion} + 1);
    // Turns and steps keep the lowest value seen, so a run over par leaves the par value in place.
    if (record.turns > stats.turnsTaken)
        record.turns = stats.turnsTaken;
    if (record.steps > stats.stepsTaken)
        record.steps = stats.stepsTaken;

    // The score is each kind's count times its points, summed in 64 bits. Example: 2 acts worth 5
    // and 1 worth 10 score 20, and a stored 25 becomes 20. A kind missing from jerkKindPoints
    // makes at() throw.
    std::int64_t score = 0;
    for (const auto& [kind, count] : stats.jerkCounts) {
        score += std::int64_t{count} * jerkKindPoints.at(kind);
        // jerkStats holds totals across every run of every route, apart from the per-route bests.
        std::int32_t& total = jerkStats[kind];
        total = saturated(std::int64_t{total} + count);
    }
    // Walks every kind that has points, so a kind missing from this run's stats counts as 0.
    for (const auto& entry : jerkKindPoints) {
        const JerkKind kind = entry.first;
        auto counted = stats.jerkCounts.find(kind);
        const std::int32_t c = counted == stats.jerkCounts.end() ? 0 : counted->second;
        // On the first completion the run's counts replace what jerkPoints held; after that each
        // kind keeps its lowest count.
        if (record.completion == 1) {
            record.jerkPoints[kind] = c;
        } else {
            std::int32_t& stored = record.jerkPoints[kind];
            if (stored > c)
                stored = c;
        }
    }
    if (score < record.jerk)
        record.jerk = saturated(score);
}

void Player::addItem(std::string itemId) {
    // hasItem takes and releases the mutex itself, so this check runs before the lock below is
    // taken.
    if (hasItem(itemId))
        return;
    std::lock_guard lock(mutex);
    items.push_back(std::move(itemId));
    // Announced while the mutex is held; PlayerEvents.h puts the listeners on the draw thread.
    announceInventoryChanged();
}

bool Player::hasItem(const std::string& itemId) const {
    std::lock_guard lock(mutex);
    return std::find(items.begin(), items.end(), itemId) != items.end();
}

namespace {

// Joins with ", ": {"run", "slips"} gives "run, slips", and an empty list gives "".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// A count that adds up over runs, merged with the file's: the file's count
// plus what this run added since it last saw the file (`base`); never less
// than this run's own, which a file replaced by a smaller one would lose.
std::int32_t mergedCount(std::int32_t file, std::int32_t mine, std::int32_t base) {
    // A count that fell below base adds nothing rather than subtracting. Example: file 10, mine 7,
    // base 5 adds 2, giving 12. Had the file been replaced by one holding 3, 3 + 2 = 5 is below 7,
    // so 7 is kept.
    const std::int64_t added = std::max<std::int64_t>(0, std::int64_t{mine} - base);
    return saturated(std::max<std::int64_t>(std::int64_t{file} + added, mine));
}

template <typename Key>
std::int32_t countIn(const std::map<Key, std::int32_t>& counts, const Key& key) {
    // A key absent from the map counts as 0, so when nothing was read the whole of this run's
    // count is taken as added.
    auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

} // namespace

Player::Counts Player::countsLocked() const {
    Counts counts;
    for (const auto& [id, record] : routeResults)
        counts.completions.emplace_hint(counts.completions.end(), id, record.completion);
    counts.jerkTotals = jerkStats;
    return counts;
}

std::string Player::mergeLocked(const Player& other) {
    std::vector<std::string> routesGained;
    for (const auto& [id, theirs] : other.routeResults) {
        auto found = routeResults.find(id);
        if (found == routeResults.end()) {
            // A route the file has and this player lacks is taken whole and listed as gained.
            routeResults.emplace(id, theirs);
            routesGained.push_back(id);
            continue;
        }
        StoryRouteResult& mine = found->second;
        const StoryRouteResult before = mine;
        mine.plays = std::max(mine.plays, theirs.plays);
        mine.completion = mergedCount(theirs.completion, mine.completion, countIn(countsInFile.completions, id));
        mine.turns = std::min(mine.turns, theirs.turns);
        mine.steps = std::min(mine.steps, theirs.steps);
        mine.jerk = std::min(mine.jerk, theirs.jerk);
        for (const auto& [kind, count] : theirs.jerkPoints) {
            auto [stored, added] = mine.jerkPoints.emplace(kind, count);
            if (!added)
                stored->second = std::min(stored->second, count);
        }
        // The route is listed when any field changed, jerkPoints included, as the defaulted
        // equality compares them all.
        if (!(mine == before))
            routesGained.push_back(id);
    }

    // One pass over each list: a profile may hold tens of thousands of items.
    // The views point into this player's list, unchanged until the end, and
    // into the other's, which does not change.
    std::vector<std::string> itemsGained;
    {
        std::unordered_set<std::string_view> held(items.begin(), items.end());
        for (const auto& item : other.items) {
            // Inserting the other list's items into held also drops repeats within that list.
            if (held.insert(item).second)
                itemsGained.push_back(item);
        }
    }
    items.insert(items.end(), itemsGained.begin(), itemsGained.end());

    std::vector<std::string> abilitiesGained;
    const struct {
        std::atomic<bool>& mine;
        bool theirs;
        const char* name;
    } abilities[] = {
        {energyUnlocked, other.energyUnlocked.load(), "energy"},
        {shovesUnlocked, other.shovesUnlocked.load(), "shoves"},
        {slipsUnlocked, other.slipsUnlocked.load(), "slips"},
        {runUnlocked, other.runUnlocked.load(), "run"},
    };
    // exchange returns the previous value, so an ability counts as gained only when this merge
    // turned it on.
    for (const auto& ability : abilities) {
        // Only ever set: the tick thread may set a flag at the same moment.
        if (ability.theirs && !ability.mine.exchange(true))
            abilitiesGained.push_back(ability.name);
    }

    std::size_t eventsGained = 0;
    for (const auto& id : other.oneTimeEvents)
        eventsGained += oneTimeEvents.insert(id).second ? 1 : 0;
    std::size_t tilesGained = 0;
    for (const auto& id : other.storyTiles)
        tilesGained += storyTiles.insert(id).second ? 1 : 0;
    for (const auto& [storyId, routeIds] : other.routeTiles) {
        for (const auto& routeId : routeIds)
            tilesGained += routeTiles[storyId].insert(routeId).second ? 1 : 0;
    }
    bool totalsGained = false;
    for (const auto& [kind, count] : other.jerkStats) {
        // A kind this player has no total for takes the file's total as it stands.
        auto [stored, added] = jerkStats.emplace(kind, count);
        if (added) {
            totalsGained = true;
            continue;
        }
        const std::int32_t merged = mergedCount(count, stored->second, countIn(countsInFile.jerkTotals, kind));
        totalsGained = totalsGained || merged != stored->second;
        stored->second = merged;
    }

    std::vector<std::string> account;
    // Parts are joined with "; ", for example "routes intro_1; 2 map tiles"; nothing gained gives
    // "".
    if (!routesGained.empty())
        account.push_back("routes " + someNames(routesGained));
    if (!itemsGained.empty())
        account.push_back("items " + someNames(itemsGained));
    if (!abilitiesGained.empty())
        account.push_back("abilities " + joined(abilitiesGained));
    if (eventsGained > 0)
        account.push_back(std::to_string(eventsGained) + " one-time events");
    if (tilesGained > 0)
        account.push_back(std::to_string(tilesGained) + " map tiles");
    if (totalsGained)
        account.push_back("jerk totals");
    std::string text;
    for (const auto& part : account)
        text += (text.empty() ? "" : "; ") + part;

    // Announcements go out only after all the merging, still under the caller's mutex.
    if (!itemsGained.empty())
        announceInventoryChanged();
    if (std::find(abilitiesGained.begin(), abilitiesGained.end(), std::string("run")) != abilitiesGained.end())
        announceRunUnlocked();
    return text;
}

void Player::clearLocked() {
    // Empties all progress but leaves routeLibrary and fileLeftAlone as they were.
    routeResults.clear();
    items.clear();
    oneTimeEvents.clear();
    jerkStats.clear();
    storyTiles.clear();
    routeTiles.clear();
    // With countsInFile empty, a later merge treats the whole of this player's counts as added
    // since the file was read.
    countsInFile = {};
    energyUnlocked = false;
    shovesUnlocked = false;
    slipsUnlocked = false;
    runUnlocked = false;
}

} // namespace Game

// The end of a route: completion, loss or the round limit, recorded in the
// player's progress, announced once, the end triggers applied and only then
// the progress saved, so what those triggers give is kept.
#include "game/world/Route.h"

#include "engine/core/ThreadEventListeners.h"
#include "game/data/Player.h"
#include "game/world/PlayerController.h"
#include "game/world/RouteEvents.h"

#include <algorithm>
#include <iterator>

namespace Game {
namespace {

std::set<std::string> without(const std::set<std::string>& now, const std::set<std::string>& before)
{
    std::set<std::string> result;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::inserter(result, result.end()));
    return result;
}

} // namespace

std::map<int32_t, SideRouteStats> Route::copyStats() const
{
    std::map<int32_t, SideRouteStats> copy;
    for (const auto& [id, s] : sides_)
        copy[id] = s->stats;
    return copy;
}

void Route::checkCompletion()
{
    // A route ends once: after any end the tick no longer gets here, and a
    // call from elsewhere finds play stopped.
    if (!started_.load())
        return;
    std::unique_lock lock(mutex_);
    bool humanInPlay = false;
    for (const auto& [id, s] : sides_) {
        (void)id;
        if (s->isHuman() && !s->isOutOfPlay())
            humanInPlay = true;
    }
    if (humanInPlay) {
        // The round limit ends only a route whose human pieces are still
        // out there; a completion or loss in the same tick stands instead.
        if (storyRoute_->maxTurns <= roundCounter_)
            endOutOfTurns();
        return;
    }

    started_.store(false);
    ended_.store(true);
    // The turn in progress counts as taken: a route won in its first turn
    // took one. (At the round limit every turn played has already ended.)
    if (auto current = side(currentSide_))
        current->stats.turns += 1;
    const StoryRoute& r = *storyRoute_;
    Player& p = player();
    ShowLevelCompleteScreen event;
    event.storyId = story_->id;
    event.routeId = r.id;
    event.sides = copyStats();
    event.result = p.getRouteResult(r.id);
    const SideRouteStats& human = event.sides[r.humanPlayerIds.front()];
    if (human.finished == human.pieces) {
        event.completedBefore = p.hasCompletedRoute(r.id);
        std::set<std::string> routesBefore, storiesBefore;
        if (!event.completedBefore) {
            routesBefore = p.getAvailableRoutes(story_->id);
            storiesBefore = p.getAvailableStories();
        }
        RouteRunStats run;
        run.turnsTaken = human.turns;
        run.stepsTaken = human.stepsTaken;
        run.jerkCounts = human.jerkCounts;
        p.recordRouteResult(r.id, run);
        event.storyComplete = p.isStoryComplete(story_->id);
        if (!event.completedBefore) {
            event.newRouteIds = without(p.getAvailableRoutes(story_->id), routesBefore);
            if (event.newRouteIds.empty())
                event.newStoryIds = without(p.getAvailableStories(), storiesBefore);
        }
    }
    VQ::ThreadEventListeners<ShowLevelCompleteScreen>::trigger(std::move(event));
    fireEndTriggers();
    lock.unlock();
    p.save();
}

void Route::endOutOfTurns()
{
    started_.store(false);
    ended_.store(true);
    const StoryRoute& r = *storyRoute_;
    Player& p = player();
    ShowLevelCompleteScreen event;
    event.storyId = story_->id;
    event.routeId = r.id;
    event.timeUp = true;
    event.completedBefore = p.hasCompletedRoute(r.id);
    event.sides = copyStats();
    VQ::ThreadEventListeners<ShowLevelCompleteScreen>::trigger(std::move(event));
    p.save();
}

} // namespace Game

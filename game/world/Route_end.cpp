// The end of a route: completion, loss or the round limit. Play stops, a
// completion is recorded, the end triggers apply and the progress is saved
// at once (as soon as the tick has let go of the game's locks), so a quit
// from then on loses nothing; the move that ended the route plays out in
// view, and only once the pieces rest are the results asked for, followed
// by what the end triggers announced.
#include "game/world/Route.h"

#include "engine/core/Log.h"
#include "engine/core/SaveProblems.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/Player.h"
#include "game/world/GamePiece.h"
#include "game/world/GamePieceController.h"
#include "game/world/PlayerController.h"
#include "game/world/RouteEvents.h"
#include "game/world/WorldPorts.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace Game {
namespace {

std::set<std::string> without(const std::set<std::string>& now, const std::set<std::string>& before)
{
    std::set<std::string> result;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::inserter(result, result.end()));
    return result;
}

// Where a piece stands once its queued moves have played out.
VQ::Vec3 restingPlace(const GamePiece& piece)
{
    return piece.steps().empty() ? piece.position : piece.steps().back().target;
}

} // namespace

std::map<int32_t, SideRouteStats> Route::copyStats() const
{
    std::map<int32_t, SideRouteStats> copy;
    for (const auto& [id, s] : sides_)
        copy[id] = s->stats;
    return copy;
}

std::shared_ptr<GamePiece> Route::walker() const
{
    auto human = side(storyRoute_->humanPlayerIds.front());
    if (!human || human->controllers().empty())
        return nullptr;
    return human->controllers().front()->piece();
}

bool Route::humanSideInPlay() const
{
    for (const auto& [id, s] : sides_) {
        (void)id;
        if (s->isHuman() && !s->isOutOfPlay())
            return true;
    }
    return false;
}

void Route::checkCompletion()
{
    // A route ends once: after any end the tick no longer gets here, and a
    // call from elsewhere finds play stopped.
    if (!started_.load())
        return;
    std::unique_lock lock(mutex_);
    if (humanSideInPlay()) {
        // The round limit ends only a route whose human pieces are still
        // out there; a completion or loss in the same tick stands instead.
        if (storyRoute_->maxTurns > roundCounter_)
            return;
        endOutOfTurns();
        lock.unlock();
        // Outside the mutex: the save may wait for another copy's save, and
        // the player's gestures must not wait with it.
        saveProgress();
        return;
    }

    started_.store(false);
    ended_.store(true);
    // The turn in progress counts as taken: a route won in its first turn
    // took one. (One that never started, after the last turn ended, does
    // not.)
    if (auto current = side(currentSide_); current && turnUnderway_)
        current->stats.turns += 1;
    turnUnderway_ = false;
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
    stopPlay(std::move(event));
    fireEndTriggers();
    lock.unlock();
    // After the end triggers, so what they give is kept; outside the mutex,
    // as above.
    saveProgress();
}

void Route::endOutOfTurns()
{
    std::lock_guard lock(mutex_);
    started_.store(false);
    ended_.store(true);
    turnUnderway_ = false;
    const StoryRoute& r = *storyRoute_;
    ShowLevelCompleteScreen event;
    event.storyId = story_->id;
    event.routeId = r.id;
    event.timeUp = true;
    event.completedBefore = player().hasCompletedRoute(r.id);
    event.sides = copyStats();
    stopPlay(std::move(event));
}

void Route::stopPlay(ShowLevelCompleteScreen results)
{
    results_ = std::make_unique<ShowLevelCompleteScreen>(std::move(results));
    saveProblemsHeld_ = std::make_unique<VQ::SaveProblemHold>();
    endingSeconds_ = 0.0;
    restingSeconds_ = 0.0;
    // The camera no longer brings the walker's last move to the middle of
    // the window (where the results will stand): it keeps the walker in
    // sight, from where it is.
    auto routeView = view();
    if (auto piece = walker(); piece && routeView)
        routeView->queueKeepPieceInSight(restingPlace(*piece));
}

void Route::playLastMoves(double dt)
{
    // Nothing but the pieces' move queues runs: no turns, controllers,
    // purge or end checks. The recorded pieces stay where their moves took
    // them (a purge would take the walker off its goal).
    std::lock_guard lock(mutex_);
    if (lastMovesPlayed_ && !results_)
        return;
    if (!lastMovesPlayed_) {
        endingSeconds_ += dt;
        std::shared_ptr<GamePiece> unsettled;
        for (const auto& piece : std::vector(pieces_)) {
            if (piece->steps().empty())
                continue;
            piece->update(dt);
            if (!piece->steps().empty())
                unsettled = piece;
        }
        if (unsettled && endingSeconds_ < LongestEndingSeconds)
            return;
        lastMovesPlayed_ = true;
        if (unsettled)
            VQ::logMessage(VQ::LogProblem,
                           "Route: the move of piece '%s' has not ended %.0f s after play stopped; the results "
                           "come anyway.",
                           unsettled->pieceState().definition().id.c_str(), LongestEndingSeconds);
        if (auto piece = walker())
            VQ::logMessage(VQ::LogInfo, "Route: play has stopped; the walker stands at (%d, %d).", piece->cell.x,
                           piece->cell.y);
        else
            VQ::logMessage(VQ::LogInfo, "Route: play has stopped; every piece stands still.");
        return;
    }
    restingSeconds_ += dt;
    if (restingSeconds_ >= RestBeforeResultsSeconds)
        askForResults();
}

void Route::askForResults()
{
    VQ::ThreadEventListeners<ShowLevelCompleteScreen>::trigger(std::move(*results_));
    results_.reset();
    for (auto& announcement : std::exchange(heldAnnouncements_, {}))
        announcement();
    saveProblemsHeld_.reset();
}

} // namespace Game

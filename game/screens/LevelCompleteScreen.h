// The results of a route: on a failure (out of time, knocked flat, caught)
// a title and two buttons; on a success this walk against the best one, row
// by row, the souvenirs picked up, and buttons that replay the route, go
// back to the map, go on with the story or finish it. Built on the draw
// thread from the route's end event, it tells the route view where its panel
// stands, so the walker stays in sight beside it; the buttons act on the
// main thread.
#pragma once

#include "engine/ui/UIController.h"
#include "game/data/Player.h"
#include "game/world/RouteEvents.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Game {

struct Story;

class LevelCompleteScreen : public VQ::UIController, public std::enable_shared_from_this<LevelCompleteScreen> {
public:
    // Chooses the failure layout when the route ran out of time or the
    // player's side lost a piece. The story route's first human side must be
    // in the event's results (fatal otherwise).
    explicit LevelCompleteScreen(const ShowLevelCompleteScreen& event);
    ~LevelCompleteScreen() override;

    // Draw thread; the route view is told where the panel stands, so that
    // it keeps the walker beside it.
    void build(VQ::Vec2 screenSize) override;
    void onScreenSizeChanged(VQ::ScreenSizeChangedEvent& event) override;

    void showResults(const SideRouteStats& side, const StoryRouteResult& best);
    void setResultRow(const std::shared_ptr<VQ::UIElement>& row, std::int32_t current, std::int32_t previous,
                      std::int32_t best);
    void showCollected(const SideRouteStats& side);
    void buildButtons(const std::string& leftKey, std::function<void()> leftAction, const std::string& rightKey,
                      std::function<void()> rightAction);
    // Main thread: into the story's one open route, or to the map.
    void proceed();
    // Main thread: as proceed, then the story-complete screen waits for the map.
    void continueStory();

    bool usesFailureLayout() const { return failureLayout; }

private:
    const SideRouteStats& humanSide() const;
    std::function<void()> bound(void (LevelCompleteScreen::*action)());
    void retry();
    void returnToMap();
    // The place of the layout's "Panel", when it has one, to the route view.
    void keepWalkerBesidePanel();

    std::string storyId;
    std::string routeId;
    bool timedOut = false;
    bool completedBefore = false;
    bool storyComplete = false;
    std::set<std::string> unlockedStoryIds;
    std::set<std::string> unlockedRouteIds;
    std::map<std::int32_t, SideRouteStats> sideResults;
    StoryRouteResult previousResult;
    std::int32_t humanSideId = 0;
    bool failureLayout = false;
};

} // namespace Game

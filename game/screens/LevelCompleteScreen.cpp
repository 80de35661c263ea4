/*
 * Builds the results screen shown when a route ends, from the route's end event. The constructor
 * copies the event and checks that the story and route exist and that the route's first human side
 * has results. From those results it loads either the failure layout or the success layout. build
 * turns the results into a case, which sets the title and which actions the two buttons get; only
 * the non-failure cases fill the result rows and souvenirs. Every button action goes through
 * bound, triggers a transition event and then pops this screen by name.
 */
#include "game/screens/LevelCompleteScreen.h"

#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/Button.h"
#include "engine/ui/UITable.h"
#include "engine/ui/Scrollable.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIActions.h"
#include "engine/ui/UIBuilder.h"
#include "game/data/GameEvents.h"
#include "game/data/PieceLibrary.h"
#include "game/data/RouteLibrary.h"
#include "game/screens/ScreenRules.h"
#include "game/screens/ScreenServices.h"
#include "game/screens/ScreenWidgets.h"

namespace Game {

namespace {
const char* const screenName = "LevelCompete";
} // namespace

// The base class is given the success layout's file, but root is replaced below by one of two
// files once the human side's results are known.
LevelCompleteScreen::LevelCompleteScreen(const ShowLevelCompleteScreen& event)
    : VQ::UIController(screenName, "xml/ui/level_complete.xml"),
      storyId(event.storyId),
      routeId(event.routeId),
      timedOut(event.timeUp),
      completedBefore(event.completedBefore),
      storyComplete(event.storyComplete),
      unlockedStoryIds(event.newStoryIds),
      unlockedRouteIds(event.newRouteIds),
      sideResults(event.sides),
      previousResult(event.result) {
    // An unknown story stops the program here, with the route's, rather than
    // at the player's later click on Continue.
    screenServices().routes().getStory(storyId);
    // The route is looked up again in showCollected; here it also supplies the side whose results
    // the screen shows.
    const StoryRoute& route = screenServices().routes().getStoryRoute(routeId);
    if (route.humanPlayerIds.empty())
        VQ::fatalError("LevelCompleteScreen: story route %s has no human side.", routeId.c_str());
    // Only the first human side is shown; a route with several human sides shows just that one.
    humanSideId = route.humanPlayerIds.front();
    // This check means the at() in humanSide always finds the key afterwards, since sideResults is
    // not changed after construction.
    if (!sideResults.count(humanSideId))
        VQ::fatalError("LevelCompleteScreen: the end of route %s carries no results for side %d.", routeId.c_str(),
                       static_cast<int>(humanSideId));
    const SideRouteStats& side = humanSide();
    // Any one of the three conditions selects the failure layout: for example, timedOut false with
    // one entry in side.taken still fails.
    failureLayout = timedOut || !side.taken.empty() || !side.arrested.empty();
    if (failureLayout)
        root = VQ::loadUIFromXML("xml/ui/level_failed.xml");
    else
        root = VQ::loadUIFromXML("xml/ui/level_complete.xml");
}

LevelCompleteScreen::~LevelCompleteScreen() = default;

// The reference points into sideResults and stays valid because the map is never modified after
// the constructor.
const SideRouteStats& LevelCompleteScreen::humanSide() const {
    return sideResults.at(humanSideId);
}

// weak_from_this is empty when the screen is not owned by a shared_ptr, and then every click does
// nothing.
std::function<void()> LevelCompleteScreen::bound(void (LevelCompleteScreen::*action)()) {
    // Clicks arrive on the main thread and may race the screen's removal on
    // the draw thread: hold the screen weakly.
    std::weak_ptr<LevelCompleteScreen> self = weak_from_this();
    // While the action runs, the locked shared_ptr keeps the screen alive, even if the action pops
    // it.
    return [self, action] {
        if (auto screen = self.lock())
            (screen.get()->*action)();
    };
}

void LevelCompleteScreen::build(VQ::Vec2 screenSize) {
    VQ::UIController::build(screenSize);
    const SideRouteStats& side = humanSide();
    // The case is computed separately from the constructor's failureLayout choice, from the
    // time-out flag, the side's results, completedBefore and storyComplete.
    const ResultsCase c = chooseResultsCase(timedOut, side, completedBefore, storyComplete);
    const std::string title = resultsTitleKey(c);
    // An empty key leaves whatever text the layout's Title already has.
    if (!title.empty())
        showLocalised(*root->findDescendantByTag<VQ::Label>("Title"), title);
    // Retry serves as both Retry and Replay. The right button is the map for the failure and
    // Replayed cases, proceed while the story goes on, and continueStory when it ends.
    switch (c) {
    case ResultsCase::TimeUp:
    case ResultsCase::Died:
    case ResultsCase::Arrested:
        buildButtons("ROUTE_RETRY", bound(&LevelCompleteScreen::retry), "ROUTE_RETURN_TO_MAP",
                     bound(&LevelCompleteScreen::returnToMap));
        break;
    case ResultsCase::Replayed:
        buildButtons("ROUTE_REPLAY", bound(&LevelCompleteScreen::retry), "ROUTE_RETURN_TO_MAP",
                     bound(&LevelCompleteScreen::returnToMap));
        break;
    case ResultsCase::StoryGoesOn:
        buildButtons("ROUTE_REPLAY", bound(&LevelCompleteScreen::retry), "ROUTE_CONTINUE_STORY",
                     bound(&LevelCompleteScreen::proceed));
        break;
    case ResultsCase::StoryComplete:
        buildButtons("ROUTE_REPLAY", bound(&LevelCompleteScreen::retry), "ROUTE_CONTINUE_STORY",
                     bound(&LevelCompleteScreen::continueStory));
        break;
    }
    if (!isFailureCase(c)) {
        // The saved best comes from the player, while previousResult came with the event; the rows
        // compare against both.
        const StoryRouteResult best = screenServices().player().getRouteResult(routeId);
        showResults(side, best);
        showCollected(side);
    }
    // The layout must be final before the panel's absolute position is read.
    root->layout();
    keepWalkerBesidePanel();
    screenServices().playSound("finish");
}

// The base re-lays out for the new size first, so the panel's new place is what the route view is
// told.
void LevelCompleteScreen::onScreenSizeChanged(VQ::ScreenSizeChangedEvent& event) {
    VQ::UIController::onScreenSizeChanged(event);
    keepWalkerBesidePanel();
}

void LevelCompleteScreen::keepWalkerBesidePanel() {
    // A layout without a "Panel" leaves the route view without a region.
    std::shared_ptr<VQ::UIElement> panel = root->findDescendantByTag("Panel", false);
    if (!panel)
        return;
    const VQ::Vec2 at = panel->getAbsolutePosition();
    const VQ::Vec2 size = panel->getSize();
    // The rectangle is min x, min y, max x, max y: a panel at (100,50) sized (300,200) gives
    // {100,50,400,250}.
    screenServices().keepRouteClearOf({at.x, at.y, at.x + size.x, at.y + size.y});
}

void LevelCompleteScreen::buildButtons(const std::string& leftKey, std::function<void()> leftAction,
                                       const std::string& rightKey, std::function<void()> rightAction) {
    // The members are references to the parameters, which live for the whole loop.
    const struct {
        const char* button;
        const char* label;
        const std::string& key;
        std::function<void()>& action;
    } sides[] = {{"LeftButton", "LeftButtonLbl", leftKey, leftAction},
                 {"RightButton", "RightButtonLbl", rightKey, rightAction}};
    for (const auto& s : sides) {
        auto button = root->findDescendantByTag<VQ::Button>(s.button);
        // An empty key hides its button and leaves it unwired.
        button->setVisible(!s.key.empty());
        if (s.key.empty())
            continue;
        auto label = root->findDescendantByTag<VQ::Label>(s.label);
        showLocalised(*label, s.key);
        fitButtonToLabel(*button, label, 4.0f, 6.0f);
        // An empty action leaves the button visible without a new callback; a set action is copied
        // into the callback, because the parameters die on return.
        if (s.action)
            button->setCallback([action = s.action](VQ::Button&) { action(); });
    }
}

void LevelCompleteScreen::showResults(const SideRouteStats& side, const StoryRouteResult& best) {
    // Each row finds its tagged element by a recursive search and gets this walk, the event's
    // previous result and the saved best.
    for (const auto& row : levelCompleteRows(side, previousResult, best))
        setResultRow(root->findDescendantByTag(row.tag, true), row.current, row.previous, row.best);
}

void LevelCompleteScreen::setResultRow(const std::shared_ptr<VQ::UIElement>& row, std::int32_t current,
                                       std::int32_t previous, std::int32_t best) {
    auto rowName = row->findDescendantByTag<VQ::Label>("Name");
    auto currentLabel = row->findDescendantByTag<VQ::Label>("Current");
    auto bestLabel = row->findDescendantByTag<VQ::Label>("Best");
    // The Name label keeps its x and moves in y by the negative of its text offset.
    rowName->setPosition({rowName->getPosition().x, -rowName->getTextOffset().y});
    currentLabel->setText(std::to_string(current));
    bestLabel->setText(std::to_string(best));
    switch (rowMark(current, previous)) {
    // An improvement turns the best green and pulses it three times: up to 1.6 in 0.15s, down to
    // 0.5 in 0.3s, back to 1.0 in 0.15s, which is 0.6s per pulse and 1.8s in total.
    case RowMark::Better: {
        bestLabel->setColour({0.0f, 1.0f, 0.0f, 1.0f});
        auto pulse = VQ::Sequence::create();
        pulse->add(VQ::ScaleTo::create(1.6f, 0.15));
        pulse->add(VQ::ScaleTo::create(0.5f, 0.3));
        pulse->add(VQ::ScaleTo::create(1.0f, 0.15));
        bestLabel->runAction(VQ::Repeat::create(pulse, 3));
        break;
    }
    case RowMark::Worse:
        // A worse walk marks the current value in red and leaves the best alone.
        currentLabel->setColour({1.0f, 0.0f, 0.0f, 1.0f});
        break;
    case RowMark::None:
        break;
    }
}

void LevelCompleteScreen::showCollected(const SideRouteStats& side) {
    auto table = root->findDescendantByTag<VQ::UITable>("CollectedView");
    const PieceLibrary& pieces = screenServices().pieces();
    std::size_t icons = 0;
    for (const auto& itemId : side.collected) {
        const Item& item = pieces.getItem(itemId);
        // Only collectable items become icons, so icons may be fewer than side.collected.
        if (item.type != ItemType::Collectable)
            continue;
        table->addCell(VQ::Image::create(item.Icon));
        ++icons;
    }
    const StoryRoute& route = screenServices().routes().getStoryRoute(routeId);
    std::string line;
    // Whether the route holds any souvenir at all decides which message explains an empty table.
    switch (souvenirsShown(icons, anySouvenir(pieces, route.items))) {
    case SouvenirsShown::Icons:
        root->findDescendantByTag("NothingCollected", true)->setVisible(false);
        return;
    case SouvenirsShown::NoneOnRoute:
        line = "ROUTE_NOTHING_COLLECABLE";
        break;
    case SouvenirsShown::NoneFound:
        line = "RESULTS_NO_SOUVENIRS";
        break;
    }
    table->setVisible(false);
    auto nothing = root->findDescendantByTag<VQ::Label>("NothingCollected");
    showLocalised(*nothing, line);
    // The label's text changed, so its parent lays it out again.
    if (auto parent = nothing->getParent())
        parent->layoutChild(nothing);
}

void LevelCompleteScreen::retry() {
    // The event is triggered before the pop, while the screen's ids are still read from it.
    VQ::ThreadEventListeners<TransitionToRoute>::trigger(TransitionToRoute{storyId, routeId, true});
    screenServices().popScreen(name);
}

void LevelCompleteScreen::returnToMap() {
    VQ::ThreadEventListeners<TransitionToMap>::trigger(TransitionToMap{false, storyId, ""});
    screenServices().popScreen(name);
}

void LevelCompleteScreen::proceed() {
    const Story& story = screenServices().routes().getStory(storyId);
    // The player's progress in the story decides whether to go to a route, to this story on the
    // map, or to the whole map.
    const ProceedTarget target = proceedTarget(story, screenServices().player());
    switch (target.kind) {
    case ProceedTarget::Route:
        VQ::ThreadEventListeners<TransitionToRoute>::trigger(TransitionToRoute{storyId, target.routeId, false});
        break;
    case ProceedTarget::StoryOnMap:
        VQ::ThreadEventListeners<TransitionToMap>::trigger(TransitionToMap{false, story.id, routeId});
        break;
    case ProceedTarget::WholeMap:
        VQ::ThreadEventListeners<TransitionToMap>::trigger(TransitionToMap{true, "", ""});
        break;
    }
    screenServices().popScreen(name);
}

void LevelCompleteScreen::continueStory() {
    // These copies are taken before proceed pops the screen, so the event is built from local
    // values.
    const std::string story = storyId;
    const std::set<std::string> unlocked = unlockedStoryIds;
    proceed();
    // This is triggered after the transition event.
    VQ::ThreadEventListeners<ShowStoryComplete>::trigger(ShowStoryComplete{story, unlocked});
}

} // namespace Game

/*
 * Drives the in-route HUD. It builds the element tree from its XML layout with the tab-pane node
 * types and wires each button through a weakly bound callback. It listens for game events that
 * update the read-outs, show or hide Run and Wait, and add floaters, tooltips and off-screen
 * overlays. Event listeners capture a raw `this` and are removed in the destructor. The score
 * pane's slide is held weakly under jerkSlideMutex, so that a newer slide or a screen resize can
 * stop it. jerkPaneShown records the state the last slide aims at, not whether that slide has
 * finished.
 */
#include "game/screens/HUD.h"

#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIActions.h"
#include "game/data/GameEvents.h"
#include "game/data/Player.h"
#include "game/screens/Floaters.h"
#include "game/screens/HUDTabPanes.h"
#include "game/screens/RouteOverlays.h"
#include "game/screens/ScreenRules.h"
#include "game/screens/ScreenServices.h"
#include "game/screens/StoppableAction.h"
#include "game/world/Route.h"
#include "game/world/RouteEvents.h"

#include <cmath>

namespace Game {

namespace {

// Given to the UIController so that elements with these type names are made by the tab-pane
// factories rather than as plain elements.
VQ::UINodeTypes hudNodeTypes() {
    return {
        {"HUDTabPane", HUDTabPane::create},
        {"SettingsHUDTabPane", SettingsHUDTabPane::create},
        {"MapHUDTabPane", MapHUDTabPane::create},
        {"CollectionHUDTabPane", CollectionHUDTabPane::create},
    };
}

// A tooltip's lifetime, handed to RouteTooltip::create.
constexpr double tooltipSeconds = 8.0;
// Duration of the score pane's move in either direction.
constexpr double jerkPaneSlideSeconds = 0.4;

} // namespace

HUD::HUD() : VQ::UIController("HUD", "xml/ui/hud.xml", hudNodeTypes()) {}

HUD::~HUD() {
    // The listeners added in build capture a raw `this`. Removing them all here keeps any later
    // event from reaching a destroyed HUD.
    events.removeAll();
}

std::function<void()> HUD::bound(void (HUD::*action)()) {
    // Buttons answer on the main thread, where a click may still be on its
    // way while the draw thread drops this HUD: hold it weakly.
    std::weak_ptr<HUD> self = weak_from_this();
    // The action is captured as a member pointer and called only while lock() still yields the
    // HUD; otherwise the click does nothing.
    return [self, action] {
        if (auto hud = self.lock())
            (hud.get()->*action)();
    };
}

// The base build creates `root`, and everything below looks elements up from it, so the base call
// must come first.
void HUD::build(VQ::Vec2 screenSize) {
    VQ::UIController::build(screenSize);
    buildJerkPane();
    buildControlsTab();
    // Each of these three panes gets a toggle that also closes the other two. The Controls tab is
    // wired separately in buildControlsTab.
    root->findDescendantByTag<SettingsHUDTabPane>("SettingsTab")->build(bound(&HUD::toggleSettingsTab));
    root->findDescendantByTag<MapHUDTabPane>("MapTab")->build(bound(&HUD::toggleMapTab));
    root->findDescendantByTag<CollectionHUDTabPane>("CollectionsTab")->build(bound(&HUD::toggleCollectionsTab));
    // Run and Wait start hidden and the read-outs start at zero, all before the first layout.
    hideRunButton();
    hideWaitButton();
    setEnergy(0);
    setStepsRemaining(0);
    setStepsTaken(0);
    for (auto [tag, action] : {std::pair{"Run", &HUD::onRunPressed}, std::pair{"WaitBtn", &HUD::onWaitPressed},
                               std::pair{"Reset", &HUD::onResetPressed}}) {
        // Each button keeps its own bound callback by value, so a click after the HUD is gone does
        // nothing.
        root->findDescendantByTag<VQ::Button>(tag)->setCallback([click = bound(action)](VQ::Button&) { click(); });
    }
    root->layout();

    // Listeners are added only after every element they touch has been built and set.
    events.listen<InventoryChanged>([this](InventoryChanged&) { onInventoryChanged(); });
    events.listen<TileTooltip>([this](TileTooltip& e) { onTileTooltip(e.messageId, e.position); });
    events.listen<JerkPointsEarned>(
        [this](JerkPointsEarned& e) { onJerkPointsEarned(e.kind, e.position, e.totalScore); });
    events.listen<GravyBought>([this](GravyBought& e) { onGravyBought(e.energy, e.position); });
    events.listen<JerkPointsTotalChanged>([this](JerkPointsTotalChanged& e) { onJerkPointsTotalChanged(e.total); });
    events.listen<ClearRouteTooltips>([this](ClearRouteTooltips&) { onClearRouteTooltips(); });
    events.listen<AddOffscreenOverlay>(
        [this](AddOffscreenOverlay& e) { onAddOffscreenOverlay(e.position, e.cellIndex); });
    events.listen<RemoveOffscreenOverlays>([this](RemoveOffscreenOverlays&) { onRemoveOffscreenOverlays(); });
    events.listen<EnergyChanged>([this](EnergyChanged& e) { onEnergyChanged(e.energy); });
    events.listen<StepsRemainingChanged>([this](StepsRemainingChanged& e) { setStepsRemaining(e.stepsRemaining); });
    events.listen<StepsTakenChanged>([this](StepsTakenChanged& e) { setStepsTaken(e.stepsTaken); });
    events.listen<HumanPlayerTurnStarted>([this](HumanPlayerTurnStarted&) { onHumanPlayerTurnStarted(); });
    events.listen<HumanPlayerTurnEnded>([this](HumanPlayerTurnEnded&) { onHumanPlayerTurnEnded(); });
    events.listen<StartPlay>([this](StartPlay&) { onStartPlay(); });
    // Leaving the route and reaching the level-complete screen both clear the HUD the same way.
    events.listen<TransitionOutUI>([this](TransitionOutUI&) { hideAll(); });
    events.listen<ShowLevelCompleteScreen>([this](ShowLevelCompleteScreen&) { hideAll(); });
    events.listen<RunUnlocked>([this](RunUnlocked&) { onRunUnlocked(); });
    // A skip hides only Wait. Run keeps whatever visibility it had.
    events.listen<SkipRequested>([this](SkipRequested&) { hideWaitButton(); });
}

void HUD::onScreenSizeChanged(VQ::ScreenSizeChangedEvent& event) {
    VQ::UIController::onScreenSizeChanged(event);
    // A slide in flight aims at a place of the old size: it ends here, at
    // once. The score's rule rests it above the top edge; a shown score
    // comes back down at once rather than vanishing until the next route.
    {
        std::lock_guard lock(jerkSlideMutex);
        if (auto slide = jerkSlide.lock())
            slide->stop();
    }
    // The pane snaps straight to the resting place a show slide would reach.
    auto pane = root->findDescendantByTag("JerkPane", true);
    const bool shown = jerkPaneShown.load();
    pane->setVisible(shown);
    if (shown) {
        // For example, a parent 720 high and a pane 30 high put y at 720 - 34 = 686, the same
        // target slideJerkPane(true) uses.
        if (auto parent = pane->getParent())
            pane->setPosition({pane->getPosition().x, parent->getSize().y - (pane->getSize().y + 4.0f)});
    }
}

void HUD::update(double dt) {
    // A tip made as a pop-up opens (a lesson at the start of play) would
    // otherwise spend its time under the pop-up and be gone when it closes.
    const bool tipsRun = !isCovered();
    if (auto holder = root->findChildByTag("Tooltips")) {
        for (const auto& child : holder->getChildren())
            if (auto tip = std::dynamic_pointer_cast<RouteTooltip>(child))
                tip->setClockRunning(tipsRun);
    }
    // The clocks are set before the base update, so this frame's tick already respects whether a
    // pop-up covers the HUD.
    VQ::UIController::update(dt);
}

// ---- Read-outs ----

void HUD::setEnergy(std::int32_t energy) {
    // digits[0] goes to the tens label and digits[1] to the ones label.
    const auto digits = energyDigits(energy);
    root->findDescendantByTag<VQ::Label>("Energy10")->setText(std::to_string(digits[0]));
    root->findDescendantByTag<VQ::Label>("Energy1")->setText(std::to_string(digits[1]));
}

void HUD::setStepsRemaining(std::int32_t steps) {
    auto label = root->findDescendantByTag<VQ::Label>("StepsLeft");
    label->setText(stepsRemainingText(steps));
    // The parent lays the label out again because text of a different length can change where the
    // label goes.
    if (auto parent = label->getParent())
        parent->layoutChild(label);
}

void HUD::setStepsTaken(std::int32_t steps) {
    const auto digits = stepsTakenDigits(steps);
    // The digits fill the four labels in order, from thousands down to ones.
    const char* tags[] = {"Steps1000", "Steps100", "Steps10", "Steps1"};
    for (int i = 0; i < 4; ++i)
        root->findDescendantByTag<VQ::Label>(tags[i])->setText(std::to_string(digits[i]));
}

// ---- Buttons ----

void HUD::showRunButton() {
    root->findDescendantByTag<HUDTabPane>("ControlsTab")->findDescendantByTag("Run", true)->setVisible(true);
}

void HUD::hideRunButton() {
    root->findDescendantByTag<HUDTabPane>("ControlsTab")->findDescendantByTag("Run", true)->setVisible(false);
}

void HUD::hideWaitButton() {
    root->findDescendantByTag<HUDTabPane>("ControlsTab")->findDescendantByTag("WaitBtn", true)->setVisible(false);
}

// This only ever shows the button. When there is no route, running is still locked, or the route
// cannot run, Run keeps its current visibility.
void HUD::showRunIfAllowed() {
    auto route = screenServices().currentRoute();
    if (!route)
        return;
    if (screenServices().player().runUnlocked.load() && route->canRun())
        showRunButton();
}

void HUD::onRunPressed() {
    hideRunButton();
    // The press sets the route's atomic request flag. With no current route the press is dropped,
    // but the button stays hidden and the sound still plays.
    if (auto route = screenServices().currentRoute())
        route->runRequested.exchange(true);
    screenServices().playSound("button2");
}

void HUD::onWaitPressed() {
    hideWaitButton();
    if (auto route = screenServices().currentRoute())
        route->waitRequested.exchange(true);
    screenServices().playSound("button2");
}

void HUD::onResetPressed() {
    // The question can outlive this HUD (it stays up through a hide, and its
    // answer can come after the stack was cleared): it holds the HUD weakly
    // and restarts only the route that was played when Restart was pressed,
    // and only while that route is still the one being played.
    std::weak_ptr<HUD> hud = weak_from_this();
    std::weak_ptr<Route> pressedOn = screenServices().currentRoute();
    ShowConfirmation question;
    question.messageId = "UI_CONFIRM_RESET";
    question.confirmLabelId = "UI_OK";
    question.cancelLabelId = "UI_CANCEL";
    question.onConfirm = [hud, pressedOn] {
        auto route = pressedOn.lock();
        // Routes are compared as objects, so a confirmation for a route that is no longer current
        // changes nothing.
        if (!route || screenServices().currentRoute() != route)
            return;
        if (auto h = hud.lock())
            h->root->findDescendantByTag("ControlsTab", true)->setVisible(false);
        VQ::ThreadEventListeners<TransitionToRoute>::trigger(
            TransitionToRoute{route->story().id, route->storyRoute().id, true});
    };
    VQ::ThreadEventListeners<ShowConfirmation>::trigger(std::move(question));
    screenServices().playSound("button2");
}

// ---- Score pane ----

void HUD::buildJerkPane() {
    auto pane = root->findDescendantByTag("JerkPane", true);
    auto caption = root->findDescendantByTag<VQ::Label>("JerkLabel");
    auto points = root->findDescendantByTag<VQ::Label>("JerkPoints");
    // The score sample "-999" sizes the pane. The width adds the caption, the sample, a gap of 4
    // and padding of 6, then rounds up: caption 50 and sample 31.2 give ceil(91.2) = 92.
    const VQ::Vec2 sample = points->measureText("-999");
    const VQ::Vec2 captionSize = caption->getSize();
    const float width = std::ceil(captionSize.x + sample.x + 4.0f + 6.0f);
    const float height = std::max(sample.y, captionSize.y) + 6.0f;
    // Both texts stand on one baseline; their rules keep y, and a kept y is
    // the label's bottom edge, so each hangs its own descent below it.
    const float baseline = std::max(0.0f, caption->getTextOffset().y) + 2.0f;
    // With text offsets of 12 for the caption and 10 for the points, the baseline is 14, which
    // puts the caption at y 2 and the points at y 4.
    caption->setPosition({caption->getPosition().x, baseline - caption->getTextOffset().y});
    points->setPosition({points->getPosition().x, baseline - points->getTextOffset().y});
    pane->setVisible(false);
    pane->setSize({width, height});
    // The flag starts false, so the first slideJerkPane(true) is not skipped as a repeat.
    jerkPaneShown.store(false);
}

void HUD::slideJerkPane(bool show) {
    // A call asking for the state the last slide already aims at does nothing, even while that
    // slide is still moving.
    if (show == jerkPaneShown.load())
        return;
    auto pane = root->findDescendantByTag("JerkPane", true);
    const VQ::Vec2 at = pane->getPosition();
    const float h = pane->getSize().y;
    auto parent = pane->getParent();
    // Without a parent, H is 0 and both targets are measured from 0.
    const float H = parent ? parent->getSize().y : 0.0f;
    auto slide = VQ::Sequence::create();
    if (show) {
        slide->add(std::make_shared<VQ::Visibility>(true));
        // On show, the pane becomes visible first and then moves to H - (h + 4). With H 720 and h
        // 30, that is 686.
        slide->add(VQ::MoveTo::create({at.x, H - (h + 4.0f)}, jerkPaneSlideSeconds));
    } else {
        // On hide, the pane moves to y = H and becomes invisible only once the move has ended.
        slide->add(VQ::MoveTo::create({at.x, H}, jerkPaneSlideSeconds));
        slide->add(std::make_shared<VQ::Visibility>(false));
    }
    {
        // The same lock is taken in onScreenSizeChanged, so stopping the old slide and storing the
        // new one cannot interleave with a resize.
        std::lock_guard lock(jerkSlideMutex);
        if (auto old = jerkSlide.lock())
            old->stop();
        // The wrapper lets this slide be stopped later. jerkSlide holds it weakly, so a finished
        // slide is not kept alive.
        auto wrapped = StoppableAction::create(slide);
        jerkSlide = wrapped;
        pane->runAction(wrapped);
    }
    jerkPaneShown.store(show);
}

// ---- Tabs ----

void HUD::buildControlsTab() {
    auto controls = root->findDescendantByTag<HUDTabPane>("ControlsTab");
    auto page = controls->findDescendantByTag("Page", true);
    auto tab = controls->findDescendantByTag("Tab", true);
    tab->findDescendantByTag<VQ::Button>("Button")->setCallback(
        [click = bound(&HUD::toggleControlsTab)](VQ::Button&) { click(); });
    page->setVisible(false);
    // The Controls tab starts hidden, with its page invisible. onStartPlay opens it.
    controls->setState(tabHidden, 0);
}

void HUD::toggleControlsTab() {
    // Toggling Controls closes no other pane, whereas each of the other three closes the remaining
    // two.
    HUDTabPane::toggle(root->findDescendantByTag<HUDTabPane>("ControlsTab"), {});
}

void HUD::toggleSettingsTab() {
    HUDTabPane::toggle(root->findDescendantByTag<HUDTabPane>("SettingsTab"),
                       {root->findDescendantByTag<HUDTabPane>("MapTab"),
                        root->findDescendantByTag<HUDTabPane>("CollectionsTab")});
}

void HUD::toggleMapTab() {
    HUDTabPane::toggle(root->findDescendantByTag<HUDTabPane>("MapTab"),
                       {root->findDescendantByTag<HUDTabPane>("SettingsTab"),
                        root->findDescendantByTag<HUDTabPane>("CollectionsTab")});
}

void HUD::toggleCollectionsTab() {
    HUDTabPane::toggle(root->findDescendantByTag<HUDTabPane>("CollectionsTab"),
                       {root->findDescendantByTag<HUDTabPane>("MapTab"),
                        root->findDescendantByTag<HUDTabPane>("SettingsTab")});
}

// ---- Events ----

void HUD::onInventoryChanged() {
    root->findDescendantByTag<CollectionHUDTabPane>("CollectionsTab")->refreshList();
}

void HUD::onTileTooltip(const std::string& messageId, VQ::Vec3 position) {
    // With no view to place it over its cell, a tooltip would stand in a
    // corner: leave it out.
    VQ::Vec2 unused;
    // The screen position is thrown away. The call only tells whether a view can place the tip,
    // and without one the tip is not made.
    if (!screenServices().worldToScreen(position, unused))
        return;
    auto holder = root->findChildByTag("Tooltips");
    if (!holder)
        return;
    auto tooltip = RouteTooltip::create(messageId, position, tooltipSeconds);
    holder->addChild(tooltip);
    holder->layoutChild(tooltip);
    VQ::logMessage(VQ::LogInfo, "HUD: tip %s shown.", messageId.c_str());
}

void HUD::onJerkPointsEarned(std::int32_t kind, VQ::Vec3 position, std::int32_t totalScore) {
    showJerkPointsFloater(jerkFloaterText(kind), totalScore, position);
}

// Converts a world position to a screen position relative to the Floaters holder. A screen point
// (400, 300) with the holder at (100, 50) gives (300, 250). The method returns false when no view
// can project the point.
bool HUD::floaterStart(VQ::Vec3 position, VQ::Vec2& start) {
    VQ::Vec2 s;
    if (!screenServices().worldToScreen(position, s))
        return false;
    const VQ::Vec2 origin = root->findDescendantByTag("Floaters", true)->getAbsolutePosition();
    start = {s.x - origin.x, s.y - origin.y};
    return true;
}

void HUD::showJerkPointsFloater(const std::string& text, std::int32_t total, VQ::Vec3 position) {
    VQ::Vec2 start;
    if (!floaterStart(position, start))
        return;
    auto pane = root->findDescendantByTag("JerkPane", true);
    auto points = root->findDescendantByTag("JerkPoints", true);
    const VQ::Vec2 p = pane->getPosition(), q = points->getPosition(), s = points->getSize();
    // The target is the centre of the points label offset by the pane's position. A pane at (10,
    // 600) with the label at (60, 4) and size (30, 20) gives (85, 614).
    const VQ::Vec2 target{p.x + q.x + s.x / 2.0f, p.y + q.y + s.y / 2.0f};
    auto holder = root->findChildByTag("Floaters");
    if (!holder)
        return;
    auto floater = JerkPointsFloater::create(text, total, start, target);
    holder->addChild(floater);
    holder->layoutChild(floater);
}

void HUD::onGravyBought(std::int32_t energy, VQ::Vec3 position) {
    VQ::Vec2 start;
    if (!floaterStart(position, start))
        return;
    auto controls = root->findDescendantByTag<HUDTabPane>("ControlsTab");
    // When the Controls tab is not open the floater aims at its Tab button, and when it is open it
    // aims at the Page.
    auto towards = controls->findDescendantByTag(controls->getState() != tabOpen ? "Tab" : "Page", true);
    const VQ::Vec2 p = towards->getPosition(), s = towards->getSize();
    const VQ::Vec2 target{p.x + s.x / 2.0f, p.y + s.y / 2.0f};
    auto holder = root->findChildByTag("Floaters");
    if (!holder)
        return;
    auto floater = GravyFloater::create("images/icon_gravy.png", energy, start, target);
    holder->addChild(floater);
    holder->layoutChild(floater);
}

void HUD::onJerkPointsTotalChanged(std::int32_t total) {
    auto points = root->findDescendantByTag<VQ::Label>("JerkPoints");
    // The hue follows the total, with saturation, value and alpha all at 1.
    points->setColour(VQ::hsvToColour(jerkScoreHue(total), 1.0f, 1.0f, 1.0f));
    // The total is shown with a leading minus sign, so 12 reads "-12".
    points->setText("-" + std::to_string(total));
    if (auto parent = points->getParent())
        parent->layoutChild(points);
}

void HUD::onClearRouteTooltips() {
    if (auto holder = root->findChildByTag("Tooltips"))
        holder->removeAllChildren(true);
}

void HUD::onAddOffscreenOverlay(VQ::Vec3 position, std::int32_t cellIndex) {
    auto holder = root->findChildByTag("PlayerOverlays");
    if (!holder)
        return;
    auto overlay = RouteWaypointOverlay::create(position, cellIndex);
    holder->addChild(overlay);
    holder->layoutChild(overlay);
}

void HUD::onRemoveOffscreenOverlays() {
    if (auto holder = root->findChildByTag("PlayerOverlays"))
        holder->removeAllChildren(true);
}

void HUD::onEnergyChanged(std::int32_t energy) {
    setEnergy(energy);
    // An energy change can make running possible, so Run is checked again here.
    showRunIfAllowed();
}

void HUD::onHumanPlayerTurnStarted() {
    showRunIfAllowed();
    // Wait is shown at the start of every human turn, while Run appears only if showRunIfAllowed
    // allows it.
    root->findDescendantByTag<HUDTabPane>("ControlsTab")->findDescendantByTag("WaitBtn", true)->setVisible(true);
}

void HUD::onHumanPlayerTurnEnded() {
    hideRunButton();
    hideWaitButton();
}

void HUD::onRunUnlocked() {
    showRunIfAllowed();
}

void HUD::onStartPlay() {
    // At start of play the score slides in, Controls opens, and the other three tabs are set to
    // closed.
    slideJerkPane(true);
    root->findDescendantByTag<HUDTabPane>("ControlsTab")->setState(tabOpen, 0);
    for (const char* tag : {"SettingsTab", "MapTab", "CollectionsTab"})
        root->findDescendantByTag<HUDTabPane>(tag)->setState(tabClosed, 0);
}

void HUD::hideAll() {
    for (const char* tag : {"ControlsTab", "SettingsTab", "MapTab", "CollectionsTab"})
        root->findDescendantByTag<HUDTabPane>(tag)->setState(tabHidden, 0);
    slideJerkPane(false);
    for (const char* holder : {"Floaters", "PlayerOverlays", "Tooltips"})
        if (auto h = root->findChildByTag(holder))
            h->removeAllChildren(true);
}

} // namespace Game

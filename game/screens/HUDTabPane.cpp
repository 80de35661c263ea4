/*
 * Moves a pane's two children, the "Page" and the "Tab" handle, both found by tag, between the
 * four tab states. setState builds one action sequence per child: an optional delay, a move to the
 * offset that tabPageOffset or tabHandleOffset gives for the state, and a visibility change. It
 * keeps both sequences as stoppable slides so that the next setState or layout can stop them.
 * layout applies the stored state at once instead of animating it. toggle picks the pane's next
 * state from its current one, then hides or brings back the other panes' handles.
 */
#include "game/screens/HUDTabPane.h"

#include "engine/ui/UIActions.h"
#include "game/screens/ScreenRules.h"
#include "game/screens/ScreenServices.h"
#include "game/screens/StoppableAction.h"

namespace Game {

namespace {
// Length of every slide in seconds; any delay given to setState runs before it and is extra.
constexpr double slideSeconds = 0.4;
} // namespace

std::shared_ptr<VQ::UIElement> HUDTabPane::create() {
    return std::make_shared<HUDTabPane>();
}

std::shared_ptr<VQ::UIElement> HUDTabPane::page() {
    return findDescendantByTag("Page", true);
}

std::shared_ptr<VQ::UIElement> HUDTabPane::tab() {
    return findDescendantByTag("Tab", true);
}

// Both offsets are worked out from the current page and tab heights, so a page that changes height
// also changes where each state places it.
float HUDTabPane::pageOffset(std::int32_t forState) {
    return tabPageOffset(forState, page()->getSize().y, tab()->getSize().y);
}

float HUDTabPane::tabOffset(std::int32_t forState) {
    return tabHandleOffset(forState, page()->getSize().y, tab()->getSize().y);
}

// Stops each slide that still exists, where it stands; expired weak pointers are skipped, and the
// whole list is then emptied.
void HUDTabPane::stopSlides() {
    std::lock_guard lock(slidesMutex);
    for (auto& slide : slides)
        if (auto s = slide.lock())
            s->stop();
    slides.clear();
}

void HUDTabPane::setState(std::int32_t s, float delay) {
    auto pageElement = page();
    auto tabElement = tab();
    // Stopping first keeps an older slide from pulling against the new one; the X positions read
    // next keep each child's current horizontal place.
    stopSlides();
    const float pageX = pageElement->getPosition().x;
    const float tabX = tabElement->getPosition().x;
    auto pageSteps = VQ::Sequence::create();
    auto tabSteps = VQ::Sequence::create();
    if (delay > 0) {
        pageSteps->add(std::make_shared<VQ::Delay>(delay));
        tabSteps->add(std::make_shared<VQ::Delay>(delay));
    }
    // The lambdas capture s by reference and are called inside the switch, so the offsets are
    // measured when setState runs, not when the move plays.
    auto pageMove = [&] { return VQ::MoveTo::create({pageX, pageOffset(s)}, slideSeconds); };
    auto tabMove = [&] { return VQ::MoveTo::create({tabX, tabOffset(s)}, slideSeconds); };
    auto show = [](bool shown) { return std::make_shared<VQ::Visibility>(shown); };
    switch (s) {
    case tabHidden:
        pageSteps->add(pageMove());
        pageSteps->add(show(false));
        tabSteps->add(tabMove());
        tabSteps->add(show(false));
        break;
    // No movement here: both children vanish once any delay has passed, and they keep their place.
    case tabClosedInvisible:
        pageSteps->add(show(false));
        tabSteps->add(show(false));
        break;
    // The page moves before it is hidden so it is seen sliding away; in the open case it is shown
    // first so it is seen sliding in.
    case tabClosed:
        pageSteps->add(pageMove());
        pageSteps->add(show(false));
        tabSteps->add(show(true));
        tabSteps->add(tabMove());
        break;
    case tabOpen:
        pageSteps->add(show(true));
        pageSteps->add(pageMove());
        tabSteps->add(show(true));
        tabSteps->add(tabMove());
        break;
    // An unknown state adds no steps beyond the delay, yet it is still stored below.
    default:
        break;
    }
    if (s == tabOpen)
        screenServices().playSound("page_turn");
    auto pageSlide = StoppableAction::create(pageSteps);
    auto tabSlide = StoppableAction::create(tabSteps);
    {
        std::lock_guard lock(slidesMutex);
        // The old slides were stopped above, so the next call can only stop these two.
        slides = {pageSlide, tabSlide};
    }
    pageElement->runAction(pageSlide);
    tabElement->runAction(tabSlide);
    state.store(s);
}

void HUDTabPane::layout() {
    VQ::UIElement::layout();
    auto pageElement = page();
    auto tabElement = tab();
    // Unlike setState, this applies the stored state instantly: any slide stops, then positions
    // and visibility are set directly.
    stopSlides();
    const std::int32_t s = state.load();
    pageElement->setPosition({pageElement->getPosition().x, pageOffset(s)});
    tabElement->setPosition({tabElement->getPosition().x, tabOffset(s)});
    switch (s) {
    case tabHidden:
    case tabClosedInvisible:
        pageElement->setVisible(false);
        tabElement->setVisible(false);
        break;
    case tabClosed:
        pageElement->setVisible(false);
        tabElement->setVisible(true);
        break;
    case tabOpen:
        pageElement->setVisible(true);
        tabElement->setVisible(true);
        break;
    default:
        break;
    }
}

void HUDTabPane::toggle(const std::shared_ptr<HUDTabPane>& pane, const std::vector<std::shared_ptr<HUDTabPane>>& others) {
    if (auto parent = pane->getParent())
        parent->bringChildToFront(pane);
    bool opening = false;
    switch (pane->getState()) {
    case tabHidden:
    case tabClosedInvisible:
        // A hidden or invisible pane passes through tabClosed before tabOpen; the second call
        // stops the first call's slides straight away.
        pane->setState(tabClosed, 0);
        pane->setState(tabOpen, 0);
        opening = true;
        break;
    case tabClosed:
        pane->setState(tabOpen, 0);
        opening = true;
        break;
    case tabOpen:
        pane->setState(tabClosed, 0);
        break;
    default:
        // An unknown state changes nothing, not even the other panes.
        return;
    }
    // Other panes only move between closed and hidden, and an open one stays open. For example,
    // opening settings while map is closed hides map's handle; closing settings later returns map
    // to closed. Null entries are skipped.
    for (const auto& other : others) {
        if (!other)
            continue;
        if (opening && other->getState() == tabClosed)
            other->setState(tabHidden, 0);
        else if (!opening && other->getState() == tabHidden)
            other->setState(tabClosed, 0);
    }
}

} // namespace Game

/*
 * Finishes the three content panes once the layout builder has made them. Each build finds its
 * children by tag and wires the handle's button to the callback the owning screen passes. It
 * connects the page buttons to static handlers and ends in tabHidden. The page buttons act only
 * through events (TransitionInScreen, TransitionToMap, ShowConfirmation) or through the system
 * volume in screenServices. The collections pane keeps the ids it last showed under shownMutex, so
 * that refreshList can either append only new cells or rebuild the whole list, as
 * planCollectionRefresh decides.
 */
#include "game/screens/HUDTabPanes.h"

#include "engine/app/Engine.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/Button.h"
#include "engine/ui/UITable.h"
#include "engine/ui/Scrollable.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIBuilder.h"
#include "game/data/GameEvents.h"
#include "game/data/PieceLibrary.h"
#include "game/data/Player.h"
#include "game/data/RouteRecords.h"
#include "game/screens/ScreenRules.h"
#include "game/screens/ScreenServices.h"
#include "game/screens/ScreenWidgets.h"
#include "game/world/Route.h"

#include <algorithm>

namespace Game {

namespace {

// The callback is moved into the button's handler; an empty std::function makes a press do
// nothing.
void wireTabButton(HUDTabPane& pane, std::function<void()> onTab) {
    auto tabElement = pane.findDescendantByTag("Tab", true);
    auto button = tabElement->findDescendantByTag<VQ::Button>("Button");
    button->setCallback([onTab = std::move(onTab)](VQ::Button&) {
        if (onTab)
            onTab();
    });
}

// Sizes a page button to its caption plus 8 on each axis.
template <class B>
void fitToCaption(const std::shared_ptr<B>& button) {
    auto label = button->template findDescendantByTag<VQ::Label>("Label");
    fitButtonToLabel(*button, label, 8.0f, std::nanf(""));
}

} // namespace

// ---- Settings ----

std::shared_ptr<VQ::UIElement> SettingsHUDTabPane::create() {
    return std::make_shared<SettingsHUDTabPane>();
}

void SettingsHUDTabPane::build(std::function<void()> onTab) {
    auto pageElement = page();
    tab();
    // The caption is set before layout below, so that layout measures the real sound label.
    updateAudioLabel();
    wireTabButton(*this, std::move(onTab));
    auto about = pageElement->findDescendantByTag<VQ::Button>("About");
    fitToCaption(about);
    about->setCallback([](VQ::Button&) { onAboutPressed(); });
    auto audio = pageElement->findDescendantByTag<VQ::ToggleButton>("Audio");
    fitToCaption(audio);
    std::weak_ptr<VQ::ToggleButton> weakAudio = audio;
    // The pane and the toggle are both held weakly, so the button keeps neither of them alive, and
    // a press after the pane is gone is ignored.
    std::weak_ptr<SettingsHUDTabPane> self =
        std::dynamic_pointer_cast<SettingsHUDTabPane>(VQ::InputOwner::shared_from_this());
    audio->setCallback([self, weakAudio](VQ::ToggleButton&, bool) {
        if (auto pane = self.lock())
            pane->toggleAudio(weakAudio);
    });
    auto screen = pageElement->findDescendantByTag<VQ::Button>("Screen");
    fitToCaption(screen);
    screen->setCallback([](VQ::Button&) { onScreenPressed(); });
    auto exit = pageElement->findDescendantByTag<VQ::Button>("Exit");
    fitToCaption(exit);
    exit->setCallback([](VQ::Button&) { onExitPressed(); });
    // The "Cheat" button is always taken off the page here.
    pageElement->findDescendantByTag<VQ::Button>("Cheat")->removeFromParent();
    // Layout runs while the state is still the initial one; the page is then hidden and setState
    // slides both children to their hidden offsets.
    layout();
    pageElement->setVisible(false);
    setState(tabHidden, 0);
}

void SettingsHUDTabPane::updateAudioLabel() {
    const float volume = screenServices().systemVolume();
    auto audio = page()->findDescendantByTag<VQ::ToggleButton>("Audio");
    // Any positive volume counts as on; only exactly 0 shows as off.
    audio->setToggled(volume > 0.0f);
    auto label = audio->findDescendantByTag<VQ::Label>("Label");
    showLocalised(*label, volume > 0.0f ? "SETTINGS_SOUNDON" : "SETTINGS_SOUNDOFF");
    if (auto holder = label->getParent())
        holder->layoutChild(label);
}

void SettingsHUDTabPane::toggleAudio(const std::weak_ptr<VQ::ToggleButton>& weakToggle) {
    auto toggle = weakToggle.lock();
    if (!toggle)
        return;
    const bool on = toggle->isToggled();
    // Only 1 or 0 is written, so switching the sound back on always gives full volume, whatever
    // level was stored before.
    screenServices().setSystemVolume(on ? 1.0f : 0.0f);
    auto label = toggle->findDescendantByTag<VQ::Label>("Label");
    showLocalised(*label, on ? "SETTINGS_SOUNDON" : "SETTINGS_SOUNDOFF");
    // The label is laid out in its holder first and then the toggle in its own, so the new
    // caption's size reaches the toggle's placement.
    if (auto holder = label->getParent())
        holder->layoutChild(label);
    if (auto holder = toggle->getParent())
        holder->layoutChild(toggle);
}

void SettingsHUDTabPane::onAboutPressed() {
    VQ::ThreadEventListeners<TransitionInScreen>::trigger(TransitionInScreen{"About", "", nullptr});
}

void SettingsHUDTabPane::onScreenPressed() {
    VQ::ThreadEventListeners<TransitionInScreen>::trigger(TransitionInScreen{"Screen", "", nullptr});
}

void SettingsHUDTabPane::onExitPressed() {
    ShowConfirmation question;
    question.messageId = "UI_CONFIRM_EXIT";
    question.confirmLabelId = "UI_OK";
    question.cancelLabelId = "UI_CANCEL";
    // Confirming only sets the engine's quit flag; cancelling does nothing.
    question.onConfirm = [] { VQ::quitRequested.exchange(true); };
    VQ::ThreadEventListeners<ShowConfirmation>::trigger(std::move(question));
}

// ---- Map ----

std::shared_ptr<VQ::UIElement> MapHUDTabPane::create() {
    return std::make_shared<MapHUDTabPane>();
}

void MapHUDTabPane::build(std::function<void()> onTab) {
    auto pageElement = page();
    tab();
    wireTabButton(*this, std::move(onTab));
    auto exit = pageElement->findDescendantByTag<VQ::Button>("Exit");
    fitToCaption(exit);
    exit->setCallback([](VQ::Button&) { onExitPressed(); });
    pageElement->setVisible(false);
    setState(tabHidden, 0);
}

void MapHUDTabPane::onExitPressed() {
    // With a current route the map opens with false and the route's story and route ids; without
    // one it opens with true and both ids empty.
    if (auto route = screenServices().currentRoute()) {
        VQ::ThreadEventListeners<TransitionToMap>::trigger(
            TransitionToMap{false, route->story().id, route->storyRoute().id});
    } else {
        VQ::ThreadEventListeners<TransitionToMap>::trigger(TransitionToMap{true, "", ""});
    }
}

// ---- Collections ----

std::shared_ptr<VQ::UIElement> CollectionHUDTabPane::create() {
    return std::make_shared<CollectionHUDTabPane>();
}

void CollectionHUDTabPane::build(std::function<void()> onTab) {
    auto pageElement = page();
    tab();
    wireTabButton(*this, std::move(onTab));
    pageElement->setVisible(false);
    // The list is filled and the page sized before the scroll pane is measured below.
    refreshList();
    auto scroll = pageElement->findDescendantByTag<VQ::Scrollable>("CollectionScroll");
    auto list = pageElement->findDescendantByTag<VQ::UITable>("CollectionList");
    // Show the top of the list: the scroll pane clamps the move to its bounds.
    const float listHeight = list->getSize().y;
    const VQ::Vec2 view = scroll->getSize();
    const VQ::Vec2 at = scroll->getScrollOffset();
    // For example, a 300×200 view at offset (0, 0) over a 600-high list asks to scroll by (150,
    // -500), and the pane clamps that to its bounds.
    scroll->scrollBy({view.x / 2.0f + at.x, view.y / 2.0f - at.y - listHeight});
    setState(tabHidden, 0);
}

std::vector<std::string> CollectionHUDTabPane::getShownItemIds() const {
    // Returns a copy taken under the lock, so callers never hold shownMutex.
    std::lock_guard lock(shownMutex);
    return shownItemIds;
}

void CollectionHUDTabPane::refreshList() {
    std::vector<std::string> items;
    {
        Player& player = screenServices().player();
        // The items are copied under the player's lock so the list is built without holding it.
        std::lock_guard lock(player.mutex);
        items = player.items;
    }
    // Ids the pieces library does not know (a stale save) are left out here,
    // so they neither stop the game nor count as shown.
    const PieceLibrary* pieces = items.empty() ? nullptr : &screenServices().pieces();
    if (pieces)
        items = knownItems(*pieces, std::move(items), "Collections");
    CollectionRefresh plan;
    {
        std::lock_guard lock(shownMutex);
        // The plan and the new id list are taken in one locked step, so the next refresh plans
        // against exactly what this one records.
        plan = planCollectionRefresh(shownItemIds, items);
        shownItemIds = items;
    }
    auto pageElement = page();
    auto list = pageElement->findDescendantByTag<VQ::UITable>("CollectionList");
    // A rebuild clears every cell first; otherwise the cells already in the list stay and only
    // plan.toAdd is appended.
    if (plan.rebuild)
        list->clearCells();
    if (items.empty()) {
        list->addCell(VQ::loadUIFromXML("xml/ui/collection_empty_cell.xml"));
    } else {
        for (const auto& itemId : plan.toAdd) {
            const Item* item = findItem(*pieces, itemId, "Collections");
            // An id that findItem cannot resolve gets no cell.
            if (!item)
                continue;
            auto cell = VQ::loadUIFromXML("xml/ui/collection_cell.xml");
            list->addCell(cell);
            cell->findDescendantByTag<VQ::Image>("Icon")->loadTexture(item->Icon, true);
            auto name = cell->findDescendantByTag<VQ::Label>("Name");
            showLocalised(*name, item->Name);
            auto description = cell->findDescendantByTag<VQ::Label>("Description");
            showLocalised(*description, item->Description);
            // Each label is laid out again in its holder after its text is set, so the cell takes
            // the text's size.
            for (const auto& label : {name, description})
                if (auto holder = label->getParent())
                    holder->layoutChild(label);
        }
    }
    if (auto holder = list->getParent())
        holder->layoutChild(list);
    // The page height comes from the laid-out list height and whether the list is empty; layout
    // then snaps page and handle to the state's offsets for that height.
    pageElement->setSize({pageElement->getSize().x, collectionPageHeight(list->getSize().y, items.empty())});
    layout();
}

} // namespace Game

/*
 * Fills the map's information tab for a selected route and runs the map screen's three tabs.
 * InfoHUDTabPane shows the route's name, result rows and collectables, with a checkmark on those
 * the player holds, and wires Play to trigger PlaySelectedCityTile. MapScreen builds its tabs from
 * map.xml with the node types below and listens for tile selection and deselection, inventory
 * changes and UI transitions out. It keeps the selected ids under a mutex for its getters. Tab
 * buttons reach the screen through weakly held callbacks.
 */
#include "game/screens/MapScreen.h"

#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/Button.h"
#include "engine/ui/UITable.h"
#include "engine/ui/Scrollable.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UILayout.h"
#include "game/data/GameEvents.h"
#include "game/data/PieceLibrary.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/screens/HUDTabPanes.h"
#include "game/screens/ScreenRules.h"
#include "game/screens/ScreenServices.h"

#include <cmath>

namespace Game {

// ---- Info tab ----

std::shared_ptr<VQ::UIElement> InfoHUDTabPane::create() {
    return std::make_shared<InfoHUDTabPane>();
}

// The tab starts hidden with its page invisible; selecting a tile later moves it to closed.
void InfoHUDTabPane::build(std::function<void()> onTab) {
    auto pageElement = page();
    auto tabElement = tab();
    // An empty onTab makes the tab button do nothing.
    tabElement->findDescendantByTag<VQ::Button>("Button")->setCallback([onTab = std::move(onTab)](VQ::Button&) {
        if (onTab)
            onTab();
    });
    pageElement->setVisible(false);
    setState(tabHidden, 0);
}

void InfoHUDTabPane::showRoute(const std::string& routeId) {
    const StoryRoute& route = screenServices().routes().getStoryRoute(routeId);
    auto play = findDescendantByTag<VQ::Button>("PlayButton");
    auto playLabel = play->findDescendantByTag<VQ::Label>("Label");
    auto name = findDescendantByTag<VQ::Label>("Name");
    showLocalised(*name, route.nameId);
    if (auto holder = name->getParent())
        holder->layoutChild(name);
    // The event carries no route; the city starts the tile it has selected.
    play->setCallback([](VQ::Button&) { VQ::ThreadEventListeners<PlaySelectedCityTile>::trigger(PlaySelectedCityTile{}); });
    showResults(routeId);
    showCollected(routeId);
    // The button is fitted only after its label and the rows are set.
    fitButtonToLabel(*play, playLabel, 4.0f, 6.0f);
    // The parent lays out again, so the tab's size follows its new content.
    if (auto holder = getParent())
        holder->layout();
}

void InfoHUDTabPane::showResults(const std::string& routeId) {
    const StoryRouteResult result = screenServices().player().getRouteResult(routeId);
    // A route not yet walked shows its par, the numbers to beat, so a
    // column caption saying "best" would mislabel them; a layout may carry a
    // "BestCaption" label for the word, and one without it still works.
    if (auto caption = std::dynamic_pointer_cast<VQ::Label>(findDescendantByTag("BestCaption", false))) {
        showLocalised(*caption, result.completion >= 1 ? "INFO_BEST" : "INFO_PAR");
        if (auto holder = caption->getParent())
            holder->layoutChild(caption);
    }
    // Each row gives a tag, a value and whether there is a value to show.
    for (const auto& row : infoTabRows(result))
        setResultRow(findDescendantByTag(row.tag, true), row.value, row.hasValue);
}

void InfoHUDTabPane::setResultRow(const std::shared_ptr<VQ::UIElement>& row, std::int32_t value, bool hasValue) {
    auto name = row->findDescendantByTag<VQ::Label>("Name");
    auto best = row->findDescendantByTag<VQ::Label>("Best");
    name->setPosition({name->getPosition().x, -name->getTextOffset().y});
    // Without a value the cell shows the ROUTE_RESULTS_NA text instead of a number.
    if (hasValue)
        best->setText(std::to_string(value));
    else
        showLocalised(*best, "ROUTE_RESULTS_NA");
    if (auto holder = best->getParent())
        holder->layoutChild(best);
}

void InfoHUDTabPane::showCollected(const std::string& routeId) {
    auto table = findDescendantByTag<VQ::UITable>("CollectedView");
    const StoryRoute& route = screenServices().routes().getStoryRoute(routeId);
    const PieceLibrary& pieces = screenServices().pieces();
    Player& player = screenServices().player();
    // The tab is refilled on every selection, so the old icons must go first.
    table->clearCells();
    std::size_t icons = 0;
    // The loop lists the route's items, not the player's, and checks each against the player's
    // inventory.
    for (const auto& itemId : route.items) {
        const Item* item = &pieces.getItem(itemId);
        if (item->type != ItemType::Collectable)
            continue;
        ++icons;
        auto icon = VQ::Image::create(item->Icon);
        if (player.hasItem(itemId)) {
            auto check = VQ::Image::create("images/checkmark.png");
            // The checkmark is centred on its icon on both axes.
            auto rule = std::make_shared<VQ::UILayout>(check.get());
            rule->noX = rule->noY = false;
            rule->justifyX = rule->alignX = 0.5f;
            rule->justifyY = rule->alignY = 0.5f;
            check->setLayout(rule);
            icon->addChild(check);
        }
        table->addCell(icon);
    }
    // The route's own list: its souvenirs, or the layout's line saying it
    // has none, never the heading over an empty table.
    const bool iconsShown = souvenirsShown(icons, icons > 0) == SouvenirsShown::Icons;
    findDescendantByTag("NothingCollected", true)->setVisible(!iconsShown);
    table->setVisible(iconsShown);
}

// ---- Map screen ----

namespace {
// Maps the XML node names in map.xml to the factories that create these tab panes.
VQ::UINodeTypes mapNodeTypes() {
    return {
        {"SettingsHUDTabPane", SettingsHUDTabPane::create},
        {"MapHUDTabPane", MapHUDTabPane::create},
        {"CollectionHUDTabPane", CollectionHUDTabPane::create},
        {"InfoHUDTabPane", InfoHUDTabPane::create},
    };
}
} // namespace

MapScreen::MapScreen() : VQ::UIController("Map", "xml/ui/map.xml", mapNodeTypes()) {}

MapScreen::~MapScreen() {
    // The listeners capture this, so they are removed before the screen is destroyed.
    events.removeAll();
}

std::function<void()> MapScreen::bound(void (MapScreen::*action)()) {
    std::weak_ptr<MapScreen> self = weak_from_this();
    return [self, action] {
        if (auto screen = self.lock())
            (screen.get()->*action)();
    };
}

void MapScreen::build(VQ::Vec2 screenSize) {
    VQ::UIController::build(screenSize);
    // The base build must create root before the tagged tabs can be found.
    root->findDescendantByTag<InfoHUDTabPane>("InfoTab")->build(bound(&MapScreen::toggleInfoTab));
    root->findDescendantByTag<SettingsHUDTabPane>("SettingsTab")->build(bound(&MapScreen::toggleSettingsTab));
    root->findDescendantByTag<CollectionHUDTabPane>("CollectionsTab")->build(bound(&MapScreen::toggleCollectionsTab));
    // The info tab stays hidden from its own build; the other two start closed.
    root->findDescendantByTag<HUDTabPane>("SettingsTab")->setState(tabClosed, 0);
    root->findDescendantByTag<HUDTabPane>("CollectionsTab")->setState(tabClosed, 0);
    events.listen<CityTileSelected>([this](CityTileSelected& e) { onCityTileSelected(e.storyId, e.routeId); });
    events.listen<CityTileDeselected>([this](CityTileDeselected&) { onCityTileDeselected(); });
    events.listen<InventoryChanged>([this](InventoryChanged&) {
        root->findDescendantByTag<CollectionHUDTabPane>("CollectionsTab")->refreshList();
    });
    events.listen<TransitionOutUI>([this](TransitionOutUI&) { hideTabs(); });
}

void MapScreen::update(double dt) {
    VQ::UIController::update(dt);
    // The flag is set before the call, so only the first update shows a waiting screen.
    if (!waitingScreenShown) {
        waitingScreenShown = true;
        screenServices().showNextWaitingScreen();
    }
}

std::string MapScreen::getStoryId() {
    // A copy is returned under the lock, never a reference to the guarded string.
    std::lock_guard lock(idsMutex);
    return storyId;
}

std::string MapScreen::getRouteId() {
    std::lock_guard lock(idsMutex);
    return routeId;
}

void MapScreen::onCityTileSelected(const std::string& story, const std::string& route) {
    {
        std::lock_guard lock(idsMutex);
        storyId = story;
        routeId = route;
    }
    auto info = root->findDescendantByTag<InfoHUDTabPane>("InfoTab");
    info->showRoute(route);
    // An open tab stays open with its new content; a hidden or closed one becomes closed.
    if (info->getState() != tabOpen)
        info->setState(tabClosed, 0);
}

void MapScreen::onCityTileDeselected() {
    {
        std::lock_guard lock(idsMutex);
        storyId.clear();
        routeId.clear();
    }
    // With no route selected the info tab is hidden and the other two are closed.
    root->findDescendantByTag<HUDTabPane>("InfoTab")->setState(tabHidden, 0);
    root->findDescendantByTag<HUDTabPane>("SettingsTab")->setState(tabClosed, 0);
    root->findDescendantByTag<HUDTabPane>("CollectionsTab")->setState(tabClosed, 0);
}

void MapScreen::hideTabs() {
    for (const char* tag : {"InfoTab", "SettingsTab", "CollectionsTab"})
        root->findDescendantByTag<HUDTabPane>(tag)->setState(tabHidden, 0);
}

void MapScreen::toggleInfoTab() {
    // The info tab always passes both other tabs to the toggle.
    HUDTabPane::toggle(root->findDescendantByTag<HUDTabPane>("InfoTab"),
                       {root->findDescendantByTag<HUDTabPane>("CollectionsTab"),
                        root->findDescendantByTag<HUDTabPane>("SettingsTab")});
}

void MapScreen::toggleSettingsTab() {
    std::vector<std::shared_ptr<HUDTabPane>> others{root->findDescendantByTag<HUDTabPane>("CollectionsTab")};
    // The info tab is passed only while a route is selected; otherwise it is hidden and left out.
    if (!getRouteId().empty())
        others.push_back(root->findDescendantByTag<HUDTabPane>("InfoTab"));
    HUDTabPane::toggle(root->findDescendantByTag<HUDTabPane>("SettingsTab"), others);
}

void MapScreen::toggleCollectionsTab() {
    std::vector<std::shared_ptr<HUDTabPane>> others{root->findDescendantByTag<HUDTabPane>("SettingsTab")};
    if (!getRouteId().empty())
        others.push_back(root->findDescendantByTag<HUDTabPane>("InfoTab"));
    HUDTabPane::toggle(root->findDescendantByTag<HUDTabPane>("CollectionsTab"), others);
}

} // namespace Game

// The screen over the city map: the selected route's information tab (its
// name, the player's best results, its souvenirs and the Play button), the
// settings tab and the collections tab. The city tells it which tile was
// tapped; Play asks the city to start that route. Listeners and build run on
// the draw thread, the buttons on the main thread.
#pragma once

#include "engine/ui/UIController.h"
#include "game/screens/HUDTabPane.h"
#include "game/screens/ScreenWidgets.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Game {

class InfoHUDTabPane : public HUDTabPane {
public:
    static std::shared_ptr<VQ::UIElement> create();
    void build(std::function<void()> onTab);
    // Fills the tab for a story route.
    void showRoute(const std::string& routeId);
    void showResults(const std::string& routeId);
    void setResultRow(const std::shared_ptr<VQ::UIElement>& row, std::int32_t value, bool hasValue);
    void showCollected(const std::string& routeId);
};

class MapScreen : public VQ::UIController, public std::enable_shared_from_this<MapScreen> {
public:
    MapScreen();
    ~MapScreen() override;

    void build(VQ::Vec2 screenSize) override;
    // The base update; on its first frame the screen also shows the first
    // screen waiting for the map (a story's completion).
    void update(double dt) override;

    void onCityTileSelected(const std::string& storyId, const std::string& routeId);
    void onCityTileDeselected();
    void hideTabs();
    void toggleInfoTab();
    void toggleSettingsTab();
    void toggleCollectionsTab();

    std::string getStoryId();
    std::string getRouteId();

private:
    std::function<void()> bound(void (MapScreen::*action)());

    std::mutex idsMutex;
    std::string storyId; // guarded by idsMutex
    std::string routeId; // guarded by idsMutex
    bool waitingScreenShown = false;
    DrawListeners events{listener.id};
};

} // namespace Game

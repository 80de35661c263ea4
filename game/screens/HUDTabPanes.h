// The tab panes with content: settings (about, sound, screen, quit), the
// route's way back to the map, and the collected items. Each is made by the
// layout builder from its node name; the owning screen calls build with the
// action of the tab's own button.
#pragma once

#include "game/screens/HUDTabPane.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VQ {
class ToggleButton;
}

namespace Game {

class SettingsHUDTabPane : public HUDTabPane {
public:
    static std::shared_ptr<VQ::UIElement> create();
    // Wires the buttons, removes "Cheat", shows the sound setting, hides the
    // pane. Draw thread.
    void build(std::function<void()> onTab);
    // The toggle flipped itself: writes "SystemVolume" (1 or 0), sets the
    // sound engine and relabels. Main thread.
    void toggleAudio(const std::weak_ptr<VQ::ToggleButton>& toggle);
    // Shows the stored sound setting on the toggle.
    void updateAudioLabel();
    static void onAboutPressed();
    static void onScreenPressed();
    static void onExitPressed();
};

class MapHUDTabPane : public HUDTabPane {
public:
    static std::shared_ptr<VQ::UIElement> create();
    void build(std::function<void()> onTab);
    // To the city map, focused on the route's story when a route is played.
    static void onExitPressed();
};

class CollectionHUDTabPane : public HUDTabPane {
public:
    static std::shared_ptr<VQ::UIElement> create();
    void build(std::function<void()> onTab);
    // Brings the list up to the player's items: appends the new ones, or
    // rebuilds it when a shown one is gone. Ids the pieces library does not
    // know are left out (logged). Draw thread.
    void refreshList();
    std::vector<std::string> getShownItemIds() const;

private:
    mutable std::mutex shownMutex;
    std::vector<std::string> shownItemIds; // guarded by shownMutex
};

} // namespace Game

// The heads-up display over a route: the walker's counters (steps left this
// turn, steps taken, energy), the jerk score that drops in at the top, the
// Run, End turn and Restart buttons, four sliding tabs (controls, settings,
// map, collections), and the holders of floaters, tooltips and off-screen
// arrows. Everything it shows changes through the rules' events, heard on
// the draw thread; its buttons run on the main thread and reach the route
// through its two request flags or through events.
#pragma once

#include "engine/core/Maths.h"
#include "engine/ui/UIController.h"
#include "game/screens/ScreenWidgets.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>

namespace Game {

class StoppableAction;

class HUD : public VQ::UIController, public std::enable_shared_from_this<HUD> {
public:
    // Loads "xml/ui/hud.xml" with the four tab pane node types. Build it with
    // make_shared (the Restart question holds it weakly).
    HUD();
    ~HUD() override;

    // Lays out, wires the tabs and buttons, zeroes the read-outs and starts
    // listening. Draw thread (the UI stack's push).
    void build(VQ::Vec2 screenSize) override;
    // Lays out again for the new size and keeps a shown score on the screen.
    void onScreenSizeChanged(VQ::ScreenSizeChangedEvent& event) override;
    // The base update, with the tooltips' time stopped while another screen
    // (a pop-up, a question, a settings box) stands over the HUD. Draw thread.
    void update(double dt) override;

    // Read-outs.
    void setEnergy(std::int32_t energy);
    void setStepsRemaining(std::int32_t steps);
    void setStepsTaken(std::int32_t steps);

    // Buttons.
    void showRunButton();
    void hideRunButton();
    void hideWaitButton();
    void onRunPressed();
    void onWaitPressed();
    void onResetPressed();

    // The score's pane, sliding in at the top.
    void buildJerkPane();
    void slideJerkPane(bool show);
    bool isJerkPaneShown() const { return jerkPaneShown.load(); }

    // Tabs.
    void buildControlsTab();
    void toggleControlsTab();
    void toggleSettingsTab();
    void toggleMapTab();
    void toggleCollectionsTab();

    // Event handlers (draw thread).
    void onInventoryChanged();
    void onTileTooltip(const std::string& messageId, VQ::Vec3 position);
    void onJerkPointsEarned(std::int32_t kind, VQ::Vec3 position, std::int32_t totalScore);
    void onGravyBought(std::int32_t energy, VQ::Vec3 position);
    void onJerkPointsTotalChanged(std::int32_t total);
    void onClearRouteTooltips();
    void onAddOffscreenOverlay(VQ::Vec3 position, std::int32_t cellIndex);
    void onRemoveOffscreenOverlays();
    void onEnergyChanged(std::int32_t energy);
    void onHumanPlayerTurnStarted();
    void onHumanPlayerTurnEnded();
    void onStartPlay();
    void onRunUnlocked();
    void hideAll();
    void showJerkPointsFloater(const std::string& text, std::int32_t total, VQ::Vec3 position);

private:
    // Shows Run when the player may run now on the current route.
    void showRunIfAllowed();
    // The screen point of a world point in the coordinates of "Floaters";
    // false when there is no view to project through.
    bool floaterStart(VQ::Vec3 position, VQ::Vec2& start);

    // A member function bound to this HUD held weakly.
    std::function<void()> bound(void (HUD::*action)());

    std::atomic<bool> jerkPaneShown{false};
    std::mutex jerkSlideMutex;
    std::weak_ptr<StoppableAction> jerkSlide; // guarded by jerkSlideMutex
    DrawListeners events{listener.id};
};

} // namespace Game

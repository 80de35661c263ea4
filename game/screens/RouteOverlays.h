// Two HUD elements that point at places of the 3-D route: a tooltip standing
// over a cell (it follows the cell as the camera moves, stays on the screen,
// goes when clicked or after its time), and an arrow at the screen's edge
// toward an exit cell whose tile is out of view. Both live on the draw
// thread; with no current view they do nothing.
#pragma once

#include "engine/core/Maths.h"
#include "engine/ui/UIElement.h"
#include "game/screens/ScreenWidgets.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace Game {

class RouteTooltip : public VQ::Pane {
public:
    // Loads "xml/ui/message_tooltip.xml" into a new tooltip showing the text of
    // messageId over worldPosition; removed after `seconds` unless that is
    // +infinity. Draw thread.
    static std::shared_ptr<RouteTooltip> create(const std::string& messageId, VQ::Vec3 worldPosition, double seconds);
    ~RouteTooltip() override;

    // Base layout, the box fitted to the message, laid out again, placed.
    void layout() override;
    // Sizes the box to the message wrapped at 180 units (all its lines); the
    // message is the text of the key its label records.
    virtual bool updateMessage();
    // Stands over the cell's screen point, kept on the screen.
    virtual void updatePosition();
    // Follows the cell every frame as well: a tooltip made while the camera
    // is still being placed (the start of a route) would otherwise keep that
    // first, wrong point until the camera next reports a move. Counts the
    // tooltip's time down while its clock runs and removes it at the end.
    void update(double dt) override;

    // Whether the tooltip's time runs. Its holder stops it while a screen
    // stands over the HUD, so that a tip made under a pop-up (a lesson shown
    // as play starts) is there to read once the pop-up is closed.
    void setClockRunning(bool running) { clockRunning.store(running); }
    // Seconds until it goes; +infinity for one that never goes by time.
    // Draw thread.
    double getSecondsLeft() const { return secondsLeft; }

    VQ::Vec3 getWorldPosition() const { return worldPosition; }

private:
    class ClickListener;
    VQ::Vec3 worldPosition;
    std::string messageId; // for the log
    double secondsLeft = std::numeric_limits<double>::infinity(); // draw thread only
    std::atomic<bool> clockRunning{true};
    DrawListeners cameraListener{getId()};
};

class RouteWaypointOverlay : public VQ::Pane {
public:
    static std::shared_ptr<RouteWaypointOverlay> create(VQ::Vec3 worldPosition, std::int32_t cellIndex);
    // The arrow image ("Icon"), which takes a press only where it is drawn,
    // and a rule that sizes the overlay to it.
    void buildIcon();
    // Each frame: hidden while the exit's tile is in view; otherwise shown on
    // the screen's edge toward the cell, turned to point outward.
    void update(double dt) override;
    VQ::Vec2 clampToScreenEdge(VQ::Vec2 point);

    VQ::Vec3 getWorldPosition() const { return worldPosition; }
    std::int32_t getCellIndex() const { return cellIndex; }

private:
    VQ::Vec3 worldPosition;
    std::int32_t cellIndex = -1;
};

} // namespace Game

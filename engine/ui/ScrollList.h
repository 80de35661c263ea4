// A one-dimensional list of cells that scrolls along one direction with
// momentum: a drag moves it; a release settles it, flings it with a constant
// deceleration, or animates it to the next cell; the wheel steps it and
// settles it after a pause. The list clips its children and places its cells
// itself along the direction (across it every cell sits at 0). Input arrives
// on the main thread while the draw thread updates and lays the list out:
// every motion field is guarded by the element's mutex, cell positions are
// stored atomically.
#pragma once

#include "engine/ui/UIElement.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace VQ {

class ScrollList : public UIElement {
public:
    enum Direction : std::int32_t { Horizontal = 0, Vertical = 1 };
    enum Behaviour : std::int32_t { Continuous = 0, AnimToCell = 1, SnapToCell = 2 };
    enum Focus : std::int32_t { Any = 0, Fill = 1 };
    enum Finish : std::int32_t { Snap = 0, Decelerate = 1 };

    // Units a drag must travel before the list takes the input.
    static constexpr float dragThreshold = 5.0f;
    static constexpr float wheelStep = 10.0f;
    // Seconds after the last wheel notch before the list settles.
    static constexpr double wheelSettleTime = 0.25;

    ScrollList();
    ~ScrollList() override;
    // Direction, Behaviour, Focus, Finish (keywords), Dynamic, Anchor and the
    // speeds.
    void configure(const XMLNode& node) override;
    // The element's layout, then the cells measured and placed. Draw thread.
    void layout() override;
    // The wheel's settle timer and the motion. Draw thread.
    void update(double dt) override;
    bool acceptsInput(Input& input) override;
    void onInputBegan(Input& input) override;
    void onInputMoved(Input& input) override;
    void onInputEnded(Input& input) override;
    void onInputCancelled(Input& input) override;

    // Appends a cell: the element positioned and the content measured (they
    // may be the same). The cell element becomes a child. Lay the list out
    // afterwards. Any thread; takes the mutex.
    void addCell(const std::shared_ptr<UIElement>& cell, const std::shared_ptr<UIElement>& content);
    // Called on the draw or main thread whenever the list comes to rest.
    void setCallback(std::function<void(ScrollList&)> newCallback);

    // The list position that brings cell index to fraction f (0 outside the list).
    float cellPosition(std::int32_t index, float fraction);
    // The cell and fraction at a list position.
    std::pair<std::int32_t, float> locate(float listPosition);
    // The lower and upper bound of the list position.
    std::pair<float, float> getBounds();
    std::pair<std::int32_t, float> getFocus();
    float getOffset();
    float getVelocity();
    float getAcceleration();
    bool isDragging();
    std::size_t getCellCount();

    void setDirection(Direction d);
    void setBehaviour(Behaviour b);
    void setFocusMode(Focus f);
    void setFinish(Finish f);
    void setAnchor(float a);

private:
    struct Cell {
        std::shared_ptr<UIElement> element;
        std::shared_ptr<UIElement> content;
        float length = 0.0f;
        float start = 0.0f;
    };

    // All below: mutex held.
    bool measureLocked(bool trackFocus);
    void computeStartsLocked();
    float cellPositionLocked(std::int32_t index, float fraction) const;
    std::pair<std::int32_t, float> locateLocked(float position) const;
    std::pair<float, float> boundsLocked() const;
    float clampLocked(float position) const;
    void placeCellsLocked();
    void settleLocked();
    // Takes the callback out so it can run without the lock.
    std::function<void(ScrollList&)> restLocked();
    static void call(const std::function<void(ScrollList&)>& f, ScrollList& list);

    std::int32_t direction = Horizontal;   // guarded by mutex
    std::int32_t behaviour = AnimToCell;   // guarded by mutex
    std::int32_t focus = Fill;             // guarded by mutex
    std::int32_t finish = Decelerate;      // guarded by mutex
    float anchor = 0.0f;                   // guarded by mutex
    bool dynamic = false;                  // guarded by mutex
    float sVelocityMax = 1000.0f;          // guarded by mutex
    float sVelocityMin = 500.0f;           // guarded by mutex
    float sAccel = 2000.0f;                // guarded by mutex
    float aVelocity = 1000.0f;             // guarded by mutex
    std::vector<Cell> cells;               // guarded by mutex
    float totalLength = 0.0f;              // guarded by mutex
    std::int32_t focusIndex = 0;           // guarded by mutex
    float focusFraction = 0.0f;            // guarded by mutex
    bool dragging = false;                 // guarded by mutex
    float offset = 0.0f;                   // guarded by mutex
    std::atomic<double> settleTimer{0.0};
    float velocity = 0.0f;                 // guarded by mutex
    float acceleration = 0.0f;             // guarded by mutex
    bool targetSet = false;                // guarded by mutex
    float target = 0.0f;                   // guarded by mutex
    std::function<void(ScrollList&)> callback; // guarded by mutex
};

} // namespace VQ

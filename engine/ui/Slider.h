// Two pointer widgets. A draggable pane reports pointer gestures to its
// listener and, when a drag delegate is set, can be dragged past a 10-unit
// threshold (the delegate decides on release whether it snaps back). A
// slider moves one child widget in steps along one of four directions, by
// pointer or wheel. Input arrives on the main thread while the draw thread
// lays them out; positions and the slider's step are stored atomically and
// the rest is guarded by the element's mutex.
#pragma once

#include "engine/ui/UIElement.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace VQ {

class Draggable;

// Told about the drags of a draggable pane (main thread).
class DragDelegate {
public:
    virtual ~DragDelegate() = default;
    virtual void dragStarted(Draggable& draggable) = 0;
    virtual void dragMoved(Draggable& draggable) = 0;
    // True puts the pane back where the drag started.
    virtual bool dragEnded(Draggable& draggable, bool finished) = 0;
};

class Draggable : public Pane {
public:
    // Units the pointer must travel before a drag starts.
    static constexpr float dragThreshold = 10.0f;

    ~Draggable() override;
    bool acceptsInput(Input& input) override;
    void onInputBegan(Input& input) override;
    void onInputMoved(Input& input) override;
    void onInputEnded(Input& input) override;
    void onInputCancelled(Input& input) override;

    // Held weakly. Any thread.
    void setDelegate(std::weak_ptr<DragDelegate> newDelegate);
    void setDragEnabled(bool enabled) { dragEnabled.store(enabled); }
    bool isDragEnabled() const { return dragEnabled.load(); }
    bool isDragging() const { return dragging.load(); }

private:
    std::weak_ptr<DragDelegate> delegate; // guarded by mutex
    Vec2 startPosition{0.0f, 0.0f};       // guarded by mutex
    std::atomic<bool> dragging{false};
    std::atomic<bool> dragEnabled{true};
    Vec2 dragPosition{0.0f, 0.0f};        // guarded by mutex
};

class Slider : public UIElement {
public:
    ~Slider() override;
    // Base attributes, Steps, Step, Direction (degrees) and Widget; fewer
    // than one step counts as one and the initial step is kept in range.
    // Ends by placing the widget.
    void configure(const XMLNode& node) override;
    // Base layout, then the widget placed for the current step.
    void layout() override;
    bool acceptsInput(Input& input) override;
    void onInputBegan(Input& input) override;
    void onInputMoved(Input& input) override;
    void onInputEnded(Input& input) override;

    // The travel of the widget's centre, in the slider's space. A direction
    // other than 0, 90, 180 or 270 degrees is fatal.
    std::pair<Vec2, Vec2> getSliderLimits();
    // The step nearest a point in the slider's space.
    std::int32_t stepAt(Vec2 point);
    // Places the widget for the current step. Takes the mutex.
    void updateWidget();

    std::int32_t getStep() const { return step.load(); }
    std::int32_t getSteps();
    // Moves to the step (limited to the range) without calling the callback.
    void setStep(std::int32_t newStep);
    // Called on the main thread whenever input changes the step.
    void setCallback(std::function<void(Slider&)> newCallback);

private:
    // Stores the step when it differs, places the widget, calls the callback.
    void changeStepFromInput(std::int32_t newStep);
    void stepAtPointer(Input& input);

    std::string widgetTag;              // guarded by mutex
    float direction = 0.0f;             // radians; guarded by mutex
    float directionExactDegrees = 0.0f; // guarded by mutex
    std::int32_t steps = 1;             // guarded by mutex
    std::atomic<std::int32_t> step{0};
    std::function<void(Slider&)> callback; // guarded by mutex
    float lastWheelY = 0.0f;               // guarded by mutex
};

} // namespace VQ

// Draggable panes and sliders.
#include "engine/ui/Slider.h"

#include "engine/core/AppServices.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/WidgetSupport.h"

#include <algorithm>
#include <cmath>

namespace VQ {

namespace {

// Straight-line length of a vector; stepAt uses it to measure how far along the travel a projected
// point lies.
float lengthOf(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

} // namespace

// --- Draggable ----------------------------------------------------------------

Draggable::~Draggable() = default;

void Draggable::setDelegate(std::weak_ptr<DragDelegate> newDelegate)
{
    ElementLock lock(*this);
    delegate = std::move(newDelegate);
}

// The lock keeps the visibility check consistent with other threads. Only a left-pointer input is
// taken, and only while dragging is enabled.
bool Draggable::acceptsInput(Input& input)
{
    ElementLock lock(*this);
    if (!isVisible())
        return false;
    return isLeftPointer(input) && dragEnabled.load();
}

void Draggable::onInputBegan(Input& input)
{
    UIElement::onInputBegan(input);
    ElementLock lock(*this);
    // The pane's position when the gesture begins; a cancelled drag, or one the delegate rejects,
    // returns the pane here.
    startPosition = getPosition();
    // dragPosition adds up the unrounded movement, so rounding each step to whole pixels never
    // loses sub-pixel travel.
    dragPosition = startPosition;
}

void Draggable::onInputMoved(Input& input)
{
    UIElement::onInputMoved(input);
    if (!isLeftPointer(input))
        return;
    // Only mouse input carries the move and drag offsets, so other left-pointer inputs never move
    // the pane.
    auto* mouse = dynamic_cast<MouseInput*>(&input);
    std::shared_ptr<DragDelegate> d;
    {
        ElementLock lock(*this);
        // The delegate is copied under the lock and called after the lock is released, so its
        // callbacks never run while the element's mutex is held. Without a live delegate the pane
        // does not drag.
        d = delegate.lock();
    }
    if (!mouse || !d)
        return;
    const float displayScale = currentDisplayScale();
    Vec2 movement;
    if (dragging.load()) {
        const Vec2 last = mouse->getLastMove();
        movement = Vec2{last.x / displayScale, last.y / displayScale};
    } else {
        const Vec2 offset = mouse->getDragOffset();
        // Squared lengths are compared, so no square root is needed. An offset of (6, 8) gives 36
        // + 64 = 100, which is not below 10 × 10, so the drag starts at exactly 10 units.
        if (offset.x * offset.x + offset.y * offset.y < dragThreshold * dragThreshold)
            return;
        d->dragStarted(*this);
        dragging.store(true);
        // Once the drag has started, this pane keeps the input and any other element sharing it is
        // cancelled.
        input.cancelOtherOwners(this);
        // The first movement is the whole offset, so the pane catches up with the pointer's travel
        // below the threshold.
        movement = offset;
    }
    {
        ElementLock lock(*this);
        dragPosition = dragPosition + movement;
        // The position is floored to whole device pixels. At scale 2, a dragPosition.x of 10.3
        // gives floor(20.6) = 20, then 20 / 2 = 10.0.
        setPosition(Vec2{std::floor(dragPosition.x * displayScale) / displayScale,
            std::floor(dragPosition.y * displayScale) / displayScale});
    }
    if (movement.x != 0.0f || movement.y != 0.0f)
        d->dragMoved(*this);
}

void Draggable::onInputEnded(Input& input)
{
    UIElement::onInputEnded(input);
    if (!dragging.load())
        return;
    std::shared_ptr<DragDelegate> d;
    Vec2 start;
    {
        ElementLock lock(*this);
        d = delegate.lock();
        start = startPosition;
    }
    // A delegate that returns true sends the pane back to its starting position.
    if (d && d->dragEnded(*this, true))
        setPosition(start);
    // Cleared after the delegate is called, so isDragging() is still true inside dragEnded.
    dragging.store(false);
}

void Draggable::onInputCancelled(Input&)
{
    if (!dragging.load())
        return;
    std::shared_ptr<DragDelegate> d;
    {
        ElementLock lock(*this);
        d = delegate.lock();
        // A cancelled drag always returns to the start, whatever the delegate answers.
        setPosition(startPosition);
    }
    if (d)
        d->dragEnded(*this, true);
    dragging.store(false);
}

// --- Slider -------------------------------------------------------------------

Slider::~Slider() = default;

void Slider::configure(const XMLNode& node)
{
    UIElement::configure(node);
    {
        ElementLock lock(*this);
        // Fewer than one position would leave no valid step at all.
        steps = std::max(readLenientInt(node, "Steps", 1), 1);
        // The initial step is kept within 0..steps-1. For example, Steps 5 with Step 9 gives 4.
        step.store(std::clamp(readLenientInt(node, "Step", 0), 0, steps - 1));
        // fmod keeps the sign, so -90 stays -90 here and becomes 270 below. A very small negative
        // value plus 360 can round to 360.0f in float, and the next check folds that back to 0.
        float degrees = std::fmod(node.getFloatAttribute("Direction", 0.0f), 360.0f);
        if (degrees < 0.0f)
            degrees += 360.0f;
        if (degrees >= 360.0f)
            degrees = 0.0f;
        // getSliderLimits compares these degrees exactly, so only 0, 90, 180 and 270 give a
        // travel.
        directionExactDegrees = degrees;
        direction = degrees * 3.14159265358979323846f / 180.0f;
        widgetTag = node.getStringAttribute("Widget");
    }
    updateWidget();
}

void Slider::layout()
{
    ElementLock lock(*this);
    UIElement::layout();
    updateWidget();
}

std::int32_t Slider::getSteps()
{
    ElementLock lock(*this);
    return steps;
}

void Slider::setCallback(std::function<void(Slider&)> newCallback)
{
    ElementLock lock(*this);
    callback = std::move(newCallback);
}

std::pair<Vec2, Vec2> Slider::getSliderLimits()
{
    ElementLock lock(*this);
    std::shared_ptr<UIElement> widget = findChildByTag(widgetTag);
    if (!widget)
        return {Vec2{0.0f, 0.0f}, Vec2{0.0f, 0.0f}};
    // The widget's centre is kept half the widget's size inside each end. A 200×40 slider with a
    // 20×20 widget at 0 degrees runs from (10, 20) to (190, 20); at 180 degrees the ends swap, so
    // step 0 sits on the right.
    const Vec2 s = getSize();
    const Vec2 w = widget->getSize();
    if (directionExactDegrees == 0.0f)
        return {Vec2{w.x / 2, s.y / 2}, Vec2{s.x - w.x / 2, s.y / 2}};
    if (directionExactDegrees == 90.0f)
        return {Vec2{s.x / 2, w.y / 2}, Vec2{s.x / 2, s.y - w.y / 2}};
    if (directionExactDegrees == 180.0f)
        return {Vec2{s.x - w.x / 2, s.y / 2}, Vec2{w.x / 2, s.y / 2}};
    if (directionExactDegrees == 270.0f)
        return {Vec2{s.x / 2, s.y - w.y / 2}, Vec2{s.x / 2, w.y / 2}};
    fatalError("Slider::%s:%d unimplemented.", "VQ::Slider::getSliderLimits", 242);
}

std::int32_t Slider::stepAt(Vec2 p)
{
    const auto [start, end] = getSliderLimits();
    const std::int32_t count = getSteps();
    const Vec2 along = end - start;
    const float length2 = along.x * along.x + along.y * along.y;
    // With fewer than two steps, or with no travel (for example, no widget), every point maps to
    // step 0, and the division by zero is avoided.
    if (count < 2 || length2 == 0.0f)
        return 0;
    const Vec2 rel = p - start;
    const float t = (rel.x * along.x + rel.y * along.y) / length2;
    // The point is projected onto the travel and clamped to its ends, so a pointer beyond either
    // end counts as that end.
    const Vec2 projected = t <= 0.0f ? start : (t >= 1.0f ? end : start + along * t);
    const float d = lengthOf(projected - start);
    // With travel (10, 20)–(190, 20), 5 steps and point (100, 5): t = 0.5 and d = 90, so 90 / 180
    // × 5 = 2.5, which rounds to 3. At the far end the value is 5, which the clamp turns into 4.
    const auto value = static_cast<std::int32_t>(std::round(d / std::sqrt(length2) * static_cast<float>(count)));
    return std::clamp(value, 0, count - 1);
}

void Slider::updateWidget()
{
    ElementLock lock(*this);
    std::shared_ptr<UIElement> widget = findChildByTag(widgetTag);
    if (!widget)
        return;
    const auto [start, end] = getSliderLimits();
    Vec2 centre = start;
    if (steps >= 2)
        centre = start + (end - start) * (static_cast<float>(step.load()) / static_cast<float>(steps - 1));
    const Vec2 w = widget->getSize();
    // The position is set from the centre minus half the widget's size.
    widget->setPosition(centre - Vec2{w.x / 2, w.y / 2});
}

void Slider::setStep(std::int32_t newStep)
{
    // steps is read through getSteps under the lock; the callback is not called.
    step.store(std::clamp(newStep, 0, getSteps() - 1));
    updateWidget();
}

void Slider::changeStepFromInput(std::int32_t newStep)
{
    std::function<void(Slider&)> call;
    {
        ElementLock lock(*this);
        // The comparison is done under the lock, so repeated pointer moves over the same step
        // store nothing and do not call the callback again.
        newStep = std::clamp(newStep, 0, steps - 1);
        if (newStep == step.load())
            return;
        step.store(newStep);
        updateWidget();
        // The callback is copied here and called after the lock is released.
        call = callback;
    }
    if (call)
        call(*this);
}

void Slider::stepAtPointer(Input& input)
{
    Vec2 p;
    if (!logicalPointerPosition(input, p, false))
        return;
    // The pointer is converted into the slider's own space before it is mapped to a step.
    changeStepFromInput(stepAt(p - getAbsolutePosition()));
}

bool Slider::acceptsInput(Input& input) { return input.getType() == Input::typeScroll || isLeftPointer(input); }

void Slider::onInputBegan(Input& input)
{
    if (isLeftPointer(input)) {
        // A press takes the input for the slider and jumps straight to the step under the pointer.
        input.cancelOtherOwners(this);
        stepAtPointer(input);
    } else if (input.getType() == Input::typeScroll) {
        Vec2 p;
        if (logicalPointerPosition(input, p, true)) {
            ElementLock lock(*this);
            // The wheel's starting y is recorded; later moves compare against it.
            lastWheelY = p.y;
        }
    }
}

void Slider::onInputMoved(Input& input)
{
    if (isLeftPointer(input)) {
        stepAtPointer(input);
        return;
    }
    if (input.getType() != Input::typeScroll)
        return;
    input.cancelOtherOwners(this);
    Vec2 p;
    if (!logicalPointerPosition(input, p, true))
        return;
    std::int32_t next = step.load();
    {
        ElementLock lock(*this);
        // Each wheel move changes the step by at most one, whatever its size: a higher y adds one
        // and a lower y subtracts one.
        if (p.y > lastWheelY)
            ++next;
        else if (p.y < lastWheelY)
            --next;
        lastWheelY = p.y;
    }
    changeStepFromInput(next);
}

void Slider::onInputEnded(Input& input)
{
    // The release settles the step at the pointer's final position.
    if (isLeftPointer(input))
        stepAtPointer(input);
}

} // namespace VQ

// Gesture recognition for a game space: press, hold delay, tap window, swipe.
#include "game/world/SpaceInputController.h"

#include "engine/core/Clock.h"
#include "game/world/GameSpace.h"

#include <algorithm>
#include <cmath>

namespace Game {

SpaceInputController::SpaceInputController(GameSpace& space) : space_(&space) {}

// Takes the key mutex first and then the controller's mutex, the same order the header documents.
// It therefore waits for a running key release and a running gesture or timer call before clearing
// space_. After that, every path that checks space_ finds it null and does nothing.
void SpaceInputController::detach()
{
    std::lock_guard<std::mutex> keyLock(keyMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    space_ = nullptr;
}

void SpaceInputController::handleInput(VQ::Input&) {}

void SpaceInputController::onInputBegan(VQ::Input& input)
{
    // Only mouse input records carry positions, so only they feed the gesture steps. Touches reach
    // pointerBegan only if they arrive as mouse input records.
    if (auto* mouse = dynamic_cast<VQ::MouseInput*>(&input))
        pointerBegan(input.getType(), input.getId(), mouse->getPosition());
}

void SpaceInputController::onInputMoved(VQ::Input& input)
{
    auto* mouse = dynamic_cast<VQ::MouseInput*>(&input);
    if (!mouse)
        return;
    // The input's age in seconds, from clock ticks. pointerMoved divides the distance by it to get
    // the swipe speed.
    double seconds = static_cast<double>(VQ::clockTicksNow() - input.getCreationTime()) / VQ::ticksPerSecond;
    pointerMoved(input.getType(), input.getId(), mouse->getPosition(), mouse->getStartPosition(),
                 mouse->getLastMove(), seconds);
}

void SpaceInputController::onInputEnded(VQ::Input& input)
{
    // A key input never begins or moves a gesture; its end goes to keyEnded, which works under the
    // key mutex only.
    if (input.getType() == KeyAction) {
        keyEnded(input.getId());
        return;
    }
    if (auto* mouse = dynamic_cast<VQ::MouseInput*>(&input))
        pointerEnded(input.getType(), input.getId(), mouse->getPosition(), mouse->getStartPosition());
}

void SpaceInputController::onInputCancelled(VQ::Input&)
{
    inputCancelled();
}

bool SpaceInputController::isGesturePointer(int32_t type, int32_t pointerId)
{
    // Only pointer id 0 of the mouse or touch type counts. A second finger is ignored, so it
    // cannot restart or end the gesture of the first.
    return (type == MousePointer || type == TouchPointer) && pointerId == 0;
}

void SpaceInputController::pointerBegan(int32_t type, int32_t pointerId, VQ::Vec2 position)
{
    if (!isGesturePointer(type, pointerId))
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!space_)
        return;
    pressPoint_ = position;
    pressed_ = true;
    // The hold delay depends on the device: 0.25 s for the mouse and 0.15 s for touch.
    // advanceTimers counts it down, and when it runs out the press becomes a drag.
    holdTimer_ = type == MousePointer ? MouseHoldDelay : TouchHoldDelay;
    space_->press(position);
}

void SpaceInputController::pointerMoved(int32_t type, int32_t pointerId, VQ::Vec2 position, VQ::Vec2 startPosition,
                                        VQ::Vec2 lastMove, double secondsSinceBegan)
{
    if (!isGesturePointer(type, pointerId))
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!space_)
        return;
    // Once a hold has turned into a drag, moves only drag and are never tested as swipes. A move
    // report whose last step was zero length sends nothing.
    if (dragging_) {
        if (lastMove.dot(lastMove) > 0.0f)
            space_->drag(position);
        return;
    }
    if (swiping_)
        return;
    // Example: 40 px in 0.01 s is 4000 px/s, which is over 2000, so it is a swipe; 40 px in 0.05 s
    // is only 800 px/s, which is not. Zeroing holdTimer_ keeps a swipe from later firing a hold.
    float distance = (position - startPosition).length();
    // No time at all since the press counts as infinitely fast.
    if (distance > SwipeMinDistance &&
        (secondsSinceBegan <= 0.0 || distance / secondsSinceBegan > SwipeMinSpeed)) {
        swiping_ = true;
        holdTimer_ = 0.0;
    }
}

void SpaceInputController::pointerEnded(int32_t type, int32_t pointerId, VQ::Vec2 position, VQ::Vec2 startPosition)
{
    if (!isGesturePointer(type, pointerId))
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // An end with no press recorded, such as one after inputCancelled, does nothing.
    if (!pressed_ || !space_)
        return;
    if (swiping_) {
        VQ::Vec2 direction = (position - startPosition).normalised();
        // The angle is measured from the +x axis and moved into [0, 2π). For example, a
        // straight-down direction (0, -1) gives -π/2, which becomes 3π/2.
        float angle = std::atan2(direction.y, direction.x);
        if (angle < 0.0f)
            angle += 2.0f * VQ::Pi;
        // atan2 of a tiny negative y can round up to exactly 2 pi in float.
        if (angle >= 2.0f * VQ::Pi)
            angle = 0.0f;
        space_->swipe(pressPoint_, angle);
        pressed_ = false;
        swiping_ = false;
        tapCount_ = 0;
        tapWindow_ = 0.0;
    } else if (dragging_) {
        space_->drop(position);
        dragging_ = false;
        pressed_ = false;
        tapCount_ = 0;
        tapWindow_ = 0.0;
    } else if (holdTimer_ > 0.0) {
        tapCount_ += 1;
        tapWindow_ = type == MousePointer ? MouseTapWindow : TouchTapWindow;
    }
    // This stops a released press from firing a hold later.
    holdTimer_ = 0.0;
}

void SpaceInputController::keyEnded(int32_t action)
{
    // The key path takes only the key mutex, so a key release never waits on gesture work.
    std::lock_guard<std::mutex> keyLock(keyMutex_);
    if (space_)
        space_->keyReleased(action);
}

void SpaceInputController::inputCancelled()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The space hears cancelDrag only if a drag was under way. Pending taps are dropped with the
    // rest of the gesture state.
    if (dragging_ && space_)
        space_->cancelDrag();
    holdTimer_ = 0.0;
    tapWindow_ = 0.0;
    tapCount_ = 0;
    pressed_ = false;
    swiping_ = false;
    dragging_ = false;
}

void SpaceInputController::advanceTimers(double dt)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!space_)
        return;
    if (holdTimer_ > 0.0) {
        holdTimer_ -= dt;
        // The timer now sits at or below zero, so the hold fires only once. Setting dragging_
        // makes later moves drag and the release drop.
        if (holdTimer_ <= 0.0) {
            space_->hold(pressPoint_);
            dragging_ = true;
        }
    }
    if (tapWindow_ > 0.0) {
        tapWindow_ -= dt;
        // Taps are reported at the last press point with the count capped: four quick taps report
        // 3.
        if (tapWindow_ <= 0.0 && tapCount_ > 0) {
            space_->tap(std::min(tapCount_, MaxTapCount), pressPoint_);
            tapCount_ = 0;
        }
    }
}

SpaceInputController::State SpaceInputController::state() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The fields are copied under the mutex so the snapshot is consistent.
    return {holdTimer_, tapWindow_, tapCount_, pressed_, swiping_, dragging_, pressPoint_};
}

} // namespace Game

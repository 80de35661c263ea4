// Delivery of pointer, key and scroll events to the game and input owners.
#include "engine/core/InputManager.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"

#include <algorithm>

namespace VQ {

// With a framebuffer 600 pixels high, a window y of 100 becomes 500, measured from the bottom.
float InputManager::flipY(float y)
{
    return currentFramebufferHeight() - y;
}

void InputManager::offer(Input& input)
{
    if (Game* game = currentGame())
        game->handleInput(input);
}

// The order matters: the record holds the new position before the game sees it; owners claimed
// during offer hear of the move; cancellations made by any of these calls are carried out last.
void InputManager::deliverMove(const std::shared_ptr<MouseInput>& record, float x, float y)
{
    record->setPosition(x, y);
    offer(*record);
    record->notifyMoved();
    record->processCancellations();
}

void InputManager::onPointerEvent(int pointerId, int state, float x, float rawY)
{
    const float y = flipY(rawY);
    switch (state) {
    case pointerPress: {
        // A new record for each press, added before the game is offered it so that findInput finds
        // it during the handling.
        auto record = std::make_shared<MouseInput>(pointerId, Vec2{x, y});
        addInput(record);
        record->setPosition(x, y);
        offer(*record);
        record->notifyBegan();
        record->processCancellations();
        break;
    }
    case pointerMove: {
        // The hover record is made on the first move and then kept; it is never removed here.
        auto hover = std::static_pointer_cast<MouseInput>(findInput(Input::typeMouse, pointerHover));
        if (!hover) {
            hover = std::make_shared<MouseInput>(pointerHover, Vec2{x, y});
            addInput(hover);
        }
        deliverMove(hover, x, y);
        // Every pressed button follows the cursor too, left, middle, then right.
        for (int id : {pointerLeft, pointerMiddle, pointerRight})
            if (auto pressed = std::static_pointer_cast<MouseInput>(findInput(Input::typeMouse, id)))
                deliverMove(pressed, x, y);
        break;
    }
    case pointerRelease: {
        // A release with no press on record is ignored.
        auto record = std::static_pointer_cast<MouseInput>(findInput(Input::typeMouse, pointerId));
        if (!record)
            break;
        record->setPosition(x, y);
        offer(*record);
        record->notifyEnded();
        record->processCancellations();
        // Removed only after the last notification, so owners' callbacks can still find the
        // record.
        removeInput(record.get());
        break;
    }
    default:
        break;
    }
}

void InputManager::onKeyEvent(int keyCode, int state)
{
    const int action = boundAction(keyCode);
    // Only bound keys become inputs.
    if (action < 0)
        return;
    if (state == keyPress) {
        auto record = std::make_shared<KeyInput>(action);
        addInput(record);
        offer(*record);
        record->notifyBegan();
        record->processCancellations();
        return;
    }
    auto record = findInput(Input::typeKey, action);
    if (!record)
        return;
    // The game is offered the record on the release, on a repeat and on any other state, but only
    // a release or a repeat notifies the owners.
    offer(*record);
    if (state == keyRelease) {
        record->notifyEnded();
        record->processCancellations();
        removeInput(record.get());
    } else if (state == keyRepeat) {
        record->notifyMoved();
        record->processCancellations();
    }
}

void InputManager::onScrollEvent(float x, float y, float offsetX, float offsetY)
{
    // The record lives only for this call and is never added to the live records.
    auto record = std::make_shared<ScrollInput>(Vec2{x, flipY(y)}, Vec2{offsetX, offsetY});
    offer(*record);
    record->notifyMoved();
}

void InputManager::bindKey(int keyCode, int action)
{
    keyBindings[keyCode] = action;
}

int InputManager::boundAction(int keyCode) const
{
    auto found = keyBindings.find(keyCode);
    return found == keyBindings.end() ? -1 : found->second;
}

void InputManager::addInput(const std::shared_ptr<Input>& input)
{
    std::lock_guard lock(mutex);
    inputs.push_back(input);
}

void InputManager::removeInput(const Input* input)
{
    std::lock_guard lock(mutex);
    // Matched by address, so only that record goes, even if another has the same type and id.
    std::erase_if(inputs, [&](const auto& i) { return i.get() == input; });
}

std::shared_ptr<Input> InputManager::findInput(int type, int id)
{
    std::lock_guard lock(mutex);
    // The first match in the order the records were added.
    auto found = std::find_if(inputs.begin(), inputs.end(),
        [&](const auto& i) { return i->getType() == type && i->getId() == id; });
    return found == inputs.end() ? nullptr : *found;
}

int pointerOfMouseButton(int button)
{
    switch (button) {
    case 0: return InputManager::pointerLeft;
    case 1: return InputManager::pointerRight;
    case 2: return InputManager::pointerMiddle;
    default: return -1;
    }
}

// Counts the hover record and each pressed button or key still held.
std::size_t InputManager::liveInputCount()
{
    std::lock_guard lock(mutex);
    return inputs.size();
}

} // namespace VQ

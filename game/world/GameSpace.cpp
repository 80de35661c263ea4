// The game space base: lifecycle defaults and the input timing.
#include "game/world/GameSpace.h"

#include "game/world/SpaceInputController.h"

#include "engine/core/Input.h"
#include "engine/core/ThreadIdentity.h"

namespace Game {

GameSpace::GameSpace() : id_(VQ::takeObjectId()) {}

GameSpace::~GameSpace()
{
    releaseInput();
}

void GameSpace::releaseInput()
{
    // Detach before dropping: the input holds only a weak pointer, which may still be locked
    // elsewhere, so the reset alone need not stop gestures reaching the space.
    if (inputController_)
        inputController_->detach();
    inputController_.reset();
}

bool GameSpace::initialise()
{
    // Drops any earlier controller first, so calling initialise again leaves one controller tied
    // to the space.
    releaseInput();
    inputController_ = std::make_shared<SpaceInputController>(*this);
    return true;
}

void GameSpace::start(bool) {}
void GameSpace::leave() {}
void GameSpace::pause() {}
void GameSpace::resume() {}

void GameSpace::tick(double dt)
{
    // Before initialise or after releaseInput there is no controller, and the tick does nothing.
    if (inputController_)
        inputController_->advanceTimers(dt);
}

void GameSpace::handleInput(VQ::Input& input)
{
    // The input gets a weak pointer, so the claim lapses once the controller is dropped.
    if (inputController_)
        input.addOwner(std::weak_ptr<VQ::InputOwner>(inputController_), true);
}

void GameSpace::press(VQ::Vec2) {}
void GameSpace::hold(VQ::Vec2) {}
void GameSpace::drag(VQ::Vec2) {}
void GameSpace::cancelDrag() {}
void GameSpace::drop(VQ::Vec2) {}
void GameSpace::tap(int32_t, VQ::Vec2) {}
void GameSpace::swipe(VQ::Vec2, float) {}
void GameSpace::keyReleased(int32_t) {}

} // namespace Game

// The base of the two places where the game is played, the city map and the
// route: one lifecycle, the gesture operations, and the input timing that
// turns presses into holds and taps. The game object owns the current space.
#pragma once

#include "engine/core/Maths.h"

#include <cstdint>
#include <memory>

namespace VQ {
class Input;
}

namespace Game {

class SpaceInputController;

class GameSpace {
public:
    GameSpace();
    // Releases the input controller, and with it its claims on inputs.
    virtual ~GameSpace();
    GameSpace(const GameSpace&) = delete;
    GameSpace& operator=(const GameSpace&) = delete;

    // Makes a new input controller for this space (replacing any earlier
    // one); the base always succeeds. Overrides call the base first.
    // Draw thread, under the game's space mutex.
    virtual bool initialise();
    // Once the space's view is built and shown. Draw thread.
    virtual void start(bool skipIntro);
    // When the screen flow moves on, before the space is dropped.
    virtual void leave();
    // The window was iconified / restored.
    virtual void pause();
    virtual void resume();
    // The input timing: counts the controller's hold delay and tap window
    // down, calling hold and tap when they run out. Overrides call the base.
    // Tick thread, under the game's space mutex.
    virtual void tick(double dt);
    // Claims an input that nothing else took for the space's controller,
    // leaving it open to later owners. Main thread.
    virtual void handleInput(VQ::Input& input);

    // Gestures. hold and tap come from the tick (tick thread), the others
    // from the controller (main thread); all but keyReleased are called with
    // the controller's mutex held and must not call back into it.
    // A press, as it begins (main thread): what lies under the pointer now,
    // as the screen shows it, is what a hold that follows takes.
    virtual void press(VQ::Vec2 point);
    virtual void hold(VQ::Vec2 point);
    virtual void drag(VQ::Vec2 point);
    virtual void cancelDrag();
    virtual void drop(VQ::Vec2 point);
    // count is 1 to 3.
    virtual void tap(int32_t count, VQ::Vec2 point);
    // angle in radians, 0 <= angle < 2 pi.
    virtual void swipe(VQ::Vec2 start, float angle);
    virtual void keyReleased(int32_t key);

    // The owner id under which the space registers its event listeners.
    uint64_t id() const { return id_; }
    // Empty until initialise.
    const std::shared_ptr<SpaceInputController>& inputController() const { return inputController_; }

protected:
    // Detaches and drops the input controller, so no gesture reaches the
    // space any more (a gesture running on another thread is waited for).
    // The base destructor does it; a derived space whose gesture operations
    // use its own members calls it first thing in its own destructor.
    void releaseInput();

private:
    uint64_t id_;
    std::shared_ptr<SpaceInputController> inputController_;
};

} // namespace Game

// Turns the pointer and key inputs a game space has claimed into its gestures:
// hold, drag, drop, cancelled drag, tap (with a count), swipe (with an angle)
// and key release. Notifications arrive on the main thread; the hold delay
// and the tap window are counted down by the space's tick on the tick thread.
// Both sides do all their work under the controller's mutex, including the
// calls into the space, which therefore must not call back into the controller.
#pragma once

#include "engine/core/Input.h"
#include "engine/core/Maths.h"

#include <cstdint>
#include <mutex>

namespace Game {

class GameSpace;

class SpaceInputController : public VQ::InputOwner {
public:
    // Input type codes that take part in gestures.
    static constexpr int32_t TouchPointer = 0;
    static constexpr int32_t MousePointer = 5;
    static constexpr int32_t KeyAction = 6;

    // Single-precision constants, widened into the double timers.
    static constexpr float MouseHoldDelay = 0.25f;
    static constexpr float TouchHoldDelay = 0.15f;
    static constexpr float MouseTapWindow = 0.325f;
    static constexpr float TouchTapWindow = 0.225f;
    static constexpr float SwipeMinDistance = 30.0f;   // pixels, more than
    static constexpr float SwipeMinSpeed = 2000.0f;    // pixels per second, more than
    static constexpr int32_t MaxTapCount = 3;

    // The space owns the controller; an input record being delivered may
    // keep the controller alive a little longer, so the space detaches it
    // before it goes (see detach).
    explicit SpaceInputController(GameSpace& space);
    ~SpaceInputController() override = default;
    SpaceInputController(const SpaceInputController&) = delete;
    SpaceInputController& operator=(const SpaceInputController&) = delete;

    // The input owner's notifications, for inputs the space claimed. Main
    // thread. The controller never claims inputs itself (the space does).
    void handleInput(VQ::Input& input) override;
    void onInputBegan(VQ::Input& input) override;
    void onInputMoved(VQ::Input& input) override;
    void onInputEnded(VQ::Input& input) override;
    void onInputCancelled(VQ::Input& input) override;

    // The gesture steps, given what the input record holds. Main thread.
    // `type` is the input's type code, `pointerId` its id; pointers other
    // than id 0 of type 0 or 5 are ignored.
    void pointerBegan(int32_t type, int32_t pointerId, VQ::Vec2 position);
    // `lastMove` is the difference between the last two positions;
    // `secondsSinceBegan` how long the input has existed.
    void pointerMoved(int32_t type, int32_t pointerId, VQ::Vec2 position, VQ::Vec2 startPosition,
                      VQ::Vec2 lastMove, double secondsSinceBegan);
    void pointerEnded(int32_t type, int32_t pointerId, VQ::Vec2 position, VQ::Vec2 startPosition);
    // A claimed key input ended: the space hears keyReleased, without the mutex.
    void keyEnded(int32_t action);
    void inputCancelled();

    // Cuts the link to the space: later notifications and timers call
    // nothing. Waits for a gesture or key call running on another thread.
    // Any thread; takes the key mutex, then the controller's mutex.
    void detach();

    // Counts the hold delay and the tap window down by dt. A timer that
    // reaches 0 or below fires on that tick, once; a timer at 0 or below is
    // not running. Tick thread; takes the controller's mutex.
    void advanceTimers(double dt);

    // Snapshot for tests and diagnostics. Any thread; takes the mutex.
    struct State {
        double holdTimer = 0.0;
        double tapWindow = 0.0;
        int32_t tapCount = 0;
        bool pressed = false;
        bool swiping = false;
        bool dragging = false;
        VQ::Vec2 pressPoint;
    };
    State state() const;

private:
    static bool isGesturePointer(int32_t type, int32_t pointerId);

    // Guards space_ for key releases, which run without the controller's
    // mutex; gesture calls read space_ under the controller's mutex.
    std::mutex keyMutex_;
    GameSpace* space_;
    mutable std::mutex mutex_;
    double holdTimer_ = 0.0;
    double tapWindow_ = 0.0;
    int32_t tapCount_ = 0;
    bool pressed_ = false;
    bool swiping_ = false;
    bool dragging_ = false;
    VQ::Vec2 pressPoint_;
};

} // namespace Game

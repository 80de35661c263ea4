// Input records (a pressed mouse button, the hovering cursor, a pressed bound
// key, one scroll) and the owners that claim them. A record tells its owners
// when the input begins, moves, ends or is cancelled. Main thread only: all
// input processing runs inside the window's event polling. The locks are
// recursive so owners' callbacks may call back into the record.
#pragma once

#include "engine/core/SharedFromThis.h"
#include "engine/core/Maths.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace VQ {

class Input;
class InputOwner;

// Created with its record and held only by it; owners keep weak references to
// it, which expire when the record dies.
class InputObserver {
public:
    explicit InputObserver(Input* inputIn) : input(inputIn) {}
    Input* const input;
};

class Input {
public:
    static constexpr std::int32_t typeMouse = 5;
    static constexpr std::int32_t typeKey = 6;
    static constexpr std::int32_t typeScroll = 7;

    Input(std::int32_t type, std::int32_t id);
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    virtual ~Input();
    // Whether the owners were already told that the input began.
    virtual bool hasBegun() const { return false; }

    std::int32_t getType() const { return type; }
    std::int32_t getId() const { return id; }
    // Steady clock in 100-ns ticks when the record was made.
    std::int64_t getCreationTime() const { return creationTime; }

    // Claims the input for the owner; keepAccepting false closes it to every
    // later claim. Ignored once the input no longer accepts owners.
    void addOwner(const std::weak_ptr<InputOwner>& owner, bool keepAccepting);
    // Marks every other live owner for cancellation.
    void cancelOtherOwners(const InputOwner* keep);
    bool isCancelled(const InputOwner* owner);
    // Live owners that are not marked, in claim order.
    std::vector<std::shared_ptr<InputOwner>> getActiveOwners();
    bool hasActiveOwners();
    // Tells the marked owners (onInputCancelled) and drops them.
    void processCancellations();
    void removeOwner(InputOwner* owner);
    bool acceptsOwners();

    // Tell every live, uncancelled owner listed when the call starts.
    void notifyBegan();
    void notifyMoved();
    void notifyEnded();

protected:
    // A record dated at the clock reading `creationTime`, for the kinds
    // that are given their date (MouseInput's dated press).
    Input(std::int32_t type, std::int32_t id, std::int64_t creationTime);

    using OwnerCall = void (InputOwner::*)(Input&);
    void notifyOwners(const std::vector<std::weak_ptr<InputOwner>>& owners, OwnerCall call);

    const std::int32_t type;
    const std::int32_t id;
    const std::int64_t creationTime;
    bool acceptingOwners = true;                          // guarded by ownersLock
    std::vector<std::weak_ptr<InputOwner>> owners;        // guarded by ownersLock
    std::vector<std::weak_ptr<InputOwner>> awaitingBegin; // guarded by ownersLock
    std::vector<std::weak_ptr<InputOwner>> cancelled;     // guarded by cancelledLock
    // Lock order: ownersLock before cancelledLock; no other lock is taken
    // while cancelledLock is held.
    std::recursive_mutex ownersLock;
    std::recursive_mutex cancelledLock;
    std::shared_ptr<InputObserver> observer;
};

// A pointer of any kind (abstract).
class PointerInput : public Input {
public:
    using Input::Input;
};

// The mouse: id 0 left, 1 middle, 2 right button, -1 the hovering cursor.
// Positions are pixels from the window's bottom-left corner.
class MouseInput : public PointerInput {
public:
    MouseInput(std::int32_t pointerId, Vec2 startPosition);
    // A press dated at the clock reading `pressedAt`: here because only the
    // constructor can date a record (tests of press-age rules rely on it).
    MouseInput(std::int32_t pointerId, Vec2 startPosition, std::int64_t pressedAt);
    ~MouseInput() override;
    bool hasBegun() const override;
    virtual void setPosition(float x, float y);

    Vec2 getStartPosition();
    Vec2 getPosition();
    Vec2 getLastMove();
    // (position - start) divided by the display scale, in logical units.
    Vec2 getDragOffset();

    // Tells the owners that claimed since the last notification that the
    // input began, then marks the input begun.
    void notifyBegan();
    // notifyBegan first, then every live, uncancelled owner moved.
    void notifyMoved();

private:
    bool began = false; // guarded by ownersLock
    Vec2 startPosition; // guarded by ownersLock
    Vec2 position;      // guarded by ownersLock
    Vec2 lastMove;      // guarded by ownersLock
};

// A pressed bound key: the id is the bound action.
// The game is offered the record on the press, on every repeat and on the
// release; hasBegun tells the press (false) from the rest, so an action bound
// to a key can fire once per press however long the key is held.
class KeyInput : public Input {
public:
    explicit KeyInput(std::int32_t action) : Input(typeKey, action) {}
    bool hasBegun() const override;
    // Tells the owners that the key went down, then marks the input begun.
    void notifyBegan();

private:
    bool began = false; // guarded by ownersLock
};

// One scroll event: the cursor position (pixels, y up) and the offsets.
class ScrollInput : public Input {
public:
    ScrollInput(Vec2 positionIn, Vec2 offsetIn) : Input(typeScroll, 0), position(positionIn), offset(offsetIn) {}
    ~ScrollInput() override;
    const Vec2 position;
    const Vec2 offset;
};

// Everything that can own an input. Owners live in shared pointers; records
// refer to them weakly. Main thread only.
class InputOwner : public InheritableSharedFromThis<InputOwner> {
public:
    // Offered a new or changed input; may claim it with Input::addOwner.
    virtual void handleInput(Input& input);
    virtual void onInputBegan(Input& input);
    virtual void onInputMoved(Input& input);
    virtual void onInputEnded(Input& input);
    virtual void onInputCancelled(Input& input);

    // Called by the records; take the owner's mutex.
    void addObserver(const std::shared_ptr<InputObserver>& observer);
    void removeObserver(const InputObserver* observer);
    // The records this owner holds that are still alive.
    std::vector<Input*> getOwnedInputs();

private:
    std::mutex mutex;
    std::vector<std::weak_ptr<InputObserver>> observers; // guarded by mutex
};

} // namespace VQ

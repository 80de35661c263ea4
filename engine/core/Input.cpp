// Input records and owners.
#include "engine/core/Input.h"

#include "engine/core/Clock.h"
#include "engine/core/AppServices.h"

#include <algorithm>

namespace VQ {

namespace {
// An expired entry never matches, not even a null owner, so dead owners are never found or
// cancelled by pointer.
bool refersTo(const std::weak_ptr<InputOwner>& entry, const InputOwner* owner)
{
    auto live = entry.lock();
    return live && live.get() == owner;
}
} // namespace

Input::Input(std::int32_t typeIn, std::int32_t idIn) : Input(typeIn, idIn, clockTicksNow()) {}

// The observer points back at this record; owners keep only weak references to it (see
// removeObserver), so their entries lapse once the record is gone.
Input::Input(std::int32_t typeIn, std::int32_t idIn, std::int64_t creationTimeIn)
    : type(typeIn), id(idIn), creationTime(creationTimeIn), observer(std::make_shared<InputObserver>(this))
{
}

Input::~Input() = default;

void Input::addOwner(const std::weak_ptr<InputOwner>& owner, bool keepAccepting)
{
    std::lock_guard lock(ownersLock);
    if (!acceptingOwners)
        return;
    // Set before the duplicate test, so even a refused duplicate claim made with keepAccepting
    // false closes the record to further owners.
    acceptingOwners = keepAccepting;
    auto live = owner.lock();
    // Duplicates are refused only once the record has begun; before that, the same owner can be
    // listed twice in both owners and awaitingBegin.
    if (hasBegun() && live
        && std::any_of(owners.begin(), owners.end(), [&](const auto& o) { return refersTo(o, live.get()); }))
        return;
    owners.push_back(owner);
    awaitingBegin.push_back(owner);
    if (live)
        live->addObserver(observer);
}

bool Input::acceptsOwners()
{
    std::lock_guard lock(ownersLock);
    return acceptingOwners;
}

void Input::cancelOtherOwners(const InputOwner* keep)
{
    // The owners are copied and the owners' lock released before the cancellation lock is taken,
    // so this method never holds both locks at once.
    std::vector<std::weak_ptr<InputOwner>> listed;
    {
        std::lock_guard lock(ownersLock);
        listed = owners;
    }
    std::lock_guard cancelLock(cancelledLock);
    for (const auto& entry : listed) {
        auto live = entry.lock();
        // The kept owner and expired entries are never marked; a second call appends the same
        // owners again.
        if (live && live.get() != keep)
            cancelled.push_back(entry);
    }
}

bool Input::isCancelled(const InputOwner* owner)
{
    std::lock_guard lock(cancelledLock);
    return std::any_of(cancelled.begin(), cancelled.end(), [&](const auto& c) { return refersTo(c, owner); });
}

std::vector<std::shared_ptr<InputOwner>> Input::getActiveOwners()
{
    std::lock_guard lock(ownersLock);
    std::vector<std::shared_ptr<InputOwner>> active;
    for (const auto& entry : owners) {
        auto live = entry.lock();
        // isCancelled takes the cancellation lock while the owners' lock is held: owners' lock
        // first, the order that processCancellations relies on.
        if (live && !isCancelled(live.get()))
            active.push_back(std::move(live));
    }
    return active;
}

bool Input::hasActiveOwners()
{
    return !getActiveOwners().empty();
}

void Input::processCancellations()
{
    // The owners are told and dropped with no lock of this record held: the
    // callbacks may ask the record for its owners (owners' lock before the
    // cancellation lock), and dropping takes the owners' lock.
    std::vector<std::weak_ptr<InputOwner>> taken;
    {
        std::lock_guard lock(cancelledLock);
        taken = cancelled;
    }
    for (const auto& entry : taken) {
        if (auto live = entry.lock()) {
            live->onInputCancelled(*this);
            removeOwner(live.get());
        }
    }
    // Marks made by the callbacks meanwhile stay for the next call.
    std::lock_guard lock(cancelledLock);
    // Only the first taken.size() marks go, the ones just handled; marks appended by the callbacks
    // lie after them and stay.
    cancelled.erase(cancelled.begin(),
        cancelled.begin() + static_cast<std::ptrdiff_t>(std::min(taken.size(), cancelled.size())));
}

void Input::removeOwner(InputOwner* owner)
{
    std::lock_guard lock(ownersLock);
    std::erase_if(owners, [&](const auto& o) { return refersTo(o, owner); });
    if (owner)
        owner->removeObserver(observer.get());
}

void Input::notifyOwners(const std::vector<std::weak_ptr<InputOwner>>& listed, OwnerCall call)
{
    for (const auto& entry : listed) {
        auto live = entry.lock();
        if (live && !isCancelled(live.get()))
            ((*live).*call)(*this);
    }
}

void Input::notifyBegan()
{
    std::lock_guard lock(ownersLock);
    // Callbacks run while this thread holds ownersLock and may add or remove owners, so the list
    // is copied rather than walked in place.
    notifyOwners(std::vector(owners), &InputOwner::onInputBegan);
}

void Input::notifyMoved()
{
    std::lock_guard lock(ownersLock);
    notifyOwners(std::vector(owners), &InputOwner::onInputMoved);
}

void Input::notifyEnded()
{
    std::lock_guard lock(ownersLock);
    notifyOwners(std::vector(owners), &InputOwner::onInputEnded);
}

MouseInput::MouseInput(std::int32_t pointerId, Vec2 start)
    : PointerInput(typeMouse, pointerId), startPosition(start)
{
}

MouseInput::MouseInput(std::int32_t pointerId, Vec2 start, std::int64_t pressedAt)
    : PointerInput(typeMouse, pointerId, pressedAt), startPosition(start)
{
}

MouseInput::~MouseInput() = default;

bool MouseInput::hasBegun() const
{
    // Read under ownersLock by every caller inside the record; a plain read
    // from outside happens on the main thread as well.
    return began;
}

void MouseInput::setPosition(float x, float y)
{
    std::lock_guard lock(ownersLock);
    // The step since the previous call: moving from (10, 5) to (13, 9) gives a last move of (3,
    // 4).
    lastMove = Vec2{x, y} - position;
    position = Vec2{x, y};
}

Vec2 MouseInput::getStartPosition()
{
    std::lock_guard lock(ownersLock);
    return startPosition;
}

Vec2 MouseInput::getPosition()
{
    std::lock_guard lock(ownersLock);
    return position;
}

Vec2 MouseInput::getLastMove()
{
    std::lock_guard lock(ownersLock);
    return lastMove;
}

Vec2 MouseInput::getDragOffset()
{
    std::lock_guard lock(ownersLock);
    // The offset is divided by the display scale: 40 by 20 pixels at scale 2 gives a drag of (20,
    // 10).
    const float scale = currentDisplayScale();
    const Vec2 offset = position - startPosition;
    return Vec2{offset.x / scale, offset.y / scale};
}

bool KeyInput::hasBegun() const
{
    // Written and read on the main thread only, like every input record.
    return began;
}

void KeyInput::notifyBegan()
{
    std::lock_guard lock(ownersLock);
    Input::notifyBegan();
    // Marked only after the callbacks, so hasBegun() is still false while onInputBegan runs, and
    // duplicate claims made then are not refused.
    began = true;
}

void MouseInput::notifyBegan()
{
    std::lock_guard lock(ownersLock);
    // Only owners not yet told get onInputBegan, so each listed owner hears of the begin once,
    // however many notifications come.
    std::vector<std::weak_ptr<InputOwner>> waiting = awaitingBegin;
    notifyOwners(waiting, &InputOwner::onInputBegan);
    // Owners that claimed during these calls stay for the next notification.
    awaitingBegin.erase(awaitingBegin.begin(), awaitingBegin.begin() + static_cast<std::ptrdiff_t>(waiting.size()));
    began = true;
}

void MouseInput::notifyMoved()
{
    std::lock_guard lock(ownersLock);
    // Owners that claimed since the last notification get onInputBegan first, so every owner hears
    // of the begin before any move.
    notifyBegan();
    notifyOwners(std::vector(owners), &InputOwner::onInputMoved);
}

ScrollInput::~ScrollInput() = default;

void InputOwner::handleInput(Input&) {}
void InputOwner::onInputBegan(Input&) {}
void InputOwner::onInputMoved(Input&) {}
void InputOwner::onInputEnded(Input&) {}
void InputOwner::onInputCancelled(Input&) {}

void InputOwner::addObserver(const std::shared_ptr<InputObserver>& observerIn)
{
    std::lock_guard lock(mutex);
    observers.push_back(observerIn);
}

void InputOwner::removeObserver(const InputObserver* observerIn)
{
    std::lock_guard lock(mutex);
    // Expired observers are pruned on the same pass.
    std::erase_if(observers, [&](const auto& o) {
        auto live = o.lock();
        return !live || live.get() == observerIn;
    });
}

std::vector<Input*> InputOwner::getOwnedInputs()
{
    std::lock_guard lock(mutex);
    std::vector<Input*> inputs;
    for (const auto& o : observers)
        if (auto live = o.lock())
            inputs.push_back(live->input);
    return inputs;
}

} // namespace VQ

/*
 * Wraps another UIAction and forwards start, update, isFinished, reset and clone to it. An atomic
 * flag cuts it short: once stopped, update no longer advances the inner action and isFinished
 * reports true at once.
 */
#include "game/screens/StoppableAction.h"

namespace Game {

std::shared_ptr<StoppableAction> StoppableAction::create(std::shared_ptr<VQ::UIAction> inner) {
    return std::make_shared<StoppableAction>(std::move(inner));
}

StoppableAction::StoppableAction(std::shared_ptr<VQ::UIAction> wrapped) : inner(std::move(wrapped)) {}

void StoppableAction::start(std::weak_ptr<VQ::UIElement> newTarget) {
    // The base start records the target for this wrapper; the inner action is started on the same
    // target.
    VQ::UIAction::start(newTarget);
    inner->start(std::move(newTarget));
}

double StoppableAction::update(double dt) {
    if (stopped.load())
        return 0.0;
    return inner->update(dt);
}

bool StoppableAction::isFinished() {
    return stopped.load() || inner->isFinished();
}

void StoppableAction::reset() {
    // Reset clears the stop flag as well, so a reset wrapper runs its inner action again.
    stopped.store(false);
    inner->reset();
}

std::shared_ptr<VQ::UIAction> StoppableAction::clone() {
    // The copy wraps a clone of the inner action and starts unstopped, whatever this one's state.
    return create(inner->clone());
}

} // namespace Game

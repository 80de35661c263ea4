// Tile state machine: triggers along the definition's exits, the held-back
// "exit" of a state named "enter", and the "time" and "turn" changes.
#include "game/world/TileState.h"

#include "game/data/TileLibrary.h"

namespace Game {
namespace {
const std::string EnterName = "enter";
const std::string ExitName = "exit";
const std::string TimeName = "time";
const std::string TurnName = "turn";
} // namespace

TileState::TileState(const TileDefinition& definition, const std::string& stateId)
    : definition_(&definition), state_(&definition.states.at(stateId)), group_(definition.group), name_(stateId)
{
}

bool TileState::hasExit(const std::string& trigger) const
{
    return state_->exits.count(trigger) != 0;
}

void TileState::fireTrigger(const std::string& trigger)
{
    if (name_ == EnterName && trigger == ExitName) {
        pendingExit_ = ExitName;
        return;
    }
    // Both lookups throw before anything changes.
    const std::string& next = state_->exits.at(trigger);
    const TileStateDefinition& nextState = definition_->states.at(next);
    state_ = &nextState;
    turns_ = 0;
    elapsed_ = 0.0;
    name_ = trigger;
    pendingExit_.clear();
}

bool TileState::advanceTime(double dt)
{
    if (!hasExit(TimeName))
        return false;
    elapsed_ += dt;
    if (elapsed_ < state_->Time)
        return false;
    std::string pending = pendingExit_;
    fireTrigger(TimeName);
    if (!pending.empty() && hasExit(pending))
        fireTrigger(pending);
    return true;
}

bool TileState::advanceTurn()
{
    if (state_->Turns < 0)
        return false;
    turns_ += 1;
    if (turns_ < state_->Turns)
        return false;
    fireTrigger(TurnName);
    return true;
}

} // namespace Game

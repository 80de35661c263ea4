// Tile state machine: triggers along the definition's exits, the held-back
// "exit" of a state named "enter", and the "time" and "turn" changes.
#include "game/world/TileState.h"

#include "game/data/TileLibrary.h"

#include <stdexcept>

namespace Game {
namespace {

// The id of a state record of the definition (for messages).
std::string stateIdOf(const TileDefinition& definition, const TileStateDefinition* state)
{
    // Finds the id by the record's address. It gives "?" when the pointer is not a record of this
    // definition.
    for (const auto& [id, record] : definition.states) {
        if (&record == state)
            return id;
    }
    return "?";
}

[[noreturn]] void throwMissing(const TileDefinition& definition, const std::string& what)
{
    throw std::out_of_range("TileState: tile '" + definition.id + "' " + what + " (" + TileLibrary::tilesFile + ")");
}

const std::string EnterName = "enter";
const std::string ExitName = "exit";
const std::string TimeName = "time";
const std::string TurnName = "turn";
} // namespace

TileState::TileState(const TileDefinition& definition, const std::string& stateId)
    : definition_(&definition), state_(nullptr), group_(definition.group), name_(stateId)
{
    auto found = definition.states.find(stateId);
    if (found == definition.states.end())
        throwMissing(definition, "has no state '" + stateId + "'");
    state_ = &found->second;
    // Cached, so that advanceTime does no map lookup each tick.
    hasTimeExit_ = hasExit(TimeName);
}

bool TileState::hasExit(const std::string& trigger) const
{
    return state_->exits.count(trigger) != 0;
}

void TileState::fireTrigger(const std::string& trigger)
{
    // While the name is "enter", an "exit" is stored instead of followed. advanceTime replays it
    // after the "time" change, if the new state has that exit.
    if (name_ == EnterName && trigger == ExitName) {
        pendingExit_ = ExitName;
        return;
    }
    // Both lookups throw before anything changes.
    auto exit = state_->exits.find(trigger);
    if (exit == state_->exits.end())
        throwMissing(*definition_, "has no exit '" + trigger + "' in state '" + stateIdOf(*definition_, state_) + "'");
    auto next = definition_->states.find(exit->second);
    if (next == definition_->states.end())
        throwMissing(*definition_, "has no state '" + exit->second + "' (exit '" + trigger + "' of state '" +
                                       stateIdOf(*definition_, state_) + "')");
    state_ = &next->second;
    hasTimeExit_ = hasExit(TimeName);
    // The counters restart in the new state, and the name becomes the trigger that led there.
    turns_ = 0;
    elapsed_ = 0.0;
    name_ = trigger;
    pendingExit_.clear();
}

bool TileState::advanceTime(double dt)
{
    if (!hasTimeExit_)
        return false;
    elapsed_ += dt;
    // Example: with Time 2.0 and ticks of 0.8, the third tick reaches 2.4 and fires. The extra 0.4
    // is lost because fireTrigger resets elapsed_.
    if (elapsed_ < state_->Time)
        return false;
    // A copy is taken because fireTrigger clears pendingExit_.
    std::string pending = pendingExit_;
    fireTrigger(TimeName);
    if (!pending.empty() && hasExit(pending))
        fireTrigger(pending);
    return true;
}

bool TileState::advanceTurn()
{
    // Negative Turns means the state never changes by turn. With Turns 3 the third call fires;
    // with Turns 0 the first call fires.
    if (state_->Turns < 0)
        return false;
    turns_ += 1;
    if (turns_ < state_->Turns)
        return false;
    fireTrigger(TurnName);
    return true;
}

} // namespace Game

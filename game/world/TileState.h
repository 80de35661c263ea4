// The running state machine of one cell's tile: named triggers move it along
// its definition's exits; "time" and "turn" fire by themselves.
// Runs on the thread that owns the route, under the route's mutex.
#pragma once

#include "game/data/NameTables.h"

#include <cstdint>
#include <string>

namespace Game {

struct TileDefinition;
struct TileStateDefinition;

class TileState {
public:
    // Throws std::out_of_range when the tile has no state `stateId`.
    TileState(const TileDefinition& definition, const std::string& stateId);

    const TileDefinition& definition() const { return *definition_; }
    const TileStateDefinition& state() const { return *state_; }
    TileGroup group() const { return group_; }
    int32_t turns() const { return turns_; }
    double elapsed() const { return elapsed_; }
    // The starting state's id, then the last trigger that changed the state.
    const std::string& name() const { return name_; }
    const std::string& pendingExit() const { return pendingExit_; }
    bool hasExit(const std::string& trigger) const;
    // Whether the current state has a "time" exit; looked up once per state,
    // since every tick asks it of every cell.
    bool hasTimeExit() const { return hasTimeExit_; }

    // Follows the current state's exit for `trigger`. An "exit" that arrives
    // while the name is "enter" is held back until the next "time" change.
    // Throws std::out_of_range (the state is left as it was) when the state
    // has no such exit or the exit names a state the tile lacks.
    void fireTrigger(const std::string& trigger);
    // Counts time in a state with a "time" exit; true when "time" changed
    // the state (at most one change per call; the excess time is dropped).
    bool advanceTime(double dt);
    // Counts one round in a state whose Turns is not negative; true when
    // "turn" changed the state.
    bool advanceTurn();

private:
    const TileDefinition* definition_;
    const TileStateDefinition* state_;
    TileGroup group_;
    int32_t turns_ = 0;
    double elapsed_ = 0.0;
    std::string name_;
    std::string pendingExit_;
    bool hasTimeExit_ = false;
};

} // namespace Game

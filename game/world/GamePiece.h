// A piece on a route's grid (the pedestrian, walkers, cars, police, stands,
// items on the ground): its state machine from the piece library, the queue
// of move steps that animates it from cell to cell, and what it tells the
// route view. Tick thread (and the route's input and set-up), always under
// the route's mutex; nothing here takes a lock of its own.
#pragma once

#include "engine/core/Maths.h"
#include "game/data/HexCoord.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace Game {

struct PieceDefinition;
struct PieceStateDefinition;
class RouteViewPort;
class WorldPorts;

// One piece's state machine. Owned by its piece.
class GamePieceState {
public:
    // Throws std::out_of_range when the definition has no state `startState`.
    GamePieceState(const PieceDefinition& definition, const std::string& startState);

    const PieceDefinition& definition() const { return *definition_; }
    const PieceStateDefinition& state() const { return *state_; }
    bool hasExit(const std::string& trigger) const;
    // Whether the current state has a "time" exit; looked up once per state,
    // since every tick asks it of every piece.
    bool hasTimeExit() const { return hasTimeExit_; }

    // Follows the current state's exit for `trigger` and resets both
    // counters. Throws std::out_of_range (nothing changes) when the state has
    // no such exit or the exit names a state the definition lacks.
    void setState(const std::string& trigger);

    int32_t turnsInState = 0;
    double secondsInState = 0.0;

private:
    const PieceDefinition* definition_;
    const PieceStateDefinition* state_;
    bool hasTimeExit_ = false;
};

// One entry of a piece's move queue.
struct MoveStep {
    VQ::Vec3 target;
    float yaw = 0.0f;
    // Empty: a plain step timed by `duration`. Otherwise a trigger name: the
    // step fires it when it starts and then runs on the new state's clock.
    std::string name;
    double duration = 0.0;
};

class GamePiece {
public:
    // A new id from the process-wide piece counter (0 for the first piece of
    // the run), a state machine in `startState`, an empty queue, no flags.
    // `ports` gives the current route view at each call and may be null.
    // Throws std::out_of_range when the definition has no such state.
    GamePiece(const PieceDefinition& definition, const std::string& startState, WorldPorts* ports);
    GamePiece(const GamePiece&) = delete;
    GamePiece& operator=(const GamePiece&) = delete;

    uint64_t id() const { return id_; }
    GamePieceState& pieceState() { return *state_; }
    const GamePieceState& pieceState() const { return *state_; }
    const std::deque<MoveStep>& steps() const { return steps_; }
    double stepTime() const { return stepTime_; }
    const VQ::Vec3& stepOrigin() const { return stepOrigin_; }
    float stepOriginYaw() const { return stepOriginYaw_; }
    // Taken, finished or arrested: out of play.
    bool isInactive() const { return taken || finished || arrested; }

    // Creates the piece's node in the view and shows its state and place.
    void addToView();
    // Every tick: the state clock, then the move queue.
    void update(double dt);
    // Once per turn of the piece's side: counts turns in a state with a
    // "turn" exit and changes state when enough have passed.
    void advanceTurn();
    // Puts the piece (and the origin of the current step) at once at the
    // position; unless keepQueue, the queue is emptied.
    void setPosition(const VQ::Vec3& position, float yaw, bool keepQueue);
    // Appends a step to the queue; the first step starts at once.
    void queueMove(const VQ::Vec3& position, float yaw, const std::string& name);
    void queueTurn(float yaw, double duration, const std::string& name);
    // Fires a named trigger. In a death state every trigger only marks the
    // piece finished (when still in play) and removes its node. A name that
    // is no exit of the state is ignored. Unless keepQueue, a pending queue is
    // settled first (the piece jumps to its end).
    void fireTrigger(const std::string& name, bool keepQueue);
    void clearSteps();
    // Places the piece a fraction t of the way from the step origin to the
    // front step (the yaw the shorter way round).
    void interpolateStep(float t);

    std::string spawnName;
    HexCoord cell;
    VQ::Vec3 position;
    float yaw = 0.0f; // radians in [0, 2 pi)
    bool taken = false;
    bool finished = false;
    bool hasShoved = false;
    bool arrested = false;
    bool recorded = false;

    // The view rotation of a yaw: a turn by yaw about the downward axis.
    static VQ::Quaternion yawRotation(float yaw);

private:
    void startNextStep();
    void showState();
    std::shared_ptr<RouteViewPort> view() const;

    uint64_t id_;
    std::shared_ptr<GamePieceState> state_;
    WorldPorts* ports_;
    VQ::Vec3 stepOrigin_;
    float stepOriginYaw_ = 0.0f;
    std::deque<MoveStep> steps_;
    double stepTime_ = 0.0;
};

} // namespace Game

// Pieces: state machine, move queue, interpolation and the view calls.
#include "game/world/GamePiece.h"

#include "game/data/HashString.h"
#include "game/data/PieceLibrary.h"
#include "game/world/WorldPorts.h"
#include "game/world/WorldSound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace Game {
namespace {

const std::string TimeName = "time";
const std::string TurnName = "turn";
constexpr float TwoPi = 2.0f * VQ::Pi;
constexpr float SettleTolerance = 0.00001f;

// Process-wide, never reset: the route view keys piece nodes by these ids.
std::atomic<uint64_t> nextPieceId{0};

std::string stateIdOf(const PieceDefinition& definition, const PieceStateDefinition* state)
{
    for (const auto& [id, record] : definition.states) {
        if (&record == state)
            return id;
    }
    return "?";
}

[[noreturn]] void throwMissing(const PieceDefinition& definition, const std::string& what)
{
    throw std::out_of_range("GamePieceState: piece '" + definition.id + "' " + what + " (" +
                            PieceLibrary::piecesFile + ")");
}

const PieceStateDefinition& findState(const PieceDefinition& definition, const std::string& id)
{
    auto found = definition.states.find(id);
    if (found == definition.states.end())
        throwMissing(definition, "has no state '" + id + "'");
    return found->second;
}

} // namespace

// The start state is looked up in the initialiser list, so a missing one throws before the object
// exists; the cached time-exit flag is then taken from that state.
GamePieceState::GamePieceState(const PieceDefinition& definition, const std::string& startState)
    : definition_(&definition), state_(&findState(definition, startState))
{
    hasTimeExit_ = hasExit(TimeName);
}

bool GamePieceState::hasExit(const std::string& trigger) const
{
    return state_->exits.count(trigger) != 0;
}

void GamePieceState::setState(const std::string& trigger)
{
    // Both lookups happen before state_ changes, so a throw from either leaves the state and both
    // counters as they were.
    auto exit = state_->exits.find(trigger);
    if (exit == state_->exits.end())
        throwMissing(*definition_, "has no exit '" + trigger + "' in state '" + stateIdOf(*definition_, state_) + "'");
    state_ = &findState(*definition_, exit->second);
    hasTimeExit_ = hasExit(TimeName);
    turnsInState = 0;
    secondsInState = 0.0;
}

GamePiece::GamePiece(const PieceDefinition& definition, const std::string& startState, WorldPorts* ports)
    : state_(std::make_shared<GamePieceState>(definition, startState)), ports_(ports)
{
    // Taken only once the state is known to exist, so a failed piece uses no id.
    id_ = nextPieceId.fetch_add(1);
}

// Half-angle quaternion (x, y, z, w) about z with a negated sine; for example yaw pi/2 gives about
// (0, 0, -0.7071, 0.7071).
VQ::Quaternion GamePiece::yawRotation(float yaw)
{
    double half = static_cast<double>(yaw) / 2.0;
    return VQ::Quaternion{0.0, 0.0, -std::sin(half), std::cos(half)};
}

std::shared_ptr<RouteViewPort> GamePiece::view() const
{
    // With no ports there is no view, and every view call in this file is then skipped, so a piece
    // still runs its state and queue.
    return ports_ ? ports_->routeView() : nullptr;
}

void GamePiece::showState()
{
    if (auto v = view()) {
        const PieceStateDefinition& s = state_->state();
        v->setPieceMesh(id_, s);
        v->playPieceAnimation(id_, s.MeshId, s.AnimId, s.AnimLoops);
    }
}

void GamePiece::addToView()
{
    // The node is added first, before the mesh, transform and animation that are set on its id.
    auto v = view();
    if (!v)
        return;
    const PieceStateDefinition& s = state_->state();
    v->addPieceNode(id_);
    v->setPieceMesh(id_, s);
    v->setPieceTransform(id_, position, yawRotation(yaw));
    v->playPieceAnimation(id_, s.MeshId, s.AnimId, s.AnimLoops);
}

void GamePiece::update(double dt)
{
    const PieceStateDefinition& s = state_->state();
    bool timeEvent = false;
    // A death state keeps its clock even without a time exit, so fireTrigger's death branch
    // removes the piece once StateSeconds have passed.
    if (state_->hasTimeExit() || s.DeathState) {
        state_->secondsInState += dt;
        if (state_->secondsInState >= s.StateSeconds) {
            // keepQueue is true while steps are pending, so the time exit does not settle the
            // queue; the front step is finished just below instead.
            fireTrigger(TimeName, !steps_.empty());
            timeEvent = true;
        }
    }
    if (steps_.empty())
        return;

    const MoveStep& front = steps_.front();
    // The front step ends when the state clock fired (a named step runs on it) or a plain step's
    // time is used up; for example duration 0.5, stepTime_ 0.4 and dt 0.2 end it.
    if (timeEvent || (front.name.empty() && stepTime_ + dt >= front.duration)) {
        VQ::Vec3 target = front.target;
        float targetYaw = front.yaw;
        setPosition(target, targetYaw, true);
        steps_.pop_front();
        stepTime_ = 0.0;
        startNextStep();
    }
    if (steps_.empty())
        return;

    const MoveStep& next = steps_.front();
    double t;
    // Progress comes from the step's own time for a plain step, from the state clock for a named
    // step in a timed state, and is 1 for a named step with no clock; for example StateSeconds 2
    // and secondsInState 0.5 give t 0.25.
    if (next.name.empty()) {
        stepTime_ += dt;
        // A plain step without duration is over at once.
        t = next.duration > 0.0 ? stepTime_ / next.duration : 1.0;
    } else if (state_->hasTimeExit()) {
        t = std::clamp(state_->secondsInState / state_->state().StateSeconds, 0.0, 1.0);
    } else {
        t = 1.0;
    }
    interpolateStep(static_cast<float>(t));
}

void GamePiece::startNextStep()
{
    stepTime_ = 0.0;
    if (steps_.empty())
        return;
    // The new step starts from wherever the piece is now.
    stepOrigin_ = position;
    stepOriginYaw_ = yaw;
    const MoveStep& front = steps_.front();
    if (front.name.empty())
        return;
    if (state_->hasExit(front.name)) {
        // A copy, so the trigger name does not refer into the queue while fireTrigger runs.
        std::string name = front.name;
        fireTrigger(name, true);
        // A timed state drives this step from update; otherwise, or when the name is no exit, the
        // piece jumps below.
        if (state_->hasTimeExit())
            return;
    }
    // The step has no clock to run on: jump to the end of the whole queue.
    if (steps_.empty())
        return;
    // Copied out, since setPosition with keepQueue false empties the queue these values live in.
    VQ::Vec3 target = steps_.back().target;
    float targetYaw = steps_.back().yaw;
    setPosition(target, targetYaw, false);
}

void GamePiece::advanceTurn()
{
    // Only states with a turn exit count; the state changes on the StateTurns-th call (StateTurns
    // 3 changes on the third), and setState resets the count to 0.
    if (!state_->hasExit(TurnName))
        return;
    state_->turnsInState += 1;
    if (state_->turnsInState < state_->state().StateTurns)
        return;
    state_->setState(TurnName);
    showState();
    const PieceStateDefinition& s = state_->state();
    if (!s.SoundId.empty())
        playWorldSound(static_cast<int32_t>(hashString(state_->definition().id)), s.SoundId, position);
}

void GamePiece::setPosition(const VQ::Vec3& newPosition, float newYaw, bool keepQueue)
{
    position = newPosition;
    yaw = newYaw;
    // Moving the step origin too makes a later interpolation start from here rather than from the
    // old origin.
    stepOrigin_ = newPosition;
    stepOriginYaw_ = newYaw;
    if (!keepQueue) {
        steps_.clear();
        stepTime_ = 0.0;
    }
    if (auto v = view())
        v->setPieceTransform(id_, position, yawRotation(yaw));
}

void GamePiece::queueMove(const VQ::Vec3& target, float targetYaw, const std::string& name)
{
    // A move step has duration 0, so a plain move ends at the next update; only queueTurn gives a
    // duration.
    steps_.push_back(MoveStep{target, targetYaw, name, 0.0});
    // Only a step added to an empty queue starts now; later ones start when the step before them
    // ends in update.
    if (steps_.size() == 1)
        startNextStep();
}

void GamePiece::queueTurn(float targetYaw, double duration, const std::string& name)
{
    // A turn stays in place: at the current position, or at the last queued target so that it
    // follows the queued moves.
    VQ::Vec3 target = steps_.empty() ? position : steps_.back().target;
    steps_.push_back(MoveStep{target, targetYaw, name, duration});
    if (steps_.size() == 1)
        startNextStep();
}

void GamePiece::fireTrigger(const std::string& name, bool keepQueue)
{
    if (state_->state().DeathState) {
        // finished is set only when the piece is not already taken, finished or arrested, so such
        // a piece keeps just its own flag.
        if (!isInactive())
            finished = true;
        if (auto v = view())
            v->removePiece(id_);
        return;
    }
    if (!state_->hasExit(name))
        return;
    // Settling: if the last step goes somewhere other than the step origin, the piece jumps there
    // and the queue empties; otherwise the queue is just dropped. For example origin (1, 0, 0),
    // last target (1, 0, 0.000005) and the same yaw count as not moved.
    if (!steps_.empty() && !keepQueue) {
        const MoveStep& last = steps_.back();
        bool moved = std::fabs(last.target.x - stepOrigin_.x) > SettleTolerance ||
                     std::fabs(last.target.y - stepOrigin_.y) > SettleTolerance ||
                     std::fabs(last.target.z - stepOrigin_.z) > SettleTolerance || last.yaw != stepOriginYaw_;
        if (moved) {
            VQ::Vec3 target = last.target;
            float targetYaw = last.yaw;
            setPosition(target, targetYaw, false);
        } else {
            steps_.clear();
            stepTime_ = 0.0;
        }
    }
    // The exit was checked above, so only an exit naming a missing state can throw here, after the
    // queue has been settled.
    state_->setState(name);
    showState();
    const PieceStateDefinition& s = state_->state();
    if (!s.SoundId.empty())
        playWorldSound(static_cast<int32_t>(static_cast<uint32_t>(id_)), s.SoundId, position);
}

void GamePiece::clearSteps()
{
    steps_.clear();
}

void GamePiece::interpolateStep(float t)
{
    // t at or below 0, or an empty queue, puts the piece back at the step origin.
    if (t <= 0.0f || steps_.empty()) {
        position = stepOrigin_;
        yaw = stepOriginYaw_;
    } else if (t >= 1.0f) {
        position = steps_.front().target;
        yaw = steps_.front().yaw;
    } else {
        const MoveStep& front = steps_.front();
        position = stepOrigin_ + (front.target - stepOrigin_) * t;
        float a = stepOriginYaw_;
        float b = front.yaw;
        // The target shifted a full turn toward a is compared with the target itself and the
        // smaller change wins; for example a 0.2 and b 6.0 give wrapped about -0.283 and delta
        // about -0.483, so at t 0.5 the yaw is about -0.042, brought back to about 6.241.
        float wrapped = b <= a ? b + TwoPi : b - TwoPi;
        float delta = std::fabs(wrapped - a) <= std::fabs(b - a) ? wrapped - a : b - a;
        yaw = a + delta * t;
        // Brings the yaw back into [0, 2 pi).
        if (yaw < 0.0f)
            yaw += TwoPi;
        else if (yaw >= TwoPi)
            yaw -= TwoPi;
    }
    if (auto v = view())
        v->setPieceTransform(id_, position, yawRotation(yaw));
}

} // namespace Game

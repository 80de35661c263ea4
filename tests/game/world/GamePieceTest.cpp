// Pieces: state changes by trigger, time and turns; death states; the move
// queue's timing and interpolation; and the view and sound calls they make.
#include "RecordingPorts.h"

#include "game/data/HashString.h"
#include "game/data/PieceLibrary.h"
#include "game/world/GamePiece.h"
#include "game/world/PlayerController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Game {
namespace {

// The default StateSeconds; an infinite duration is never reached, so the state has no clock of
// its own.
const double Never = std::numeric_limits<double>::infinity();

// Every state built here plays animation "anim" without looping, which is why animation calls read
// "... anim once".
PieceStateDefinition pieceState(std::string mesh, std::map<std::string, std::string> exits, double seconds = Never,
                                int32_t turns = -1, std::string sound = "", bool death = false)
{
    PieceStateDefinition s;
    s.MeshId = std::move(mesh);
    s.AnimId = "anim";
    s.AnimLoops = false;
    s.SoundId = std::move(sound);
    s.StateSeconds = seconds;
    s.StateTurns = turns;
    s.exits = std::move(exits);
    s.DeathState = death;
    return s;
}

// idle's "broken" exit names "missing", a state that is never defined; waving has a 3 s duration
// but no "time" exit; dead is the only death state and leaves after 1 s.
PieceDefinition walker()
{
    PieceDefinition d;
    d.id = "walker";
    d.states["idle"] = pieceState("w_idle", {{"move", "walking"}, {"tapped", "waving"}, {"hit", "dead"},
                                             {"turn", "bored"}, {"jump", "idle"}, {"broken", "missing"}},
                                  Never, 2);
    d.states["walking"] = pieceState("w_walk", {{"time", "idle"}, {"hit", "dead"}}, 0.5, -1, "step");
    d.states["waving"] = pieceState("w_wave", {{"move", "idle"}}, 3.0); // finite seconds, no "time" exit
    d.states["bored"] = pieceState("w_bored", {{"turn", "idle"}, {"move", "walking"}}, Never, 0, "yawn");
    d.states["eager"] = pieceState("w_eager", {{"turn", "idle"}}, Never, -1);
    d.states["dead"] = pieceState("w_dead", {{"time", "idle"}, {"move", "walking"}}, 1.0, -1, "", true);
    return d;
}

class GamePieceTest : public ::testing::Test {
protected:
    PieceDefinition definition = walker();
    RecordingPorts ports;
    WorldSoundRecorder sounds;

    // Clears the route view's log after construction, so viewCalls returns only the calls made
    // after this point.
    std::shared_ptr<GamePiece> make(const std::string& start)
    {
        auto piece = std::make_shared<GamePiece>(definition, start, &ports);
        ports.route->log.take();
        return piece;
    }
    std::vector<std::string> viewCalls() { return ports.route->log.take(); }
    // The id as a decimal string, in the same form as the recorded view-call lines.
    std::string id(const GamePiece& p) { return std::to_string(p.id()); }
};

TEST_F(GamePieceTest, IdsCountUpAcrossPieces)
{
    auto a = make("idle");
    auto b = make("idle");
    EXPECT_EQ(b->id(), a->id() + 1);
    // An unknown start state throws out_of_range; the following check shows the id sequence
    // resumes with no gap.
    EXPECT_THROW(GamePiece(definition, "no_such_state", &ports), std::out_of_range);
    auto c = make("idle");
    EXPECT_EQ(c->id(), b->id() + 1); // a failed construction takes no id
}

TEST_F(GamePieceTest, AddToViewCreatesTheNodeThenShowsStateAndPlace)
{
    auto p = make("idle");
    p->position = {1, 2, 0};
    p->yaw = static_cast<float>(M_PI);
    p->addToView();
    EXPECT_EQ(viewCalls(), (std::vector<std::string>{
                               "addPieceNode " + id(*p), "setPieceMesh " + id(*p) + " w_idle",
                               "setPieceTransform " + id(*p) + " (1,2,0) " + describe(GamePiece::yawRotation(p->yaw)),
                               "playPieceAnimation " + id(*p) + " w_idle anim once"}));
    // A yaw of pi gives a half turn about z: the quaternion's z is -1 and its w is 0.
    VQ::Quaternion q = GamePiece::yawRotation(static_cast<float>(M_PI));
    EXPECT_NEAR(q.z, -1.0, 1e-7);
    EXPECT_NEAR(q.w, 0.0, 1e-7);
}

struct TriggerCase {
    const char* name;
    std::string start;
    std::string trigger;
    // Only the walking state has a sound ("step"), so only triggers that lead there expect one.
    std::string expectedMesh; // empty: unchanged
    bool sound;
};

TEST_F(GamePieceTest, TriggersFollowExitsAndIgnoreOthers)
{
    // waving has only a "move" exit, so "tapped" does nothing there, while "move" takes it back to
    // idle.
    const TriggerCase cases[] = {
        {"move", "idle", "move", "w_walk", true},
        {"tapped", "idle", "tapped", "w_wave", false},
        {"not an exit", "idle", "order", "", false},
        {"exit of another state", "waving", "tapped", "", false},
        {"back", "waving", "move", "w_idle", false},
    };
    for (const TriggerCase& c : cases) {
        auto p = make(c.start);
        p->position = {3, 4, 0};
        std::string before = p->pieceState().state().MeshId;
        p->fireTrigger(c.trigger, false);
        if (c.expectedMesh.empty()) {
            EXPECT_EQ(p->pieceState().state().MeshId, before) << c.name;
            EXPECT_TRUE(viewCalls().empty()) << c.name;
        } else {
            EXPECT_EQ(p->pieceState().state().MeshId, c.expectedMesh) << c.name;
            EXPECT_EQ(viewCalls(), (std::vector<std::string>{"setPieceMesh " + id(*p) + " " + c.expectedMesh,
                                                             "playPieceAnimation " + id(*p) + " " + c.expectedMesh +
                                                                 " anim once"}))
                << c.name;
        }
        // Drains the sounds whether or not one is expected, so one case's sound cannot reach the
        // next case.
        auto heard = sounds.log.take();
        if (c.sound) {
            // A trigger's sound is keyed by the piece id cut to 32 bits.
            EXPECT_EQ(heard, (std::vector<std::string>{"sound " + std::to_string(static_cast<int32_t>(p->id())) +
                                                       " step (3,4,0)"}))
                << c.name;
        } else {
            EXPECT_TRUE(heard.empty()) << c.name;
        }
    }
}

TEST_F(GamePieceTest, IgnoredTriggerLeavesQueueAndPlaceAlone)
{
    auto p = make("idle");
    // A one-second turn to yaw 1; after 0.25 s it is a quarter done and stepTime reads 0.25.
    p->queueTurn(1.0f, 1.0, "");
    p->update(0.25);
    VQ::Vec3 at = p->position;
    float yaw = p->yaw;
    // An unknown trigger leaves the queue pending, unlike an exit trigger, which settles it.
    p->fireTrigger("nonsense", false);
    EXPECT_EQ(p->steps().size(), 1u);
    EXPECT_EQ(p->position, at);
    EXPECT_EQ(p->yaw, yaw);
    EXPECT_EQ(p->stepTime(), 0.25);
}

TEST_F(GamePieceTest, SetStateWithoutTheExitThrows)
{
    auto p = make("idle");
    EXPECT_THROW(p->pieceState().setState("order"), std::out_of_range);
    // "broken" is an exit, but it leads to an undefined state; it throws like a missing exit and
    // keeps the state.
    EXPECT_THROW(p->pieceState().setState("broken"), std::out_of_range);
    EXPECT_EQ(p->pieceState().state().MeshId, "w_idle");
    try {
        p->pieceState().setState("broken");
    } catch (const std::out_of_range& e) {
        // The message names the piece definition and the missing target state.
        EXPECT_STREQ(e.what(), "GamePieceState: piece 'walker' has no state 'missing' (xml/pieces.xml)");
    }
}

TEST_F(GamePieceTest, TimeFiresWhenTheStateSecondsHavePassed)
{
    // 0.2 + 0.2 = 0.4 stays below the 0.5 s; the third update reaches 0.6, fires "time" and resets
    // the clock to 0.
    auto p = make("walking"); // 0.5 s, then idle
    p->update(0.2);
    p->update(0.2);
    EXPECT_EQ(p->pieceState().state().MeshId, "w_walk");
    EXPECT_DOUBLE_EQ(p->pieceState().secondsInState, 0.4);
    p->update(0.2);
    EXPECT_EQ(p->pieceState().state().MeshId, "w_idle");
    EXPECT_EQ(p->pieceState().secondsInState, 0.0);
    // Without a "time" exit the clock stands still however long it lasts.
    auto w = make("waving");
    for (int i = 0; i < 100; ++i)
        w->update(0.1);
    EXPECT_EQ(w->pieceState().state().MeshId, "w_wave");
    EXPECT_EQ(w->pieceState().secondsInState, 0.0);
}

TEST_F(GamePieceTest, TurnsChangeStateAfterStateTurns)
{
    struct Case {
        std::string start;
        int turnsToChange; // 0: never
        std::string next;
        bool sound;
    };
    // A StateTurns of 0 or -1 changes on the first turn, while 2 waits for the second; walking has
    // no "turn" exit and keeps its count at 0.
    const Case cases[] = {
        {"idle", 2, "w_bored", true},   // StateTurns 2
        {"bored", 1, "w_idle", false},  // StateTurns 0: the first turn
        {"eager", 1, "w_idle", false},  // StateTurns -1: the first turn
        {"walking", 0, "", false},      // no "turn" exit: never counts
    };
    for (const Case& c : cases) {
        auto p = make(c.start);
        p->position = {1, 1, 0};
        int turns = 0;
        // Advances turns until the mesh changes or five turns have passed, which bounds the case
        // that never changes.
        while (turns < 5 && p->pieceState().state().MeshId == definition.states.at(c.start).MeshId) {
            p->advanceTurn();
            ++turns;
        }
        if (c.turnsToChange == 0) {
            EXPECT_EQ(p->pieceState().turnsInState, 0) << c.start;
            EXPECT_TRUE(viewCalls().empty());
            continue;
        }
        EXPECT_EQ(turns, c.turnsToChange) << c.start;
        EXPECT_EQ(p->pieceState().state().MeshId, c.next) << c.start;
        EXPECT_EQ(p->pieceState().turnsInState, 0);
        // Each change of state makes exactly two view calls: setPieceMesh and playPieceAnimation.
        EXPECT_EQ(viewCalls().size(), 2u) << c.start;
        auto heard = sounds.log.take();
        if (c.sound) {
            // A turn's sound is keyed by the hash of the definition id.
            EXPECT_EQ(heard, (std::vector<std::string>{"sound " + std::to_string(static_cast<int32_t>(hashString("walker"))) +
                                                       " yawn (1,1,0)"}));
        } else {
            EXPECT_TRUE(heard.empty()) << c.start;
        }
    }
}

TEST_F(GamePieceTest, DeathStateMarksFinishedOnceAndRemovesTheNodeEveryTime)
{
    // Any trigger, even the "move" exit, keeps a dead piece in w_dead; it sets finished and logs
    // removePiece.
    auto p = make("dead");
    p->fireTrigger("move", false);
    EXPECT_TRUE(p->finished);
    EXPECT_EQ(p->pieceState().state().MeshId, "w_dead");
    EXPECT_EQ(viewCalls(), (std::vector<std::string>{"removePiece " + id(*p)}));
    // A second trigger, even an unknown one, logs removePiece again.
    p->fireTrigger("anything", false);
    EXPECT_EQ(viewCalls(), (std::vector<std::string>{"removePiece " + id(*p)}));
    // A taken or arrested piece is removed but not marked finished.
    for (int kind = 0; kind < 2; ++kind) {
        auto q = make("dead");
        (kind == 0 ? q->taken : q->arrested) = true;
        q->fireTrigger("move", false);
        EXPECT_FALSE(q->finished);
        EXPECT_EQ(viewCalls(), (std::vector<std::string>{"removePiece " + id(*q)}));
    }
    // Its own "time" is such a trigger too.
    auto r = make("dead");
    // dead's 1 s clock: 0.6 s is not enough, while 1.2 s fires "time", which marks the piece
    // finished.
    r->update(0.6);
    EXPECT_FALSE(r->finished);
    r->update(0.6);
    EXPECT_TRUE(r->finished);
    EXPECT_EQ(r->pieceState().state().MeshId, "w_dead");
}

TEST_F(GamePieceTest, PlainStepsEndOnTheUpdateThatReachesTheirDurationAndPassOnTheSameDt)
{
    // Two plain turns of 0.5 s each, updated by 0.2 s.
    auto q = make("idle");
    q->setPosition({0, 0, 0}, 0.0f, false);
    q->queueTurn(0.0f, 0.5, "");
    q->queueTurn(1.0f, 0.5, "");
    ASSERT_EQ(q->steps().size(), 2u);
    // 0.2 + 0.2 = 0.4 s is still below the first step's 0.5 s.
    q->update(0.2);
    q->update(0.2);
    EXPECT_EQ(q->steps().size(), 2u);
    q->update(0.2); // 0.6 >= 0.5: the first step ends; the second gets 0.2 at once
    ASSERT_EQ(q->steps().size(), 1u);
    EXPECT_DOUBLE_EQ(q->stepTime(), 0.2);
    // The second turn has run 0.2 of its 0.5 s from yaw 0 to 1, so 1 × 0.2 / 0.5 = 0.4.
    EXPECT_NEAR(q->yaw, 0.4f, 1e-6);
    q->update(0.2);
    q->update(0.2);
    EXPECT_TRUE(q->steps().empty());
    EXPECT_EQ(q->yaw, 1.0f);
}

TEST_F(GamePieceTest, MoveStepsInterpolatePosition)
{
    auto p = make("idle");
    p->setPosition({0, 0, 0}, 0.0f, false);
    // "move" leads to walking, whose 0.5 s clock times the step.
    p->queueMove({2, 4, 0}, 0.0f, "move");
    EXPECT_EQ(p->pieceState().state().MeshId, "w_walk");
    ASSERT_EQ(p->steps().size(), 1u);
    viewCalls();
    sounds.log.take();
    // 0.125 of 0.5 s is a quarter of the way to (2, 4), giving (0.5, 1).
    p->update(0.125);
    EXPECT_NEAR(p->position.x, 0.5f, 1e-6);
    EXPECT_NEAR(p->position.y, 1.0f, 1e-6);
    p->update(0.125);
    EXPECT_NEAR(p->position.x, 1.0f, 1e-6);
    p->update(0.25); // "time" fires: the step ends at its target
    EXPECT_TRUE(p->steps().empty());
    EXPECT_EQ(p->position, (VQ::Vec3{2, 4, 0}));
    EXPECT_EQ(p->pieceState().state().MeshId, "w_idle");
}

TEST_F(GamePieceTest, NamedStepThatIsNoExitJumpsToTheEndOfTheQueue)
{
    auto p = make("waving"); // "move" leads to idle, which has no "time" exit
    p->setPosition({0, 0, 0}, 0.0f, false);
    // "order" is no exit, so nothing is queued: the piece takes the target position and yaw at
    // once and keeps its state.
    p->queueMove({5, 0, 0}, 1.0f, "order"); // no exit at all
    EXPECT_TRUE(p->steps().empty());
    EXPECT_EQ(p->position, (VQ::Vec3{5, 0, 0}));
    EXPECT_EQ(p->yaw, 1.0f);
    EXPECT_EQ(p->pieceState().state().MeshId, "w_wave");
    auto q = make("waving");
    q->setPosition({0, 0, 0}, 0.0f, false);
    // "move" is an exit to idle, but idle has no "time" exit to end the step, so the move also
    // completes at once.
    q->queueMove({3, 0, 0}, 0.0f, "move"); // an exit, but idle has no clock
    EXPECT_TRUE(q->steps().empty());
    EXPECT_EQ(q->position, (VQ::Vec3{3, 0, 0}));
    EXPECT_EQ(q->pieceState().state().MeshId, "w_idle");
}

TEST_F(GamePieceTest, NamedStepEndsOnlyWhenTimeFires)
{
    auto p = make("idle");
    p->setPosition({0, 0, 0}, 0.0f, false);
    p->queueMove({1, 0, 0}, 0.0f, "move");
    // The turn waits behind the move, whose 0.5 s is timed by walking's clock.
    p->queueTurn(2.0f, 0.1, ""); // a plain turn after the move
    for (int i = 0; i < 4; ++i)
        p->update(0.1);
    EXPECT_EQ(p->steps().size(), 2u); // 0.4 s of 0.5
    EXPECT_NEAR(p->position.x, 0.8f, 1e-6);
    p->update(0.1); // time: the move ends, the turn starts with the same dt and ends
    EXPECT_EQ(p->position, (VQ::Vec3{1, 0, 0}));
    EXPECT_EQ(p->steps().size(), 1u);
    // The same 0.1 s dt takes the turn to its full duration, so the yaw is already 2 although the
    // step stays queued until the next update.
    EXPECT_EQ(p->yaw, 2.0f); // t = 0.1 / 0.1
    p->update(0.1);
    EXPECT_TRUE(p->steps().empty());
}

TEST_F(GamePieceTest, FiringWithAPendingQueueSettlesIt)
{
    auto p = make("idle");
    p->setPosition({0, 0, 0}, 0.0f, false);
    // After 0.5 s the first turn is halfway; the "tapped" exit then settles the queue at the last
    // target, yaw 1.5.
    p->queueTurn(0.5f, 1.0, "");
    p->queueTurn(1.5f, 1.0, "");
    p->update(0.5);
    p->fireTrigger("tapped", false); // jumps to the end of the queue
    EXPECT_TRUE(p->steps().empty());
    EXPECT_EQ(p->yaw, 1.5f);
    // A queue that would not move the piece is just emptied.
    auto q = make("idle");
    // The yaw already equals the queued target, so settling makes no setPieceTransform call.
    q->setPosition({1, 1, 0}, 0.25f, false);
    q->queueTurn(0.25f, 1.0, "");
    viewCalls();
    q->fireTrigger("tapped", false);
    EXPECT_TRUE(q->steps().empty());
    EXPECT_EQ(viewCalls(), (std::vector<std::string>{"setPieceMesh " + id(*q) + " w_wave",
                                                     "playPieceAnimation " + id(*q) + " w_wave anim once"}));
}

TEST_F(GamePieceTest, YawTakesTheShorterWayRound)
{
    struct Case {
        float from, to, t, expected;
    };
    const float twoPi = 2.0f * VQ::Pi;
    // Turns go the short way round across 0: from 6.0 to 0.2 the gap is 0.2 + 2π − 6 ≈ 0.483. At t
    // 0.9 that gives about 6.435, which wraps back by 2π to about 0.152. From 3.0 to 0.0 the gap
    // is 3, less than π, so the turn goes straight down to 1.5.
    const Case cases[] = {
        {6.0f, 0.2f, 0.5f, 6.0f + (0.2f + twoPi - 6.0f) * 0.5f},
        {6.0f, 0.2f, 0.9f, 6.0f + (0.2f + twoPi - 6.0f) * 0.9f - twoPi},
        {0.2f, 6.0f, 0.5f, 0.2f - (0.2f + twoPi - 6.0f) * 0.5f + twoPi},
        {1.0f, 2.0f, 0.5f, 1.5f},
        {3.0f, 0.0f, 0.5f, 1.5f},
        {1.0f, 2.0f, 0.0f, 1.0f},
        {1.0f, 2.0f, 1.0f, 2.0f},
    };
    for (const Case& c : cases) {
        auto p = make("idle");
        p->setPosition({0, 0, 0}, c.from, false);
        p->queueTurn(c.to, 1.0, "");
        // Applies the fraction t of the step directly, with no clock involved.
        p->interpolateStep(c.t);
        EXPECT_NEAR(p->yaw, c.expected, 1e-5) << c.from << " -> " << c.to << " at " << c.t;
        EXPECT_GE(p->yaw, 0.0f);
        EXPECT_LT(p->yaw, twoPi);
    }
}

TEST_F(GamePieceTest, ViewCallsWaitForAViewAndGoWithoutOne)
{
    RecordingPorts empty;
    // With the route view reset, or with null ports, the piece still changes state and moves; its
    // view calls are skipped.
    empty.route.reset();
    GamePiece p(definition, "idle", &empty);
    p.addToView();
    p.fireTrigger("move", false);
    p.update(1.0);
    GamePiece q(definition, "idle", nullptr);
    q.queueMove({1, 0, 0}, 0.0f, "move");
    // One second passes walking's 0.5 s clock, so the move reaches its target.
    q.update(1.0);
    EXPECT_EQ(q.position, (VQ::Vec3{1, 0, 0}));
}

} // namespace
} // namespace Game

namespace Game {
namespace {

// The "time" exit is known per state and follows every change of state.
TEST_F(GamePieceTest, TheTimeExitFollowsTheState)
{
    // setState takes an exit name and not a state name: "move" leads to walking, and "time" from
    // there leads back to idle.
    GamePieceState state(definition, "idle");
    EXPECT_FALSE(state.hasTimeExit());
    state.setState("move");
    EXPECT_TRUE(state.hasTimeExit()); // walking
    state.setState("time");
    EXPECT_FALSE(state.hasTimeExit()); // idle again
    state.setState("tapped");
    EXPECT_FALSE(state.hasTimeExit()); // waving: seconds but no "time" exit
    // waving has no "time" exit, so this throws and the state stays waving.
    EXPECT_THROW(state.setState("time"), std::out_of_range);
    EXPECT_FALSE(state.hasTimeExit()); // a failed change keeps the state
}

// A side finds the controller of each of its pieces, and none for a piece it
// does not move or whose controller went with its piece.
TEST_F(GamePieceTest, ASideFindsTheControllerOfEachPiece)
{
    // Runs the same checks for a side that is not human and for one that is.
    for (bool human : {false, true}) {
        PlayerController side(1, human);
        auto a = make("idle");
        auto b = make("idle");
        auto stranger = make("idle");
        auto ca = side.addPiece(a);
        auto cb = side.addPiece(b);
        EXPECT_EQ(side.findController(*a), ca) << human;
        EXPECT_EQ(side.findController(*b), cb) << human;
        EXPECT_EQ(side.findController(*stranger), nullptr) << human;
        // Only after both the controller handle and the piece are dropped does
        // removeExpiredControllers leave just b's controller.
        ca.reset();
        a.reset();
        side.removeExpiredControllers();
        EXPECT_EQ(side.controllers().size(), 1u);
        EXPECT_EQ(side.findController(*b), cb) << human;
        auto c = make("idle");
        auto cc = side.addPiece(c);
        EXPECT_EQ(side.findController(*c), cc) << human;
    }
}

} // namespace
} // namespace Game

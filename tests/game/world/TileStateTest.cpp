// Tile states: triggers along exits, the held-back "exit", time and turn
// changes, and the view and sound calls a grid makes for them.
#include "RecordingPorts.h"

#include "game/data/HashString.h"
#include "game/data/RouteRecords.h"
#include "game/data/TileLibrary.h"
#include "game/world/HexGrid.h"
#include "game/world/TileState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Game {
namespace {

// Used as the Time of states that never change by time; see also Turns -1, which never changes by
// turns.
const double Never = std::numeric_limits<double>::infinity();

// The animation id is built from the mesh, so "c_idle" gets "c_idle_anim", which the view logs
// below expect, and an empty mesh gets an empty animation. Looping is always on, so animation
// calls log "loop".
TileStateDefinition state(std::string mesh, std::map<std::string, std::string> exits, double time = Never,
                          int32_t turns = -1, std::string sound = "")
{
    TileStateDefinition s;
    s.MeshId = std::move(mesh);
    s.AnimId = s.MeshId.empty() ? "" : s.MeshId + "_anim";
    s.AnimLoops = true;
    s.SoundId = std::move(sound);
    s.Turns = turns;
    s.Time = time;
    s.exits = std::move(exits);
    return s;
}

// A crossing: idle -> (enter) occupied -> (time 1 s) settled -> (exit) idle.
// Also a timer state, turn states and a broken exit.
TileDefinition crossing()
{
    TileDefinition t;
    t.id = "crossing";
    t.group = TileGroup::Crosswalk;
    // The "broken" exit leads to "missing", a state this tile does not have, so the throwing tests
    // can use it.
    t.states["idle"] = state("c_idle", {{"enter", "occupied"}, {"tap", "lit"}, {"broken", "missing"}});
    t.states["occupied"] = state("c_occ", {{"time", "settled"}, {"exit", "idle"}, {"tap", "lit"}}, 1.0);
    t.states["settled"] = state("c_set", {{"exit", "idle"}, {"enter", "occupied"}});
    t.states["lit"] = state("c_lit", {{"time", "dark"}}, 2.0, -1, "buzz");
    t.states["dark"] = state("c_dark", {{"time", "idle"}}, 0.5);
    t.states["enter"] = state("c_enter", {{"time", "idle"}, {"exit", "idle"}}, 1.0);
    t.states["lazy"] = state("c_lazy", {{"go", "idle"}}, 1.0); // finite time, no "time" exit
    // The three turn states form a cycle: turn2, then turn0, then turn1, then turn2 again. turn1's
    // sound is never played, because turn changes play no sound.
    t.states["turn2"] = state("c_t2", {{"turn", "turn0"}}, Never, 2);
    t.states["turn0"] = state("c_t0", {{"turn", "turn1"}}, Never, 0);
    t.states["turn1"] = state("c_t1", {{"turn", "turn2"}}, Never, 1, "never_played");
    return t;
}

// One trigger sequence and its expected result. After the steps, expectedName is the trigger that
// made the last change, or the start state's name if nothing changed. expectedPending is the exit
// being held back.
struct TriggerCase {
    const char* name;
    std::string start;
    std::vector<std::string> triggers; // fired in order; "+t" advances 1 s of time
    std::string expectedState;          // mesh id of the current state
    std::string expectedName;
    std::string expectedPending;
};

// gtest uses this to print a failing parameter as its case name alone.
void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }

class TileTriggerTest : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TileTriggerTest, EndsInExpectedState)
{
    // Built once and shared by every case of the suite.
    static const TileDefinition tile = crossing();
    const TriggerCase& c = GetParam();
    TileState t(tile, c.start);
    for (const std::string& trigger : c.triggers) {
        if (trigger == "+t")
            t.advanceTime(1.0);
        else
            t.fireTrigger(trigger);
    }
    EXPECT_EQ(t.state().MeshId, c.expectedState);
    EXPECT_EQ(t.name(), c.expectedName);
    EXPECT_EQ(t.pendingExit(), c.expectedPending);
}

// Trace of HeldExitFollowsTheTimeChange: "enter" moves idle to occupied (named "enter"), and
// "exit" is then held back. The +t reaches occupied's 1 s limit and the held exit follows, ending
// at idle named "exit". In StartNamedEnterThenTime the time change reaches idle, which has no
// "exit" exit, so the held exit is dropped.
const TriggerCase triggerCases[] = {
    {"StartState", "idle", {}, "c_idle", "idle", ""},
    {"EnterMoves", "idle", {"enter"}, "c_occ", "enter", ""},
    {"ExitAfterEnterIsHeldBack", "idle", {"enter", "exit"}, "c_occ", "enter", "exit"},
    {"SecondExitChangesNothing", "idle", {"enter", "exit", "exit"}, "c_occ", "enter", "exit"},
    {"HeldExitFollowsTheTimeChange", "idle", {"enter", "exit", "+t"}, "c_idle", "exit", ""},
    {"TimeChangeWithoutHeldExit", "idle", {"enter", "+t"}, "c_set", "time", ""},
    {"OtherChangeForgetsHeldExit", "idle", {"enter", "exit", "tap"}, "c_lit", "tap", ""},
    {"StartNamedEnterHoldsExit", "enter", {"exit"}, "c_enter", "enter", "exit"},
    // idle has no "exit" exit: the held exit is dropped with the change.
    {"StartNamedEnterThenTime", "enter", {"exit", "+t"}, "c_idle", "time", ""},
    {"ExitWhenNotEnteredMoves", "settled", {"exit"}, "c_idle", "exit", ""},
    {"NoTimeExitNoTimeCount", "lazy", {"+t", "+t", "+t"}, "c_lazy", "lazy", ""},
};

// The test names come from the case names, so each name must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TileTriggerTest, ::testing::ValuesIn(triggerCases),
                         [](const ::testing::TestParamInfo<TriggerCase>& p) { return std::string(p.param.name); });

// Trace: 0.7 + 0.7 gives 1.4, below lit's 2.0; the third 0.7 reaches 2.1, so the state changes to
// dark and elapsed goes to 0, not 0.1. Dark's 0.5 limit is then met exactly by a 0.5 step.
TEST(TileStateTest, TimeChangesAtTheTickThatReachesTheLimitAndDropsTheExcess)
{
    const TileDefinition tile = crossing();
    TileState t(tile, "lit"); // Time 2.0
    EXPECT_FALSE(t.advanceTime(0.7));
    EXPECT_FALSE(t.advanceTime(0.7));
    EXPECT_DOUBLE_EQ(t.elapsed(), 1.4);
    EXPECT_TRUE(t.advanceTime(0.7));
    EXPECT_EQ(t.state().MeshId, "c_dark");
    EXPECT_EQ(t.elapsed(), 0.0);
    // Exactly the limit changes too.
    EXPECT_TRUE(t.advanceTime(0.5));
    EXPECT_EQ(t.state().MeshId, "c_idle");
    // At most one change per call, however large the step.
    TileState u(tile, "lit");
    // 100 s would cover lit and dark both, but only the change from lit to dark happens.
    EXPECT_TRUE(u.advanceTime(100.0));
    EXPECT_EQ(u.state().MeshId, "c_dark");
}

TEST(TileStateTest, NoTimeExitMeansNoTimeCounted)
{
    const TileDefinition tile = crossing();
    // lazy has a 1 s Time but no "time" exit, so 5 s passes with no change and nothing counted.
    TileState t(tile, "lazy");
    EXPECT_FALSE(t.advanceTime(5.0));
    EXPECT_EQ(t.elapsed(), 0.0);
}

TEST(TileStateTest, TurnsCountRoundsInTheState)
{
    const TileDefinition tile = crossing();
    struct Case {
        std::string start;
        int roundsToChange;
        std::string next;
    };
    // turn2 changes on the second round, while turn0 (Turns 0) and turn1 (Turns 1) each change on
    // the first. The round count is back to 0 after each change.
    for (const Case& c : {Case{"turn2", 2, "c_t0"}, Case{"turn0", 1, "c_t1"}, Case{"turn1", 1, "c_t2"}}) {
        TileState t(tile, c.start);
        for (int round = 1; round < c.roundsToChange; ++round)
            EXPECT_FALSE(t.advanceTurn()) << c.start << " round " << round;
        EXPECT_TRUE(t.advanceTurn()) << c.start;
        EXPECT_EQ(t.state().MeshId, c.next);
        EXPECT_EQ(t.turns(), 0);
    }
    // With Turns -1 the state never changes by turns and its count stays at 0.
    TileState never(tile, "idle"); // Turns -1
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(never.advanceTurn());
    EXPECT_EQ(never.turns(), 0);
}

TEST(TileStateTest, MissingExitsThrowAndLeaveTheStateAlone)
{
    const TileDefinition tile = crossing();
    TileState t(tile, "idle");
    EXPECT_THROW(t.fireTrigger("nope"), std::out_of_range);
    EXPECT_THROW(t.fireTrigger("broken"), std::out_of_range); // exit to a state the tile lacks
    EXPECT_EQ(t.state().MeshId, "c_idle");
    EXPECT_EQ(t.name(), "idle");
    EXPECT_THROW(TileState(tile, "no_such_state"), std::out_of_range);
    // The messages name the tile, the state, the trigger and the file.
    struct Case {
        std::string trigger;
        std::string message;
    };
    // Both throws leave the state at idle, as checked above, so each trigger below is fired from
    // idle.
    for (const Case& c : {Case{"nope", "TileState: tile 'crossing' has no exit 'nope' in state 'idle' (xml/tiles.xml)"},
                          Case{"broken", "TileState: tile 'crossing' has no state 'missing' (exit 'broken' of state "
                                         "'idle') (xml/tiles.xml)"}}) {
        // A trigger that does not throw is reported by ADD_FAILURE.
        try {
            t.fireTrigger(c.trigger);
            ADD_FAILURE() << c.trigger;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A 3 by 2 grid, with the recorders checked through their logs after each grid call.
class TileGridTest : public ::testing::Test {
protected:
    TileDefinition tile = crossing();
    RecordingPorts ports;
    WorldSoundRecorder sounds;
    HexGrid grid{3, 2, false};
};

TEST_F(TileGridTest, SetTileStateGivesStateAndRotation)
{
    // The float cast of pi/3 is repeated in the expectation so that both sides use the same
    // rounded angle. The rotation is a quaternion about z, with z = -sin(r/2) and w = cos(r/2).
    grid.setTileState({1, 1}, tile, static_cast<float>(M_PI / 3.0), "idle");
    auto cell = grid.getCell({1, 1});
    ASSERT_TRUE(cell->tileState);
    EXPECT_EQ(cell->tileState->state().MeshId, "c_idle");
    EXPECT_EQ(cell->tileState->group(), TileGroup::Crosswalk);
    double r = static_cast<double>(static_cast<float>(M_PI / 3.0));
    EXPECT_DOUBLE_EQ(cell->rotation.z, -std::sin(r / 2));
    EXPECT_DOUBLE_EQ(cell->rotation.w, std::cos(r / 2));
    EXPECT_EQ(cell->rotation.x, 0.0);
    // Outside the grid or at a hole nothing happens; an unknown state throws.
    grid.removeCell({0, 0});
    // A removed cell and a coordinate outside the grid are both ignored without a throw. An
    // unknown state throws, and the cell is left with no tile state.
    grid.setTileState({0, 0}, tile, 0.0f, "idle");
    grid.setTileState({5, 5}, tile, 0.0f, "idle");
    EXPECT_THROW(grid.setTileState({2, 0}, tile, 0.0f, "nope"), std::out_of_range);
    EXPECT_FALSE(grid.getCell({2, 0})->tileState);
}

TEST_F(TileGridTest, AddTriggerAppendsUnfiredPairsInOrder)
{
    RouteLayoutTrigger a, b;
    // Each trigger is stored with its fired flag set to false, in the order added. A coordinate
    // outside the grid adds nothing.
    grid.addTrigger({1, 0}, &a);
    grid.addTrigger({1, 0}, &b);
    grid.addTrigger({9, 0}, &a);
    const auto& triggers = grid.getCell({1, 0})->triggers;
    ASSERT_EQ(triggers.size(), 2u);
    EXPECT_EQ(triggers[0]->first, &a);
    EXPECT_EQ(triggers[1]->first, &b);
    EXPECT_FALSE(triggers[0]->second || triggers[1]->second);
}

TEST_F(TileGridTest, TimedChangesShowTheNewStateAndPlayItsSoundInCellOrder)
{
    // Cell indexes on this 3 x 2 grid: (0,1) is 1, (1,0) is 2, (2,0) is 4.
    grid.setTileState({2, 0}, tile, 0.0f, "idle");
    // Firing "tap" on (2,0) moves it to lit through a trigger, not a timed change, so lit's buzz
    // is not played.
    grid.setTileState({0, 1}, tile, 0.0f, "idle");
    grid.setTileState({1, 0}, tile, 0.0f, "idle");
    grid.getCell({2, 0})->tileState->fireTrigger("tap");   // lit for 2 s, then dark
    grid.getCell({0, 1})->tileState->fireTrigger("enter"); // occupied for 1 s, then settled
    grid.removeCell({1, 1});
    // At 0.5 s no limit is reached; at 1.0 s (0,1) reaches occupied's 1 s limit and moves to
    // settled.
    grid.advanceTileTimes(0.5, &ports);
    EXPECT_TRUE(ports.route->log.take().empty());
    grid.advanceTileTimes(0.5, &ports);
    EXPECT_EQ(ports.route->log.take(),
              (std::vector<std::string>{"setTileMesh 1 c_set", "playTileAnimation 1 c_set c_set_anim loop"}));
    EXPECT_TRUE(sounds.log.take().empty());
    // Total time is now 2.0 s, lit's limit, so (2,0) moves to dark.
    grid.advanceTileTimes(1.0, &ports); // (2,0) lit -> dark after 2 s
    EXPECT_EQ(ports.route->log.take(),
              (std::vector<std::string>{"setTileMesh 4 c_dark", "playTileAnimation 4 c_dark c_dark_anim loop"}));
    EXPECT_TRUE(sounds.log.take().empty()); // dark has no sound
    // Two cells changing in one call show their states in index order.
    grid.getCell({1, 0})->tileState->fireTrigger("tap");
    // (1,0) is now lit and (0,1) is occupied again, each with elapsed 0.
    grid.getCell({0, 1})->tileState->fireTrigger("enter"); // settled -> occupied
    grid.advanceTileTimes(0.5, &ports);                    // (2,0) dark -> idle
    // At 0.5 s only (2,0) has reached a limit (dark's 0.5 s). The 1.5 s step takes both other
    // cells over their limits, and the view calls come out in index order: 1, then 2.
    grid.advanceTileTimes(1.5, &ports);                    // (0,1) occupied -> settled; (1,0) lit -> dark
    auto views = ports.route->log.take();
    EXPECT_EQ(views, (std::vector<std::string>{"setTileMesh 4 c_idle", "playTileAnimation 4 c_idle c_idle_anim loop",
                                               "setTileMesh 1 c_set", "playTileAnimation 1 c_set c_set_anim loop",
                                               "setTileMesh 2 c_dark",
                                               "playTileAnimation 2 c_dark c_dark_anim loop"}));
    EXPECT_TRUE(sounds.log.take().empty());
}

TEST_F(TileGridTest, SoundOfATimedChangeIsKeyedByTheTileId)
{
    // dark is given the sound "click", so after 2.0 s lit moves to dark and plays it. The emitter
    // id is the hash of the tile id "crossing", cast to int32, at the cell's point.
    TileDefinition t = crossing();
    t.states["dark"].SoundId = "click";
    grid.setTileState({2, 1}, t, 0.0f, "lit");
    grid.advanceTileTimes(2.0, &ports);
    VQ::Vec3 at = HexGrid::coordToPoint({2, 1}, false);
    EXPECT_EQ(sounds.log.take(), (std::vector<std::string>{"sound " + std::to_string(static_cast<int32_t>(hashString("crossing"))) +
                                                           " click " + describe(at)}));
    EXPECT_EQ(ports.route->log.take().size(), 2u);
}

TEST_F(TileGridTest, TurnChangesShowTheStateButPlayNoSound)
{
    grid.setTileState({0, 0}, tile, 0.0f, "turn2");
    grid.setTileState({2, 1}, tile, 0.0f, "turn0");
    grid.setTileState({1, 0}, tile, 0.0f, "idle");
    // In the first call, turn0 changes at once. turn2 at (0,0) counts only its first of two
    // rounds, and idle at (1,0) (Turns -1) does nothing.
    grid.advanceTileTurns(&ports); // (2,1) index 5: turn0 -> turn1 (which has a sound)
    EXPECT_EQ(ports.route->log.take(),
              (std::vector<std::string>{"setTileMesh 5 c_t1", "playTileAnimation 5 c_t1 c_t1_anim loop"}));
    grid.advanceTileTurns(&ports); // (0,0) turn2 -> turn0; (2,1) turn1 -> turn2
    EXPECT_EQ(ports.route->log.take(),
              (std::vector<std::string>{"setTileMesh 0 c_t0", "playTileAnimation 0 c_t0 c_t0_anim loop",
                                        "setTileMesh 5 c_t2", "playTileAnimation 5 c_t2 c_t2_anim loop"}));
    EXPECT_TRUE(sounds.log.take().empty());
}

TEST_F(TileGridTest, NoViewMeansChangesWithoutViewCalls)
{
    // The states still change when no ports are given or when the ports have no route view; the
    // only difference is that no view calls are made.
    grid.setTileState({0, 0}, tile, 0.0f, "turn0");
    grid.advanceTileTurns(nullptr);
    EXPECT_EQ(grid.getCell({0, 0})->tileState->state().MeshId, "c_t1");
    RecordingPorts empty;
    empty.route.reset();
    grid.advanceTileTurns(&empty);
    EXPECT_EQ(grid.getCell({0, 0})->tileState->state().MeshId, "c_t2");
}

} // namespace
} // namespace Game

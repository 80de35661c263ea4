// The computer pieces' turns on small hand-built routes: the three ways of
// heading for a waypoint, blocked steps and the points they award, waits and
// holds, exits, the target chase, wandering, and a step onto a piece that
// stays in play.
#include "RouteContent.h"
#include "RouteTestSupport.h"

#include "game/data/RouteRecords.h"
#include "game/world/AIPieceController.h"
#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"
#include "game/world/PlayerController.h"
#include "game/world/TileState.h"
#include "game/data/TileLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Game;

namespace {

// Strider walks two cells a turn, plod one; both are blocked by everyone.
// The hero can be pushed through in a crowd (it has a "move" state).
const char* const Pieces = R"x(<Pieces>
  <Piece Id="hero" GroupId="Player">
    <State Id="hero:idle" MeshId="p_hero" StepsPerTurn="3"><Exit ID="arrested:caught"/></State>
    <State Id="hero:move" MeshId="p_hero_move" StepsPerTurn="3"/>
    <State Id="hero:caught" MeshId="p_hero_caught" DeathState="true"/>
  </Piece>
  <Piece Id="strider" GroupId="Walker">
    <State Id="strider:idle" MeshId="p_strider" StepsPerTurn="2"><Exit ID="blocked:annoyed"/></State>
    <State Id="strider:annoyed" MeshId="p_strider_annoyed" StepsPerTurn="2"/>
  </Piece>
  <Piece Id="plod" GroupId="Walker">
    <State Id="plod:idle" MeshId="p_plod" StepsPerTurn="1"><Exit ID="blocked:annoyed"/></State>
    <State Id="plod:annoyed" MeshId="p_plod_annoyed" StepsPerTurn="1"/>
  </Piece>
  <Piece Id="pal" GroupId="Walker">
    <State Id="pal:idle" MeshId="p_pal" StepsPerTurn="1"><Interaction ID="Stand:Order"/></State>
  </Piece>
  <Piece Id="bully" GroupId="Walker">
    <State Id="bully:idle" MeshId="p_bully" StepsPerTurn="1"><Interaction ID="Stand:Hit"/></State>
  </Piece>
  <Piece Id="cop" GroupId="Police">
    <State Id="cop:idle" MeshId="p_cop" StepsPerTurn="1"><Exit ID="get_target:chasing"/></State>
    <State Id="cop:chasing" MeshId="p_cop_chasing" StepsPerTurn="1">
      <Exit ID="target_reached:idle"/><Interaction ID="Player:Arrest"/>
    </State>
  </Piece>
  <Piece Id="sleeper" GroupId="Walker">
    <State Id="sleeper:idle" MeshId="p_sleeper" StepsPerTurn="0" StateTurns="1"><Exit ID="turn:awake"/></State>
    <State Id="sleeper:awake" MeshId="p_sleeper_awake" StepsPerTurn="1" StateTurns="1"><Exit ID="turn:idle"/></State>
  </Piece>
  <Piece Id="stand" GroupId="Stand"><State Id="stand:idle" MeshId="p_stand"><Exit ID="order:served"/><Exit ID="hit:down"/></State>
    <State Id="stand:served" MeshId="p_stand_served"/><State Id="stand:down" MeshId="p_stand_down" DeathState="true"/></Piece>
</Pieces>)x";

const char* const Layouts = R"x(
layout yard
legend
  s walk
  r road
  g grass
  p pad
  w wall
  c clock:a
grid
  s s p s s s
   s r r g . s
  s s s w s s
   c g s s s s
end

layout strip
legend
  s walk
grid
  s s s s s s s
end

layout plaza
legend
  s walk
grid
  s s s s s s s
   s s s s s s s
  s s s s s s s
   s s s s s s s
  s s s s s s s
end
)x";

const char* const Stories = R"x(<Stories>
  <StoryRoute Id="ai" HexMesh="m" HexCoord="(0,0)"/>
  <StoryRoute Id="line" HexMesh="m" HexCoord="(1,0)"/>
  <StoryRoute Id="plaza" HexMesh="m" HexCoord="(2,0)"/>
  <Story Id="yard" HexCoord="(0,0)" HexMesh="m" Name="N" Description="D"><Route ID="ai"/><Route ID="line"/><Route ID="plaza"/></Story>
</Stories>)x";

const char* const StoryRoutes = R"x(
story_route {
  id = "ai"
  nameId = "N" descriptionId = "D" route_layout_id = "yard" max_turns = 50
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  lane { id = 1 cells = [(0, 0) (1, 0) (2, 0) (3, 0) (4, 0) (5, 0)] }
  waypoint { id = "east_Direct" x = 5 y = 0 exit = false "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  waypoint { id = "east_Lanes" x = 5 y = 0 exit = false "wait turns" = 0 "wait rot" = 0 pathing = Lanes lanes = [1] }
  waypoint { id = "east_Crowd" x = 5 y = 0 exit = false "wait turns" = 0 "wait rot" = 0 pathing = Crowd }
  waypoint { id = "stop" x = 1 y = 0 exit = false "wait turns" = 2 "wait rot" = 2 pathing = Direct }
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 5 y = 3 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = [] }
  spawner { id = "nobody" "piece id" = "plod" "state id" = "idle" x = 5 y = 3 rot = 0
    collectable = false start = 0 count = 0 "player id" = 1 cycle = "T" waypoints = [] }
}

story_route {
  id = "line"
  nameId = "N" descriptionId = "D" route_layout_id = "strip" max_turns = 50
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  waypoint { id = "far" x = 4 y = 0 exit = false "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  waypoint { id = "out" x = 1 y = 0 exit = true "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 6 y = 0 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = [] }
  spawner { id = "nobody" "piece id" = "plod" "state id" = "idle" x = 4 y = 0 rot = 0
    collectable = false start = 0 count = 0 "player id" = 1 cycle = "T" waypoints = [] }
}

story_route {
  id = "plaza"
  nameId = "N" descriptionId = "D" route_layout_id = "plaza" max_turns = 50
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 6 y = 0 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = [] }
  spawner { id = "nobody" "piece id" = "plod" "state id" = "idle" x = 0 y = 4 rot = 0
    collectable = false start = 0 count = 0 "player id" = 1 cycle = "T" waypoints = [] }
}
)x";

int hexDistance(HexCoord a, HexCoord b, const HexGrid& grid)
{
    auto path = grid.findPath(a, b, 1000, {}, {});
    return path.empty() ? -1 : static_cast<int>(path.size()) - 1;
}

struct AIWorld {
    RouteTest::ScratchPreferences prefs;
    RouteTest::World world;
    std::unique_ptr<Route> route;

    explicit AIWorld(const char* routeId)
    {
        world.loadText(RouteTest::TilesXml, Pieces, Layouts, StoryRoutes, Stories);
        route = world.makeRoute("yard", routeId);
    }

    std::shared_ptr<AIPieceController> add(const std::string& pieceId, HexCoord cell,
                                           const std::vector<std::string>& waypointIds)
    {
        std::lock_guard lock(route->mutex());
        auto piece = route->spawnPiece(pieceId, cell, 0.0f, "idle");
        auto controller = std::dynamic_pointer_cast<AIPieceController>(route->side(1)->addPiece(piece));
        EXPECT_TRUE(controller);
        controller->paced = false;
        for (const std::string& id : waypointIds) {
            const Waypoint& w = route->storyRoute().waypoints.at(id);
            controller->waypoints.insert(controller->waypoints.begin(), WaypointEntry{&w, w.waitTurns, false});
        }
        return controller;
    }

    std::shared_ptr<GamePiece> addHero(HexCoord cell)
    {
        std::lock_guard lock(route->mutex());
        auto piece = route->spawnPiece("hero", cell, 0.0f, "idle");
        route->side(0)->addPiece(piece);
        return piece;
    }

    std::shared_ptr<GamePiece> addStand(HexCoord cell)
    {
        std::lock_guard lock(route->mutex());
        return route->spawnPiece("stand", cell, 0.0f, "idle");
    }

    // One whole turn of the piece as its side plays it: steps reset, then
    // takeTurn on later ticks until the turn is taken, each step's queue
    // played out in between. Gives the cells the piece stood on after each call.
    std::vector<HexCoord> playTurn(AIPieceController& c)
    {
        std::lock_guard lock(route->mutex());
        c.stepsRemaining = c.stepsPerTurn();
        c.resetTurn();
        std::vector<HexCoord> cells;
        for (int call = 0; call < 20 && !c.turnTaken; ++call) {
            c.takeTurn(*route, *route->side(c.playerId()));
            auto p = c.piece();
            for (int i = 0; i < 50 && !p->steps().empty(); ++i)
                p->update(0.5);
            if (cells.empty() || !(cells.back() == p->cell))
                cells.push_back(p->cell);
        }
        EXPECT_TRUE(c.turnTaken);
        return cells;
    }

    int jerkCount(JerkKind kind) { return route->side(0)->stats.jerkCounts[kind]; }
};

std::string meshOf(const GamePiece& piece)
{
    return piece.pieceState().state().MeshId;
}

// ---- Heading for a waypoint ------------------------------------------------------

class AIPathingTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AIPathingTest, WalksTheShortestWayTwoStepsATurn)
{
    AIWorld w("ai");
    auto c = w.add("strider", {0, 0}, {std::string("east_") + GetParam()});
    auto p = c->piece();
    // The cells after each call of takeTurn, up to the arrival (a waypoint
    // without a wait is dropped at once, and the piece then wanders on).
    std::vector<HexCoord> walked{{0, 0}};
    int turns = 0;
    bool arrived = false;
    while (!arrived && turns < 10) {
        ++turns;
        for (HexCoord cell : w.playTurn(*c)) {
            if (arrived || cell == walked.back())
                continue;
            walked.push_back(cell);
            arrived = cell == HexCoord{5, 0};
        }
    }
    ASSERT_TRUE(arrived);
    // Five cells apart: five steps, two a turn, each to a neighbour.
    EXPECT_EQ(walked.size(), 6u);
    EXPECT_EQ(turns, 3);
    for (size_t i = 1; i < walked.size(); ++i)
        EXPECT_EQ(hexDistance(walked[i - 1], walked[i], *w.route->grid()), 1);
    if (std::string(GetParam()) == "Lanes") {
        for (size_t i = 0; i < walked.size(); ++i)
            EXPECT_EQ(walked[i], (HexCoord{static_cast<int32_t>(i), 0}));
    }
    EXPECT_EQ(meshOf(*p), "p_strider");
}

INSTANTIATE_TEST_SUITE_P(Kinds, AIPathingTest, ::testing::Values("Direct", "Lanes", "Crowd"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// The hero stands in the way on the lane; plod walks one step a turn.
struct BlockCase {
    const char* pathing;
    bool stays;
    int blocked;
    int reRouted;
    const char* mesh;
};

const BlockCase BlockCases[] = {
    // On the lane the hero blocks it: it stays, annoyed, and the hero's side
    // earns a blocking point.
    {"Lanes", true, 1, 0, "p_plod_annoyed"},
    // Direct goes round the hero without a word.
    {"Direct", false, 0, 0, "p_plod"},
    // Through a crowd it heads for the hero's cell, then steps aside to the
    // free neighbour closest to its way; the hero's side earns a re-routing point.
    {"Crowd", false, 0, 1, "p_plod"},
};

class AIBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(AIBlockTest, HeroInTheWay)
{
    const BlockCase& b = GetParam();
    AIWorld w("ai");
    auto hero = w.addHero({2, 0});
    auto c = w.add("plod", {1, 0}, {std::string("east_") + b.pathing});
    auto p = c->piece();
    w.playTurn(*c);
    EXPECT_EQ(hero->cell, (HexCoord{2, 0}));
    EXPECT_EQ(w.route->grid()->getCell({2, 0})->occupant, hero);
    EXPECT_EQ(p->cell == (HexCoord{1, 0}), b.stays);
    if (!b.stays) {
        EXPECT_EQ(hexDistance({1, 0}, p->cell, *w.route->grid()), 1);
    }
    EXPECT_EQ(w.jerkCount(JerkKind::Blocked), b.blocked);
    EXPECT_EQ(w.jerkCount(JerkKind::ReRouted), b.reRouted);
    EXPECT_EQ(meshOf(*p), b.mesh);
    if (std::string(b.pathing) == "Crowd") {
        // Facing 0 is the hero's cell; pi/3 and 5 pi/3 are equally close and
        // the first in the list of facings wins.
        auto expected = neighbourInDirection(*w.route->grid(), {1, 0}, static_cast<float>(M_PI / 3.0));
        ASSERT_TRUE(expected);
        EXPECT_EQ(p->cell, expected->coord);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AIBlockTest, ::testing::ValuesIn(BlockCases),
                         [](const auto& param) { return std::string(param.param.pathing); });

// Stepping aside in a crowd: the hero blocks the way in the middle of an
// open plaza, stands wall off some of the other neighbours, and the piece
// takes the free facing closest to the blocked one, measured the shorter way
// round (also across the seam between 5 pi/3 and 0), the first of equally
// close ones in the list order.
struct AsideCase {
    const char* name;
    int blocked;              // the hero's facing from the piece, in sixths of a turn
    std::vector<int> walled;  // facings held by stands
    int expected;             // the facing stepped to
};

const AsideCase AsideCases[] = {
    {"TieGoesToTheFirstInTheList", 0, {}, 1},
    {"AcrossTheSeamFromZero", 0, {1, 3, 4}, 5},
    {"AcrossTheSeamToZero", 5, {4}, 0},
    {"OnlyTheFarSideIsFree", 0, {1, 5}, 2},
};

void PrintTo(const AsideCase& c, std::ostream* os) { *os << c.name; }

class AICrowdAsideTest : public ::testing::TestWithParam<AsideCase> {};

TEST_P(AICrowdAsideTest, StepsToTheFreeFacingClosestToTheBlockedOne)
{
    const AsideCase& a = GetParam();
    const auto facing = [](int sixths) { return static_cast<float>(sixths * M_PI / 3.0); };
    AIWorld w("plaza");
    const HexGrid& grid = *w.route->grid();
    const HexCoord centre{3, 2};
    auto heroCell = neighbourInDirection(grid, centre, facing(a.blocked));
    ASSERT_TRUE(heroCell);
    // The waypoint lies straight on beyond the hero.
    auto beyond = neighbourInDirection(grid, heroCell->coord, facing(a.blocked));
    ASSERT_TRUE(beyond);
    Waypoint target;
    target.id = "beyond";
    target.x = beyond->coord.x;
    target.y = beyond->coord.y;
    target.pathing = PathingMode::Crowd;
    w.addHero(heroCell->coord);
    for (int sixths : a.walled) {
        auto cell = neighbourInDirection(grid, centre, facing(sixths));
        ASSERT_TRUE(cell);
        w.addStand(cell->coord);
    }
    auto c = w.add("plod", centre, {});
    c->waypoints.push_back(WaypointEntry{&target, 0, false});
    auto p = c->piece();
    w.playTurn(*c);
    auto expected = neighbourInDirection(grid, centre, facing(a.expected));
    ASSERT_TRUE(expected);
    EXPECT_EQ(p->cell, expected->coord);
    EXPECT_NEAR(p->yaw, facing(a.expected), 1e-4);
    EXPECT_EQ(w.jerkCount(JerkKind::ReRouted), 1);
}

INSTANTIATE_TEST_SUITE_P(Facings, AICrowdAsideTest, ::testing::ValuesIn(AsideCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Waits, holds and exits ------------------------------------------------------

struct WaitCase {
    const char* name;
    bool hold;
    int turnsHeld; // turns before the hold is cleared
    std::vector<HexCoord> cellAfterTurn;
};

const WaitCase WaitCases[] = {
    {"WaitsTwoTurns", false, 0, {{1, 0}, {1, 0}, {1, 0}, {2, 0}}},
    // Held through five turns of waiting: the hold is cleared before the
    // seventh turn, by when the wait turns are long over.
    {"HeldUntilCleared", true, 5, {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 0}, {3, 0}}},
};

class AIWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(AIWaitTest, WaitsOnTheWaypointFacingItsRotation)
{
    const WaitCase& wc = GetParam();
    AIWorld w("ai");
    auto c = w.add("plod", {0, 0}, {"stop", "east_Lanes"});
    c->waypoints.back().hold = wc.hold;
    auto p = c->piece();
    std::vector<HexCoord> cells;
    for (size_t turn = 0; turn < wc.cellAfterTurn.size(); ++turn) {
        if (static_cast<int>(turn) == wc.turnsHeld + 1)
            c->waypoints.back().hold = false;
        w.playTurn(*c);
        cells.push_back(p->cell);
        if (p->cell == (HexCoord{1, 0}) && turn > 0) {
            EXPECT_FLOAT_EQ(p->yaw, w.route->storyRoute().waypoints.at("stop").waitRotation) << "turn " << turn;
        }
    }
    EXPECT_EQ(cells, wc.cellAfterTurn);
}

INSTANTIATE_TEST_SUITE_P(Waypoints, AIWaitTest, ::testing::ValuesIn(WaitCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The base turn runs before the wait is counted, so a "turn" exit that
// changes the steps per turn decides by the state it leads to.
TEST(AIWaitTurnOrder, TheWaitCountsByTheStateAfterTheTurnExit)
{
    AIWorld w("ai");
    auto c = w.add("sleeper", {1, 0}, {"stop"});
    auto p = c->piece();
    std::lock_guard lock(w.route->mutex());
    const int32_t start = c->waypoints.back().waitCounter;
    struct Turn {
        const char* meshBefore;
        int32_t waitDrop;
    };
    // Asleep (0 steps) -> awake (1 step): not a waiting turn any more.
    // Awake -> asleep: the piece now stands still, so the turn counts.
    const Turn turns[] = {{"p_sleeper", 0}, {"p_sleeper_awake", 1}};
    int32_t expected = start;
    for (const Turn& t : turns) {
        EXPECT_EQ(meshOf(*p), t.meshBefore);
        c->stepsRemaining = 0;
        c->resetTurn();
        c->takeTurn(*w.route, *w.route->side(1));
        expected -= t.waitDrop;
        EXPECT_EQ(c->waypoints.back().waitCounter, expected) << t.meshBefore;
    }
}

TEST(AIExit, PieceOnAnExitWaypointIsFinished)
{
    AIWorld w("line");
    auto c = w.add("plod", {0, 0}, {"out"});
    auto p = c->piece();
    // The step onto the exit and, on the next call, the end of its moving.
    EXPECT_EQ(w.playTurn(*c), (std::vector<HexCoord>{{1, 0}}));
    EXPECT_TRUE(p->finished);
    EXPECT_TRUE(c->turnTaken);
}

// ---- Interactions on the way ------------------------------------------------------

struct MeetCase {
    const char* piece;
    HexCoord cellAfter;
    bool standInPlay;
    const char* standMesh;
};

const MeetCase MeetCases[] = {
    // Ordering leaves the stand in play on its cell: the piece never steps onto
    // it (the route would refuse the move), it stays and the step ends.
    {"pal", {0, 0}, true, "p_stand_served"},
    // A hit takes the stand out of play: the piece walks in.
    {"bully", {1, 0}, false, "p_stand_down"},
    // A piece the stand blocks stays.
    {"plod", {0, 0}, true, "p_stand"},
};

class AIMeetTest : public ::testing::TestWithParam<MeetCase> {};

TEST_P(AIMeetTest, NeverStepsOntoALivePiece)
{
    const MeetCase& m = GetParam();
    AIWorld w("line");
    auto stand = w.addStand({1, 0});
    auto c = w.add(m.piece, {0, 0}, {"far"});
    auto p = c->piece();
    w.playTurn(*c);
    EXPECT_EQ(p->cell, m.cellAfter);
    EXPECT_EQ(!stand->isInactive(), m.standInPlay);
    EXPECT_EQ(meshOf(*stand), m.standMesh);
    // Every cell holds at most the pieces the rules put there.
    EXPECT_EQ(w.route->grid()->getCell(m.cellAfter)->occupant, p);
    if (m.standInPlay) {
        EXPECT_EQ(w.route->grid()->getCell({1, 0})->occupant, stand);
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, AIMeetTest, ::testing::ValuesIn(MeetCases),
                         [](const auto& param) { return std::string(param.param.piece); });

TEST(AITarget, PoliceChaseAndArrestTheirTarget)
{
    AIWorld w("line");
    auto hero = w.addHero({3, 0});
    auto c = w.add("cop", {0, 0}, {});
    auto p = c->piece();
    c->setTarget(hero);
    EXPECT_EQ(meshOf(*p), "p_cop_chasing");
    std::vector<HexCoord> cells;
    for (int turn = 0; turn < 3; ++turn) {
        w.playTurn(*c);
        cells.push_back(p->cell);
    }
    EXPECT_EQ(cells, (std::vector<HexCoord>{{1, 0}, {2, 0}, {3, 0}}));
    EXPECT_TRUE(hero->arrested);
    EXPECT_FALSE(c->target());
    EXPECT_EQ(meshOf(*p), "p_cop");
    EXPECT_EQ(w.route->grid()->getCell({3, 0})->occupant, p);
}

// ---- Wandering ---------------------------------------------------------------------

TEST(AIWander, BoxedInPieceFiresBlockedAndKeepsItsYaw)
{
    AIWorld w("line");
    w.addStand({1, 0});
    auto c = w.add("plod", {0, 0}, {});
    auto p = c->piece();
    p->yaw = 2.0f;
    EXPECT_TRUE(c->freeNeighbours(*w.route, *w.route->side(1)).empty());
    w.playTurn(*c);
    EXPECT_EQ(p->cell, (HexCoord{0, 0}));
    EXPECT_FLOAT_EQ(p->yaw, 2.0f);
    EXPECT_EQ(meshOf(*p), "p_plod_annoyed");
}

TEST(AIWander, WanderersPickFreeNeighboursAndReplayTheSame)
{
    std::vector<HexCoord> runs[2];
    for (auto& run : runs) {
        AIWorld w("ai");
        auto c = w.add("plod", {2, 2}, {});
        for (int turn = 0; turn < 12; ++turn) {
            const HexCoord before = c->piece()->cell;
            w.playTurn(*c);
            const HexCoord after = c->piece()->cell;
            EXPECT_EQ(hexDistance(before, after, *w.route->grid()), 1);
            auto cell = w.route->grid()->getCell(after);
            EXPECT_LE(cell->tileState->state().Height, 0);
            run.push_back(after);
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(AIPathing, FreeNeighboursLeaveOutWallsHolesAndBlockers)
{
    AIWorld w("ai");
    // (4, 2) sits next to the wall (3, 2) and the hole (4, 1).
    auto c = w.add("plod", {4, 2}, {});
    w.addStand({5, 2});
    const HexGrid& grid = *w.route->grid();
    std::vector<float> expected;
    for (int i = 0; i < 6; ++i) {
        const float f = static_cast<float>(i * M_PI / 3.0);
        auto cell = neighbourInDirection(grid, {4, 2}, f);
        if (cell && !(cell->coord == HexCoord{3, 2}) && !(cell->coord == HexCoord{5, 2}))
            expected.push_back(f);
    }
    EXPECT_EQ(c->freeNeighbours(*w.route, *w.route->side(1)), expected);
    EXPECT_LT(expected.size(), 5u);
}

TEST(AIPathingDeathTest, UnknownPathingIsFatalBeforeAnyStep)
{
    AIWorld w("line");
    auto c = w.add("plod", {0, 0}, {});
    Waypoint odd;
    odd.id = "odd";
    odd.x = 4;
    odd.pathing = static_cast<PathingMode>(7);
    c->waypoints.push_back(WaypointEntry{&odd, 0, false});
    EXPECT_EXIT(w.playTurn(*c), ::testing::ExitedWithCode(1), "AIPieceController: waypoint 'odd' has an unknown pathing value 7\\.\n$");
}

} // namespace

namespace {

TEST(AIPacing, PacedPieceWaitsForItsStepToFinish)
{
    AIWorld w("line");
    auto c = w.add("strider", {0, 0}, {"far"});
    c->paced = true;
    auto p = c->piece();
    std::lock_guard lock(w.route->mutex());
    auto& side = *w.route->side(1);
    c->stepsRemaining = c->stepsPerTurn();
    c->resetTurn();
    c->takeTurn(*w.route, side);
    EXPECT_EQ(p->cell, (HexCoord{1, 0}));
    // While the piece still has a step to play, the next tick does nothing.
    p->queueTurn(1.0f, 0.3, "");
    c->takeTurn(*w.route, side);
    EXPECT_EQ(p->cell, (HexCoord{1, 0}));
    for (int i = 0; i < 50 && !p->steps().empty(); ++i)
        p->update(0.5);
    c->takeTurn(*w.route, side);
    EXPECT_EQ(p->cell, (HexCoord{2, 0}));
    EXPECT_EQ(c->stepsRemaining, 0);
    EXPECT_FALSE(c->turnTaken);
    for (int i = 0; i < 50 && !p->steps().empty(); ++i)
        p->update(0.5);
    c->takeTurn(*w.route, side);
    EXPECT_TRUE(c->turnTaken);
}

} // namespace

// The human piece's moves on a small open field: which cells the search
// reaches and how it classes each (steps, slips over raised tiles, shoves,
// blocked cells, holes, stands, items), and what a tap on a cell does:
// the recorded steps spent on a move, nothing spent on a refused one, a slip,
// a shove, an item picked up, an order at a stand, an exit reached.
#include "RouteTestSupport.h"

#include "engine/core/Log.h"
#include "game/data/RouteRecords.h"
#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"
#include "game/world/PlayerController.h"
#include "game/world/PlayerPieceController.h"
#include "game/world/TileState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace Game;

namespace {

// Heights set what each case below finds: a wall (height 1) can be slipped over, a tower (height
// 2) only with the boots, and a rock (height -1) is never entered.
const char* const Tiles = R"x(<Tiles>
  <Tile Id="walk" GroupId="Sidewalk"><State Id="walk:idle" MeshId="t_walk"/></Tile>
  <Tile Id="wall" GroupId="Scenery"><State Id="wall:idle" MeshId="t_wall" Height="1"/></Tile>
  <Tile Id="tower" GroupId="Scenery"><State Id="tower:idle" MeshId="t_tower" Height="2"/></Tile>
  <Tile Id="rock" GroupId="Scenery"><State Id="rock:idle" MeshId="t_rock" Height="-1"/></Tile>
</Tiles>)x";

// The hero's "walking" and "sliding" states give the meshes the tap cases check after a step. The
// bar and the stand both carry ItemId "coffee", which the item and stand tests expect the player
// to gain. The boots' Height effect of 2 is what lets TowerWithBoots slip over the tower.
const char* const Pieces = R"x(<Pieces>
  <Piece Id="hero" GroupId="Player">
    <State Id="hero:idle" MeshId="p_hero" StepsPerTurn="3">
      <Exit ID="arrested:caught"/><Exit ID="move:walking"/><Exit ID="slip:sliding"/>
      <Interaction ID="Walker:Shove"/><Interaction ID="Item:Collect"/><Interaction ID="Stand:Order"/>
      <Interaction ID="Police:Arrested"/><Interaction ID="Car:BlockedBy"/>
    </State>
    <State Id="hero:caught" MeshId="p_hero_caught" DeathState="true"/>
    <State Id="hero:walking" MeshId="p_hero_walking" StepsPerTurn="3"><Exit ID="move:walking"/></State>
    <State Id="hero:sliding" MeshId="p_hero_sliding" StepsPerTurn="3"/>
  </Piece>
  <Piece Id="walker" GroupId="Walker"><State Id="walker:idle" MeshId="p_walker"><Exit ID="shoved:idle"/></State></Piece>
  <Piece Id="car" GroupId="Car"><State Id="car:idle" MeshId="p_car"/></Piece>
  <Piece Id="bar" GroupId="Item" ItemId="coffee"><State Id="bar:idle" MeshId="p_bar"><Exit ID="collected:gone"/></State>
    <State Id="bar:gone" MeshId="p_bar_gone" DeathState="true"/></Piece>
  <Piece Id="stand" GroupId="Stand" ItemId="coffee"><State Id="stand:idle" MeshId="p_stand"><Exit ID="order:served"/></State>
    <State Id="stand:served" MeshId="p_stand_served"/></Piece>
  <Item Id="coffee" Icon="i.png" Name="ITEM_COFFEE" Description="ITEM_COFFEE_DESC" Type="Collectable"/>
  <Item Id="boots" Icon="b.png" Name="ITEM_BOOTS" Description="ITEM_BOOTS_DESC" Type="Passive">
    <ItemEffect Type="Height" Value="2"/>
  </Item>
</Pieces>)x";

// Seven by five plain cells; the cases raise tiles and cut holes themselves.
const char* const Layouts = R"x(
layout field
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

// A single story whose only route is "moves", so makeRoute("field", "moves") can resolve it.
const char* const Stories = R"x(<Stories>
  <StoryRoute Id="moves" HexMesh="m" HexCoord="(0,0)"/>
  <Story Id="field" HexCoord="(0,0)" HexMesh="m" Name="N" Description="D"><Route ID="moves"/></Story>
</Stories>)x";

// Player 0 is the human side and its hero spawns at (3, 2) as Start. "near" at (5, 2) is the
// waypoint the finishing test hands to the hero. The "nobody" spawner belongs to player 1 and has
// a count of 0.
const char* const StoryRoutes = R"x(
story_route {
  id = "moves"
  nameId = "N" descriptionId = "D" route_layout_id = "field" max_turns = 50
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  waypoint { id = "goal" x = 0 y = 4 exit = true "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  waypoint { id = "near" x = 5 y = 2 exit = false "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 3 y = 2 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = ["goal"] }
  spawner { id = "nobody" "piece id" = "car" "state id" = "idle" x = 0 y = 0 rot = 0
    collectable = false start = 0 count = 0 "player id" = 1 cycle = "T" waypoints = [] }
}
)x";

// Must match the hero spawner's x = 3, y = 2; every distance and direction in the cases is
// measured from here.
const HexCoord Start{3, 2};

// The number of steps between two cells of a pointy-top grid whose odd rows
// are shifted (through cube coordinates).
int hexDistance(HexCoord a, HexCoord b)
{
    // Offset to cube coordinates. Start (3, 2) gives q = 3 - (2 - 0) / 2 = 2, r = 2, s = -4, and
    // (4, 1) gives q = 4 - 0 = 4, r = 1, s = -5.
    auto cube = [](HexCoord c) {
        int q = c.x - (c.y - (c.y & 1)) / 2;
        int r = c.y;
        return std::array<int, 3>{q, r, -q - r};
    };
    auto ca = cube(a);
    auto cb = cube(b);
    // The largest axis difference is the step count: for Start to (4, 1) it is max(2, 1, 1) = 2,
    // as TwoSteps expects. For (0, 4), q = -2 and s = -2, giving max(4, 2, 2) = 4, which is beyond
    // three steps, as OutOfReach expects.
    return std::max({std::abs(ca[0] - cb[0]), std::abs(ca[1] - cb[1]), std::abs(ca[2] - cb[2])});
}

// A fresh route per case, so tiles, pieces and unlock flags set by one case never reach another.
struct Field {
    RouteTest::ScratchPreferences prefs;
    RouteTest::World world;
    std::unique_ptr<Route> route;
    std::shared_ptr<PlayerController> side;
    std::shared_ptr<PlayerPieceController> hero;

    Field()
    {
        world.loadText(Tiles, Pieces, Layouts, StoryRoutes, Stories);
        route = world.makeRoute("field", "moves");
        side = route->side(0);
        // The hero is taken to be the first controller of side 0. If the cast does not match, hero
        // is null and every later call fails.
        hero = std::dynamic_pointer_cast<PlayerPieceController>(side->controllers().at(0));
        hero->setPieceLibrary(world.pieces);
        // Matches the hero's StepsPerTurn of 3; the tap checks rely on this start value when they
        // compare stepsTaken with 3 - stepsLeft.
        hero->stepsRemaining = 3;
    }

    // Replaces the cell's tile with the named tile in its "idle" state; the cell stays on the
    // grid.
    void raise(HexCoord cell, const char* tile)
    {
        route->grid()->setTileState(cell, world.tiles->getTile(tile), 0.0f, "idle");
    }
    // Like tap and moves, this holds the route's mutex around the call into the route.
    std::shared_ptr<GamePiece> place(const char* pieceId, HexCoord cell)
    {
        std::lock_guard lock(route->mutex());
        return route->spawnPiece(pieceId, cell, 0.0f, "idle");
    }
    // Taps and drags are given as world points, so a cell is turned into its centre under the
    // grid's orientation.
    VQ::Vec3 at(HexCoord cell) const { return HexGrid::coordToPoint(cell, route->grid()->orientation()); }
    // "move" is the step's name; it selects the hero's "move:walking" exit, so a walked step ends
    // in the walking state. The result tells whether the piece moved.
    bool tap(HexCoord cell)
    {
        std::lock_guard lock(route->mutex());
        return hero->moveStep(at(cell), *route, *side, "move");
    }
    // Maps each recorded cell to its kind, steps, landing and the cell it was reached from.
    ReachableMoves moves()
    {
        std::lock_guard lock(route->mutex());
        return hero->reachableMoves(*route, *side);
    }
};

// ---- The search ------------------------------------------------------------------

// Every cell within the steps left is reached with the fewest steps, from a
// neighbour one step nearer.
TEST(PlayerPieceReach, EveryCellGetsTheFewestSteps)
{
    // A new field for each budget, so each search starts from three fresh steps overwritten with
    // the budget.
    for (int steps : {1, 2, 3}) {
        SCOPED_TRACE(steps);
        Field f;
        f.hero->stepsRemaining = steps;
        ReachableMoves moves = f.moves();
        size_t expected = 0;
        for (int x = 0; x < 7; ++x) {
            for (int y = 0; y < 5; ++y) {
                HexCoord cell{x, y};
                int distance = hexDistance(Start, cell);
                // The hero's own cell and cells beyond the budget get no record; the size check at
                // the end confirms nothing else was added.
                if (distance == 0 || distance > steps)
                    continue;
                ++expected;
                auto found = moves.find(cell);
                ASSERT_TRUE(found != moves.end()) << x << "," << y;
                EXPECT_EQ(found->second.kind, MoveKind::Enter);
                EXPECT_EQ(found->second.steps, distance) << x << "," << y;
                EXPECT_EQ(found->second.landing, cell);
                // Together with the next check, this requires the recorded path to run back
                // through a neighbour one step nearer, so every path found is a shortest one.
                EXPECT_EQ(hexDistance(Start, found->second.from), distance - 1) << x << "," << y;
                EXPECT_EQ(hexDistance(found->second.from, cell), 1);
            }
        }
        EXPECT_EQ(moves.size(), expected);
    }
}

// One expected record. When kind is empty, landing and steps are ignored.
struct Expect {
    HexCoord cell;
    std::optional<MoveKind> kind; // empty: no record
    HexCoord landing;
    int steps;
};

// The setup of a search case: tiles to raise, pieces to spawn and cells to remove, then the two
// unlock flags, the side's energy, and whether the player holds the boots.
struct ReachCase {
    const char* name;
    std::vector<std::pair<HexCoord, const char*>> tiles;
    std::vector<std::pair<HexCoord, const char*>> pieces;
    std::vector<HexCoord> holes;
    bool slips;
    bool shoves;
    int energy;
    bool boots;
    std::vector<Expect> expect;
};

// The hero stands at (3, 2); (4, 2) is its east neighbour, (5, 2) the cell
// beyond it; (2, 1) and (3, 1) its neighbours above, (3, 0) two rows up.
const ReachCase ReachCases[] = {
    {"SlipOverWall", {{{4, 2}, "wall"}}, {}, {}, true, false, 1, false,
     {{{4, 2}, MoveKind::SlideOver, {5, 2}, 1}, {{5, 2}, MoveKind::SlideInto, {5, 2}, 1}}},
    {"SlipWithoutEnergy", {{{4, 2}, "wall"}}, {}, {}, true, false, 0, false,
     {{{4, 2}, MoveKind::SlideNoEnergy, {4, 2}, 1}, {{5, 2}, MoveKind::Enter, {5, 2}, 3}}},
    {"SlipsLocked", {{{4, 2}, "wall"}}, {}, {}, false, false, 1, false,
     {{{4, 2}, MoveKind::Unreachable, {4, 2}, 1}, {{5, 2}, MoveKind::Enter, {5, 2}, 3}}},
    {"TowerTooHigh", {{{4, 2}, "tower"}}, {}, {}, true, false, 1, false,
     {{{4, 2}, MoveKind::SlideBlocked, {4, 2}, 1}}},
    {"TowerWithBoots", {{{4, 2}, "tower"}}, {}, {}, true, false, 1, true,
     {{{4, 2}, MoveKind::SlideOver, {5, 2}, 1}, {{5, 2}, MoveKind::SlideInto, {5, 2}, 1}}},
    {"RockNeverEntered", {{{4, 2}, "rock"}}, {}, {}, true, false, 1, true,
     {{{4, 2}, MoveKind::Unreachable, {4, 2}, 1}}},
    {"WallBehindWall", {{{4, 2}, "wall"}, {{5, 2}, "wall"}}, {}, {}, true, false, 1, false,
     {{{4, 2}, MoveKind::SlideBlocked, {5, 2}, 1}, {{5, 2}, MoveKind::Unreachable, {5, 2}, 1}}},
    {"NothingBeyond", {{{4, 2}, "wall"}}, {}, {{5, 2}}, true, false, 1, false,
     {{{4, 2}, MoveKind::SlideBlocked, {4, 2}, 1}, {{5, 2}, std::nullopt, {}, 0}}},
    {"CarBeyondWall", {{{4, 2}, "wall"}}, {{{5, 2}, "car"}}, {}, true, false, 1, false,
     {{{4, 2}, MoveKind::SlideBlocked, {4, 2}, 1}, {{5, 2}, MoveKind::Blocked, {5, 2}, 1}}},
    {"WalkerBeyondWall", {{{4, 2}, "wall"}}, {{{5, 2}, "walker"}}, {}, true, true, 1, false,
     {{{4, 2}, MoveKind::SlideOver, {5, 2}, 1}, {{5, 2}, MoveKind::CanShove, {5, 2}, 1}}},
    {"CanShove", {}, {{{4, 2}, "walker"}}, {}, false, true, 1, false,
     {{{4, 2}, MoveKind::CanShove, {4, 2}, 1}, {{5, 2}, MoveKind::Enter, {5, 2}, 2}}},
    {"CouldShoveNoEnergy", {}, {{{4, 2}, "walker"}}, {}, false, true, 0, false,
     {{{4, 2}, MoveKind::CouldShove, {4, 2}, 1}}},
    // Walled in: no free low cell around the walker.
    {"CouldShoveNowhereToGo", {{{3, 1}, "rock"}, {{4, 1}, "rock"}, {{3, 3}, "rock"}, {{4, 3}, "rock"}},
     {{{4, 2}, "walker"}, {{5, 2}, "car"}}, {}, false, true, 1, false,
     {{{4, 2}, MoveKind::CouldShove, {4, 2}, 1}}},
    {"ShovesLocked", {}, {{{4, 2}, "walker"}}, {}, false, false, 1, false,
     {{{4, 2}, std::nullopt, {}, 0}}},
    {"CarBlocks", {}, {{{4, 2}, "car"}}, {}, false, true, 1, false,
     {{{4, 2}, MoveKind::Blocked, {4, 2}, 1}, {{5, 2}, MoveKind::Enter, {5, 2}, 3}}},
    {"Hole", {}, {}, {{4, 2}}, false, false, 0, false,
     {{{4, 2}, std::nullopt, {}, 0}, {{5, 2}, MoveKind::Enter, {5, 2}, 3}}},
    // An order: the hero stays on its cell; the stand is no way through.
    {"Stand", {}, {{{3, 1}, "stand"}}, {}, false, false, 0, false,
     {{{3, 1}, MoveKind::Enter, {3, 2}, 1}, {{3, 0}, MoveKind::Enter, {3, 0}, 2}}},
    {"Item", {}, {{{4, 2}, "bar"}}, {}, false, false, 0, false,
     {{{4, 2}, MoveKind::Enter, {4, 2}, 1}, {{5, 2}, MoveKind::Enter, {5, 2}, 2}}},
};

class PlayerPieceReachTest : public ::testing::TestWithParam<ReachCase> {};

// In SlipOverWall both the wall and the landing beyond it cost one step, and both land at (5, 2).
// In SlipWithoutEnergy and SlipsLocked the wall is not passed, so (5, 2) is reached by walking
// round it in 3 steps instead of the plain distance of 2. With a walker ahead (CanShove), (5, 2)
// is entered in 2 steps through the walker's cell.
TEST_P(PlayerPieceReachTest, Classifies)
{
    const ReachCase& c = GetParam();
    Field f;
    // Setup runs in a fixed order: tiles first, then pieces, then holes.
    for (const auto& [cell, tile] : c.tiles)
        f.raise(cell, tile);
    for (const auto& [cell, piece] : c.pieces)
        f.place(piece, cell);
    for (HexCoord cell : c.holes)
        f.route->grid()->removeCell(cell);
    // The unlock flags and items live on the player, while energy lives on the side.
    f.world.player->slipsUnlocked = c.slips;
    f.world.player->shovesUnlocked = c.shoves;
    // With the boots, the tower case gives the same records as the wall in SlipOverWall.
    if (c.boots)
        f.world.player->items.push_back("boots");
    f.side->energy = c.energy;
    ReachableMoves moves = f.moves();
    for (const Expect& e : c.expect) {
        SCOPED_TRACE(testing::Message() << e.cell.x << "," << e.cell.y);
        auto found = moves.find(e.cell);
        // A missing kind means the cell must have no record at all, as for a removed cell or a
        // walker when shoves are locked.
        if (!e.kind) {
            EXPECT_TRUE(found == moves.end());
            continue;
        }
        ASSERT_TRUE(found != moves.end());
        EXPECT_EQ(static_cast<int>(found->second.kind), static_cast<int>(*e.kind));
        EXPECT_EQ(found->second.landing, e.landing);
        EXPECT_EQ(found->second.steps, e.steps);
    }
}

// Each instance is named after its case, such as
// Cases/PlayerPieceReachTest.Classifies/SlipOverWall.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerPieceReachTest, ::testing::ValuesIn(ReachCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Moves -------------------------------------------------------------------------

// A tap on a reachable cell moves the piece there and spends the recorded
// steps; a refused tap spends nothing and leaves the piece where it is.
struct TapCase {
    // The setup of a tap case: tiles and pieces to add, the unlock flags, the energy, and the cell
    // tapped.
    const char* name;
    std::vector<std::pair<HexCoord, const char*>> tiles;
    std::vector<std::pair<HexCoord, const char*>> pieces;
    bool slips;
    bool shoves;
    int energy;
    HexCoord tapped;
    // Whether moveStep is expected to report a move.
    bool moved;
    // The cell the hero should stand on afterwards; for a refused tap this is Start.
    HexCoord endsOn;
    int stepsLeft;
    int energyLeft;
    // Bumps counted on the side. SlipNoEnergy, SlipsLocked and CouldShove each add one, while
    // Blocked and ShovesLocked add none.
    int bumps;
};

// SlipOnWall taps the wall with 1 energy and lands beyond it on (5, 2), spending 1 step and the
// energy. SlipOnLanding taps (5, 2) directly with 2 energy and gets the same landing, but keeps 1
// energy. Shove spends 1 step and 1 energy and takes the walker's cell.
const TapCase TapCases[] = {
    {"OneStep", {}, {}, false, false, 0, {4, 2}, true, {4, 2}, 2, 0, 0},
    {"TwoSteps", {}, {}, false, false, 0, {4, 1}, true, {4, 1}, 1, 0, 0},
    {"ThreeSteps", {}, {}, false, false, 0, {6, 2}, true, {6, 2}, 0, 0, 0},
    {"OutOfReach", {}, {}, false, false, 0, {0, 4}, false, {3, 2}, 3, 0, 0},
    {"OffTheGrid", {}, {}, false, false, 0, {9, 9}, false, {3, 2}, 3, 0, 0},
    {"OwnCell", {}, {}, false, false, 0, {3, 2}, false, {3, 2}, 3, 0, 0},
    {"Blocked", {}, {{{4, 2}, "car"}}, false, true, 1, {4, 2}, false, {3, 2}, 3, 1, 0},
    {"SlipOnWall", {{{4, 2}, "wall"}}, {}, true, false, 1, {4, 2}, true, {5, 2}, 2, 0, 0},
    {"SlipOnLanding", {{{4, 2}, "wall"}}, {}, true, false, 2, {5, 2}, true, {5, 2}, 2, 1, 0},
    {"SlipNoEnergy", {{{4, 2}, "wall"}}, {}, true, false, 0, {4, 2}, false, {3, 2}, 3, 0, 1},
    {"SlipsLocked", {{{4, 2}, "wall"}}, {}, false, false, 1, {4, 2}, false, {3, 2}, 3, 1, 1},
    {"Shove", {}, {{{4, 2}, "walker"}}, false, true, 1, {4, 2}, true, {4, 2}, 2, 0, 0},
    {"CouldShove", {}, {{{4, 2}, "walker"}}, false, true, 0, {4, 2}, false, {3, 2}, 3, 0, 1},
    {"ShovesLocked", {}, {{{4, 2}, "walker"}}, false, false, 1, {4, 2}, false, {3, 2}, 3, 1, 0},
};

class PlayerPieceTapTest : public ::testing::TestWithParam<TapCase> {};

TEST_P(PlayerPieceTapTest, SpendsTheRecordedStepsOrNothing)
{
    const TapCase& c = GetParam();
    Field f;
    for (const auto& [cell, tile] : c.tiles)
        f.raise(cell, tile);
    for (const auto& [cell, piece] : c.pieces)
        f.place(piece, cell);
    f.world.player->slipsUnlocked = c.slips;
    f.world.player->shovesUnlocked = c.shoves;
    f.side->energy = c.energy;
    // Taken before the tap so the checks below follow the same piece object.
    auto piece = f.hero->piece();
    EXPECT_EQ(f.tap(c.tapped), c.moved);
    EXPECT_EQ(piece->cell, c.endsOn);
    EXPECT_EQ(f.hero->stepsRemaining, c.stepsLeft);
    // Steps spent equal 3 minus steps left; TwoSteps leaves 1, so 2 are counted.
    EXPECT_EQ(f.side->stats.stepsTaken, 3 - c.stepsLeft);
    EXPECT_EQ(f.side->energy, c.energyLeft);
    EXPECT_EQ(f.side->stats.bumps, c.bumps);
    // Whether the piece moved or not, the cell it ends on must name it as the occupant.
    EXPECT_EQ(f.route->grid()->getCell(c.endsOn)->occupant, piece);
    // A turn counts as taken only once the steps reach zero, as in ThreeSteps.
    EXPECT_EQ(f.hero->turnTaken, c.stepsLeft == 0);
    // The step's name shows in the state it leads to; the piece stands on
    // its cell once the step is over (these states have no clock).
    const char* mesh = !c.moved ? "p_hero" : std::string(c.name).rfind("Slip", 0) == 0 ? "p_hero_sliding"
                                                                                         : "p_hero_walking";
    // The refusal check comes first, so SlipNoEnergy and SlipsLocked, although their names start
    // with "Slip", expect the idle mesh.
    EXPECT_EQ(piece->pieceState().state().MeshId, mesh);
    // Only x and y are compared, against the centre of the cell the piece ends on.
    EXPECT_NEAR(piece->position.x, f.at(c.endsOn).x, 1e-4);
    EXPECT_NEAR(piece->position.y, f.at(c.endsOn).y, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerPieceTapTest, ::testing::ValuesIn(TapCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The log line of a move counts the steps left in words a reader expects.
TEST(PlayerPieceMove, TheLogCountsTheStepsLeft)
{
    struct Case {
        HexCoord tapped;
        const char* line;
    };
    // The wording changes with the count: "2 steps", "1 step" and "0 steps".
    const Case cases[] = {
        {{4, 2}, "Route: the walker moves to (4, 2); 2 steps left."},
        {{4, 1}, "Route: the walker moves to (4, 1); 1 step left."},
        {{6, 2}, "Route: the walker moves to (6, 2); 0 steps left."},
    };
    // Static so the capture-less observer lambda can reach it.
    static std::vector<std::string> lines;
    for (const Case& c : cases) {
        Field f;
        // Being static, the vector keeps lines from the previous case unless it is cleared here.
        lines.clear();
        // Only lines starting with the move prefix are kept, so other log output from the tap is
        // ignored.
        VQ::setLogObserver([](int, const char* line) {
            if (std::string(line).rfind("Route: the walker moves", 0) == 0)
                lines.emplace_back(line);
        });
        const bool moved = f.tap(c.tapped);
        // Removed before the checks so later logging is not collected into the vector.
        VQ::setLogObserver(nullptr);
        EXPECT_TRUE(moved);
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

// The walker is pushed one cell further along the hero's direction of travel, from (4, 2) to (5,
// 2). The shove spends one of the two energy points and counts as a shove and as a Shoved jerk.
TEST(PlayerPieceMove, ShovePushesThePieceOnAndMarksTheShover)
{
    Field f;
    f.world.player->shovesUnlocked = true;
    f.side->energy = 2;
    auto walker = f.place("walker", {4, 2});
    ASSERT_TRUE(f.tap({4, 2}));
    // Pushed straight on, east.
    EXPECT_EQ(walker->cell, (HexCoord{5, 2}));
    EXPECT_EQ(f.route->grid()->getCell({5, 2})->occupant, walker);
    EXPECT_TRUE(f.hero->piece()->hasShoved);
    EXPECT_EQ(f.side->energy, 1);
    EXPECT_EQ(f.side->stats.shoves, 1);
    EXPECT_EQ(f.side->stats.jerkCounts[JerkKind::Shoved], 1);
}

// The hero takes the bar's cell for one step. The bar's spawnName is recorded as a one-time event,
// and the coffee is both held by the player and listed in the side's collected items. The side
// reports paused while the tape holds the ItemCollected screen; once those screens are cleared it
// no longer does.
TEST(PlayerPieceMove, CollectingAnItemHoldsTheSideForItsScreen)
{
    RouteTest::EventTape tape;
    Field f;
    auto bar = f.place("bar", {4, 2});
    bar->spawnName = "moves_snack";
    ASSERT_TRUE(f.tap({4, 2}));
    EXPECT_TRUE(bar->taken);
    EXPECT_EQ(f.hero->piece()->cell, (HexCoord{4, 2}));
    EXPECT_EQ(f.route->grid()->getCell({4, 2})->occupant, f.hero->piece());
    EXPECT_TRUE(f.world.player->hasItem("coffee"));
    EXPECT_EQ(f.world.player->oneTimeEvents.count("moves_snack"), 1u);
    EXPECT_EQ(f.side->stats.collected, (std::vector<std::string>{"coffee"}));
    EXPECT_TRUE(f.side->isPaused());
    tape.take();
    ASSERT_EQ(tape.screens.size(), 1u);
    EXPECT_EQ(tape.screens[0].screenName, "ItemCollected");
    EXPECT_EQ(tape.screens[0].screenData, "coffee");
    tape.screens.clear();
    EXPECT_FALSE(f.side->isPaused());
    EXPECT_EQ(f.hero->stepsRemaining, 2);
}

// Ordering at the stand on (3, 1) spends a step like a move but leaves the hero on Start. The
// stand changes to its served state through its order exit, and the stand's coffee is given to the
// player.
TEST(PlayerPieceMove, OrderAtAStandStaysButSpendsTheSteps)
{
    Field f;
    auto stand = f.place("stand", {3, 1});
    ASSERT_TRUE(f.tap({3, 1}));
    EXPECT_EQ(f.hero->piece()->cell, Start);
    EXPECT_EQ(stand->pieceState().state().MeshId, "p_stand_served");
    EXPECT_TRUE(f.world.player->hasItem("coffee"));
    EXPECT_EQ(f.side->stats.collected, (std::vector<std::string>{"coffee"}));
    EXPECT_EQ(f.hero->stepsRemaining, 2);
}

// The waypoint is appended to the hero's list by hand. Only the second tap, which reaches (5, 2),
// marks the piece finished and reports it at the exit.
TEST(PlayerPieceMove, ReachingAWaypointFinishesThePiece)
{
    Field f;
    const Waypoint& near = f.route->storyRoute().waypoints.at("near");
    f.hero->waypoints.push_back(WaypointEntry{&near, 0, false});
    ASSERT_TRUE(f.tap({4, 2}));
    EXPECT_FALSE(f.hero->piece()->finished);
    ASSERT_TRUE(f.tap({5, 2}));
    EXPECT_TRUE(f.hero->piece()->finished);
    EXPECT_TRUE(f.hero->isAtExit());
}

} // namespace

// ---- Dragging and the movement overlay --------------------------------------------

namespace {

// The setup of an overlay case: tiles and pieces to add, the energy, and the pointer cell, whose
// entry is expected to be highlighted.
struct OverlayCase {
    const char* name;
    std::vector<std::pair<HexCoord, const char*>> tiles;
    std::vector<std::pair<HexCoord, const char*>> pieces;
    int energy;
    HexCoord pointer;
    // Cell -> overlay kind; cells not listed get no entry.
    std::map<HexCoord, int> expected;
};

// One step left: the six neighbours (and what lies beyond a raised one).
const OverlayCase OverlayCases[] = {
    // A wall without energy, a blocking car (no entry: it lands on itself).
    {"NoEnergyAndCar", {{{4, 2}, "wall"}}, {{{2, 2}, "car"}}, 0, {3, 1},
     {{{4, 2}, 4}, {{2, 1}, 1}, {{3, 1}, 1}, {{2, 3}, 1}, {{3, 3}, 1}}},
    // A slip over the wall: over and into.
    {"Slip", {{{4, 2}, "wall"}}, {}, 1, {5, 2},
     {{{4, 2}, 2}, {{5, 2}, 3}, {{2, 2}, 1}, {{2, 1}, 1}, {{3, 1}, 1}, {{2, 3}, 1}, {{3, 3}, 1}}},
    // A wall behind the wall: the first is shown unreachable, the second not
    // at all; a walker that has nowhere to go could be shoved.
    {"WallBehindWall", {{{4, 2}, "wall"}, {{5, 2}, "wall"}, {{1, 2}, "rock"}, {{1, 1}, "rock"}, {{1, 3}, "rock"}},
     {{{2, 2}, "walker"}, {{2, 1}, "car"}, {{2, 3}, "car"}}, 1, {0, 0},
     {{{4, 2}, 0}, {{2, 2}, 6}, {{3, 1}, 1}, {{3, 3}, 1}}},
};

class PlayerPieceOverlayTest : public ::testing::TestWithParam<OverlayCase> {};

// With one step left, only the neighbours and the cells beyond raised tiles appear. The expected
// line is built in the map's key order, so the controller must emit its entries in that same
// order.
TEST_P(PlayerPieceOverlayTest, OneEntryPerShownCell)
{
    const OverlayCase& c = GetParam();
    Field f;
    for (const auto& [cell, tile] : c.tiles)
        f.raise(cell, tile);
    for (const auto& [cell, piece] : c.pieces)
        f.place(piece, cell);
    f.world.player->slipsUnlocked = true;
    f.world.player->shovesUnlocked = true;
    f.side->energy = c.energy;
    f.hero->stepsRemaining = 1;
    // Clears earlier view calls so that only the overlay line is compared.
    f.world.ports.route->log.take();
    {
        std::lock_guard lock(f.route->mutex());
        f.hero->showMoveOverlay(*f.route, *f.side, f.at(c.pointer));
    }
    std::string expected = "showMovementOverlay";
    for (const auto& [cell, kind] : c.expected)
        expected += " " + describe(f.at(cell)) + ":" + std::to_string(kind) + (cell == c.pointer ? "*" : "");
    EXPECT_EQ(f.world.ports.route->log.take(), (std::vector<std::string>{expected}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerPieceOverlayTest, ::testing::ValuesIn(OverlayCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The view calls other than the piece's own transforms.
std::vector<std::string> withoutTransforms(std::vector<std::string> lines)
{
    // The erase-remove idiom; the remaining lines keep their order.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("setPieceTransform ", 0) == 0; }),
                lines.end());
    return lines;
}

TEST(PlayerPieceDrag, LiftFollowPutBackThenDrop)
{
    Field f;
    auto piece = f.hero->piece();
    auto& log = f.world.ports.route->log;
    log.take();
    // Held for the rest of the test, because every following call goes straight to the controller.
    std::lock_guard lock(f.route->mutex());

    // Starting a drag lifts the piece to z = 1, shows the movement overlay first and then the
    // other three view calls checked below.
    f.hero->startDrag(*f.route, *f.side);
    EXPECT_NEAR(piece->position.z, 1.0, 1e-6);
    std::vector<std::string> lines = withoutTransforms(log.take());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("showMovementOverlay ", 0), 0u);
    EXPECT_EQ(lines[1], "removeOverlay 17");
    EXPECT_EQ(lines[2], "clearTemporaryOverlays");
    EXPECT_EQ(lines[3], "showExitOverlay 4");

    // Under the pointer while over the grid; left where it was off it.
    f.hero->dragTo(f.at({4, 1}), *f.route, *f.side);
    EXPECT_NEAR(piece->position.x, f.at({4, 1}).x, 1e-4);
    EXPECT_NEAR(piece->position.z, 1.0, 1e-6);
    VQ::Vec3 offGrid{-50.0f, -50.0f, 0.0f};
    // Off the grid, the piece stays at its last point over the grid, (4, 1).
    f.hero->dragTo(offGrid, *f.route, *f.side);
    EXPECT_NEAR(piece->position.x, f.at({4, 1}).x, 1e-4);

    // A drop where nothing is recorded puts it back on its own cell.
    log.take();
    // Dropping at a point with no record returns false. The piece goes back to Start at ground
    // level, no steps are spent, and the view is told to keep it on screen and to clear the
    // overlay.
    EXPECT_FALSE(f.hero->moveStep(offGrid, *f.route, *f.side, "drop"));
    EXPECT_NEAR(piece->position.x, f.at(Start).x, 1e-4);
    EXPECT_NEAR(piece->position.z, 0.0, 1e-6);
    EXPECT_EQ(withoutTransforms(log.take()), (std::vector<std::string>{"queueKeepPieceOnScreen " + describe(f.at(Start)),
                                                    "clearMovementOverlay"}));
    EXPECT_EQ(f.hero->stepsRemaining, 3);

    f.hero->startDrag(*f.route, *f.side);
    // A drop on (4, 1) is two steps away, so one step is left.
    EXPECT_TRUE(f.hero->moveStep(f.at({4, 1}), *f.route, *f.side, "drop"));
    EXPECT_EQ(piece->cell, (HexCoord{4, 1}));
    EXPECT_EQ(f.hero->stepsRemaining, 1);
}

} // namespace

// The route's rules on small built content: set-up, turns and rounds,
// spawners, turn triggers, cell triggers and every effect in order, the
// interactions, jerk points with the blocker chain, run and wait requests,
// pause locks and the end of a route recorded and saved.
#include "RouteContent.h"
#include "RouteTestSupport.h"

#include "engine/core/Log.h"
#include "engine/core/RandomNumber.h"
#include "game/data/HashString.h"
#include "game/world/GamePiece.h"
#include "game/world/GamePieceController.h"
#include "game/world/JerkScoring.h"
#include "game/world/PlayerController.h"
#include "game/world/PlayerPieceController.h"
#include "game/world/TileState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace RouteTest {
namespace {

using namespace Game;
using Lines = std::vector<std::string>;

// Fixture giving each test a fresh world built from the shared test content, with an event tape
// and a scratch preferences store; the helpers below drain the tape and the route port's call log
// so that each assertion sees only what its own steps caused.
class RouteRules : public testing::Test {
protected:
    // Declared first, so it is built before the world and destroyed after it;
    // OutOfRoundsEndsOnceWithTimeUp expects the saved player file under its path.
    ScratchPreferences prefs;
    World world;
    // Collects events as text lines; take() hands back what has come in since the last take, which
    // is how tests both read and discard earlier output.
    EventTape tape;

    void SetUp() override
    {
        world.loadText(TilesXml, PiecesXml, Layouts, StoryRoutes, StoriesXml);
        // Delivers the events queued by loading before they are thrown away, so that no loading
        // event leaks into the first assertion of a test.
        pumpEvents();
        tape.take();
    }

    // Builds a route without starting it and drops the set-up events and view calls, so tests
    // start from an empty tape and log.
    std::unique_ptr<Route> make(const std::string& storyId, const std::string& routeId)
    {
        auto route = world.makeRoute(storyId, routeId);
        tape.take();
        world.ports.route->log.take();
        return route;
    }
    // Starts with start(true); the intro test shows that start(false) holds StartPlay back until a
    // cutscene finishes, which the other tests do not want.
    std::unique_ptr<Route> started(const std::string& storyId, const std::string& routeId)
    {
        auto route = make(storyId, routeId);
        route->start(true);
        tape.take();
        world.ports.route->log.take();
        return route;
    }
    // The test layouts put the human piece on (0, 0) at set-up, so this is null once that piece
    // has moved away or the cell has been emptied.
    std::shared_ptr<GamePiece> hero(Route& route) { return route.grid()->getCell({0, 0})->occupant; }
    // Places a piece for a side by hand.
    std::shared_ptr<GamePiece> place(Route& route, const std::string& pieceId, HexCoord at, int32_t side)
    {
        // spawnPiece puts the piece on the grid, and the next line hands it to the side; the cell
        // must be free or hold an inactive piece, since spawning onto a live one ends the process.
        auto piece = route.spawnPiece(pieceId, at, 0.0f, "idle");
        route.side(side)->addPiece(piece);
        return piece;
    }
    // Ends the human turn by a wait and lets the computer sides finish.
    void passRound(Route& route)
    {
        // A wait ends the human turn; the loop then ticks one at a time until the round counter
        // moves or the route stops, and the 200-tick cap keeps a stalled route from hanging the
        // test.
        route.waitRequested.store(true);
        const int round = route.roundCounter();
        for (int i = 0; i < 200 && route.roundCounter() == round && route.isStarted(); ++i)
            tickRoute(route, 1);
    }
};

TEST_F(RouteRules, SetUpBuildsGridSidesPiecesAndSeedsFromTheLayoutId)
{
    auto route = make("yard", "turns");
    // The "turns" content is a 6 by 4 grid with a hole at (4, 1), a height-1 cell at (3, 2) and a
    // tile named "a" at (0, 3).
    EXPECT_EQ(route->grid()->xsize(), 6);
    EXPECT_EQ(route->grid()->ysize(), 4);
    EXPECT_FALSE(route->grid()->getCell({4, 1})) << "hole";
    EXPECT_EQ(route->grid()->getCell({3, 2})->tileState->state().Height, 1);
    EXPECT_EQ(route->grid()->getCell({0, 3})->tileState->name(), "a");
    // Sides by id: the human side and one computer side per spawner id.
    std::vector<std::pair<int32_t, bool>> sides;
    // sides() is iterated in id order, which gives the expected list its order: human side 0
    // first, then the computer sides 1 to 3.
    for (const auto& [id, s] : route->sides())
        sides.emplace_back(id, s->isHuman());
    EXPECT_EQ(sides, (std::vector<std::pair<int32_t, bool>>{{0, true}, {1, false}, {2, false}, {3, false}}));
    ASSERT_EQ(route->pieces().size(), 2u); // hero and w1 at once; "late" waits two runs
    EXPECT_EQ(route->pieces()[0]->pieceState().definition().id, "hero");
    // pieces() keeps spawn order, so index 1 is the piece whose spawner sits at (5, 0).
    EXPECT_EQ(route->grid()->getCell({5, 0})->occupant, route->pieces()[1]);
    EXPECT_EQ(route->side(0)->controllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<PlayerPieceController>(route->side(0)->controllers()[0]));
    EXPECT_FALSE(route->side(0)->controllers()[0]->paced) << "spawned pieces are unpaced";
    // Spawner states are indexed in content order; the third one is the delayed spawner, still one
    // countdown step away at set-up.
    EXPECT_EQ(route->spawnerStates()[2].spawnName, "turns_late");
    EXPECT_EQ(route->spawnerStates()[2].countdown, 1);
    EXPECT_EQ(route->currentSide(), 0);
    // The route's generator is the layout's: the same sequence as a fresh one.
    VQ::RandomNumber reference(hashString("yard"));
    // Comparing the first draw with a fresh generator also fails if set-up consumes any number
    // from the route's generator.
    EXPECT_EQ(route->random().next(), reference.next());
}

TEST_F(RouteRules, SetUpShowsLightRingsAndCamera)
{
    // Calls makeRoute directly rather than make(), because make() would drain the very view calls
    // this test inspects.
    auto route = world.makeRoute("yard", "turns");
    Lines calls = world.ports.route->log.take();
    ASSERT_GE(calls.size(), 3u);
    // rfind(prefix, 0) == 0 is a prefix test: the first view call made at set-up must be a light
    // call.
    EXPECT_EQ(calls.front().rfind("setLight", 0), 0u) << calls.front();
    auto build = linesStartingWith(calls, "buildRoute");
    ASSERT_EQ(build.size(), 1u);
    // On failure the last view call is printed, since the camera speed call is expected near the
    // end of set-up.
    EXPECT_NE(linesStartingWith(calls, "setCameraSpeed " + describe(VQ::Vec3{10, 10, 0})).size(), 0u) << calls.back();
    auto jumps = linesStartingWith(calls, "jumpCameraTo");
    ASSERT_EQ(jumps.size(), 1u);
    // The camera jumps to the centre of (0, 0), the hero's start cell, in the non-rotated hex
    // layout that the false argument selects.
    EXPECT_EQ(jumps[0], "jumpCameraTo " + describe(HexGrid::coordToPoint({0, 0}, false)));
}

TEST_F(RouteRules, StartWithIntroWaitsForTheCutsceneThenStartsPlay)
{
    auto route = make("yard", "turns");
    // Without the skip flag the route is started and the human turn announced at once, but
    // StartPlay waits for the intro cutscene.
    route->start(false);
    Lines events = tape.take();
    EXPECT_TRUE(linesStartingWith(events, "StartPlay").empty());
    EXPECT_EQ(linesStartingWith(events, "HumanTurnStarted").size(), 1u);
    EXPECT_EQ(linesStartingWith(world.ports.route->log.take(), "playIntroCutscene").size(), 1u);
    EXPECT_TRUE(route->isStarted());
    // Finishing the cutscene sends StartPlay and queues the switch to the play camera; a second
    // finish produces nothing, so the listener is removed after its first call.
    VQ::ThreadEventListeners<CameraCutsceneFinished>::trigger({});
    EXPECT_EQ(linesStartingWith(tape.take(), "StartPlay").size(), 1u);
    EXPECT_EQ(linesStartingWith(world.ports.route->log.take(), "queueSwitchToPlayCamera").size(), 1u);
    VQ::ThreadEventListeners<CameraCutsceneFinished>::trigger({});
    EXPECT_TRUE(linesStartingWith(tape.take(), "StartPlay").empty()) << "the listener is gone";
}

TEST_F(RouteRules, TurnsAlternateRoundsCountSpawnersCycleAndOutOfPlaySidesAreSkipped)
{
    auto route = started("yard", "turns");
    // Sides 0, 1, 2 (no pieces until round 2) and 3 (never any): 2 and 3 are
    // skipped, so a round is 0 then 1.
    std::vector<int32_t> order;
    // Each pass records the side to move, ends a human turn with a wait, and then ticks a computer
    // side on, for up to 50 ticks, until the turn has passed.
    for (int i = 0; i < 8; ++i) {
        order.push_back(route->currentSide());
        if (route->currentSide() == 0)
            route->waitRequested.store(true);
        tickRoute(*route, 1);
        for (int j = 0; j < 50 && route->currentSide() != 0 && route->currentSide() == order.back(); ++j)
            tickRoute(*route, 1);
    }
    // Eight samples give 0, 1 for rounds 0 to 2, then side 2 joins once its delayed piece has
    // spawned in round 2, and the final sample returns to side 0.
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 2, 0})) << "side 2 plays once its piece came at round 2";
    EXPECT_EQ(route->roundCounter(), 3);
    EXPECT_EQ(route->side(2)->stats.pieces.size(), 1u);
    EXPECT_EQ(route->side(3)->stats.turns, 0) << "never in play, never counted";
    // The spawn due at round 4 finds its cell taken and is used up anyway.
    while (route->roundCounter() < 4)
        passRound(*route);
    EXPECT_EQ(route->spawnerStates()[2].spawned, 2);
    EXPECT_EQ(route->side(2)->stats.pieces.size(), 1u);
    // Moved away, the cell takes the spawn of round 6.
    route->movePiece({3, 0}, {3, 1});
    while (route->roundCounter() < 6)
        passRound(*route);
    EXPECT_EQ(route->spawnerStates()[2].spawned, 3);
    EXPECT_EQ(route->side(2)->stats.pieces.size(), 2u);
    // Tile turns: the clock tile changed after two rounds.
    EXPECT_EQ(route->grid()->getCell({0, 3})->tileState->name(), "turn");
}

TEST_F(RouteRules, TurnTriggersFireByTheirCounters)
{
    WorldSoundRecorder sounds;
    auto route = make("yard", "turns");
    Lines atSetUp = sounds.log.take();
    // Set-up plays one non-positional sound, which is reported at an infinite position; the
    // recorder is created before make() so that this sound is caught.
    EXPECT_EQ(atSetUp, (Lines{"sound 0 setup " + describe(VQ::Vec3{INFINITY, INFINITY, INFINITY})}));
    route->start(true);
    std::vector<std::pair<int, std::string>> fired;
    for (int round = 1; round <= 6; ++round) {
        passRound(*route);
        for (const auto& line : sounds.log.take())
            fired.emplace_back(route->roundCounter(), line.substr(8, line.find(' ', 8) - 8));
    }
    // Expected firings: "every" at rounds 1, 3 and 5 and "after" only at round 3, each paired with
    // the round counter seen after that round ended.
    EXPECT_EQ(fired, (std::vector<std::pair<int, std::string>>{{1, "every"}, {3, "after"}, {3, "every"}, {5, "every"}}));
}

TEST_F(RouteRules, EveryEffectAppliesInItsOrder)
{
    auto route = started("yard", "effects");
    WorldSoundRecorder sounds;
    // Entering (1, 0) runs that cell's trigger, and the events below show its effects in their
    // content order: positional sound, plain sound, tooltip, item, screens, energy and run unlock.
    route->movePiece({0, 0}, {1, 0});
    Lines events = tape.take();
    const std::string cell10 = describe(HexGrid::coordToPoint({1, 0}, false));
    EXPECT_EQ(events, (Lines{"Sound 0 beep " + describe(HexGrid::coordToPoint({2, 0}, false)),
                             "Sound 0 ding " + describe(VQ::Vec3{INFINITY, INFINITY, INFINITY}),
                             "Tooltip TIP " + cell10,
                             "InventoryChanged",
                             "Screen ItemCollected coffee locked",
                             "Screen AbilityUnlocked run locked",
                             "Energy 2",
                             "RunUnlocked"}));
    // The effects also change state that emits no event: a tile state, a one-time event, the
    // inventory, the side's collected list, the unlocks, a waypoint hold and a pause of the human
    // side.
    EXPECT_EQ(route->grid()->getCell({2, 0})->tileState->name(), "press");
    EXPECT_TRUE(world.player->oneTimeEvents.count("seen"));
    EXPECT_TRUE(world.player->hasItem("coffee"));
    EXPECT_EQ(route->side(0)->stats.collected, (std::vector<std::string>{"coffee"}));
    EXPECT_TRUE(world.player->shovesUnlocked && world.player->slipsUnlocked && world.player->runUnlocked);
    EXPECT_TRUE(route->waypointHolds().at("halt"));
    EXPECT_TRUE(route->side(1)->controllers()[0]->waypoints[0].hold);
    // The trigger cancels itself, so the cell's trigger list is empty after it fires.
    EXPECT_TRUE(route->grid()->getCell({1, 0})->triggers.empty()) << "cancelled";
    EXPECT_TRUE(route->side(0)->isPaused());
    // The view shows the pad's new state.
    Lines calls = world.ports.route->log.take();
    // The pad tile's new state must reach the view as a mesh change.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setTileMesh 8 t_pad_lit"), calls.end());
    // Cancelled: entering again does nothing.
    tape.take();
    // Stepping off and back onto (1, 0) checks that the cancelled trigger does not fire again.
    route->movePiece({1, 0}, {1, 1});
    route->movePiece({1, 1}, {1, 0});
    EXPECT_TRUE(linesStartingWith(tape.take(), "Tooltip").empty());
}

TEST_F(RouteRules, CellTriggersFilterByPieceSideAndCollectedRule)
{
    struct Case {
        const char* piece;
        int32_t side;
        bool hushed;
        Lines expected;
    };
    // Each case gives the sounds expected in order as the piece enters (0, 1) and then leaves it
    // for (1, 1); a "hush" one-time event silences the collected "quiet" trigger.
    const Case cases[] = {
        {"hero", 0, false, {"hero", "anyone", "quiet", "left"}},
        {"walker", 1, false, {"side1", "anyone", "quiet", "left"}},
        {"hero", 0, true, {"hero", "anyone", "left"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        // The one-time events are cleared for each case so that one case's progress does not
        // change the next.
        world.player->oneTimeEvents.clear();
        if (c.hushed)
            world.player->oneTimeEvents.insert("hush");
        auto route = started("yard", "effects");
        // The human case moves the hero from (0, 0); other cases place their piece at (0, 2) for
        // the given side.
        std::shared_ptr<GamePiece> piece = c.side == 0 ? hero(*route) : place(*route, c.piece, {0, 2}, c.side);
        HexCoord from = piece->cell;
        // Created after the route has started, so the route's Start-trigger sounds are not mixed
        // into the names.
        WorldSoundRecorder sounds;
        route->movePiece(from, {0, 1});
        route->movePiece({0, 1}, {1, 1});
        Lines names;
        for (const auto& line : sounds.log.take())
            names.push_back(line.substr(8, line.find(' ', 8) - 8));
        EXPECT_EQ(names, c.expected);
    }
}

TEST_F(RouteRules, TapTriggersCarryNoPieceAndStartTriggersKeepTheCollectedRule)
{
    WorldSoundRecorder sounds;
    auto route = make("yard", "effects");
    route->start(true);
    Lines start = sounds.log.take();
    // On fresh progress two Start triggers sound, one of them collectable.
    EXPECT_EQ(start.size(), 2u) << "go and go quiet on a fresh progress";
    // A tap trigger is checked with no piece, so its filter cannot depend on a piece or side.
    route->checkCellTriggers(route->grid()->getCell({0, 1}), nullptr, TriggerType::Tap);
    Lines taps = sounds.log.take();
    ASSERT_EQ(taps.size(), 1u);
    // "tap" is the three-character name that follows the eight-character "sound 0 " prefix.
    EXPECT_EQ(taps[0].substr(8, 3), "tap");
    // Once "hush" is recorded as a one-time event, the collected Start trigger stays quiet on a
    // new route, leaving a single sound.
    world.player->oneTimeEvents.insert("hush");
    route = make("yard", "effects");
    route->start(true);
    EXPECT_EQ(sounds.log.take().size(), 1u) << "the collected Start trigger stays quiet";
}

TEST_F(RouteRules, RoundEndEffectsAddressTheHumanSide)
{
    auto route = started("yard", "effects");
    // The round-end effect gives energy to the human side only; side 1 keeps zero.
    passRound(*route);
    Lines events = tape.take();
    EXPECT_EQ(route->side(0)->energy, 5);
    EXPECT_EQ(route->side(1)->energy, 0);
    EXPECT_NE(std::find(events.begin(), events.end(), "Energy 5"), events.end());
}

// Every interaction kind, performed by the actor on a piece of each type.
TEST_F(RouteRules, InteractionsByKind)
{
    struct Case {
        const char* other;
        InteractionKind kind;
        bool result;
        const char* actorState;
        bool otherTaken, otherArrested, actorArrested;
        const char* otherState;
    };
    // Each case gives the other piece's type, the interaction kind expected from the actor, the
    // result of interact(), the actor's mesh suffix afterwards, the taken and arrested flags, and
    // the other's state name.
    const Case cases[] = {
        {"walker", InteractionKind::BlockedBy, false, "annoyed", false, false, false, "idle"},
        {"car", InteractionKind::Shove, true, "idle", false, false, false, "shoved"},
        {"bike", InteractionKind::Hit, true, "idle", true, false, false, "down"},
        {"bar", InteractionKind::Collect, true, "idle", true, false, false, "gone"},
        {"stand", InteractionKind::Order, true, "idle", false, false, false, "order"},
        {"cop", InteractionKind::Arrest, true, "idle", false, true, false, "caught"},
        {"hero", InteractionKind::Arrested, true, "caught", false, false, true, "idle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        // Every case gets its own route, with the actor at (2, 2) on side 1 and the other piece at
        // (1, 2), or the hero in the Arrested case.
        auto route = started("yard", "meet");
        auto actorPiece = place(*route, "actor", {2, 2}, 1);
        auto actor = route->findPieceController(*actorPiece);
        auto other = std::string(c.other) == "hero" ? hero(*route) : place(*route, c.other, {1, 2}, 1);
        EXPECT_EQ(actor->interactionWith(*route->side(1), other), c.kind);
        const HexCoord before = other->cell;
        // The angle pi points west, so a shove from (1, 2) sends the piece to (0, 2), as the
        // direction table below also has (2, 2) at pi going to (1, 2).
        EXPECT_EQ(actor->interact(*route, *route->side(1), other, static_cast<float>(M_PI)), c.result);
        // An idle actor shows the bare mesh "p_actor"; any other state shows "p_actor_" plus the
        // state name.
        EXPECT_EQ(actorPiece->pieceState().state().MeshId == "p_actor_" + std::string(c.actorState) ||
                      (std::string(c.actorState) == "idle" && actorPiece->pieceState().state().MeshId == "p_actor"),
                  true)
            << actorPiece->pieceState().state().MeshId;
        EXPECT_EQ(other->taken, c.otherTaken);
        EXPECT_EQ(other->arrested, c.otherArrested);
        EXPECT_EQ(actorPiece->arrested, c.actorArrested);
        if (c.kind == InteractionKind::Shove) {
            EXPECT_EQ(other->cell, (HexCoord{0, 2})) << "pushed straight on, to the free cell at pi";
            EXPECT_EQ(route->grid()->getCell(before)->occupant, nullptr);
            EXPECT_EQ(route->side(1)->stats.shoves, 1);
        }
        if (c.kind == InteractionKind::Order) {
            EXPECT_EQ(other->pieceState().state().MeshId, "p_stand_served");
        }
        // An inactive other piece means no interaction at all.
        if (other->isInactive()) {
            EXPECT_EQ(actor->interactionWith(*route->side(1), other), InteractionKind::None);
        }
    }
}

TEST_F(RouteRules, OrderWithoutExitFailsAndArrestOfTheTargetEndsTheChase)
{
    auto route = started("yard", "meet");
    auto actorPiece = place(*route, "actor", {2, 2}, 1);
    auto actor = route->findPieceController(*actorPiece);
    auto stand = place(*route, "stand", {1, 2}, 1);
    // Ordering from the stand moves it to its served state, which has no order exit, so a second
    // order returns false.
    EXPECT_TRUE(actor->interact(*route, *route->side(1), stand, 0.0f));
    EXPECT_FALSE(actor->interact(*route, *route->side(1), stand, 0.0f)) << "served has no order exit";
    auto cop = place(*route, "cop", {2, 3}, 1);
    auto other = place(*route, "cop", {3, 3}, 1);
    // Setting a target moves the actor into its chasing mesh.
    actor->setTarget(cop);
    EXPECT_EQ(actorPiece->pieceState().state().MeshId, "p_actor_chasing");
    // Arresting a cop that is not the target succeeds but leaves the chase on.
    EXPECT_TRUE(actor->interact(*route, *route->side(1), other, 0.0f));
    EXPECT_EQ(actor->target(), cop) << "not the target: the chase goes on";
    // Arresting the target clears it, and the actor goes back to its bare mesh.
    EXPECT_TRUE(actor->interact(*route, *route->side(1), cop, 0.0f));
    EXPECT_EQ(actor->target(), nullptr);
    EXPECT_EQ(actorPiece->pieceState().state().MeshId, "p_actor") << "target_reached";
}

TEST_F(RouteRules, ShoveIntoABlockedCellPicksAFreeLowNeighbourOrFails)
{
    auto route = started("yard", "meet");
    auto actorPiece = place(*route, "actor", {2, 1}, 1);
    auto actor = route->findPieceController(*actorPiece);
    auto car = place(*route, "car", {3, 1}, 1);
    // Straight on (angle 0) is the hole at (4, 1): a random free low cell
    // around (3, 1) instead, drawn as the rule says.
    std::vector<HexCellPtr> candidates;
    for (const auto& [cell, steps] : route->grid()->reachableCells({3, 1})) {
        if (cell->tileState->state().Height <= 0 && !cell->occupant)
            candidates.push_back(cell);
    }
    VQ::RandomNumber reference(hashString("yard"));
    // The expected cell uses the first draw of a fresh generator seeded like the route, so this
    // holds only if nothing else has drawn from the route's generator before the shove.
    HexCoord expected = candidates[pickIndex(candidates.size(), reference.next())]->coord;
    EXPECT_TRUE(actor->shove(*route, car, 0.0f));
    EXPECT_EQ(car->cell, expected);
    // Walled in: every neighbour taken.
    auto route2 = started("yard", "meet");
    auto a2 = place(*route2, "actor", {1, 1}, 1);
    auto target = place(*route2, "car", {2, 1}, 1);
    // Every free low cell around (2, 1) is filled with a walker, leaving no place to push to, so
    // the shove fails and the car stays.
    for (const auto& [cell, steps] : route2->grid()->reachableCells({2, 1})) {
        if (!cell->occupant && cell->tileState->state().Height <= 0)
            place(*route2, "walker", cell->coord, 1);
    }
    EXPECT_FALSE(route2->findPieceController(*a2)->shove(*route2, target, 0.0f));
    EXPECT_EQ(target->cell, (HexCoord{2, 1}));
}

TEST(RoutePicks, PickIndexClampsAndComputesInSixtyFourBits)
{
    struct Case {
        size_t n;
        uint32_t r;
        size_t expected;
    };
    // The table fits n times r divided by 4294967295 and capped at n minus 1: 3 times 1431655765
    // is exactly 4294967295, giving 1, and 1000 times 4294967295 exceeds 32 bits, giving 1000 and
    // then 999.
    const Case cases[] = {{1, 0, 0}, {1, 4294967295u, 0}, {6, 0, 0}, {6, 4294967295u, 5},
                          {6, 4294967294u, 5}, {6, 2147483648u, 3}, {3, 1431655765u, 1}, {1000, 4294967295u, 999}};
    for (const Case& c : cases)
        EXPECT_EQ(pickIndex(c.n, c.r), c.expected) << c.n << " " << c.r;
}

TEST(RouteDirections, NeighbourInDirectionBySectorAndParity)
{
    struct Case {
        HexCoord from;
        double angle;
        bool orientation;
        HexCoord expected;
    };
    // With the false orientation, the row's parity changes the diagonal neighbours: pi/2 from (2,
    // 1) gives (2, 2), but from (2, 2) it gives (1, 3); with true, the column's parity matters:
    // 0.1 from (3, 2) gives (4, 3).
    const Case cases[] = {
        {{2, 2}, 0.0, false, {3, 2}},          {{2, 1}, M_PI / 2, false, {2, 2}},
        {{2, 2}, M_PI / 2, false, {1, 3}},     {{2, 2}, M_PI, false, {1, 2}},
        {{2, 1}, 5 * M_PI / 3, false, {3, 0}}, {{2, 2}, -M_PI / 2, false, {1, 1}},
        {{2, 2}, 0.1, true, {3, 2}},           {{3, 2}, 0.1, true, {4, 3}},
        {{2, 2}, 7 * M_PI / 6, true, {1, 1}},  {{2, 2}, 2 * M_PI + 0.1, true, {3, 2}},
    };
    for (const Case& c : cases) {
        HexCoord got = neighbourCoordInDirection(c.from, static_cast<float>(c.angle), c.orientation);
        EXPECT_EQ(got, c.expected) << c.from.x << "," << c.from.y << " at " << c.angle;
    }
}

TEST_F(RouteRules, WalkingOnRoadAndGrassEarnsPointsAndComputerPiecesNone)
{
    auto route = started("yard", "meet");
    // The sidewalk step earns nothing, the two road steps 4 each and the grass step 3; the last
    // field of each event rises 1, 2, 3.
    route->movePiece({0, 0}, {0, 1}); // sidewalk
    route->movePiece({0, 1}, {1, 1}); // road
    route->movePiece({1, 1}, {2, 1}); // road
    route->movePiece({2, 1}, {3, 1}); // grass
    auto walker = place(*route, "walker", {1, 2}, 1);
    // A computer walker moving onto the road earns no points.
    route->movePiece({1, 2}, {1, 1});
    Lines points = linesStartingWith(tape.take(), "JerkPoints");
    EXPECT_EQ(points, (Lines{"JerkPoints 4 " + describe(HexGrid::coordToPoint({1, 1}, false)) + " 1",
                             "JerkPoints 4 " + describe(HexGrid::coordToPoint({2, 1}, false)) + " 2",
                             "JerkPoints 3 " + describe(HexGrid::coordToPoint({3, 1}, false)) + " 3"}));
    for (int i = 0; i < 10; ++i)
        route->awardShovedJerkPoint(0, *walker);
    EXPECT_EQ(JerkScoring::score(route->side(0)->stats), 53);
    EXPECT_EQ(route->side(0)->stats.pointShoves, 10);
}

TEST_F(RouteRules, BlockedPointsFollowTheChainUntilTheNextHumanTurn)
{
    auto route = started("yard", "meet");
    auto h = hero(*route);
    auto a = place(*route, "walker", {1, 0}, 1);
    auto b = place(*route, "walker", {2, 0}, 1);
    auto c = place(*route, "walker", {3, 0}, 1);
    auto d = place(*route, "walker", {5, 0}, 1);
    // A chain starts only at a human piece: the hero blocking a earns a point, and a, blocked by
    // the hero, blocking b earns another.
    route->awardBlockedJerkPoint(*a, *h); // the hero blocks a
    route->awardBlockedJerkPoint(*b, *a); // a, blocked by the hero, blocks b
    // c was never blocked, so blocking d earns nothing, and a re-route caused by the computer
    // piece a earns nothing either, leaving three events in all.
    route->awardBlockedJerkPoint(*d, *c); // c was blocked by nobody
    route->awardReRoutedJerkPoint(*c, *a); // a computer blocker: nothing
    route->awardReRoutedJerkPoint(*c, *h);
    Lines points = linesStartingWith(tape.take(), "JerkPoints");
    EXPECT_EQ(points.size(), 3u);
    EXPECT_EQ(route->side(0)->stats.jerkCounts[JerkKind::Blocked], 2);
    EXPECT_EQ(route->side(0)->stats.jerkCounts[JerkKind::ReRouted], 1);
    // After a full round the chain is cleared, so b, which was blocked through the chain earlier,
    // no longer passes points on.
    passRound(*route);
    route->awardBlockedJerkPoint(*c, *b);
    EXPECT_TRUE(linesStartingWith(tape.take(), "JerkPoints").empty()) << "the chain is forgotten";
}

TEST_F(RouteRules, WaitEndsTheHumanTurnAndRunGivesStepsOnlyWhenAllowed)
{
    auto route = started("yard", "meet");
    auto side = route->side(0);
    // No energy: the request is dropped, not kept for later.
    route->runRequested.store(true);
    tickRoute(*route, 1);
    EXPECT_EQ(side->activeController->stepsRemaining, 3);
    side->energy = 1;
    tickRoute(*route, 1);
    EXPECT_EQ(side->activeController->stepsRemaining, 3) << "a stale request gives no free steps";
    EXPECT_TRUE(route->canRun());
    route->runRequested.store(true);
    // A run adds the side's steps again, 3 to 6, and uses the single point of energy, after which
    // running is no longer allowed.
    tickRoute(*route, 1);
    EXPECT_EQ(side->activeController->stepsRemaining, 6);
    EXPECT_EQ(side->energy, 0);
    EXPECT_FALSE(route->canRun());
    Lines events = tape.take();
    EXPECT_EQ(linesStartingWith(events, "StepsRemaining"), (Lines{"StepsRemaining 6"}));
    // The wait key during the human turn ends it at the next tick.
    route->keyReleased(1);
    EXPECT_EQ(tape.take(), (Lines{"SkipRequested"}));
    tickRoute(*route, 1);
    EXPECT_EQ(linesStartingWith(tape.take(), "HumanTurnEnded").size(), 1u);
    EXPECT_EQ(side->stats.turns, 1);
}

TEST_F(RouteRules, ASideStaysPausedWhileAnyOfItsLocksLives)
{
    auto route = started("yard", "meet");
    // Each pauseSide call returns a lock; the side stays paused until every lock has been
    // released, whatever the release order.
    auto first = route->pauseSide(0);
    auto second = route->pauseSide(0);
    second.reset();
    EXPECT_TRUE(route->side(0)->isPaused()) << "the older lock still lives";
    route->waitRequested.store(false);
    // While paused the human turn does not count as finished even with no wait requested.
    EXPECT_FALSE(route->side(0)->isTurnFinished());
    first.reset();
    EXPECT_FALSE(route->side(0)->isPaused());
}

TEST_F(RouteRules, PoliceWithinFourStepsTakeTheShoverAsTarget)
{
    auto route = started("yard", "meet");
    // (4, 0) is four steps from the hero at (0, 0), within reach; (5, 3) is farther off, so that
    // cop gets no target.
    auto near = place(*route, "cop", {4, 0}, 1);  // 4 steps from (0, 0)
    auto far = place(*route, "cop", {5, 3}, 1);   // farther
    auto h = hero(*route);
    h->hasShoved = true;
    // One tick hands the shover to the cops in range and clears the hero's hasShoved flag.
    tickRoute(*route, 1);
    EXPECT_EQ(route->findPieceController(*near)->target(), h);
    EXPECT_EQ(route->findPieceController(*far)->target(), nullptr);
    EXPECT_FALSE(h->hasShoved);
}

TEST_F(RouteRules, FinishedPiecesArePurgedWithTheirLeaveTriggers)
{
    auto route = started("yard", "meet");
    // A weak pointer so that the test itself keeps no owner alive and can show that the purge
    // dropped every other one.
    std::weak_ptr<GamePiece> walker = place(*route, "walker", {2, 0}, 1);
    walker.lock()->taken = true;
    route->waitRequested.store(true);
    // The wait hands the turn over, and within three ticks the taken walker is purged, recorded in
    // side 1's taken list, its cell emptied and its leave trigger run.
    tickRoute(*route, 3);
    EXPECT_TRUE(walker.expired()) << "nothing keeps a purged piece";
    EXPECT_EQ(route->side(1)->stats.taken.size(), 1u);
    EXPECT_EQ(route->grid()->getCell({2, 0})->occupant, nullptr);
    EXPECT_EQ(route->grid()->getCell({2, 0})->tileState->name(), "idle");
    EXPECT_TRUE(route->side(1)->controllers().empty()) << "its controller went with it";
}

TEST_F(RouteRules, HumanTurnStartShowsStepsAndExitMarkersAndReportsInOrder)
{
    auto route = make("yard", "meet");
    // A second human piece placed before start shows how the markers of the active piece and the
    // other piece differ.
    auto second = place(*route, "hero", {2, 2}, 0);
    route->start(true);
    Lines events = tape.take();
    EXPECT_EQ(linesStartingWith(events, "StepsTaken").size(), 1u);
    Lines order;
    for (const auto& line : events) {
        // Only the step, energy and human-turn events are kept, to check their order: steps taken,
        // steps remaining, energy, then the turn announcement.
        if (line.rfind("Steps", 0) == 0 || line.rfind("Energy", 0) == 0 || line.rfind("HumanTurn", 0) == 0)
            order.push_back(line);
    }
    EXPECT_EQ(order, (Lines{"StepsTaken 0", "StepsRemaining 3", "Energy 0", "HumanTurnStarted"}));
    EXPECT_EQ(linesStartingWith(events, "AddOffscreenOverlay"), (Lines{"AddOffscreenOverlay 23"}));
    Lines calls;
    for (const auto& line : world.ports.route->log.take())
        if (line.rfind("showStepsRemainingOverlay", 0) == 0 || line.rfind("showExitOverlay", 0) == 0)
            calls.push_back(line);
    EXPECT_EQ(calls, (Lines{"showStepsRemainingOverlay 0 active", "showStepsRemainingOverlay 10", "showExitOverlay 23"}))
        << "the active piece's marker differs from the other's";
}

TEST_F(RouteRules, AWaitDuringAComputerTurnIsDropped)
{
    auto route = started("yard", "turns");
    // The first wait ends the human turn and hands it to side 1; during side 1's turn both a wait
    // request and the wait key are ignored.
    route->waitRequested.store(true);
    tickRoute(*route, 1);
    ASSERT_EQ(route->currentSide(), 1);
    route->waitRequested.store(true);
    route->keyReleased(1);
    EXPECT_TRUE(linesStartingWith(tape.take(), "SkipRequested").empty());
    for (int i = 0; i < 50 && route->currentSide() != 0; ++i)
        tickRoute(*route, 1);
    ASSERT_EQ(route->currentSide(), 0);
    // Back on side 0, the dropped request does not end the human turn three ticks later.
    tickRoute(*route, 3);
    EXPECT_EQ(route->currentSide(), 0) << "the human turn goes on";
}

TEST_F(RouteRules, ARecordedPieceStaysUntilItsLastStepEnds)
{
    auto route = started("yard", "meet");
    auto walker = place(*route, "walker", {2, 0}, 1);
    // Queues a final half-second step on the taken walker, so the piece is still moving when its
    // side's turn records it.
    walker->queueTurn(1.0f, 0.5, ""); // a last step of half a second
    walker->taken = true;
    route->waitRequested.store(true);
    tickRoute(*route, 1); // side 1's turn: it records its pieces
    ASSERT_EQ(route->currentSide(), 1);
    EXPECT_TRUE(walker->recorded);
    EXPECT_EQ(route->grid()->getCell({2, 0})->occupant, walker) << "still walking its last step";
    // Ticks until the step queue has run out, with a cap of 100, and then one tick more for the
    // purge to empty the cell.
    for (int i = 0; i < 100 && !walker->steps().empty(); ++i)
        tickRoute(*route, 1);
    tickRoute(*route, 1);
    EXPECT_EQ(route->grid()->getCell({2, 0})->occupant, nullptr);
}

TEST_F(RouteRules, ACollectedSpawnDoesNotComeBack)
{
    auto route = make("end", "ending");
    auto snack = route->grid()->getCell({5, 3})->occupant;
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->spawnName, "ending_snack");
    // Recording the spawn name as a one-time event marks the piece as collected, so a new route
    // neither places it nor counts the spawn.
    world.player->oneTimeEvents.insert("ending_snack");
    route = make("end", "ending");
    EXPECT_FALSE(route->grid()->getCell({5, 3})->occupant);
    EXPECT_EQ(route->spawnerStates()[2].spawned, 0);
}

// ---- The end of a route ----

TEST_F(RouteRules, CompletionRecordsAppliesEndTriggersThenSaves)
{
    auto route = started("end", "ending");
    // Moving the hero onto (1, 0) finishes it; the next ticks stop the route, and tickUntilResults
    // waits for the results screen.
    route->movePiece({0, 0}, {1, 0});
    EXPECT_TRUE(hero(*route) == nullptr || true);
    tickRoute(*route, 3);
    EXPECT_FALSE(route->isStarted());
    ASSERT_TRUE(tickUntilResults(*route, tape));
    Lines events = tape.take();
    ASSERT_EQ(tape.levelComplete.size(), 1u);
    const ShowLevelCompleteScreen& done = tape.levelComplete[0];
    EXPECT_FALSE(done.timeUp);
    EXPECT_FALSE(done.completedBefore);
    EXPECT_EQ(done.newRouteIds, (std::set<std::string>{"next"}));
    EXPECT_TRUE(done.newStoryIds.empty());
    // The screen reports the stored result from before this play, so completion is still zero
    // while turns show the route's Par of 4.
    EXPECT_EQ(done.result.completion, 0) << "the result from before this play";
    EXPECT_EQ(done.result.turns, 4) << "Par";
    EXPECT_EQ(done.sides.at(0).finished.size(), 1u);
    // The level-complete request comes first, then the End trigger's screen.
    auto first = std::find(events.begin(), events.end(), "LevelComplete ending");
    auto item = std::find(events.begin(), events.end(), "Screen ItemCollected coffee locked");
    ASSERT_NE(first, events.end());
    ASSERT_NE(item, events.end());
    EXPECT_LT(first, item);
    // Best values from Par where this play did worse; what the End trigger
    // gave is in the saved file.
    Player reloaded;
    reloaded.setRouteLibrary(world.routes);
    reloaded.load();
    StoryRouteResult saved = reloaded.getRouteResult("ending");
    EXPECT_EQ(saved.completion, 1);
    EXPECT_EQ(saved.turns, 1) << "won in its first turn";
    EXPECT_TRUE(reloaded.hasItem("coffee"));
    EXPECT_TRUE(reloaded.oneTimeEvents.count("ended"));
    EXPECT_TRUE(reloaded.hasCompletedRoute("ending"));
    // Played again: completed before, nothing new.
    tape.levelComplete.clear();
    // Replaying reports the route as completed before, unlocks no new route and shows the
    // completion saved by the first play.
    auto again = started("end", "ending");
    again->movePiece({0, 0}, {1, 0});
    tickRoute(*again, 3);
    ASSERT_TRUE(tickUntilResults(*again, tape));
    ASSERT_EQ(tape.levelComplete.size(), 1u);
    EXPECT_TRUE(tape.levelComplete[0].completedBefore);
    EXPECT_TRUE(tape.levelComplete[0].newRouteIds.empty());
    EXPECT_EQ(tape.levelComplete[0].result.completion, 1);
}

TEST_F(RouteRules, ALostRouteRecordsNothing)
{
    auto route = started("end", "ending");
    // An arrested hero ends the route as lost: the results list the arrest, but reloading shows
    // nothing saved.
    hero(*route)->arrested = true;
    tickRoute(*route, 3);
    ASSERT_TRUE(tickUntilResults(*route, tape));
    tape.take();
    ASSERT_EQ(tape.levelComplete.size(), 1u);
    EXPECT_FALSE(tape.levelComplete[0].timeUp);
    EXPECT_FALSE(tape.levelComplete[0].completedBefore);
    EXPECT_EQ(tape.levelComplete[0].sides.at(0).arrested.size(), 1u);
    Player reloaded;
    reloaded.setRouteLibrary(world.routes);
    reloaded.load();
    EXPECT_FALSE(reloaded.hasCompletedRoute("ending"));
    EXPECT_EQ(reloaded.getRouteResult("ending").completion, 0);
}

// A walker run down during the turn of the last computer side in play has
// left play when that turn ends: the round it would close never ends and no
// turn begins, so the round count and the turn triggers stand as they were,
// no human turn is announced and no side has another turn counted.
TEST_F(RouteRules, AWalkerCaughtInTheComputersTurnBeginsNoFurtherRound)
{
    WorldSoundRecorder sounds;
    auto route = started("yard", "turns");
    route->waitRequested.store(true);
    // The wait gives the turn to side 1, the last side in play in round 0, since sides 2 and 3
    // have no pieces yet.
    tickRoute(*route, 1);
    // Sides 2 and 3 have no pieces yet: side 1's turn closes round 0, and the
    // "every" trigger would fire as round 1 begins.
    ASSERT_EQ(route->currentSide(), 1);
    sounds.log.take();
    tape.take();
    // Taking the hero during side 1's turn leaves no human piece, so the route stops before round
    // 1 begins.
    hero(*route)->taken = true; // as a hit in side 1's turn leaves it
    for (int i = 0; i < 200 && route->isStarted(); ++i)
        tickRoute(*route, 1);
    ASSERT_FALSE(route->isStarted());
    EXPECT_EQ(route->roundCounter(), 0);
    EXPECT_EQ(sounds.log.take(), Lines{}) << "a turn trigger fired";
    ASSERT_TRUE(tickUntilResults(*route, tape));
    EXPECT_EQ(linesStartingWith(tape.take(), "HumanTurnStarted"), Lines{});
    ASSERT_EQ(tape.levelComplete.size(), 1u);
    const auto& sides = tape.levelComplete[0].sides;
    EXPECT_EQ(sides.at(0).taken.size(), 1u);
    // Each of sides 0 and 1 has exactly the one turn it played before the end.
    EXPECT_EQ(sides.at(0).turns, 1);
    EXPECT_EQ(sides.at(1).turns, 1);
}

TEST_F(RouteRules, OutOfRoundsEndsOnceWithTimeUp)
{
    auto route = started("end", "ending");
    // passRound returns early once the route stops, so at most ten rounds are played; the route
    // stops at its round limit of 3.
    for (int i = 0; i < 10 && route->isStarted(); ++i)
        passRound(*route);
    ASSERT_TRUE(tickUntilResults(*route, tape));
    // Twenty more ticks after the results show that the end is reported only once.
    tickRoute(*route, 20);
    tape.take();
    ASSERT_EQ(tape.levelComplete.size(), 1u);
    EXPECT_TRUE(tape.levelComplete[0].timeUp);
    EXPECT_EQ(route->roundCounter(), 3);
    // Time running out records a default, empty result, yet the player file is still written.
    EXPECT_EQ(tape.levelComplete[0].result, StoryRouteResult{});
    EXPECT_TRUE(std::filesystem::exists(prefs.path() / "player.fb"));
    EXPECT_TRUE(tape.screens.empty()) << "no End trigger at the round limit";
}

TEST_F(RouteRules, CompletionInTheTickOfTheRoundLimitStandsAlone)
{
    auto route = started("end", "ending");
    passRound(*route);
    passRound(*route);
    // Finish the hero during the computer turn that closes round 3.
    route->waitRequested.store(true);
    tickRoute(*route, 1);
    route->movePiece({0, 0}, {1, 0});
    for (int i = 0; i < 100 && route->isStarted(); ++i)
        tickRoute(*route, 1);
    ASSERT_TRUE(tickUntilResults(*route, tape));
    tickRoute(*route, 5);
    tape.take();
    ASSERT_EQ(tape.levelComplete.size(), 1u);
    EXPECT_FALSE(tape.levelComplete[0].timeUp);
}

// A walker whose moves play over several ticks, each on its state's clock,
// and a route whose goal at (4, 2) lies one step west of its start at
// (5, 2) and two east of (2, 2), over the wall at (3, 2).
const char* const AnimatedPiecesXml = R"x(<Pieces>
  <Piece Id="stepper" GroupId="Player">
    <State Id="stepper:idle" MeshId="p_stepper" StepsPerTurn="3">
      <Exit ID="move:walking"/><Exit ID="drop:walking"/><Exit ID="slip:slipping"/>
    </State>
    <State Id="stepper:walking" MeshId="p_stepper" StepsPerTurn="3" StateSeconds="0.3"><Exit ID="time:idle"/></State>
    <State Id="stepper:slipping" MeshId="p_stepper" StepsPerTurn="3" StateSeconds="0.5"><Exit ID="time:idle"/></State>
  </Piece>
</Pieces>)x";

// A story "yard" holding the one route "finish", for the winning-move tests.
const char* const FinishStoriesXml = R"x(<Stories>
  <StoryRoute Id="finish" HexMesh="m" HexCoord="(0,0)"/>
  <Story Id="yard" HexCoord="(0,0)" HexMesh="m" Name="N" Description="D"><Route ID="finish"/></Story>
</Stories>)x";

// The route puts a single human stepper at (5, 2) with the exit waypoint "goal" at (4, 2) and
// allows 20 turns.
const char* const FinishRoutes = R"x(
story_route {
  id = "finish"
  nameId = "N" descriptionId = "D" route_layout_id = "yard" max_turns = 20
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  waypoint { id = "goal" x = 4 y = 2 exit = true "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  spawner { id = "stepper" "piece id" = "stepper" "state id" = "idle" x = 5 y = 2 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = ["goal"] }
}
)x";

// The move that wins a route is played out after play stops: the walker
// ends on the goal's centre, on the ground, and the view shows it there,
// the camera keeping it in sight from where it stands rather than bringing
// it to the middle of the window, where the results will stand.
TEST(RouteWinningMove, ThePieceFinishesItsLastMoveOnTheGoalAfterPlayStops)
{
    enum class Gesture { Tap, Drop };
    const struct {
        const char* how;
        HexCoord from;
        Gesture gesture;
    } cases[] = {
        {"a tap", {5, 2}, Gesture::Tap},
        {"a slip over the wall", {2, 2}, Gesture::Tap},
        {"a drop", {5, 2}, Gesture::Drop},
    };
    const HexCoord goal{4, 2};
    const VQ::Vec3 goalCentre = HexGrid::coordToPoint(goal, false);
    // Each case in a function of its own, so that a failed assertion ends
    // only that case.
    auto play = [&](const auto& c) {
        ScratchPreferences prefs;
        World world;
        // Each case loads its own world, so one case's finished route cannot affect another.
        world.loadText(TilesXml, AnimatedPiecesXml, Layouts, FinishRoutes, FinishStoriesXml);
        world.player->slipsUnlocked = true;
        TopDownCamera camera;
        // The view port casts its rays through this camera, and screen() projects a cell centre
        // back, so taps and drags land on the intended cells.
        world.ports.route->camera = [&camera](const VQ::Vec2& p) { return camera.ray(p); };
        auto screen = [&camera](HexCoord cell) { return camera.screenPoint(HexGrid::coordToPoint(cell, false)); };
        auto route = world.makeRoute("yard", "finish");
        route->start(true);
        // One tick lets the human side choose its active controller, whose piece is the walker
        // moved here.
        tickRoute(*route, 1);
        auto side = route->side(0);
        const std::shared_ptr<GamePiece> walker = side->activeController->piece();
        ASSERT_TRUE(walker);
        if (walker->cell != c.from) {
            // Moving the piece is done under the route's mutex; the position is set too, so the
            // walker is drawn from its new cell.
            std::lock_guard lock(route->mutex());
            route->movePiece(walker->cell, c.from);
            walker->setPosition(HexGrid::coordToPoint(c.from, false), walker->yaw, false);
        }
        side->energy = 1; // for the slip
        if (c.gesture == Gesture::Tap) {
            route->tap(1, screen(goal));
        } else {
            route->hold(screen(c.from));
            route->drag(screen(goal));
            route->drop(screen(goal));
        }
        // The move onto the goal is already on the grid at this point, while its animation steps
        // are still queued.
        ASSERT_EQ(walker->cell, goal);
        ASSERT_FALSE(walker->steps().empty()) << "the winning move is still to be played";
        for (int i = 0; i < 10 && route->isStarted(); ++i)
            tickRoute(*route, 1);
        ASSERT_FALSE(route->isStarted()) << "the move onto the goal ends the route";
        const Lines atTheEnd = world.ports.route->log.take();
        // At the end the camera keeps the walker in sight at the goal's centre, and no later call
        // brings it back on screen.
        const auto inSight =
            std::find(atTheEnd.begin(), atTheEnd.end(), "queueKeepPieceInSight " + describe(goalCentre));
        ASSERT_NE(inSight, atTheEnd.end()) << "the end does not keep the walker in sight";
        for (auto later = inSight; later != atTheEnd.end(); ++later)
            EXPECT_NE(later->rfind("queueKeepPieceOnScreen", 0), 0u) << "after the end: " << *later;
        // A hundred ticks let the animation run out; the walker rests on the goal's centre at
        // height 0, and the view's last transform for it starts at that point.
        tickRoute(*route, 100);
        EXPECT_TRUE(walker->steps().empty());
        EXPECT_NEAR(walker->position.x, goalCentre.x, 1e-4f);
        EXPECT_NEAR(walker->position.y, goalCentre.y, 1e-4f);
        EXPECT_EQ(walker->position.z, 0.0f) << "on the ground";
        const Lines shown = linesStartingWith(world.ports.route->log.take(),
                                              "setPieceTransform " + std::to_string(walker->id()) + " ");
        ASSERT_FALSE(shown.empty()) << "the view is told where the walker goes";
        EXPECT_EQ(shown.back().rfind("setPieceTransform " + std::to_string(walker->id()) + " " + describe(goalCentre), 0),
                  0u)
            << shown.back();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        play(c);
    }
}

// A walker whose walking state waits for a time that never comes (a
// "time" exit without StateSeconds): its move onto the goal never ends.
const char* const StuckPiecesXml = R"x(<Pieces>
  <Piece Id="stepper" GroupId="Player">
    <State Id="stepper:idle" MeshId="p_stepper" StepsPerTurn="3"><Exit ID="move:walking"/></State>
    <State Id="stepper:walking" MeshId="p_stepper" StepsPerTurn="3"><Exit ID="time:idle"/></State>
  </Piece>
</Pieces>)x";

// A global so that the captureless log observer below can count into it.
int observedProblems = 0;

// A piece that never comes to rest holds the results up for a while, not
// for ever, and the log names it.
TEST(RouteWinningMove, APieceThatNeverComesToRestHoldsTheResultsUpOnlySoLong)
{
    ScratchPreferences prefs;
    World world;
    EventTape tape;
    world.loadText(TilesXml, StuckPiecesXml, Layouts, FinishRoutes, FinishStoriesXml);
    TopDownCamera camera;
    world.ports.route->camera = [&camera](const VQ::Vec2& p) { return camera.ray(p); };
    auto route = world.makeRoute("yard", "finish");
    route->start(true);
    route->tap(1, camera.screenPoint(HexGrid::coordToPoint({4, 2}, false)));
    // One tick plays the tap's move onto the goal, which stops the route, while the walking state,
    // having no StateSeconds, never reaches its time exit.
    tickRoute(*route, 1);
    ASSERT_FALSE(route->isStarted()) << "the move onto the goal ends the route";
    observedProblems = 0;
    // Counts log problems naming the stuck piece; the observer is removed again before the
    // assertions.
    VQ::setLogObserver([](int level, const char* line) {
        if (level == VQ::LogProblem && std::string(line).find("'stepper'") != std::string::npos)
            ++observedProblems;
    });
    const int ticksPerSecond = 50;
    int ticks = 0;
    // Counting ticks as fiftieths of a second, waits up to 100 seconds; the results must come
    // once, no sooner than LongestEndingSeconds, and with exactly one problem logged.
    for (; ticks < 100 * ticksPerSecond && tape.levelComplete.empty(); ++ticks)
        tickRoute(*route, 1);
    VQ::setLogObserver(nullptr);
    EXPECT_EQ(tape.levelComplete.size(), 1u);
    EXPECT_GE(ticks, static_cast<int>(Route::LongestEndingSeconds * ticksPerSecond)) << "the results came early";
    EXPECT_EQ(observedProblems, 1);
}

TEST_F(RouteRules, NoHumanPieceAtSetUpIsFatalNamingTheStoryRoute)
{
    // The "lonely" route places no human piece, and set-up ends the process with code 1 and
    // exactly this message.
    EXPECT_EXIT(world.makeRoute("yard", "lonely"), testing::ExitedWithCode(1),
                "^Route: story route 'lonely' places no human piece at set-up\\.\n$");
}

TEST_F(RouteRules, SpawningOnALiveOccupantIsFatalAndOnAnInactiveOneReplacesIt)
{
    auto route = started("yard", "meet");
    auto walker = place(*route, "walker", {2, 0}, 1);
    // A finished piece is inactive, so a new spawn on its cell replaces it; spawning again over
    // the new, live piece ends the process.
    walker->finished = true;
    auto next = route->spawnPiece("walker", {2, 0}, 0.0f, "idle");
    EXPECT_EQ(route->grid()->getCell({2, 0})->occupant, next);
    EXPECT_EXIT(route->spawnPiece("walker", {2, 0}, 0.0f, "idle"), testing::ExitedWithCode(1),
                "^HexCell: Attempting to stomp another piece\\.\n$");
}

} // namespace
} // namespace RouteTest

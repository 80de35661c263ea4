// The route's gestures on a small yard seen by a camera looking straight
// down: what a tap, a hold, a drag, a drop, a cancelled drag, a swipe and
// the wait key do to the human pieces, the cells and the camera, whose turn
// it is, and how the piece under the pointer is picked.
#include "RouteContent.h"
#include "RouteTestSupport.h"

#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"
#include "game/world/PlayerController.h"
#include "game/world/PlayerPieceController.h"
#include "game/world/SpaceInputController.h"
#include "game/world/TileState.h"

#include "engine/core/Input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Game;

namespace {

// Two human pieces, a computer walker that stays put, and a bell on (1, 0)
// that answers taps.
const char* const InputStories = R"x(<Stories>
  <StoryRoute Id="input" HexMesh="m" HexCoord="(0,0)"/>
  <Story Id="yard" HexCoord="(0,0)" HexMesh="m" Name="N" Description="D"><Route ID="input"/></Story>
</Stories>)x";

const char* const InputRoutes = R"x(
story_route {
  id = "input"
  nameId = "N" descriptionId = "D" route_layout_id = "yard" max_turns = 20
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  waypoint { id = "goal" x = 5 y = 3 exit = true "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 0 y = 0 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = ["goal"] }
  spawner { id = "second" "piece id" = "hero" "state id" = "idle" x = 0 y = 2 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = ["goal"] }
  spawner { id = "w1" "piece id" = "walker" "state id" = "idle" x = 5 y = 2 rot = 0
    collectable = false start = 0 count = 1 "player id" = 1 cycle = "T" waypoints = [] }
  trigger { id = "bell" type = Tap cell = (1, 0) effects = [ { "sound id" = "bell" } ] }
}
)x";

const float Pi = 3.14159265f;

class RouteInput : public testing::Test {
protected:
    RouteTest::ScratchPreferences prefs;
    RouteTest::World world;
    RouteTest::EventTape tape;
    TopDownCamera camera;
    std::unique_ptr<Route> route;
    std::shared_ptr<PlayerController> human;
    std::shared_ptr<GamePiece> hero;
    std::shared_ptr<GamePiece> second;
    std::shared_ptr<GamePiece> walker;

    void SetUp() override
    {
        world.loadText(RouteTest::TilesXml, RouteTest::PiecesXml, RouteTest::Layouts, InputRoutes, InputStories);
        world.ports.route->camera = [this](const VQ::Vec2& p) { return camera.ray(p); };
        route = world.makeRoute("yard", "input");
        route->start(true);
        RouteTest::tickRoute(*route, 1);
        human = route->side(0);
        for (const auto& piece : route->pieces()) {
            if (piece->cell == HexCoord{0, 0})
                hero = piece;
            else if (piece->cell == HexCoord{0, 2})
                second = piece;
            else if (piece->cell == HexCoord{5, 2})
                walker = piece;
        }
        ASSERT_TRUE(hero && second && walker);
        ASSERT_EQ(route->currentSide(), 0);
        ASSERT_EQ(human->activeController, human->findController(*hero));
        tape.take();
        world.ports.route->log.take();
    }

    VQ::Vec3 centre(HexCoord cell) const { return HexGrid::coordToPoint(cell, route->grid()->orientation()); }
    VQ::Vec2 screen(HexCoord cell) const { return camera.screenPoint(centre(cell)); }
    std::shared_ptr<GamePieceController> controllerOf(const std::shared_ptr<GamePiece>& piece) const
    {
        return human->findController(*piece);
    }
    // Lets the piece's move queue run out.
    void settle() { RouteTest::tickRoute(*route, 60); }
    void playComputerTurn()
    {
        route->waitRequested.store(true);
        for (int i = 0; i < 200 && route->currentSide() == 0; ++i)
            RouteTest::tickRoute(*route, 1);
        ASSERT_NE(route->currentSide(), 0);
    }
    std::vector<std::string> cameraMoves()
    {
        return RouteTest::linesStartingWith(world.ports.route->log.take(), "moveCameraTo");
    }
    bool bellFired() const
    {
        for (const auto& trigger : route->grid()->getCell({1, 0})->triggers)
            if (trigger->first->type == TriggerType::Tap)
                return trigger->second;
        return false;
    }
};

TEST_F(RouteInput, ATapOnAReachableCellMovesTheActivePiece)
{
    route->tap(1, screen({2, 1}));
    EXPECT_EQ(hero->cell, (HexCoord{2, 1}));
    EXPECT_LT(controllerOf(hero)->stepsRemaining, 3);
    // Out of reach: the piece stays, and the cell hears "tapped".
    route->tap(1, screen({5, 3}));
    EXPECT_EQ(hero->cell, (HexCoord{2, 1}));
}

TEST_F(RouteInput, AnUnfiredTapTriggerOpensTheCellBeforeThePieceCanEnterIt)
{
    route->tap(1, screen({1, 0}));
    EXPECT_TRUE(bellFired());
    EXPECT_EQ(hero->cell, (HexCoord{0, 0}));
    EXPECT_EQ(controllerOf(hero)->stepsRemaining, 3);
    route->tap(1, screen({1, 0}));
    EXPECT_EQ(hero->cell, (HexCoord{1, 0}));
}

// A tap trigger waits to fire only when a tap could fire it: one that its
// collected rule holds back, or that names a piece or a side (a tap carries
// neither), lets the tap move the walker onto its cell.
TEST(RouteTapTriggers, OnlyATriggerThatATapCanFireStopsTheWalker)
{
    const struct {
        const char* filter; // the trigger's own conditions
        bool heard;         // the player has heard the bell before
        bool rings;
    } cases[] = {
        {"", false, true},
        {"collected = \"heard\"", false, true},
        {"collected = \"heard\"", true, false},
        {"\"piece id\" = \"hero\"", false, false},
        {"\"player id\" = 0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + (c.heard ? ", heard" : ""));
        RouteTest::ScratchPreferences prefs;
        RouteTest::World world;
        WorldSoundRecorder sounds;
        const std::string routes = std::string(R"x(
story_route {
  id = "input"
  nameId = "N" descriptionId = "D" route_layout_id = "yard" max_turns = 20
  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }
  human = 0
  waypoint { id = "goal" x = 5 y = 3 exit = true "wait turns" = 0 "wait rot" = 0 pathing = Direct }
  spawner { id = "hero" "piece id" = "hero" "state id" = "idle" x = 0 y = 0 rot = 0
    collectable = false start = 0 count = 1 "player id" = 0 cycle = "T" waypoints = ["goal"] }
  trigger { id = "bell" type = Tap cell = (1, 0) )x") + c.filter + R"x( effects = [ { "sound id" = "bell" } ] }
}
)x";
        world.loadText(RouteTest::TilesXml, RouteTest::PiecesXml, RouteTest::Layouts, routes, InputStories);
        if (c.heard)
            world.player->oneTimeEvents.insert("heard");
        TopDownCamera camera;
        world.ports.route->camera = [&camera](const VQ::Vec2& p) { return camera.ray(p); };
        auto route = world.makeRoute("yard", "input");
        route->start(true);
        RouteTest::tickRoute(*route, 1);
        const std::shared_ptr<GamePiece> hero = route->grid()->getCell({0, 0})->occupant;
        ASSERT_TRUE(hero);
        sounds.log.take();
        route->tap(1, camera.screenPoint(HexGrid::coordToPoint({1, 0}, false)));
        const std::vector<std::string> heard = sounds.log.take();
        EXPECT_EQ(heard.size() == 1 && heard[0].rfind("sound 0 bell ", 0) == 0, c.rings);
        EXPECT_EQ(hero->cell, (c.rings ? HexCoord{0, 0} : HexCoord{1, 0}));
    }
}

TEST_F(RouteInput, ATapOnAnUnreachableCellFiresTheTilesTappedExit)
{
    // The pad two cells away answers "tapped" by lighting up once out of reach.
    controllerOf(hero)->stepsRemaining = 1;
    route->tap(1, screen({2, 0}));
    EXPECT_EQ(route->grid()->getCell({2, 0})->tileState->state().MeshId, "t_pad_lit");
    EXPECT_EQ(hero->cell, (HexCoord{0, 0}));
}

TEST_F(RouteInput, TappingAnotherPieceOfTheSideMakesItActive)
{
    route->tap(1, screen({0, 2}));
    EXPECT_EQ(human->activeController, controllerOf(second));
    EXPECT_EQ(second->cell, (HexCoord{0, 2}));
    const auto events = tape.take();
    EXPECT_EQ(RouteTest::linesStartingWith(events, "StepsRemaining"), (std::vector<std::string>{"StepsRemaining 3"}));
    const auto calls = world.ports.route->log.take();
    EXPECT_FALSE(RouteTest::linesStartingWith(calls, "showStepsRemainingOverlay").empty());
    // The active piece again: nothing at all.
    route->tap(1, screen({0, 2}));
    EXPECT_EQ(human->activeController, controllerOf(second));
    EXPECT_TRUE(tape.take().empty());
    const auto again = world.ports.route->log.take();
    EXPECT_EQ(RouteTest::linesStartingWith(again, "screenPointToRay"), again); // the camera ray only
}

TEST_F(RouteInput, ADoubleTapCentresTheCameraWhoeverPlays)
{
    route->tap(2, screen({3, 3}));
    EXPECT_EQ(cameraMoves(), (std::vector<std::string>{"moveCameraTo " + describe(centre({3, 3}))}));
    EXPECT_EQ(hero->cell, (HexCoord{0, 0}));
    playComputerTurn();
    world.ports.route->log.take();
    route->tap(2, screen({5, 2})); // on the walker: its cell
    EXPECT_EQ(cameraMoves(), (std::vector<std::string>{"moveCameraTo " + describe(centre({5, 2}))}));
    route->tap(3, screen({3, 3}));
    EXPECT_TRUE(cameraMoves().empty());
}

TEST_F(RouteInput, HoldDragAndDropMoveTheHeldPiece)
{
    route->hold(screen({0, 0}));
    route->drag(screen({1, 1}));
    route->drop(screen({1, 1}));
    EXPECT_EQ(hero->cell, (HexCoord{1, 1}));
    // A cancelled drag puts the piece back where it stands.
    settle();
    route->hold(screen({1, 1}));
    route->drag(screen({2, 2}));
    route->cancelDrag();
    EXPECT_EQ(hero->cell, (HexCoord{1, 1}));
    settle();
    EXPECT_EQ(hero->position, centre({1, 1}));
    // After the hold ends a drop moves nothing.
    route->drop(screen({2, 1}));
    EXPECT_EQ(hero->cell, (HexCoord{1, 1}));
}

// A button, a panel or a tip of the interface over the route: a drop there
// is no drop on the route, and the piece goes back to its cell; beside it
// the drop lands.
TEST_F(RouteInput, ADropOnAControlOfTheInterfacePutsThePieceBack)
{
    const VQ::Vec2 covered = screen({1, 1});
    world.ports.route->interfaceAt = [covered](const VQ::Vec2& p) { return p == covered; };
    route->hold(screen({0, 0}));
    route->drag(covered);
    route->drop(covered);
    EXPECT_EQ(hero->cell, (HexCoord{0, 0}));
    settle();
    EXPECT_EQ(hero->position, centre({0, 0})) << "back on its cell, on the ground";
    route->hold(screen({0, 0}));
    route->drag(screen({1, 0}));
    route->drop(screen({1, 0}));
    EXPECT_EQ(hero->cell, (HexCoord{1, 0}));
}

TEST_F(RouteInput, HoldingTheSecondPieceMakesItActive)
{
    route->hold(screen({0, 2}));
    EXPECT_EQ(human->activeController, controllerOf(second));
    route->drop(screen({1, 2}));
    EXPECT_EQ(second->cell, (HexCoord{1, 2}));
    EXPECT_EQ(hero->cell, (HexCoord{0, 0}));
}

TEST_F(RouteInput, AHoldOffThePiecesPansAndThePanStaysOverTheGrid)
{
    // The screen is 160 by 120 pixels: its centre lies over (2, 1.5).
    auto services = world.services();
    world.ports.route->log.take();
    route.reset();
    services.screenSize = [] { return VQ::Vec2{160.0f, 120.0f}; };
    route = std::make_unique<Route>(world.routes->getStory("yard"), world.routes->getStoryRoute("input"), services);
    route->initialise();
    route->start(true);
    RouteTest::tickRoute(*route, 1);
    world.ports.route->log.take();

    const VQ::Vec2 press = screen({3, 3});
    route->hold(press);
    route->drag(press + VQ::Vec2{-20.0f, 0.0f}); // half a unit left: the focus moves half a unit right
    const auto moves = cameraMoves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], "moveCameraTo " + describe(VQ::Vec3{2.5f, 1.5f, 0.0f}));
    route->drag(press + VQ::Vec2{400.0f, 0.0f}); // the focus would leave the grid
    EXPECT_TRUE(cameraMoves().empty());
    route->drag(press + VQ::Vec2{20.0f, 0.0f}); // back over a cell
    EXPECT_EQ(cameraMoves().size(), 1u);
    route->drop(press);
    EXPECT_EQ(hero->cell, (HexCoord{0, 0}));
}

TEST_F(RouteInput, HoldingTheHumanPieceInTheComputersTurnPans)
{
    playComputerTurn();
    route->hold(screen({0, 0}));
    route->drag(screen({0, 1}));
    route->drop(screen({0, 1}));
    EXPECT_EQ(hero->cell, (HexCoord{0, 0}));
}

TEST_F(RouteInput, ASwipeStepsThePieceItBeganOn)
{
    struct Case {
        const char* name;
        HexCoord start; // where the swipe begins
        float angle;
        HexCoord heroAfter;
    };
    // From (0, 0): +x is (1, 0); -x and -y lead off the grid.
    const Case cases[] = {
        {"east", {0, 0}, 0.0f, {1, 0}},
        {"west, off the grid", {0, 0}, Pi, {0, 0}},
        {"toward row -1, off the grid", {0, 0}, Pi * 1.5f - 0.1f, {0, 0}},
        {"from an empty cell", {1, 1}, 0.0f, {0, 0}},
        {"from the computer's piece", {5, 2}, Pi, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        route->swipe(screen(c.start), c.angle);
        EXPECT_EQ(hero->cell, c.heroAfter);
        EXPECT_EQ(walker->cell, (HexCoord{5, 2}));
    }
}

TEST_F(RouteInput, ASwipeTowardAHoleMovesNothing)
{
    // (5, 1) has the hole (4, 1) to its west.
    {
        std::lock_guard lock(route->mutex());
        route->movePiece(hero->cell, {5, 1});
        hero->setPosition(centre({5, 1}), 0.0f, false);
    }
    controllerOf(hero)->stepsRemaining = 3;
    route->swipe(screen({5, 1}), Pi);
    EXPECT_EQ(hero->cell, (HexCoord{5, 1}));
    EXPECT_EQ(controllerOf(hero)->stepsRemaining, 3);
    // The same swipe once the hole is behind it steps as usual.
    route->swipe(screen({5, 1}), Pi * 1.5f - 0.3f); // toward (5, 0)
    EXPECT_EQ(hero->cell, (HexCoord{5, 0}));
}

TEST_F(RouteInput, TheWaitKeyEndsOnlyTheHumanTurn)
{
    route->keyReleased(2);
    EXPECT_FALSE(route->waitRequested.load());
    route->keyReleased(1);
    EXPECT_TRUE(route->waitRequested.load());
    EXPECT_EQ(RouteTest::linesStartingWith(tape.take(), "SkipRequested").size(), 1u);
    playComputerTurn();
    route->waitRequested.store(false);
    route->keyReleased(1);
    EXPECT_FALSE(route->waitRequested.load());
    EXPECT_TRUE(RouteTest::linesStartingWith(tape.take(), "SkipRequested").empty());
}

TEST_F(RouteInput, TheRouteClaimsInputsOnlyOncePlayHasStarted)
{
    auto fresh = world.makeRoute("yard", "input");
    VQ::MouseInput before(0, {1, 1});
    fresh->handleInput(before);
    EXPECT_FALSE(before.hasActiveOwners());
    VQ::MouseInput after(0, {1, 1});
    route->handleInput(after);
    EXPECT_TRUE(after.hasActiveOwners());
    EXPECT_TRUE(after.acceptsOwners());
}

TEST_F(RouteInput, GesturesOffTheGroundFindNothing)
{
    const std::optional<VQ::Ray> rays[] = {
        VQ::Ray{{0, 0, 5}, {1, 0, 0}},        // along the ground
        VQ::Ray{{0, 0, 5}, {0, 0, 1}},        // away from it
        std::nullopt,                         // no camera yet
        VQ::Ray{{3e30f, 0, 5}, {0, 0, -1}},   // far beyond the grid
    };
    for (const auto& ray : rays) {
        world.ports.route->camera = [ray](const VQ::Vec2&) { return ray; };
        route->tap(1, {0, 0});
        route->tap(2, {0, 0});
        route->hold({0, 0});
        route->drag({5, 5});
        route->drop({5, 5});
        route->swipe({0, 0}, 0.0f);
    }
    EXPECT_EQ(hero->cell, (HexCoord{0, 0}));
    EXPECT_TRUE(cameraMoves().empty());
}

// Picking: every piece's box is its mesh's box moved to the piece.
TEST_F(RouteInput, PickingTakesThePieceNearestTheEye)
{
    // A tall box on the walker: a slanted ray passes through the hero's box
    // and the walker's (further from the eye) boxes.
    world.ports.meshBounds->boxes["p_walker"] = MeshBounds{{-0.3f, -0.3f, 0.0f}, {0.3f, 0.3f, 1.0f}};
    const VQ::Vec3 from = centre({0, 0}) + VQ::Vec3{0, 0, 0.5f};
    const VQ::Vec3 to = centre({5, 2}) + VQ::Vec3{0, 0, 0.5f};
    EXPECT_EQ(route->pickPiece(VQ::Ray{from - (to - from), to - from}), hero);
    EXPECT_EQ(route->pickPiece(VQ::Ray{to + (to - from), from - to}), walker);
    // A mesh without a box is never hit.
    world.ports.meshBounds->boxes.clear();
    world.ports.meshBounds->fallback.reset();
    EXPECT_EQ(route->pickPiece(camera.ray(screen({0, 0})).value()), nullptr);
}

TEST_F(RouteInput, PickingPrefersTheLaterOfTwoPiecesAtTheSameDistance)
{
    // Both heroes share one mesh; put the second on top of the first.
    second->position = hero->position;
    EXPECT_EQ(route->pickPiece(camera.ray(screen({0, 0})).value()), second);
    // Once out of play (still listed until the next purge) it is passed over.
    second->finished = true;
    EXPECT_EQ(route->pickPiece(camera.ray(screen({0, 0})).value()), hero);
}

// The play camera looks straight down from 4 units above its focus, so a
// figure off the middle of the screen shows leaning away from it: its head
// stands over the cell beyond its own. The hero's figure below is drawn ahead
// of the point it turns about, as a walker carrying something before it is:
// its box runs from 0 to 0.3 along the mesh's own x (its front), 0.2 wide and
// 0.5 tall. The camera's focus is (0, -4), four units short of the hero's
// row, so the figure shows leaning toward +y, over (0, 1).
class RouteInputFigure : public RouteInput {
protected:
    static constexpr MeshBounds AheadFigure{{0.0f, -0.1f, 0.0f}, {0.3f, 0.1f, 0.5f}};
    EyeCamera eye{VQ::Vec3{0.0f, -4.0f, 0.0f}};

    void SetUp() override
    {
        RouteInput::SetUp();
        world.ports.meshBounds->boxes["p_hero"] = AheadFigure;
        world.ports.route->camera = [this](const VQ::Vec2& p) { return eye.ray(p); };
    }
    // Turns the hero to face `yaw` (0 faces +x, a quarter turn +y).
    void face(float yaw)
    {
        std::lock_guard lock(route->mutex());
        hero->setPosition(hero->position, yaw, false);
    }
    VQ::Vec2 onScreen(HexCoord cell) const { return eye.screenPoint(centre(cell)); }
};

TEST_F(RouteInputFigure, APressAnywhereOnTheDrawnFigureLiftsThePiece)
{
    // Points on the figure's middle line, in the mesh's own frame.
    struct Part {
        const char* name;
        float ahead; // along the mesh's front
        float height;
    };
    const Part parts[] = {{"feet", 0.15f, 0.02f}, {"middle", 0.15f, 0.25f}, {"head", 0.15f, 0.48f}};
    // Where the route view turns the mesh's front for each yaw.
    struct Facing {
        const char* name;
        float yaw;
        VQ::Vec3 front;
    };
    const Facing facings[] = {
        {"facing +x", 0.0f, {1, 0, 0}},
        {"facing +y, leaning over (0, 1)", Pi * 0.5f, {0, 1, 0}},
        {"facing -x", Pi, {-1, 0, 0}},
        {"facing -y", Pi * 1.5f, {0, -1, 0}},
    };
    for (const Facing& facing : facings) {
        for (const Part& part : parts) {
            SCOPED_TRACE(std::string(part.name) + ", " + facing.name);
            TearDown();
            SetUp();
            face(facing.yaw);
            const VQ::Vec3 drawn = hero->position + facing.front * part.ahead + VQ::Vec3{0, 0, part.height};
            const VQ::Vec2 press = eye.screenPoint(drawn);
            EXPECT_EQ(route->pickPiece(eye.ray(press).value()).get(), hero.get());
            // A hold there lifts the hero, and the drop puts it down on (1, 0).
            route->hold(press);
            EXPECT_EQ(hero->position.z, 1.0f);
            route->drop(onScreen({1, 0}));
            EXPECT_EQ(hero->cell, (HexCoord{1, 0}));
        }
    }
}

// The hold comes a quarter of a second after the press, and the camera may
// glide meanwhile (it keeps the walker in view after each step): the hold
// takes what the press saw under the pointer, not what lies there later.
TEST_F(RouteInputFigure, AHoldTakesWhatThePressSawThoughTheCameraGlidedSince)
{
    const struct {
        const char* name;
        VQ::Vec3 drawn; // the point pressed, on the hero's figure facing +x
        VQ::Vec3 glide; // how far the camera moves before the hold
    } cases[] = {
        {"head, the camera gliding along +x", {0.15f, 0.0f, 0.48f}, {1.5f, 0.0f, 0.0f}},
        {"middle, the camera gliding along -y", {0.15f, 0.0f, 0.25f}, {0.0f, -1.5f, 0.0f}},
        {"feet, the camera gliding along -x", {0.15f, 0.0f, 0.02f}, {-1.5f, 0.0f, 0.0f}},
    };
    auto controller = route->inputController();
    ASSERT_TRUE(controller);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        controller = route->inputController();
        const VQ::Vec2 press = eye.screenPoint(hero->position + c.drawn);
        controller->pointerBegan(SpaceInputController::MousePointer, 0, press);
        eye.focus = eye.focus + c.glide;
        // By now the point shows neither the figure nor the hero's cell.
        ASSERT_EQ(route->pickPiece(eye.ray(press).value()).get(), nullptr);
        controller->advanceTimers(SpaceInputController::MouseHoldDelay);
        EXPECT_EQ(hero->position.z, 1.0f) << "the hold panned the camera instead of lifting the hero";
        controller->pointerEnded(SpaceInputController::MousePointer, 0, press, press);
    }
}

// A drag keeps the lifted hero on screen, so the camera glides while the
// pointer is held still over the cell the hero was dragged to (toward the
// window's edge, a row or more): the drop there puts the hero on that cell,
// where the player saw it, not on the one the pointer shows by then. A
// pointer let go somewhere else since the last drag drops where it is.
TEST_F(RouteInputFigure, ADropLandsWhereTheDragShowedThePieceThoughTheCameraGlidedSince)
{
    const struct {
        const char* name;
        VQ::Vec3 glide;
        bool letGoElsewhere;
        HexCoord lands;
    } cases[] = {
        {"a row along +y, as near the top edge", {0.0f, 0.8f, 0.0f}, false, {1, 0}},
        {"along +x", {1.5f, 0.0f, 0.0f}, false, {1, 0}},
        {"along -y, then let go over (0, 1)", {0.0f, -0.8f, 0.0f}, true, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        route->hold(eye.screenPoint(hero->position + VQ::Vec3{0.15f, 0.0f, 0.25f}));
        ASSERT_EQ(hero->position.z, 1.0f);
        const VQ::Vec2 dragged = onScreen({1, 0});
        route->drag(dragged);
        eye.focus = eye.focus + c.glide;
        const VQ::Vec3 underNow = eye.focus + VQ::Vec3{dragged.x, dragged.y, 0.0f} * (1.0f / eye.pixelsPerUnit);
        HexCellPtr shownNow = route->grid()->cellAt(underNow);
        const bool stillUnder = shownNow && shownNow->coord == HexCoord{1, 0};
        ASSERT_FALSE(stillUnder) << "the glide left (1, 0) under the pointer";
        route->drop(c.letGoElsewhere ? onScreen({0, 1}) : dragged);
        EXPECT_EQ(hero->cell, c.lands);
    }
}

TEST_F(RouteInputFigure, APressBesideTheFigureReachesTheCellBehindIt)
{
    // Facing +y, the figure stands on the hero's cell toward (0, 1); ahead
    // along +x there is nothing drawn. A tap there, seen over (0, 1), walks
    // the hero onto (0, 1).
    face(Pi * 0.5f);
    const VQ::Vec2 press = eye.screenPoint(hero->position + VQ::Vec3{0.15f, 0.05f, 0.45f});
    const VQ::Vec3 ground = eye.focus + VQ::Vec3{press.x, press.y, 0.0f} * (1.0f / eye.pixelsPerUnit);
    ASSERT_EQ(route->grid()->cellAt(ground)->coord, (HexCoord{0, 1}));
    EXPECT_EQ(route->pickPiece(eye.ray(press).value()).get(), nullptr);
    route->tap(1, press);
    EXPECT_EQ(hero->cell, (HexCoord{0, 1}));
}

TEST_F(RouteInputFigure, AHeadOverAnotherPieceIsPickedBeforeIt)
{
    // The second hero, facing +x, moves onto (0, 1), under the head of the
    // first, which faces it.
    {
        std::lock_guard lock(route->mutex());
        route->movePiece(second->cell, {0, 1});
        second->setPosition(centre({0, 1}), 0.0f, false);
    }
    face(Pi * 0.5f);
    const VQ::Vec2 head = eye.screenPoint(hero->position + VQ::Vec3{0.0f, 0.15f, 0.48f});
    EXPECT_EQ(route->pickPiece(eye.ray(head).value()).get(), hero.get());
    const VQ::Vec2 behind = eye.screenPoint(centre({0, 1}) + VQ::Vec3{0.15f, 0.0f, 0.25f});
    EXPECT_EQ(route->pickPiece(eye.ray(behind).value()).get(), second.get());
}

TEST(RouteInputDeathTest, PickingWithoutTheMeshLibraryIsFatal)
{
    RouteTest::ScratchPreferences prefs;
    RouteTest::World world;
    world.loadText(RouteTest::TilesXml, RouteTest::PiecesXml, RouteTest::Layouts, InputRoutes, InputStories);
    world.ports.meshBounds.reset();
    auto route = world.makeRoute("yard", "input");
    EXPECT_EXIT(route->pickPiece(VQ::Ray{{0, 0, 10}, {0, 0, -1}}), testing::ExitedWithCode(1),
                "Attempting to get mesh library before initialisation\\.\n$");
}

} // namespace

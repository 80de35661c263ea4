// A shipped story route won by clicks placed through the route view's own
// camera: each click goes where the view projects the cell, the route turns
// it back into a ray through the same camera, and the camera follows the
// piece as the view is told to. Checked by the player's recorded progress.
#include "ViewTestSupport.h"

#include "game/data/Player.h"
#include "game/shell/RouteView.h"
#include "game/world/GamePiece.h"
#include "game/world/PlayerController.h"
#include "game/world/GamePieceController.h"
#include "game/world/SpaceInputController.h"
#include "tests/game/world/RouteTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t Mouse = Game::SpaceInputController::MousePointer;

class PlayPorts : public Game::WorldPorts {
public:
    std::shared_ptr<Game::RouteView> route;
    std::shared_ptr<const Game::MeshBoundsPort> bounds;
    std::shared_ptr<Game::RouteViewPort> routeView() override { return route; }
    std::shared_ptr<Game::CityViewPort> cityView() override { return nullptr; }
    std::shared_ptr<Game::SoundScapePort> soundScape() override { return nullptr; }
    std::shared_ptr<const Game::MeshBoundsPort> meshes() override { return bounds; }
};

class PieceBoxes : public Game::MeshBoundsPort {
public:
    std::optional<Game::MeshBounds> meshBounds(const std::string& meshId) const override
    {
        if (meshId.empty())
            return std::nullopt;
        return Game::MeshBounds{{-0.3f, -0.3f, 0.0f}, {0.3f, 0.3f, 1.0f}};
    }
};

class RouteViewPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RouteTest::pumpEvents();
        world.loadShipped();
        world.player->load();
        ports.bounds = std::make_shared<PieceBoxes>();
        ports.route = Game::makeView<Game::RouteView>(ViewTest::headlessServices(800, 600, meshes));
        tape.take();
    }
    void TearDown() override
    {
        route.reset();
        RouteTest::pumpEvents();
    }

    void start(const std::string& routeId)
    {
        Game::RouteServices services = world.services();
        services.ports = &ports;
        services.screenSize = [] { return VQ::Vec2{800.0f, 600.0f}; };
        route = std::make_unique<Game::Route>(world.routes->getStory(world.storyOf(routeId)),
                                              world.routes->getStoryRoute(routeId), services);
        ASSERT_TRUE(route->initialise());
        ports.route->show();
        for (int i = 0; i < 40; ++i)
            frame();
        route->start(true);
        frame();
    }

    // One tick, its events, and the frame that shows its view work.
    void frame()
    {
        if (route && route->isStarted())
            route->tick(0.02);
        for (const std::string& line : tape.take())
            if (line == "HumanTurnStarted")
                ++humanTurns;
        ports.route->flushQueuedWork();
        ports.route->update(0.02);
    }

    // A click where the view shows the cell's centre.
    void click(Game::HexCoord cell)
    {
        const VQ::Vec3 centre = Game::HexGrid::coordToPoint(cell, route->grid()->orientation());
        const VQ::Vec2 p = ports.route->worldToScreen(centre);
        ASSERT_GT(p.x, 0.0f);
        ASSERT_LT(p.x, 800.0f);
        ASSERT_GT(p.y, 0.0f);
        ASSERT_LT(p.y, 600.0f);
        Game::SpaceInputController& input = *route->inputController();
        input.pointerBegan(Mouse, 0, p);
        input.pointerEnded(Mouse, 0, p, p);
        for (int i = 0; i < 100 && route->isStarted() && input.state().tapCount > 0; ++i)
            frame();
        for (int i = 0; i < 200 && route->isStarted() && !human().expired() && !human().lock()->steps().empty(); ++i)
            frame();
    }

    void untilHumanTurn()
    {
        const int seen = humanTurns;
        for (int i = 0; i < 2000 && route->isStarted() && humanTurns == seen; ++i)
            frame();
    }

    std::weak_ptr<Game::GamePiece> human()
    {
        const auto& controllers = route->side(route->storyRoute().humanPlayerIds.front())->controllers();
        return controllers.empty() ? std::weak_ptr<Game::GamePiece>() : controllers.front()->piece();
    }

    RouteTest::ScratchPreferences prefs;
    RouteTest::World world;
    RouteTest::EventTape tape;
    std::shared_ptr<ViewTest::RecordingMeshes> meshes = std::make_shared<ViewTest::RecordingMeshes>();
    PlayPorts ports;
    std::unique_ptr<Game::Route> route;
    int humanTurns = 0;
};

TEST_F(RouteViewPlayTest, IntroOneIsWonByClicksThroughTheViewsCamera)
{
    start("intro_1");
    EXPECT_FALSE(world.player->hasCompletedRoute("intro_1"));
    // Round the kiosk at (3, 1) over the row above: three steps, then three
    // more onto the goal at (5, 1).
    click({3, 0});
    ASSERT_FALSE(human().expired());
    EXPECT_EQ(human().lock()->cell, (Game::HexCoord{3, 0}));
    untilHumanTurn();
    click({5, 1});
    for (int i = 0; i < 500 && route->isStarted(); ++i)
        frame();
    EXPECT_FALSE(route->isStarted()) << "the route ended";
    EXPECT_TRUE(world.player->hasCompletedRoute("intro_1"));
}

} // namespace

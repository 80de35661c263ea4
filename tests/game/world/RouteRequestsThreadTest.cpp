// The route's requests from other threads while the tick thread plays: the
// interface asks canRun and sets the run and wait flags, the wait key comes
// from the main thread. Every tick must stay whole and the route must end.
#include "RouteContent.h"
#include "RouteTestSupport.h"

#include "game/world/PlayerController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace RouteTest {
namespace {

using namespace Game;

TEST(RouteRequestsThreads, RunAndWaitRequestsWhileTicking)
{
    ScratchPreferences prefs;
    World world;
    world.loadText(TilesXml, PiecesXml, Layouts, StoryRoutes, StoriesXml);
    auto route = world.makeRoute("end", "ending");
    {
        std::lock_guard lock(route->mutex());
        route->side(0)->energy = 1000;
    }
    route->start(true);
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    std::thread draw([&] {
        while (!stop.load()) {
            if (route->canRun()) {
                route->runRequested.store(true);
                runs.fetch_add(1);
            }
            route->waitRequested.store(true);
        }
    });
    std::thread main([&] {
        while (!stop.load())
            route->keyReleased(1);
    });
    // How many ticks the route needs depends on how the requests interleave
    // with the turns (tens to tens of thousands under load); the cap only
    // catches a route that never ends.
    int ticks = 0;
    for (; ticks < 100000 && route->isStarted(); ++ticks)
        tickRoute(*route, 1);
    RecordProperty("ticks", ticks);
    stop.store(true);
    draw.join();
    main.join();
    pumpEvents();
    EXPECT_FALSE(route->isStarted()) << "the round limit ends the route";
    EXPECT_EQ(route->roundCounter(), 3);
    std::lock_guard lock(route->mutex());
    EXPECT_GE(route->side(0)->energy, 1000 - 4) << "at most one run per human turn";
}

} // namespace
} // namespace RouteTest

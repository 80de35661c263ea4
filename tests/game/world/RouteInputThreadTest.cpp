// Gestures from the main thread while the tick thread plays the route: the
// pointer goes down, moves, comes up and flicks through the route's real
// input controller, whose timers the ticks run (holds and taps arrive on
// the tick thread). The pieces and cells must stay consistent throughout.
#include "RouteContent.h"
#include "RouteTestSupport.h"

#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"
#include "game/world/SpaceInputController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace RouteTest {
namespace {

using namespace Game;

TEST(RouteInputThreads, GesturesWhileTicking)
{
    ScratchPreferences prefs;
    World world;
    world.loadText(TilesXml, PiecesXml, Layouts, StoryRoutes, StoriesXml);
    TopDownCamera camera;
    world.ports.route->camera = [&camera](const VQ::Vec2& p) { return camera.ray(p); };
    auto route = world.makeRoute("yard", "meet");
    route->start(true);
    auto controller = route->inputController();
    ASSERT_TRUE(controller);
    const bool orientation = route->grid()->orientation();
    auto screen = [&](HexCoord c) { return camera.screenPoint(HexGrid::coordToPoint(c, orientation)); };

    std::atomic<bool> stop{false};
    std::atomic<int> gestures{0};
    std::thread main([&] {
        constexpr int32_t Mouse = SpaceInputController::MousePointer;
        const HexCoord cells[] = {{0, 0}, {1, 0}, {1, 1}, {2, 2}, {0, 1}, {3, 3}, {5, 3}};
        int i = 0;
        while (!stop.load()) {
            const VQ::Vec2 from = screen(cells[i % 7]);
            const VQ::Vec2 to = screen(cells[(i + 1) % 7]);
            controller->pointerBegan(Mouse, 0, from);
            if (i % 3 == 0) {
                // A drag and a drop; a hold comes first when enough ticks
                // run between the press and the move.
                std::this_thread::yield();
                controller->pointerMoved(Mouse, 0, to, from, to - from, 0.5);
            } else if (i % 3 == 1) {
                // A flick: a swipe.
                controller->pointerMoved(Mouse, 0, from + VQ::Vec2{60, 0}, from, VQ::Vec2{60, 0}, 0.01);
            }
            controller->pointerEnded(Mouse, 0, i % 3 == 0 ? to : from, from);
            if (i % 50 == 49)
                route->keyReleased(1);
            gestures.fetch_add(1);
            ++i;
        }
    });
    int ticks = 0;
    for (; ticks < 200000 && gestures.load() < 3000 && route->isStarted(); ++ticks)
        tickRoute(*route, 1);
    RecordProperty("ticks", ticks);
    RecordProperty("gestures", gestures.load());
    stop.store(true);
    main.join();
    pumpEvents();
    EXPECT_GT(gestures.load(), 0);

    // Every piece in play stands on a cell that names it as its occupant.
    std::lock_guard lock(route->mutex());
    for (const auto& piece : route->pieces()) {
        if (piece->isInactive())
            continue;
        HexCellPtr cell = route->grid()->getCell(piece->cell);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->occupant, piece);
    }
}

} // namespace
} // namespace RouteTest

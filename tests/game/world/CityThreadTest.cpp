// The city's tile list under two threads: drags on one thread while another
// refreshes the map, selects, deselects and plays routes. Run under
// ThreadSanitizer in CI; here it checks that every drag sees a whole list.
#include "CityTestSupport.h"

#include "game/world/HexGrid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Game;
using namespace CityTest;

TEST(CityThreads, DragsWhileTheTickThreadChangesTheTiles)
{
    CityWorld w(Progress::IntroComplete);
    auto city = w.makeCity();
    city->refreshTiles();
    std::atomic<bool> done{false};

    // The tick thread's side: refreshes, selections, and choosing a route
    // (which empties the list outside any gesture).
    std::thread tick([&] {
        for (int round = 0; round < 150; ++round) {
            city->refreshStoryTiles("intro");
            city->tap(1, screenPointOf({3, 2}));
            if (round % 3 == 0)
                city->playSelectedTile("intro", "intro_1");
            else
                city->tap(1, screenPointOf({9, 9}));
            city->refreshTiles();
            city->tick(0.02);
        }
        done = true;
    });

    int drags = 0;
    while (!done) {
        city->hold(VQ::Vec2{400.0f, 300.0f});
        city->drag(screenPointOf({5, 4}));
        city->focusCamera();
        for (const auto& tile : city->tiles())
            ASSERT_EQ(tile->id != 0, true);
        ++drags;
    }
    tick.join();
    EXPECT_GT(drags, 0);
    // Each round ends in the overview, with its three stories.
    EXPECT_EQ(city->tiles().size(), 3u);
    RouteTest::pumpEvents();
}

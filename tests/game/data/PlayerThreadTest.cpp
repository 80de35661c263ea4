// The player's progress used from two threads at once, as the tick thread
// (recording, items, saving) and the draw thread (map and HUD questions) do.
#include "DataTestSupport.h"

#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Game::Player;

std::shared_ptr<const Game::RouteLibrary> smallLibrary() {
    auto routes = std::make_shared<Game::RouteLibrary>();
    std::string entries;
    for (const char* id : {"a1", "a2", "b1"}) {
        entries += std::string(R"(container "e" { string "id" = ")") + id +
                   R"(" string "nameId" = "N" string "descriptionId" = "D" string "route_layout_id" = "L"
                      int "max_turns" = 9 container "light" { float "x" = 1 float "y" = 2 float "z" = 3
                      float "r" = 1 float "g" = 1 float "b" = 1 } })";
    }
    routes->loadFrom(DataTest::fileFromText(R"(container "" { })"),
                     DataTest::fileFromText("container \"\" { " + entries + " }"),
                     DataTest::xmlFromText(R"(<S><StoryRoute Id="a2"><Dependency ID="a1"/></StoryRoute>
                         <Story Id="a"><Route ID="a1"/><Route ID="a2"/></Story>
                         <Story Id="b"><Route ID="b1"/><Dependency ID="a"/></Story></S>)")
                         .get());
    return routes;
}

TEST(PlayerThreadTest, RecordingWhileTheMapAsks) {
    DataTest::ScratchPreferences prefs;
    Player player;
    player.setRouteLibrary(smallLibrary());
    std::atomic<bool> done{false};

    std::thread tick([&] {
        for (int i = 0; i < 200; ++i) {
            player.recordRouteResult(i % 2 ? "a1" : "a2", Game::RouteRunStats{i, i, {{Game::JerkKind::Shoved, 1}}});
            player.addItem("item" + std::to_string(i % 7));
            player.runUnlocked = (i % 3) == 0;
            if (i % 50 == 0)
                player.save();
        }
        done = true;
    });
    int questions = 0;
    while (!done || questions < 10) {
        (void)player.getAvailableStories();
        (void)player.getAvailableRoutes("a");
        (void)player.getRouteResult("a1");
        (void)player.hasItem("item3");
        (void)player.runUnlocked.load();
        {
            std::lock_guard lock(player.mutex);
            (void)player.items.size();
        }
        ++questions;
    }
    tick.join();
    EXPECT_EQ(player.getRouteResult("a1").completion, 100);
    EXPECT_EQ(player.items.size(), 7u);
    EXPECT_EQ(player.getAvailableStories(), (std::set<std::string>{"a", "b"}));
}

// Another copy's progress taken in by saves on the tick thread while the
// draw thread asks the map's and the HUD's questions: the merged routes,
// items and unlocks arrive under the player's mutex (and the flags as
// atomics), so the asking thread sees one or the other, never half.
TEST(PlayerThreadTest, TakingInAnotherCopysProgressWhileTheMapAsks) {
    DataTest::ScratchPreferences prefs;
    Player player;
    player.setRouteLibrary(smallLibrary());
    player.load();
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};

    std::thread tick([&] {
        for (int i = 0; i < 40; ++i) {
            Player other; // the other copy, saving in between
            other.load();
            other.addItem("other" + std::to_string(i));
            if (i == 20) {
                std::lock_guard lock(other.mutex);
                other.routeResults["a1"].completion = 1;
                other.runUnlocked = true;
            }
            if (!other.save() || !player.save())
                failed = true;
        }
        done = true;
    });
    int questions = 0;
    while (!done || questions < 10) {
        (void)player.getAvailableStories();
        (void)player.getAvailableRoutes("a");
        (void)player.hasCompletedRoute("a1");
        (void)player.hasItem("other3");
        (void)player.runUnlocked.load();
        {
            std::lock_guard lock(player.mutex);
            (void)player.items.size();
        }
        ++questions;
    }
    tick.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(player.items.size(), 40u);
    EXPECT_TRUE(player.hasCompletedRoute("a1"));
    EXPECT_TRUE(player.runUnlocked.load());
    EXPECT_EQ(player.getAvailableRoutes("a"), (std::set<std::string>{"a1", "a2"}));
}

} // namespace

// The progression rules of the player's progress: open stories and routes,
// recording a completion, items and their event.
#include "DataTestSupport.h"

#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

namespace {

using Game::JerkKind;
using Game::Player;
using testing::ExitedWithCode;
using Set = std::set<std::string>;

// Builds the text of one route entry in the container format. Only the id and the three par values
// vary. For example, routeEntry("a1", 30, 20, 3) gives Par Turns 30, Steps 20 and Points 3, which
// getRouteResult later reports for a route never played.
std::string routeEntry(const std::string& id, int parTurns, int parSteps, int parPoints) {
    return R"(container "e" { string "id" = ")" + id + R"(" string "nameId" = "N" string "descriptionId" = "D"
        string "route_layout_id" = "L" int "max_turns" = 9
        container "light" { float "x" = 1 float "y" = 2 float "z" = 3 float "r" = 0.5 float "g" = 0.25 float "b" = 1 }
        container "Par" { short "Turns" = )" +
           std::to_string(parTurns) + R"( short "Steps" = )" + std::to_string(parSteps) + R"( short "Points" = )" +
           std::to_string(parPoints) + " } }";
}

// Loads the same six routes for every test, a1, a2, b1, c1, c2 and c3, with an empty first
// container. Only the stories XML varies. Route a2 carries par turns -2, which the below-zero test
// relies on.
std::shared_ptr<const Game::RouteLibrary> library(const std::string& storiesXml) {
    auto routes = std::make_shared<Game::RouteLibrary>();
    const std::string entries = routeEntry("a1", 30, 20, 3) + routeEntry("a2", -2, 5, 0) + routeEntry("b1", 1, 1, 1) +
                                routeEntry("c1", 4, 4, 4) + routeEntry("c2", 4, 4, 4) + routeEntry("c3", 4, 4, 4);
    routes->loadFrom(DataTest::fileFromText(R"(container "" { })"),
                     DataTest::fileFromText("container \"\" { " + entries + " }"),
                     DataTest::xmlFromText(storiesXml).get());
    return routes;
}

// As the tests show, ids joined by ";" inside one Dependency are alternatives, and each separate
// Dependency element must hold. So story c opens once a alone is complete. Route c3 also lists
// itself, so it opens only after it has been completed.
const char* const threeStories = R"(<S>
  <StoryRoute Id="a2"><Dependency ID="a1"/></StoryRoute>
  <StoryRoute Id="c2"><Dependency ID="c1"/></StoryRoute>
  <StoryRoute Id="c3"><Dependency ID="c1;a1"/><Dependency ID="c2"/><Dependency ID="c3"/></StoryRoute>
  <Story Id="a"><Route ID="a1"/><Route ID="a2"/></Story>
  <Story Id="b"><Route ID="b1"/><Dependency ID="a"/></Story>
  <Story Id="c"><Route ID="c1"/><Route ID="c2"/><Route ID="c3"/><Dependency ID="b;a"/></Story>
</S>)";

// One run of 1 turn and 1 step with no jerk points, which is enough to mark the route completed.
void complete(Player& p, const std::string& route) {
    p.recordRouteResult(route, Game::RouteRunStats{1, 1, {}});
}

TEST(PlayerProgress, StoriesOpenAsTheirDependenciesComplete) {
    Player p;
    p.setRouteLibrary(library(threeStories));
    // "c" depends on "b" or "a": both open but incomplete, so "c" is held back.
    EXPECT_EQ(p.getAvailableStories(), Set{"a"});
    EXPECT_FALSE(p.isStoryComplete("a"));
    complete(p, "a1");
    EXPECT_EQ(p.getAvailableStories(), Set{"a"});
    complete(p, "a2");
    EXPECT_TRUE(p.isStoryComplete("a"));
    // Completing a2 completes story a. That opens b, which depends on a, and c, whose "b;a" is met
    // by a alone.
    EXPECT_EQ(p.getAvailableStories(), (Set{"a", "b", "c"}));
}

TEST(PlayerProgress, StoryListedBeforeItsDependencyIsResolvedLater) {
    Player p;
    p.setRouteLibrary(library(R"(<S><Story Id="a"><Route ID="a1"/><Dependency ID="z"/></Story>
                                    <Story Id="z"><Route ID="b1"/></Story></S>)"));
    // Story a names z before z is listed, yet it still resolves. So resolution does not depend on
    // the order of the stories in the XML.
    EXPECT_EQ(p.getAvailableStories(), Set{"z"});
    complete(p, "b1");
    EXPECT_EQ(p.getAvailableStories(), (Set{"a", "z"}));
}

TEST(PlayerProgressDeathTest, UnresolvableDependenciesAreFatal) {
    // An unknown id, a two-story cycle and an empty id must each make getAvailableStories exit
    // with code 1 and the same message.
    const char* cases[] = {
        R"(<S><Story Id="a"><Dependency ID="nowhere"/></Story></S>)",
        R"(<S><Story Id="a"><Dependency ID="b"/></Story><Story Id="b"><Dependency ID="a"/></Story></S>)",
        R"(<S><Story Id="a"><Dependency ID=""/></Story></S>)",
    };
    for (const char* xml : cases) {
        Player p;
        p.setRouteLibrary(library(xml));
        // EXPECT_EXIT runs the call in a child process. The anchored pattern, with its trailing
        // newline, must match that process's whole stderr output.
        EXPECT_EXIT(p.getAvailableStories(), ExitedWithCode(1), "^Player: Story with unknown dependency\\.\n$") << xml;
    }
    // A Player that never got a library fails with its own message instead.
    Player unwired;
    EXPECT_EXIT(unwired.getAvailableStories(), ExitedWithCode(1),
                "^Attempting to get routes library before initialisation\\.\n$");
}

TEST(PlayerProgress, RoutesOfAStory) {
    Player p;
    p.setRouteLibrary(library(threeStories));
    // Route a2 waits on a1, and c2 and c3 wait on c1, so each story starts with one open route.
    EXPECT_EQ(p.getAvailableRoutes("a"), Set{"a1"});
    EXPECT_EQ(p.getAvailableRoutes("c"), Set{"c1"});
    complete(p, "c1");
    // c3 needs (c1 or a1) and c2 and itself: c2 is not complete yet.
    EXPECT_EQ(p.getAvailableRoutes("c"), (Set{"c1", "c2"}));
    complete(p, "c2");
    EXPECT_EQ(p.getAvailableRoutes("c"), (Set{"c1", "c2"}));
    complete(p, "c3"); // a completed route is open whatever its groups say
    EXPECT_EQ(p.getAvailableRoutes("c"), (Set{"c1", "c2", "c3"}));
    EXPECT_TRUE(p.isStoryComplete("c"));

    // The result includes routes whose dependency names the route only as an alternative, so a1
    // from story a yields c3. Route c3's dependency on itself is not reported, which leaves the
    // result for c3 empty.
    EXPECT_EQ(p.getRoutesDependingOn("c", "c1"), (Set{"c2", "c3"}));
    EXPECT_EQ(p.getRoutesDependingOn("c", "c3"), Set{});
    EXPECT_EQ(p.getRoutesDependingOn("c", "a1"), Set{"c3"});
}

TEST(PlayerProgress, RecordingCompletions) {
    Player p;
    p.setRouteLibrary(library(threeStories));
    // Never played: the par values, nothing completed.
    auto fresh = p.getRouteResult("a1");
    EXPECT_EQ(fresh.completion, 0);
    EXPECT_EQ(fresh.turns, 30);
    EXPECT_EQ(fresh.steps, 20);
    EXPECT_EQ(fresh.jerk, 3);
    EXPECT_FALSE(p.hasCompletedRoute("a1"));
    EXPECT_EQ(p.getRouteResult("a2").turns, -2);

    // First completion: worse than par keeps par; every kind is stored.
    p.recordRouteResult("a1", Game::RouteRunStats{40, 12, {{JerkKind::Blocked, 1}, {JerkKind::WalkOnGrass, 2}}});
    // Turns 40 is worse than par 30, so 30 stays. Steps 12 beats par 20. The jerk score stays at
    // 3. Every JerkKind appears in jerkPoints, with 0 for kinds absent from the run.
    auto first = p.getRouteResult("a1");
    EXPECT_EQ(first.completion, 1);
    EXPECT_EQ(first.turns, 30);
    EXPECT_EQ(first.steps, 12);
    EXPECT_EQ(first.jerk, 3);
    EXPECT_EQ(first.jerkPoints,
              (std::map<JerkKind, std::int32_t>{{JerkKind::Blocked, 1}, {JerkKind::ReRouted, 0}, {JerkKind::Shoved, 0},
                                                {JerkKind::WalkOnGrass, 2}, {JerkKind::WalkOnRoad, 0}}));
    EXPECT_TRUE(p.hasCompletedRoute("a1"));

    // Second completion: each kind keeps its lowest count on its own.
    p.recordRouteResult("a1", Game::RouteRunStats{20, 15, {{JerkKind::Blocked, 3}, {JerkKind::Shoved, 0}}});
    // Turns 20 now beats 30, while steps 15 loses to 12. Blocked 3 loses to the stored 1.
    // WalkOnGrass is absent from this run, so it counts as 0 and replaces 2.
    auto second = p.getRouteResult("a1");
    EXPECT_EQ(second.completion, 2);
    EXPECT_EQ(second.turns, 20);
    EXPECT_EQ(second.steps, 12);
    EXPECT_EQ(second.jerk, 3);
    EXPECT_EQ(second.jerkPoints.at(JerkKind::Blocked), 1);
    EXPECT_EQ(second.jerkPoints.at(JerkKind::WalkOnGrass), 0);

    // A shove counts five points in the score; the totals grow.
    p.recordRouteResult("b1", Game::RouteRunStats{1, 1, {{JerkKind::Shoved, 1}}});
    // A single shove scores 5, which is worse than par 1, so 1 is kept.
    EXPECT_EQ(p.getRouteResult("b1").jerk, 1); // par 1 beats the score 5
    // jerkStats adds up the counts of every run across routes: Blocked is 1 + 3 = 4, WalkOnGrass
    // is 2 and Shoved is 1.
    EXPECT_EQ(p.jerkStats,
              (std::map<JerkKind, std::int32_t>{{JerkKind::Blocked, 4}, {JerkKind::Shoved, 1}, {JerkKind::WalkOnGrass, 2}}));
}

// A route whose data sets a par below 0 (here "a2", par turns -2): its
// first completion stores 0, no lower, so that the saved record reads back
// instead of being taken for a damaged file at the next start.
TEST(PlayerProgress, ARecordMadeFromAParBelowZeroReadsBack) {
    Player p;
    p.setRouteLibrary(library(threeStories));
    // Five turns is worse than par -2, yet the stored turns become 0. Steps 3 beats par 5 and is
    // stored.
    p.recordRouteResult("a2", Game::RouteRunStats{5, 3, {}});
    EXPECT_EQ(p.getRouteResult("a2").turns, 0);
    EXPECT_EQ(p.getRouteResult("a2").steps, 3);
    Player reread;
    std::string problem;
    // On failure, fromFile reports the reason through problem, which the assertion prints.
    EXPECT_TRUE(reread.fromFile(p.toFile(), problem)) << problem;
    EXPECT_EQ(reread.routeResults, p.routeResults);
}

// The counter sits at namespace scope because the listener is a lambda with no captures.
std::atomic<int> inventoryEvents{0};

TEST(PlayerProgress, ItemsAreAddedOnceAndAnnounced) {
    VQ::ThreadEventListeners<Game::InventoryChanged>::addImmediateListener(
        77, [](const Game::InventoryChanged&) { ++inventoryEvents; });
    Player p;
    // The counter is reset after the listener is registered, so only the adds below are counted.
    inventoryEvents = 0;
    p.addItem("city_pass");
    p.addItem("energy_bar");
    // The duplicate add changes nothing and raises no event, which leaves two events in all.
    p.addItem("city_pass");
    EXPECT_EQ(p.items, (std::vector<std::string>{"city_pass", "energy_bar"}));
    EXPECT_TRUE(p.hasItem("energy_bar"));
    // Item lookup is case-sensitive.
    EXPECT_FALSE(p.hasItem("City_pass"));
    EXPECT_EQ(inventoryEvents.load(), 2);
}

} // namespace

// Whole plays of the shipped story routes, by taps, drags, swipes, waits and
// runs sent through the route's input controller: every route is ended by
// at least one script (won or lost as the script expects), the result lands
// in the player's progress and in "player.fb", a route's lessons are learned
// whichever way it is walked, and a replay is repeatable.
#include "ReplayHarness.h"

#include "game/world/GamePiece.h"
#include "game/world/GamePieceController.h"
#include "game/world/HexGrid.h"
#include "game/world/PlayerController.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

namespace RouteTest {
namespace {

using namespace Game;

// `lines` written `count` times.
std::string repeated(const std::string& lines, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += lines;
    return text;
}

// intro_1: the goal (5, 1) lies behind a kiosk at (3, 1); the shortest walk
// round it over the row above takes six steps, two turns of three.
const char* const Intro1ByTaps = R"(
    expect event start-play
    expect event tooltip TIP_INTRO_WELCOME
    tap 3 0                  # three steps, round the kiosk's top
    expect piece-at 3 0
    expect no-event level-complete
    until-turn human
    tap 5 1                  # three more onto the goal
    expect piece-at 5 1
    expect event level-complete intro_1
    expect outcome completed
    expect progress intro_1 completed
)";

TEST(ReplayTest, Intro1ByTapsIsRecordedInTheProgressAndItsFile)
{
    ReplayHarness replay;
    const StoryRouteResult before = replay.player().getRouteResult("intro_1");
    replay.startRoute("intro_1");
    ASSERT_TRUE(replay.runScript(Intro1ByTaps));

    ASSERT_EQ(replay.levelComplete().size(), 1u);
    const ShowLevelCompleteScreen& end = replay.levelComplete()[0];
    EXPECT_EQ(end.storyId, "intro");
    EXPECT_EQ(end.routeId, "intro_1");
    EXPECT_FALSE(end.timeUp);
    EXPECT_FALSE(end.completedBefore);
    EXPECT_FALSE(end.storyComplete); // intro_2 is still to play
    EXPECT_EQ(end.newRouteIds, std::set<std::string>{"intro_2"});
    EXPECT_TRUE(end.newStoryIds.empty());
    EXPECT_EQ(end.result, before); // the result from before this play
    const SideRouteStats& human = end.sides.at(0);
    EXPECT_EQ(human.finished, human.pieces);
    EXPECT_EQ(human.stepsTaken, 6);
    EXPECT_EQ(human.turns, 2); // the route was won in its second turn

    const StoryRouteResult recorded = replay.player().getRouteResult("intro_1");
    EXPECT_EQ(recorded.completion, 1);
    EXPECT_EQ(recorded.steps, 6);
    EXPECT_EQ(recorded.turns, 2);

    // The route saved the progress; a new player reads the same result.
    ASSERT_TRUE(std::filesystem::exists(replay.preferencesFolder() / "player.fb"));
    Player reloaded;
    reloaded.setRouteLibrary(replay.world().routes);
    reloaded.load();
    EXPECT_TRUE(reloaded.hasCompletedRoute("intro_1"));
    EXPECT_FALSE(reloaded.hasCompletedRoute("intro_2"));
    EXPECT_EQ(reloaded.getRouteResult("intro_1"), recorded);
    EXPECT_EQ(reloaded.getAvailableRoutes("intro"), (std::set<std::string>{"intro_1", "intro_2"}));
}

TEST(ReplayTest, Intro1PlayedAgainFromAGivenProgressKeepsTheBestResult)
{
    StoryRouteResult earlier;
    ReplayHarness replay([&](Player& given) {
        RouteRunStats stats;
        stats.turnsTaken = 4;
        stats.stepsTaken = 9;
        stats.jerkCounts[JerkKind::WalkOnRoad] = 2;
        given.recordRouteResult("intro_1", stats);
        earlier = given.getRouteResult("intro_1");
    });
    // The harness's player read the given "player.fb".
    ASSERT_TRUE(replay.player().hasCompletedRoute("intro_1"));
    ASSERT_EQ(replay.player().getRouteResult("intro_1"), earlier);

    replay.startRoute("intro_1");
    ASSERT_TRUE(replay.runScript(Intro1ByTaps));
    ASSERT_EQ(replay.levelComplete().size(), 1u);
    const ShowLevelCompleteScreen& end = replay.levelComplete()[0];
    EXPECT_TRUE(end.completedBefore);
    EXPECT_TRUE(end.newRouteIds.empty());
    EXPECT_TRUE(end.newStoryIds.empty());
    EXPECT_EQ(end.result, earlier);

    const StoryRouteResult now = replay.player().getRouteResult("intro_1");
    EXPECT_EQ(now.completion, 2);
    EXPECT_EQ(now.turns, 2);
    EXPECT_EQ(now.steps, 6);
    Player reloaded;
    reloaded.setRouteLibrary(replay.world().routes);
    reloaded.load();
    EXPECT_EQ(reloaded.getRouteResult("intro_1"), now);
}

// A best kept from earlier plays stands as it was stored, even one lower
// than this walk could count now: stored results are never rewritten.
TEST(ReplayTest, ABestTurnsCountStoredEarlierIsKept)
{
    ReplayHarness replay([](Player& given) {
        RouteRunStats stats;
        stats.turnsTaken = 1;
        stats.stepsTaken = 6;
        given.recordRouteResult("intro_1", stats);
    });
    replay.startRoute("intro_1");
    ASSERT_TRUE(replay.runScript(Intro1ByTaps));
    ASSERT_EQ(replay.levelComplete().size(), 1u);
    EXPECT_EQ(replay.levelComplete()[0].sides.at(0).turns, 2);
    EXPECT_EQ(replay.player().getRouteResult("intro_1").turns, 1);
    Player reloaded;
    reloaded.setRouteLibrary(replay.world().routes);
    reloaded.load();
    EXPECT_EQ(reloaded.getRouteResult("intro_1").turns, 1);
    EXPECT_EQ(reloaded.getRouteResult("intro_1").completion, 2);
}

// Progress given before a play: abilities unlocked, items held and
// one-time events already recorded.
struct Given {
    bool slips = false;
    bool shoves = false;
    std::vector<std::string> items;
    std::vector<std::string> events;
};

std::function<void(Player&)> prepare(const Given& given)
{
    return [given](Player& player) {
        player.slipsUnlocked = given.slips;
        player.shovesUnlocked = given.shoves;
        for (const std::string& item : given.items)
            player.addItem(item);
        for (const std::string& event : given.events)
            player.oneTimeEvents.insert(event);
    };
}

// What a route teaches: the abilities that every end of it, won or lost,
// leaves unlocked, whichever way it was walked.
const std::map<std::string, std::vector<std::string>> lessons = {
    {"intro_2", {"slips", "shoves"}},
    {"park_1", {"run"}},
};

// Every lesson of the route is unlocked in the progress; a name that is no
// ability fails (it would otherwise check nothing, or the wrong ability).
void expectLessonsLearned(const Player& progress, const std::string& routeId,
                          const std::vector<std::string>& abilities)
{
    for (const std::string& ability : abilities) {
        const std::optional<bool> learned = abilityUnlocked(progress, ability);
        if (!learned) {
            ADD_FAILURE() << "unknown lesson " << ability << " for " << routeId;
            continue;
        }
        EXPECT_TRUE(*learned) << ability << " not learned on " << routeId;
    }
}

struct ReplayCase {
    const char* name;
    const char* routeId;
    Given given;
    std::string script;
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class ShippedRouteReplay : public testing::TestWithParam<ReplayCase> {};

TEST_P(ShippedRouteReplay, EndsAsScripted)
{
    const ReplayCase& c = GetParam();
    ReplayHarness replay(prepare(c.given));
    replay.startRoute(c.routeId);
    EXPECT_TRUE(replay.runScript(c.script));
    // Every script plays its route to the end, and the route ends once.
    EXPECT_FALSE(replay.route().isStarted());
    EXPECT_EQ(replay.levelComplete().size(), 1u);
    // A lost or timed-out route records nothing.
    const bool won = replay.player().hasCompletedRoute(c.routeId);
    ASSERT_FALSE(replay.levelComplete().empty());
    const ShowLevelCompleteScreen& end = replay.levelComplete().back();
    const SideRouteStats& human = end.sides.at(0);
    EXPECT_EQ(won, !end.timeUp && human.finished == human.pieces);
    // Every end saves the progress, won or not.
    Player reloaded;
    reloaded.setRouteLibrary(replay.world().routes);
    reloaded.load();
    EXPECT_EQ(reloaded.hasCompletedRoute(c.routeId), won);
    EXPECT_EQ(reloaded.getRouteResult(c.routeId), replay.player().getRouteResult(c.routeId));
    EXPECT_EQ(reloaded.items, replay.player().items);
    EXPECT_EQ(reloaded.oneTimeEvents, replay.player().oneTimeEvents);
    // The route's lessons were learned and kept, whatever the path.
    if (auto taught = lessons.find(c.routeId); taught != lessons.end())
        expectLessonsLearned(reloaded, c.routeId, taught->second);
}

const ReplayCase replayCases[] = {
    {"Intro1TimeRunsOutWhileWaiting", "intro_1", {},
     repeated("wait\nuntil-turn human\nexpect no-event level-complete\n", 7) + R"(
        wait                     # the eighth round ends the route
        until-turn human
        expect event level-complete intro_1 timeUp
        expect outcome time-up
        expect piece-at 0 1
        expect progress intro_1 not-completed
     )"},
    {"Intro1BySwipesPastTheGoalTip", "intro_1", {}, R"(
        expect event human-turn-started
        swipe 0 1 west           # the grid ends there: nothing moves
        swipe 2 1 east           # no piece where the swipe starts
        expect no-event steps-remaining
        expect piece-at 0 1
        swipe 0 1 east
        swipe 1 1 east
        swipe 2 1 northeast      # up round the kiosk at (3, 1)
        expect piece-at 3 0
        expect event steps-remaining 0
        until-turn human
        swipe 3 0 east
        swipe 4 0 southeast
        expect event tooltip TIP_INTRO_GOAL
        expect no-event level-complete
        swipe 4 1 east
        expect piece-at 5 1
        expect event level-complete intro_1
        expect outcome completed
    )"},
    {"Intro2ByDragsPickingUpTheSnack", "intro_2", {}, R"(
        expect event tooltip TIP_PRESS_BUTTON  # the button is taught before the first step
        drag 0 1 to 2 3          # over the road while it is still empty
        expect piece-at 2 3
        ticks 2
        expect event human-turn-ended
        wait                     # during the commuter's turn: dropped
        until-turn human
        expect no-event skip-requested
        expect event human-turn-started
        ticks 50
        expect no-event human-turn-ended
        drag 2 3 to 3 4          # the energy bar lies here
        expect event screen ItemCollected energy_bar locked
        expect event energy 3    # its two energy, as it says
        expect energy 3
        drag 3 4 to 3 5          # the goal
        expect piece-at 3 5
        expect event level-complete intro_2
        expect event screen AbilityUnlocked shove locked
        expect outcome completed
        expect progress intro_2 completed
    )"},
    {"Intro2PressesTheButtonThenCrosses", "intro_2", {}, R"(
        tap 2 1                  # the button: the crossing lights up, the piece stays
        expect event sound crossing_beep
        expect piece-at 0 1
        tap 2 1                  # once pressed, a tap walks onto it
        expect piece-at 2 1
        wait
        until-turn human
        tap 2 3                  # over the lit crossing
        expect piece-at 2 3
        tap 3 4                  # the energy bar
        expect event screen ItemCollected energy_bar locked
        until-turn human
        tap 3 5
        expect event level-complete intro_2
        expect outcome completed
    )"},
    {"Intro2SlipsOverTheBench", "intro_2", {}, R"(
        expect event tooltip TIP_SLIP  # the slip lesson as play starts
        expect event screen AbilityUnlocked slip locked
        expect event energy 1          # enough for one slip
        expect unlocked slips
        tap 3 1
        until-turn human
        expect energy 1
        tap 5 1                  # over the bench at (4, 1) for a step and the energy
        expect event energy 0
        expect event sound shove
        expect event steps-remaining 2
        expect piece-at 5 1
        wait
        until-turn human
        tap 6 4                  # both lanes in one move, behind the commuter
        until-turn human
        tap 3 5
        expect event level-complete intro_2
        expect outcome completed
    )"},
    {"Intro2OverTheEastCrosswalkStillLearnsToSlip", "intro_2", {}, R"(
        tap 3 0                  # along the top row, past the cell (3, 1)
        until-turn human
        tap 5 0
        tap 5 1
        until-turn human
        tap 5 3                  # over the plain crosswalk
        tap 6 4
        until-turn human
        tap 4 5
        tap 3 5
        expect event level-complete intro_2
        expect outcome completed
        expect unlocked slips
        expect unlocked shoves
    )"},
    {"Intro2AgainTheEnergyBarIsGone", "intro_2", {true, true, {"energy_bar"},
                                                   {"intro_2_slips", "intro_shoves", "intro_2_snack",
                                                    "intro_2_snack_eaten"}}, R"(
        expect event energy 1    # a walk's own energy, no lesson again
        drag 0 1 to 2 3
        until-turn human
        tap 3 4                  # where the bar lay: nothing to eat now
        expect piece-at 3 4
        tap 3 5
        expect event level-complete intro_2
        expect no-event screen
        expect no-event tooltip TIP_SLIP
        expect energy 1
    )"},
    {"Intro2ShovesTheCommuterAside", "intro_2", {false, true, {}, {}}, R"(
        tap 3 1                  # with the energy every walk starts with
        until-turn human
        tap 5 4                  # the commuter waits for the bus here
        expect event sound shove
        expect event energy 0
        expect event jerk-points 2
        expect piece-at 5 4
        until-turn human
        tap 3 5
        expect event level-complete intro_2
        expect outcome completed
    )"},
    {"Intro2RunDownOnTheRoad", "intro_2", {}, R"(
        tap 2 2                  # onto the eastbound lane
        wait
        until-turn human         # the first car has arrived at (0, 2)
        wait
        until-turn human
        expect event sound bump
        expect event level-complete intro_2
        expect outcome hit
        expect progress intro_2 not-completed
    )"},
    {"Park1ByTapsPastTheBench", "park_1", {}, R"(
        expect event run-unlocked
        expect event screen AbilityUnlocked run locked
        tap 2 2
        until-turn human
        tap 6 4                  # out of reach: the bench's tip
        expect event tooltip TIP_BENCH
        expect piece-at 2 2
        tap 2 5                  # the zebra crossing
        until-turn human
        tap 5 6
        until-turn human
        tap 6 6
        expect event level-complete park_1
        expect outcome completed
        expect progress park_1 completed
    )"},
    // Running is taught as play starts, and the walk gives the energy it
    // costs: the Run button is there to try at once.
    {"Park1RunsAtOnceToTheCityPass", "park_1", {}, R"(
        expect event run-unlocked
        expect event screen AbilityUnlocked run locked
        expect event energy 1    # the walk's own, enough for one run
        expect unlocked run
        run                      # six steps this turn, one energy
        expect event steps-remaining 6
        expect event energy 0
        tap 1 6                  # six steps down to the city pass
        expect piece-at 1 6
        expect event screen ItemCollected city_pass locked
        until-turn human
        tap 4 6
        until-turn human
        tap 6 6
        expect event level-complete park_1
        expect outcome completed
    )"},
    {"Park2BySwipesAndARun", "park_2", {}, R"(
        expect event energy 2
        run                      # six steps this turn, one energy
        expect event steps-remaining 6
        expect event energy 1
        swipe 7 0 west
        swipe 6 0 west
        swipe 5 0 west
        swipe 4 0 southwest      # onto the grass
        expect event jerk-points 3
        swipe 3 1 southwest
        expect no-event level-complete
        swipe 3 2 west           # the goal, beside the hedge
        expect piece-at 2 2
        expect event level-complete park_2
        expect outcome completed
    )"},
    {"Park2SlipsOverTheHedgeWithTheStool", "park_2", {true, false, {"step_stool"}, {"park_1_stool"}}, R"(
        tap 2 3                  # a hedge says nothing once the stool was picked up
        run
        swipe 7 0 west
        swipe 6 0 west
        swipe 5 0 west
        swipe 4 0 west
        swipe 3 0 southwest      # over the hedge at (2, 1): the stool lifts the limit
        expect no-event tooltip TIP_HEDGE_TOO_TALL
        expect event energy 0
        expect event sound shove
        expect piece-at 2 2
        expect event level-complete park_2
        expect outcome completed
    )"},
    {"Park2TheHedgeSaysWhyItIsTooTall", "park_2", {true, false, {}, {}}, R"(
        tap 2 3                  # out of reach, the far hedge says why
        expect event tooltip TIP_HEDGE_TOO_TALL
        expect piece-at 7 0
        run
        tap 3 0                  # four steps along the top path
        expect piece-at 3 0
        tap 2 1                  # in reach, the near one refuses and says why
        expect event tooltip TIP_HEDGE_TOO_TALL
        expect piece-at 3 0
        tap 3 1
        tap 3 2
        until-turn human
        tap 2 2
        expect event level-complete park_2
        expect outcome completed
    )"},
    {"Downtown1ByDragsAndTapsWithTheGift", "downtown_1", {}, R"(
        expect event tooltip TIP_POLICE
        expect event screen AbilityUnlocked shove_police locked
        drag 1 5 to 3 5          # the shop gives a city pass
        expect event sound pickup
        expect event screen ItemCollected city_pass locked
        tap 3 4
        until-turn human
        drag 3 4 to 3 1          # over both lanes
        until-turn human
        tap 4 0
        expect event level-complete downtown_1 storyComplete
        expect event sound door
        expect outcome completed
        expect progress downtown_1 completed
    )"},
    {"Downtown1ArrestedOnTheBeat", "downtown_1", {}, R"(
        tap 2 4                  # in the officer's way
        wait
        until-turn human
        wait
        until-turn human
        wait
        until-turn human
        expect event sound police_whistle
        expect event level-complete downtown_1
        expect outcome arrested
        expect progress downtown_1 not-completed
    )"},
    // The officer's lesson speaks of shoving with energy, and the walk gives
    // it: with shoves learned, walking into the officer is a shove that
    // arrests.
    {"Downtown1WalkingIntoTheOfficerArrests", "downtown_1", {false, true, {}, {}}, R"(
        expect event tooltip TIP_POLICE
        expect event energy 1    # the walk's own, enough for one shove
        tap 4 4                  # beside the officer's next stop
        until-turn human
        expect piece-at 4 4
        tap 5 4                  # into the officer
        expect event sound police_whistle
        expect event level-complete downtown_1
        expect outcome arrested
        expect progress downtown_1 not-completed
    )"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ShippedRouteReplay, testing::ValuesIn(replayCases),
                         [](const testing::TestParamInfo<ReplayCase>& p) { return std::string(p.param.name); });

// A tap on a cell with a tap trigger, next to the walker: a trigger that may
// fire opens the cell (its effect shows, the walker stays); one that its
// collected rule holds back is not waiting to fire, and the tap moves or
// slips the walker as it would on a cell without it.
struct TapTriggerCase {
    const char* routeId;
    HexCoord cell;       // the trigger's cell, tapped
    bool heldBack;       // the progress holds the trigger's collected event
    HexCoord from;       // where the walker stands for the tap
    Given given;         // the progress besides that event
    const char* sign;    // the start of the event line the trigger's effect gives
    bool opens;          // that effect shows
    HexCoord ends;       // the walker's cell after the tap
};

const TapTriggerCase tapTriggerCases[] = {
    {"intro_2", {2, 1}, false, {1, 1}, {}, "Sound crossing_beep", true, {1, 1}},
    {"park_1", {6, 4}, false, {5, 4}, {}, "Tooltip TIP_BENCH", true, {5, 4}},
    // The hedges are too tall to slip over without the step stool.
    {"park_2", {2, 1}, false, {3, 1}, {true, false, {}, {}}, "Tooltip TIP_HEDGE_TOO_TALL", true, {3, 1}},
    {"park_2", {2, 1}, true, {3, 1}, {true, false, {"step_stool"}, {}}, "Tooltip TIP_HEDGE_TOO_TALL", false, {1, 1}},
    {"park_2", {2, 3}, false, {3, 3}, {true, false, {}, {}}, "Tooltip TIP_HEDGE_TOO_TALL", true, {3, 3}},
    {"park_2", {2, 3}, true, {3, 3}, {true, false, {"step_stool"}, {}}, "Tooltip TIP_HEDGE_TOO_TALL", false, {1, 3}},
    // Without slips the stool is no help: the walker bumps into the hedge.
    {"park_2", {2, 3}, true, {3, 3}, {false, false, {"step_stool"}, {}}, "Tooltip TIP_HEDGE_TOO_TALL", false, {3, 3}},
};

TEST(ReplayTapTriggers, EveryShippedTapTriggerOpensItsCellOrLetsTheTapThrough)
{
    std::map<std::tuple<std::string, HexCoord>, std::string> shipped; // route and cell: the collected event
    {
        ReplayHarness replay;
        for (const auto& [routeId, r] : replay.world().routes->getStoryRoutes()) {
            for (const CellTrigger& t : r.cellTriggers) {
                if (t.trigger.type == TriggerType::Tap)
                    shipped[{routeId, HexCoord{t.x, t.y}}] = t.trigger.collected;
            }
        }
    }
    ASSERT_FALSE(shipped.empty());
    // Every shipped tap trigger has its cases: free to fire, and held back
    // when it has a collected rule.
    for (const auto& [key, collected] : shipped) {
        const auto& [routeId, cell] = key;
        for (bool heldBack : {false, true}) {
            if (heldBack && collected.empty())
                continue;
            bool found = false;
            for (const TapTriggerCase& c : tapTriggerCases)
                found = found || (c.routeId == routeId && c.cell == cell && c.heldBack == heldBack);
            EXPECT_TRUE(found) << routeId << " (" << cell.x << ", " << cell.y << ")"
                               << (heldBack ? " held back" : " free to fire") << " has no case";
        }
    }
    for (const TapTriggerCase& c : tapTriggerCases) {
        SCOPED_TRACE(std::string(c.routeId) + " (" + std::to_string(c.cell.x) + ", " + std::to_string(c.cell.y) +
                     ")" + (c.heldBack ? " held back" : " free to fire") + " from (" + std::to_string(c.from.x) +
                     ", " + std::to_string(c.from.y) + ")");
        auto trigger = shipped.find({c.routeId, c.cell});
        ASSERT_NE(trigger, shipped.end()) << "no such tap trigger";
        Given given = c.given;
        if (c.heldBack)
            given.events.push_back(trigger->second);
        ReplayHarness replay(prepare(given));
        replay.startRoute(c.routeId);
        Route& route = replay.route();
        {
            std::lock_guard lock(route.mutex());
            std::shared_ptr<GamePiece> walker = route.side(0)->activeController->piece();
            route.movePiece(walker->cell, c.from);
            walker->setPosition(HexGrid::coordToPoint(c.from, false), walker->yaw, false);
        }
        replay.tick();
        const size_t before = replay.events().size();
        ASSERT_TRUE(replay.tap(c.cell));
        std::vector<std::string> after(replay.events().begin() + static_cast<std::ptrdiff_t>(before),
                                       replay.events().end());
        EXPECT_EQ(!linesStartingWith(after, c.sign).empty(), c.opens);
        EXPECT_EQ(replay.humanCell(), c.ends)
            << "the walker stands at (" << replay.humanCell().x << ", " << replay.humanCell().y << ")";
    }
}

TEST(ReplayTest, EveryShippedStoryRouteHasAScript)
{
    ReplayHarness replay;
    std::set<std::string> scripted;
    for (const ReplayCase& c : replayCases)
        scripted.insert(c.routeId);
    for (const auto& [routeId, route] : replay.world().routes->getStoryRoutes())
        EXPECT_TRUE(scripted.count(routeId)) << routeId << " has no replay";
}

TEST(ReplayTest, TheSameScriptTwiceGivesTheSameEvents)
{
    for (const ReplayCase& c : replayCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events[2], boards[2];
        for (int play = 0; play < 2; ++play) {
            ReplayHarness replay(prepare(c.given));
            replay.startRoute(c.routeId);
            replay.runScript(c.script);
            events[play] = replay.events();
            boards[play] = replay.turnBoards();
        }
        EXPECT_GT(events[0].size(), 10u);
        EXPECT_EQ(events[0], events[1]);
        // The computer pieces went the same ways (wandering draws from the
        // route's generator).
        EXPECT_FALSE(boards[0].empty());
        EXPECT_EQ(boards[0], boards[1]);
    }
}

// A first visit plays the camera introduction: the human side's first turn
// runs under it, and the start triggers wait for its end.
TEST(ReplayTest, Park1UnderItsCameraIntroduction)
{
    ReplayHarness replay;
    replay.startRoute("park_1", true);
    ASSERT_TRUE(replay.runScript(R"(
        expect event human-turn-started
        ticks 100
        expect no-event start-play
        expect no-event run-unlocked
        tap 2 2                  # the piece moves while the camera still glides
        expect piece-at 2 2
        intro-ends
        expect event start-play
        expect event tooltip TIP_PARK_START
        expect event run-unlocked
        expect event screen AbilityUnlocked run locked
        until-turn human
        tap 2 5
        until-turn human
        tap 5 6
        until-turn human
        tap 6 6
        expect event level-complete park_1
        expect outcome completed
    )"));
    EXPECT_TRUE(replay.player().runUnlocked);
    EXPECT_TRUE(replay.player().oneTimeEvents.count("park_run"));
}

// The lessons check: each name checks its own ability, and a name that is
// no ability fails whatever the progress holds.
TEST(ReplayLessonsTest, EachLessonChecksItsOwnAbilityAndAnUnknownOneFails)
{
    const struct {
        const char* lesson;
        bool runOnly; // the progress has only run unlocked, or only slips
        const char* failure; // "" when the check passes
    } cases[] = {
        {"run", true, ""},
        {"slips", false, ""},
        {"shoves", true, "shoves not learned on park_1"},
        {"run", false, "run not learned on park_1"},
        {"sheves", true, "unknown lesson sheves for park_1"},
        {"", true, "unknown lesson  for park_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lesson) + (c.runOnly ? " with run" : " with slips"));
        Player progress;
        progress.runUnlocked = c.runOnly;
        progress.slipsUnlocked = !c.runOnly;
        testing::TestPartResultArray failures;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            expectLessonsLearned(progress, "park_1", {c.lesson});
        }
        if (*c.failure == '\0') {
            EXPECT_EQ(failures.size(), 0);
        } else {
            ASSERT_EQ(failures.size(), 1);
            EXPECT_THAT(failures.GetTestPartResult(0).message(), testing::HasSubstr(c.failure));
        }
    }
}

// A line that fails stops the script and fails the test, naming the line by
// its number in the script text and saying what went wrong.
struct BadScript {
    const char* script;
    const char* message;
};

const BadScript badScripts[] = {
    {"tap 2 0\nfly 1 2", "script line 2 \"fly 1 2\": unknown command"},
    {"tap 3", "script line 1 \"tap 3\": expected: tap X Y"},
    {"\n# a comment\ntap 9 9", "script line 3 \"tap 9 9\": cell (9, 9) is not on the grid"},
    {"drag 0 1 2 1", "expected: drag X Y to X2 Y2"},
    {"swipe 0 1 up", "unknown direction up"},
    {"ticks -1", "expected: ticks N"},
    {"until-turn computer", "expected: until-turn human"},
    {"run", "the Run button is not offered now"},
    {"tap 2 0\nexpect piece-at 4 4", "script line 2 \"expect piece-at 4 4\": the human piece is at (2, 0)"},
    {"expect event flying", "unknown event flying"},
    {"expect event level-complete", "no event \"LevelComplete\""},
    {"expect no-event start-play", "unexpected event \"StartPlay\""},
    {"expect event human-turn-started\nexpect event human-turn-started", "script line 2"},
    {"expect outcome completed", "the route has not ended"},
    {"expect progress intro_1 completed", "intro_1 is not completed"},
    {"expect energy 2", "the energy is 0"},
    {"expect unlocked flying", "unknown ability flying"},
    {"expect unlocked slips", "slips are not unlocked"},
    {"expect weather sunny", "unknown expectation"},
};

TEST(ReplayScriptTest, AFailingLineIsReportedWithItsNumber)
{
    for (const BadScript& bad : badScripts) {
        SCOPED_TRACE(bad.script);
        ReplayHarness replay;
        replay.startRoute("intro_1");
        testing::TestPartResultArray failures;
        bool passed = true;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            passed = replay.runScript(std::string(bad.script) + "\ntap 3 0");
        }
        EXPECT_FALSE(passed);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_THAT(failures.GetTestPartResult(0).message(), testing::HasSubstr(bad.message));
        // The script stopped at the failing line: the last tap never came.
        EXPECT_NE(replay.humanCell(), (HexCoord{3, 0}));
    }
}

// While writing a script: REPLAY_ROUTE=id REPLAY_SCRIPT='tap 1 2...' runs it
// and prints the board and the events; REPLAY_GIVEN may list "slips",
// "shoves", item ids and "event:ID" one-time events for the progress it
// starts from.
TEST(ReplayTest, ScriptFromTheEnvironment)
{
    const char* route = std::getenv("REPLAY_ROUTE");
    const char* script = std::getenv("REPLAY_SCRIPT");
    if (!route || !script)
        GTEST_SKIP() << "REPLAY_ROUTE and REPLAY_SCRIPT are not set";
    Given given;
    std::istringstream words(std::getenv("REPLAY_GIVEN") ? std::getenv("REPLAY_GIVEN") : "");
    for (std::string word; words >> word;) {
        if (word == "slips")
            given.slips = true;
        else if (word == "shoves")
            given.shoves = true;
        else if (word.rfind("event:", 0) == 0)
            given.events.push_back(word.substr(6));
        else
            given.items.push_back(word);
    }
    ReplayHarness replay(prepare(given));
    replay.startRoute(route);
    std::cout << replay.board();
    replay.runScript(script);
    std::cout << replay.board();
    for (const std::string& line : replay.events())
        std::cout << "  | " << line << "\n";
}

} // namespace
} // namespace RouteTest

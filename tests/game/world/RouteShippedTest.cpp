// Every shipped story route set up over recording views and checked against
// its own data; one played by ticks to its end; and two plays of one route
// giving the same sequence of events.
#include "ArrestLesson.h"
#include "RouteTestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/LocalisationLibrary.h"
#include "game/world/GamePiece.h"
#include "game/world/PlayerController.h"
#include "game/world/TileState.h"

#include <gtest/gtest.h>

namespace RouteTest {
namespace {

using namespace Game;
using Lines = std::vector<std::string>;

class ShippedRoutes : public testing::Test {
protected:
    ScratchPreferences prefs;
    World world;
    EventTape tape;

    void SetUp() override
    {
        world.loadShipped();
        tape.take();
    }

    // The story a story route belongs to.
    std::string storyOf(const std::string& routeId)
    {
        std::string storyId = world.storyOf(routeId);
        if (storyId.empty())
            ADD_FAILURE() << routeId << " is in no story";
        return storyId;
    }

    // Plays a route by waits alone until it ends and asks for its results;
    // the events (tape.levelComplete holds its results alone).
    Lines playByWaits(const std::string& routeId)
    {
        tape.levelComplete.clear();
        auto route = world.makeRoute(storyOf(routeId), routeId);
        route->start(true);
        for (int i = 0; i < 20000 && route->isStarted(); ++i) {
            if (route->currentSide() == route->storyRoute().humanPlayerIds.front())
                route->waitRequested.store(true);
            tickRoute(*route, 1);
        }
        EXPECT_FALSE(route->isStarted()) << routeId << " did not end";
        EXPECT_TRUE(tickUntilResults(*route, tape)) << routeId << " asked for no results";
        return tape.take();
    }
};

TEST_F(ShippedRoutes, EveryStoryRouteSetsUpAsItsDataSays)
{
    ASSERT_FALSE(world.routes->getStoryRoutes().empty());
    for (const auto& [routeId, r] : world.routes->getStoryRoutes()) {
        SCOPED_TRACE(routeId);
        world.ports.route->log.take();
        auto route = world.makeRoute(storyOf(routeId), routeId);
        const RouteLayout& layout = world.routes->getRouteLayout(r.routeLayoutId);
        ASSERT_EQ(route->grid()->xsize(), static_cast<int32_t>(layout.tiles.xsize()));
        ASSERT_EQ(route->grid()->ysize(), static_cast<int32_t>(layout.tiles.ysize()));
        size_t tiles = 0;
        for (int32_t x = 0; x < route->grid()->xsize(); ++x) {
            for (int32_t y = 0; y < route->grid()->ysize(); ++y) {
                const RouteLayoutTile& entry = layout.tiles.at(x, y);
                HexCellPtr cell = route->grid()->getCell({x, y});
                EXPECT_EQ(cell == nullptr, entry.tileId.empty()) << x << "," << y;
                if (!cell)
                    continue;
                ++tiles;
                EXPECT_EQ(cell->tileState->definition().id, entry.tileId);
                EXPECT_EQ(cell->tileState->name(), entry.stateId);
            }
        }
        // Sides: the human ones, then one per spawner's side.
        std::set<int32_t> expectedSides(r.humanPlayerIds.begin(), r.humanPlayerIds.end());
        for (const Spawner& s : r.spawners)
            expectedSides.insert(s.playerId);
        std::set<int32_t> sides;
        for (const auto& [id, side] : route->sides()) {
            sides.insert(id);
            bool human = std::count(r.humanPlayerIds.begin(), r.humanPlayerIds.end(), id) != 0;
            EXPECT_EQ(side->isHuman(), human) << id;
        }
        EXPECT_EQ(sides, expectedSides);
        // Pieces: one per spawner due at once, on its cell, with its side.
        size_t due = 0;
        for (const Spawner& s : r.spawners) {
            bool quiet = s.collectable && world.player->oneTimeEvents.count(r.id + "_" + s.id);
            if (s.start != 0 || s.count <= 0 || s.cycle.empty() || !s.cycle[0] || quiet)
                continue;
            ++due;
            auto occupant = route->grid()->getCell({s.x, s.y})->occupant;
            ASSERT_TRUE(occupant) << s.id;
            EXPECT_EQ(occupant->pieceState().definition().id, s.pieceId);
            EXPECT_TRUE(route->side(s.playerId)->findController(*occupant)) << s.id;
        }
        EXPECT_EQ(route->pieces().size(), due);
        // Triggers: every cell trigger hangs on its cell.
        size_t hung = 0;
        for (const HexCellPtr& cell : route->grid()->cells())
            hung += cell ? cell->triggers.size() : 0;
        EXPECT_EQ(hung, r.cellTriggers.size());
        // The view: one ring build covering the cells that the start reaches,
        // and the camera on the last intro point.
        Lines calls = world.ports.route->log.take();
        EXPECT_EQ(linesStartingWith(calls, "buildRoute").size(), 1u);
        Lines jumps = linesStartingWith(calls, "jumpCameraTo");
        ASSERT_EQ(jumps.size(), 1u);
        const CameraIntroPoint& last = r.cameraIntro.back();
        EXPECT_EQ(jumps[0], "jumpCameraTo " + describe(HexGrid::coordToPoint({last.x, last.y}, false)));
        EXPECT_GT(tiles, 0u);
    }
}

TEST_F(ShippedRoutes, EveryStoryRoutePlayedByWaitsEndsOnceWhenTimeIsUp)
{
    for (const auto& [routeId, r] : world.routes->getStoryRoutes()) {
        SCOPED_TRACE(routeId);
        tape.levelComplete.clear();
        playByWaits(routeId);
        ASSERT_EQ(tape.levelComplete.size(), 1u);
        const ShowLevelCompleteScreen& end = tape.levelComplete[0];
        EXPECT_EQ(end.routeId, routeId);
        // Waiting never finishes the walk: time runs out, unless a computer
        // piece took the human one first.
        const SideRouteStats& human = end.sides.at(r.humanPlayerIds.front());
        EXPECT_TRUE(end.timeUp || !human.taken.empty() || !human.arrested.empty());
        EXPECT_EQ(human.turns, std::min(r.maxTurns, 1000));
    }
}

// The HUD counts no rounds, so a route that can run out of time says so
// with its tip while the player still has two turns to act on it. Another
// tip at that moment (a lesson, a hint) would not tell the player the time.
TEST_F(ShippedRoutes, EveryRouteThatRunsOutOfTimeWarnsTwoTurnsBefore)
{
    const std::string warning = "Tooltip TIP_TWO_TURNS_LEFT ";
    for (const auto& [routeId, r] : world.routes->getStoryRoutes()) {
        SCOPED_TRACE(routeId);
        tape.levelComplete.clear();
        const Lines events = playByWaits(routeId);
        ASSERT_EQ(tape.levelComplete.size(), 1u);
        if (!tape.levelComplete[0].timeUp)
            continue;
        // The human turns played after the last warning shown.
        int turnsAfterWarning = -1;
        for (const std::string& line : events) {
            if (line.rfind(warning, 0) == 0)
                turnsAfterWarning = 0;
            else if (line == "HumanTurnEnded" && turnsAfterWarning >= 0)
                ++turnsAfterWarning;
        }
        EXPECT_EQ(turnsAfterWarning, 2) << "no TIP_TWO_TURNS_LEFT two turns before the time ran out";
    }
}

// What catches the walker is told before it can happen: every route with a
// piece that arrests the player's piece starts with a tip that says how, in
// a player's words: how far the piece walks a turn, that a walker standing
// where it steps is arrested, and that walking into or shoving it arrests too
// (the same for the pop-up of the route's start, in the screens' tests).
TEST_F(ShippedRoutes, ARouteWithAnArrestingPieceSaysHowItArrests)
{
    const std::string savedAssets = VQ::assetsFolder;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    VQ::LocalisationLibrary texts;
    texts.load("xml/strings.xml");
    texts.setLanguage("enCA");
    VQ::assetsFolder = savedAssets;
    int lessons = 0;
    for (const auto& [routeId, r] : world.routes->getStoryRoutes()) {
        const std::vector<ArrestRule> rules = arrestRulesOf(r, *world.pieces);
        if (rules.empty())
            continue;
        SCOPED_TRACE(routeId);
        std::vector<std::string> tips;
        for (const RouteLayoutTrigger& trigger : r.triggers) {
            if (trigger.type != TriggerType::Start)
                continue;
            for (const TriggerEffect& effect : trigger.effects)
                if (!effect.msgId.empty())
                    tips.push_back(effect.msgId);
        }
        ASSERT_FALSE(tips.empty()) << "no tip as play starts";
        for (const ArrestRule& rule : rules) {
            // One tip says it all: tips of one start show side by side and
            // are clicked away one by one.
            bool told = false;
            std::string unsaid;
            for (const std::string& tip : tips) {
                const std::vector<std::string> missing = whatTheLessonMisses(texts.getString(tip), rule);
                told |= missing.empty();
                for (const std::string& m : missing)
                    unsaid += "\n  " + tip + " lacks " + m;
            }
            EXPECT_TRUE(told) << "no tip tells how the " << rule.pieceId << " arrests:" << unsaid;
            ++lessons;
        }
    }
    EXPECT_GT(lessons, 0) << "a shipped route has an arresting piece";
}

TEST_F(ShippedRoutes, TwoPlaysOfOneRouteGiveTheSameEvents)
{
    const std::string routeId = world.routes->getStoryRoutes().rbegin()->first;
    Lines first = playByWaits(routeId);
    Lines second = playByWaits(routeId);
    EXPECT_GT(first.size(), 10u);
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace RouteTest

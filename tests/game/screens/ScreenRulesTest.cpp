// The HUD's and the screens' arithmetic and choices, without widgets: counter
// digits, the score's hue, tab offsets, the off-screen arrow's edge point,
// tooltip boxes, the results and info-tab rows, the results screen's cases,
// where "Keep going" leads, abilities and collection refreshes.
#include "game/screens/ScreenRules.h"

#include "game/data/RouteRecords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Game;

// energyDigits clamps the count into 0..99 and returns tens then units, so 42 gives {4, 2}, 250
// saturates to {9, 9}, and every negative value gives {0, 0}.
TEST(HUDReadouts, EnergyShowsTwoDigitsCappedAt99AndNeverNegative) {
    const struct {
        std::int32_t energy;
        std::array<int, 2> digits;
    } cases[] = {{0, {0, 0}}, {5, {0, 5}}, {42, {4, 2}}, {99, {9, 9}}, {250, {9, 9}}, {-1, {0, 0}}, {-70, {0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(energyDigits(c.energy), c.digits) << c.energy;
}

// The steps counter works like the energy one but with four digits, most significant first: 7
// gives {0, 0, 0, 7}, 10000 saturates to all nines, and -3 gives all zeros.
TEST(HUDReadouts, StepsTakenShowFourDigitsCappedAt9999AndNeverNegative) {
    const struct {
        std::int32_t steps;
        std::array<int, 4> digits;
    } cases[] = {{7, {0, 0, 0, 7}}, {42, {0, 0, 4, 2}}, {1234, {1, 2, 3, 4}}, {9999, {9, 9, 9, 9}},
                 {10000, {9, 9, 9, 9}}, {-3, {0, 0, 0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(stepsTakenDigits(c.steps), c.digits) << c.steps;
}

// Unlike the digit counters, the remaining steps are plain text with no upper cap; only negative
// values are lifted to "0".
TEST(HUDReadouts, StepsRemainingShowTheFullNumber) {
    EXPECT_EQ(stepsRemainingText(0), "0");
    EXPECT_EQ(stepsRemainingText(10), "10");
    EXPECT_EQ(stepsRemainingText(14), "14") << "a run may give more than ten steps";
    EXPECT_EQ(stepsRemainingText(-2), "0");
}

// The hue for a total of 10 is a tenth of the hue for 1, so the hue shrinks as the total grows;
// totals below 1 count as 1, which keeps 0 and -4 finite and equal to the hue for 1.
TEST(HUDReadouts, ScoreHueFallsFromYellowAndSurvivesAZeroTotal) {
    EXPECT_FLOAT_EQ(jerkScoreHue(1), 0.15686275f);
    EXPECT_FLOAT_EQ(jerkScoreHue(10), 0.015686275f);
    EXPECT_FLOAT_EQ(jerkScoreHue(0), 0.15686275f) << "a total of 0 counts as 1, no division by zero";
    EXPECT_FLOAT_EQ(jerkScoreHue(-4), 0.15686275f);
    EXPECT_TRUE(std::isfinite(jerkScoreHue(0)));
}

// Each act's points show as a negative number: a shove costs 5, and walking on the road or being
// blocked costs 1; kind 17, outside the listed kinds, falls back to "-1".
TEST(HUDReadouts, FloaterTextIsTheActsPoints) {
    EXPECT_EQ(jerkFloaterText(static_cast<int>(JerkKind::Shoved)), "-5");
    EXPECT_EQ(jerkFloaterText(static_cast<int>(JerkKind::WalkOnRoad)), "-1");
    EXPECT_EQ(jerkFloaterText(static_cast<int>(JerkKind::Blocked)), "-1");
    EXPECT_EQ(jerkFloaterText(17), "-1") << "an unknown kind is survived";
}

// With page size P=100 and tab size T=40, the expected offsets are: hidden, page -120 and handle
// -40; both closed states, page -100 and handle -20; open, page 0 and handle 80; unknown state 7,
// zero for both.
TEST(TabOffsets, PageAndHandleStandByState) {
    const float P = 100, T = 40;
    const struct {
        std::int32_t state;
        float page, handle;
    } cases[] = {
        {tabHidden, -120, -40}, {tabClosedInvisible, -100, -20}, {tabClosed, -100, -20}, {tabOpen, 0, 80}, {7, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(tabPageOffset(c.state, P, T), c.page) << c.state;
        EXPECT_FLOAT_EQ(tabHandleOffset(c.state, P, T), c.handle) << c.state;
    }
}

// With an 800x600 parent and a 32x32 arrow, the point (1200, 300) lies level with the centre (400,
// 300), to its right, so it meets the inset right edge at x=779 with y unchanged.
TEST(OffscreenArrow, PointRightOfTheScreenMeetsTheRightEdge) {
    const VQ::Vec2 parent{800, 600}, arrow{32, 32};
    const VQ::Vec2 e = clampToScreenEdge({1200, 300}, parent, arrow);
    EXPECT_NEAR(e.x, 779.0f, 1e-3);
    EXPECT_NEAR(e.y, 300.0f, 1e-3);
    // The arrow's corner is the edge point less half the arrow's size (16 on each axis), giving
    // (763, 284).
    const VQ::Vec2 position{e.x - 16, e.y - 16};
    EXPECT_NEAR(position.x, 763.0f, 1e-3);
    EXPECT_NEAR(position.y, 284.0f, 1e-3);
    // The angle runs from the parent's centre to the corner: dx=363 and dy=-16, and the negative
    // atan2 result is wrapped up by 2π to about 6.2391.
    EXPECT_NEAR(waypointArrowAngle(position, parent), 2 * M_PI + std::atan2(-16.0, 363.0), 1e-4);
    EXPECT_NEAR(waypointArrowAngle(position, parent), 6.2391, 1e-3);
}

// Points inside the inset rectangle, the centre included, come back unchanged.
TEST(OffscreenArrow, PointsInsideOrAtTheCentreStay) {
    const VQ::Vec2 parent{800, 600}, arrow{32, 32};
    for (VQ::Vec2 p : {VQ::Vec2{400, 300}, VQ::Vec2{100, 200}, VQ::Vec2{700, 500}}) {
        const VQ::Vec2 e = clampToScreenEdge(p, parent, arrow);
        EXPECT_FLOAT_EQ(e.x, p.x);
        EXPECT_FLOAT_EQ(e.y, p.y);
    }
}

// The loop places 72 points, 5 degrees apart, 5000 units from the centre; each clamped point must
// stay within x 21..779 and y 61..539 and lie on one of those four sides, within 0.01.
TEST(OffscreenArrow, EveryFarPointLandsOnTheInsetRectangle) {
    const VQ::Vec2 parent{800, 600}, arrow{32, 32};
    for (int i = 0; i < 72; ++i) {
        const double a = i * M_PI / 36.0;
        const VQ::Vec2 p{static_cast<float>(400 + 5000 * std::cos(a)), static_cast<float>(300 + 5000 * std::sin(a))};
        const VQ::Vec2 e = clampToScreenEdge(p, parent, arrow);
        SCOPED_TRACE(i);
        EXPECT_GE(e.x, 21.0f - 1e-2f);
        EXPECT_LE(e.x, 779.0f + 1e-2f);
        EXPECT_GE(e.y, 61.0f - 1e-2f);
        EXPECT_LE(e.y, 539.0f + 1e-2f);
        const bool onEdge = std::fabs(e.x - 21) < 0.01 || std::fabs(e.x - 779) < 0.01 || std::fabs(e.y - 61) < 0.01 ||
                            std::fabs(e.y - 539) < 0.01;
        EXPECT_TRUE(onEdge) << e.x << ", " << e.y;
    }
}

// A 60x12 message gives an 84x25 box: 24 is added to the width, and the height is raised to a
// floor of 25. A 250-wide message is capped at 204, and a 48-high message gives 58.
TEST(Tooltips, BoxFitsTheMessageWithMinimumHeight) {
    const VQ::Vec2 small = tooltipSize({60, 12});
    EXPECT_FLOAT_EQ(small.x, 84);
    EXPECT_FLOAT_EQ(small.y, 25);
    EXPECT_FLOAT_EQ(tooltipSize({250, 12}).x, 204);
    EXPECT_FLOAT_EQ(tooltipSize({170, 48}).y, 58) << "a wrapped message makes the box taller";
}

// The box is centred on the point horizontally (400-42=358) and keeps the point's y. It is then
// clamped into the screen: x=800 becomes 800-84=716, negative values become 0, and y=590 becomes
// 600-25=575.
TEST(Tooltips, StayOnTheScreen) {
    const VQ::Vec2 screen{800, 600}, size{84, 25};
    VQ::Vec2 p = tooltipPosition({400, 100}, size, screen);
    EXPECT_FLOAT_EQ(p.x, 358);
    EXPECT_FLOAT_EQ(p.y, 100);
    p = tooltipPosition({800, 100}, size, screen);
    EXPECT_FLOAT_EQ(p.x, 716) << "pulled in from the right edge";
    p = tooltipPosition({10, -50}, size, screen);
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0) << "a point below the screen rests at 0";
    p = tooltipPosition({400, 590}, size, screen);
    EXPECT_FLOAT_EQ(p.y, 575);
}

// levelCompleteRows gives seven rows in a fixed tag order. Each row's current value comes from
// this walk's side stats, previous from the result stored before the walk, and best from the
// result after it.
TEST(Results, RowsCompareThisWalkWithTheBestBeforeAndAfter) {
    SideRouteStats side;
    side.turns = 10;
    side.stepsTaken = 30;
    side.jerkCounts = {{JerkKind::Shoved, 1}, {JerkKind::Blocked, 2}, {JerkKind::ReRouted, 1}};
    StoryRouteResult previous; // first completion: the par values, no kinds
    previous.turns = 12;
    previous.steps = 30;
    previous.jerk = 4;
    StoryRouteResult best = previous;
    best.turns = 10;
    best.jerk = 8;
    best.jerkPoints = side.jerkCounts;
    const auto rows = levelCompleteRows(side, previous, best);
    // ASSERT stops the test here when the count is wrong, so the fixed indices below stay in
    // range.
    ASSERT_EQ(rows.size(), 7u);
    const char* tags[] = {"TurnsPane", "StepsPane", "GrassPane", "JayWalkPane", "ObstructPane", "ShovePane",
                          "TotalPane"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rows[i].tag, tags[i]);
    EXPECT_EQ(rows[0].current, 10);
    EXPECT_EQ(rows[0].previous, 12);
    // rowMark compares lower against higher: 10 turns against 12 is Better, equal steps are None,
    // and 5 shove points against 0 are Worse.
    EXPECT_EQ(rowMark(rows[0].current, rows[0].previous), RowMark::Better);
    EXPECT_EQ(rowMark(rows[1].current, rows[1].previous), RowMark::None);
    // Blocked and re-routed both land in ObstructPane at one point each, so the counts 2 and 1 sum
    // to 3.
    EXPECT_EQ(rows[4].current, 3) << "two blocks and one re-route";
    EXPECT_EQ(rows[5].current, 5) << "one shove counts five";
    EXPECT_EQ(rows[5].previous, 0);
    EXPECT_EQ(rowMark(rows[5].current, rows[5].previous), RowMark::Worse);
    EXPECT_EQ(rowMark(rows[2].current, rows[2].previous), RowMark::None) << "0 against 0 stays plain";
    // The total row's current value is the sum of the four kind rows. Its previous and best values
    // are the stored jerk totals, 4 and 8, not sums of kinds.
    EXPECT_EQ(rows[6].current, rows[2].current + rows[3].current + rows[4].current + rows[5].current);
    EXPECT_EQ(rows[6].previous, 4);
    EXPECT_EQ(rows[6].best, 8);
    EXPECT_EQ(rows[5].best, 5);
}

// Before the first completion, infoTabRows shows par: turns, steps and total carry values, and the
// four kind rows are flagged with no value. Once completion is 1, every row has a value, and the
// kind points are summed as on the results screen (3 and 5).
TEST(InfoTab, NeverCompletedShowsParAndNoKindValues) {
    StoryRouteResult par;
    par.turns = 12;
    par.steps = 40;
    par.jerk = 5;
    const auto rows = infoTabRows(par);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].value, 12);
    EXPECT_EQ(rows[1].value, 40);
    EXPECT_EQ(rows[6].value, 5);
    for (int i : {0, 1, 6})
        EXPECT_TRUE(rows[i].hasValue);
    for (int i : {2, 3, 4, 5})
        EXPECT_FALSE(rows[i].hasValue) << rows[i].tag;

    StoryRouteResult done = par;
    done.completion = 1;
    done.jerkPoints = {{JerkKind::Blocked, 2}, {JerkKind::ReRouted, 1}, {JerkKind::Shoved, 1}};
    const auto after = infoTabRows(done);
    for (const auto& row : after)
        EXPECT_TRUE(row.hasValue) << row.tag;
    EXPECT_EQ(after[4].value, 3);
    EXPECT_EQ(after[5].value, 5);
}

// The checks run in order: running out of time beats everything; a non-empty taken beats arrested;
// then before=true means Replayed even when the story is done; otherwise storyDone picks
// StoryComplete over StoryGoesOn.
TEST(Results, CaseIsTheFirstThatApplies) {
    SideRouteStats fine, died, caught, both;
    died.taken = {7};
    caught.arrested = {8};
    both.taken = {7};
    both.arrested = {8};
    const struct {
        bool timedOut;
        const SideRouteStats* side;
        bool before, storyDone;
        ResultsCase expected;
    } cases[] = {
        {true, &both, true, true, ResultsCase::TimeUp},       {false, &both, false, false, ResultsCase::Died},
        {false, &caught, true, true, ResultsCase::Arrested},  {false, &fine, true, true, ResultsCase::Replayed},
        {false, &fine, false, false, ResultsCase::StoryGoesOn}, {false, &fine, false, true, ResultsCase::StoryComplete},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseResultsCase(c.timedOut, *c.side, c.before, c.storyDone), c.expected);
    EXPECT_EQ(resultsTitleKey(ResultsCase::TimeUp), "ROUTE_TIME_UP");
    EXPECT_EQ(resultsTitleKey(ResultsCase::Died), "ROUTE_DIED");
    EXPECT_EQ(resultsTitleKey(ResultsCase::Arrested), "ROUTE_ARRESTED");
    // Only the failure cases have a title key; Replayed's key is empty.
    EXPECT_EQ(resultsTitleKey(ResultsCase::Replayed), "");
    EXPECT_TRUE(isFailureCase(ResultsCase::Arrested));
    EXPECT_FALSE(isFailureCase(ResultsCase::StoryComplete));
}

// The helper marks a route done by setting completion to 1 in the player's results, holding
// player.mutex for the write.
void complete(Player& player, const std::string& routeId) {
    std::lock_guard lock(player.mutex);
    player.routeResults[routeId].completion = 1;
}

// Within a group, any member being complete meets it, and every group must be met. park_3 needs
// park_1 and one of park_2 or x. park_4's single empty group is never met. Completed routes stop
// counting as open.
TEST(Results, KeepGoingLeadsToTheOneOpenRouteOrTheMap) {
    Story story;
    story.id = "park";
    story.routes["park_1"] = {};
    story.routes["park_2"] = {{"park_1"}};
    story.routes["park_3"] = {{"park_1"}, {"park_2", "x"}};
    story.routes["park_4"] = {{}};
    Player player;
    // Nothing done: only the route without groups is open (an empty group
    // is never met).
    auto t = proceedTarget(story, player);
    EXPECT_EQ(t.kind, ProceedTarget::Route);
    EXPECT_EQ(t.routeId, "park_1");
    complete(player, "park_1");
    t = proceedTarget(story, player);
    EXPECT_EQ(t.kind, ProceedTarget::Route);
    EXPECT_EQ(t.routeId, "park_2") << "park_3 also needs park_2 or x";
    complete(player, "park_2");
    EXPECT_EQ(openRoutesOfStory(story, player), std::vector<std::string>{"park_3"});
    complete(player, "park_3");
    // With park_1 to park_3 complete and park_4 never open, no route is open, so the target is the
    // whole map.
    EXPECT_EQ(proceedTarget(story, player).kind, ProceedTarget::WholeMap);

    Story two;
    two.routes["a"] = {};
    two.routes["b"] = {};
    Player fresh;
    // Two routes with no groups are both open for a fresh player, so the target is the story on
    // the map rather than either route.
    EXPECT_EQ(proceedTarget(two, fresh).kind, ProceedTarget::StoryOnMap);
}

// abilityLook matches the name exactly, so "Run" with a capital letter gets an empty look while
// "run" has its keys.
TEST(Pop_ups, AbilitiesByExactName) {
    const auto police = abilityLook("shove_police");
    EXPECT_EQ(police.icon, "textures/tile_overlay_can_shove.png");
    EXPECT_FLOAT_EQ(police.colour.g, 0.75f);
    EXPECT_EQ(police.titleKey, "SHOVE_POLICE_TITLE");
    const auto slip = abilityLook("slip");
    EXPECT_FLOAT_EQ(slip.colour.r, 0.0f);
    EXPECT_FLOAT_EQ(slip.colour.b, 1.0f);
    EXPECT_EQ(abilityLook("run").textKey, "RUN_UNLOCK_DESC");
    EXPECT_EQ(abilityLook("energy").icon, "images/icon_gravy.png");
    const auto none = abilityLook("Run");
    EXPECT_TRUE(none.icon.empty());
    EXPECT_TRUE(none.titleKey.empty());
    EXPECT_TRUE(none.textKey.empty());
}

// planCollectionRefresh appends only when the shown ids are a prefix of the items, as in {a}
// against {a, b}. An empty shown list, a removed id, or a duplicate in shown forces a rebuild that
// adds all current items.
TEST(Collections, RefreshAppendsNewIdsAndRebuildsWhenOneIsGone) {
    const struct {
        std::vector<std::string> shown, items;
        bool rebuild;
        std::vector<std::string> toAdd;
    } cases[] = {
        {{}, {"a", "b"}, true, {"a", "b"}},
        {{"a"}, {}, true, {}},
        {{"a"}, {"a", "b"}, false, {"b"}},
        {{"a", "b"}, {"a", "b"}, false, {}},
        {{"a", "b"}, {"b", "c"}, true, {"b", "c"}},
        {{"a", "a"}, {"a", "b"}, true, {"a", "b"}},
    };
    for (const auto& c : cases) {
        const auto plan = planCollectionRefresh(c.shown, c.items);
        EXPECT_EQ(plan.rebuild, c.rebuild);
        EXPECT_EQ(plan.toAdd, c.toAdd);
    }
}

// The page is the list height plus 3. With items it is capped at 303, so a 480 list gives 303; an
// empty collection is not capped, so 480 gives 483.
TEST(Collections, ThePageIsTheListPlus3CappedOnlyForItems) {
    const struct {
        float list;
        bool empty;
        float page;
    } cases[] = {
        {120, false, 123}, {300, false, 303}, {480, false, 303},
        {120, true, 123}, {480, true, 483},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(collectionPageHeight(c.list, c.empty), c.page) << c.list << (c.empty ? " empty" : "");
}

} // namespace

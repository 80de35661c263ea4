// The city map against the shipped stories: which tiles show, how, by the
// player's saved progress; taps that open stories, select and play routes;
// the countdown into the route; panning; the camera focus.
#include "CityTestSupport.h"

#include "game/data/GameEvents.h"
#include "game/data/HashString.h"
#include "game/world/HexGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

using namespace Game;
using namespace CityTest;

namespace {

// One line per tile in list order: "story/route state anim=<steps> marker",
// from the tile list and the view calls for its id.
std::vector<std::string> describeTiles(const City& city, const std::vector<std::string>& viewLines)
{
    // Rebuilds, per tile id, what the view was asked to show. An "animateTile <id> <base>
    // <steps...>" line drops its base point (one token) and appends each step, comma-joined across
    // lines too: "animateTile 42 (x,y,z) 1" then "animateTile 42 (x,y,z) 2" gives anims[42] ==
    // "1,2". Lines with any other op are read but ignored.
    std::map<uint32_t, std::string> anims, markers;
    for (const std::string& line : viewLines) {
        std::istringstream in(line);
        std::string op;
        // Starts at 0 so a line without an id token leaves a defined value; such lines fall
        // through both op checks anyway.
        uint32_t id = 0;
        in >> op >> id;
        if (op == "animateTile") {
            std::string base, step;
            in >> base;
            while (in >> step)
                anims[id] += (anims[id].empty() ? "" : ",") + step;
        } else if (op == "setTileMarker") {
            std::string mesh;
            in >> mesh;
            // Marker meshes for one id are concatenated with no separator, so two markers on one
            // tile would show as one joined word.
            markers[id] += mesh;
        }
    }
    std::vector<std::string> out;
    // Output follows the city's own tile order, so each table's expected lines must list tiles in
    // that order, not by place.
    for (const auto& tile : city.tiles()) {
        // A story tile has an empty route id, so its id is the hash of "intro_"; a route tile's is
        // the hash of "intro_intro_1".
        EXPECT_EQ(tile->id, hashString(tile->storyId + "_" + tile->routeId));
        // operator[] inserts empty entries for tiles never animated or marked, which print as
        // "anim=" and no marker; the marker is only preceded by a space when there is one.
        out.push_back(tile->storyId + "/" + tile->routeId + " " + std::to_string(static_cast<int>(tile->state)) +
                      " anim=" + anims[tile->id] + (markers[tile->id].empty() ? "" : " " + markers[tile->id]));
    }
    return out;
}

// Counts whole-line matches only; a line with extra text after the sound name would not count.
int countLines(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// One row per view of the city under one saved progress: what the first visit shows, how many
// unlocks it plays, and what a later visit shows.
struct TileCase {
    const char* name;
    Progress progress;
    const char* storyView; // empty: the overview
    std::vector<std::string> firstVisit;
    // In every row this equals the number of tiles whose first-visit anim is "1,2" but whose later
    // anim is "2": e.g. IntroCompleteOverview unlocks intro and park, so 2.
    int unlocks;
    std::vector<std::string> laterVisit;
};

// States: 0 new, 1 locked, 2 open. The story tile of a story view entered
// straight from a route keeps state 0.
const TileCase TileCases[] = {
    {"FreshOverview", Progress::Fresh, "",
     {"intro/ 2 anim=1,2", "downtown/ 1 anim=1 Lock", "park/ 1 anim=1 Lock"}, 1,
     {"intro/ 2 anim=2", "downtown/ 1 anim=1 Lock", "park/ 1 anim=1 Lock"}},
    {"FreshIntroStory", Progress::Fresh, "intro",
     {"intro/ 0 anim=2", "intro/intro_1 2 anim=1,2", "intro/intro_2 1 anim=1 Lock"}, 1,
     {"intro/ 0 anim=2", "intro/intro_1 2 anim=2", "intro/intro_2 1 anim=1 Lock"}},
    {"IntroCompleteOverview", Progress::IntroComplete, "",
     {"intro/ 2 anim=1,2", "park/ 2 anim=1,2", "downtown/ 1 anim=1 Lock"}, 2,
     {"intro/ 2 anim=2", "park/ 2 anim=2", "downtown/ 1 anim=1 Lock"}},
    {"IntroCompleteIntroStory", Progress::IntroComplete, "intro",
     {"intro/ 0 anim=2", "intro/intro_1 2 anim=1,2 Checkmark", "intro/intro_2 2 anim=1,2 Checkmark"}, 2,
     {"intro/ 0 anim=2", "intro/intro_1 2 anim=2 Checkmark", "intro/intro_2 2 anim=2 Checkmark"}},
    {"IntroCompleteParkStory", Progress::IntroComplete, "park",
     {"park/ 0 anim=2", "park/park_1 2 anim=1,2", "park/park_2 1 anim=1 Lock"}, 1,
     {"park/ 0 anim=2", "park/park_1 2 anim=2", "park/park_2 1 anim=1 Lock"}},
};

class CityTilesTest : public ::testing::TestWithParam<TileCase> {};

// Builds a city, shows the view, checks tiles and unlock sounds; then saves, reloads the player,
// builds a second city and checks that the same view now plays no unlock.
TEST_P(CityTilesTest, TilesFollowTheSavedProgressAndUnlockOnce)
{
    const TileCase& c = GetParam();
    CityWorld w(c.progress);
    // storyView is never null in the tables; an empty string (first char '\0') means the overview,
    // anything else names the story to show.
    auto refresh = [&](City& city) {
        if (*c.storyView)
            city.refreshStoryTiles(c.storyView);
        else
            city.refreshTiles();
    };

    auto first = w.makeCity();
    refresh(*first);
    // Each check takes the lines logged so far, so the second visit's expectations cover only its
    // own calls.
    EXPECT_EQ(describeTiles(*first, w.view->log.take()), c.firstVisit);
    EXPECT_EQ(countLines(w.sounds.take(), "sound tile unlock"), c.unlocks);
    EXPECT_EQ(first->showingStory(), *c.storyView != '\0');
    // The first city is destroyed before the save so the later visit starts from a city built on
    // the reloaded player alone.
    first.reset();

    // The unlocks shown are kept in "player.fb": the next visit, after a
    // save and a fresh load, shows the same tiles without them.
    ASSERT_TRUE(w.world.player->save());
    w.reloadPlayer();
    auto later = w.makeCity();
    refresh(*later);
    EXPECT_EQ(describeTiles(*later, w.view->log.take()), c.laterVisit);
    // Zero on every row: the unlocks the first visit showed were saved, so nothing is new the
    // second time.
    EXPECT_EQ(countLines(w.sounds.take(), "sound tile unlock"), 0);
}

// Names each instance after its row, e.g.
// ShippedStories/CityTilesTest.TilesFollowTheSavedProgressAndUnlockOnce/FreshOverview.
INSTANTIATE_TEST_SUITE_P(ShippedStories, CityTilesTest, ::testing::ValuesIn(TileCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CityTiles, TileIdsAndPlacesFollowTheStoryAndRouteCoords)
{
    CityWorld w(Progress::Fresh);
    auto city = w.makeCity();
    // An empty route id builds the story tile itself rather than one of its routes.
    auto story = city->buildTile("intro", "");
    auto route = city->buildTile("intro", "intro_2");
    EXPECT_EQ(story->id, hashString("intro_"));
    EXPECT_EQ(route->id, hashString("intro_intro_2"));
    // intro sits at (2,2), intro_2 one over and one up from it.
    EXPECT_EQ(story->coord, (HexCoord{2, 2}));
    EXPECT_EQ(route->coord, (HexCoord{3, 3}));
    const VQ::Vec3 p = HexGrid::coordToPoint({3, 3}, true);
    // Each build logs one addTileNode: the mesh (story home or crossing), the cell centre lowered
    // to z -0.5, then the tile id.
    EXPECT_EQ(w.view->log.take(),
              (std::vector<std::string>{
                  "addTileNode city_story_home " + describe(VQ::Vec3{HexGrid::coordToPoint({2, 2}, true).x,
                                                                     HexGrid::coordToPoint({2, 2}, true).y, -0.5f}) +
                      " " + std::to_string(hashString("intro_")),
                  "addTileNode city_tile_crossing " + describe(VQ::Vec3{p.x, p.y, -0.5f}) + " " +
                      std::to_string(hashString("intro_intro_2"))}));

    // Removing a route the city has no tile for logs nothing; only the story tile's removal
    // appears below.
    city->removeTile("intro", "missing");
    city->removeTile("intro", "");
    ASSERT_EQ(city->tiles().size(), 1u);
    EXPECT_EQ(city->tiles()[0]->routeId, "intro_2");
    EXPECT_EQ(w.view->log.take(),
              (std::vector<std::string>{"removeTileNode " + std::to_string(hashString("intro_")) + " 0.5"}));
}

TEST(CityTiles, InitialiseResetsTheCameraAndSetsTheLight)
{
    CityWorld w(Progress::Fresh);
    // Wired by hand rather than through makeCity so the city is still uninitialised when first
    // checked.
    CityServices services;
    services.routes = w.world.routes;
    services.player = w.world.player;
    services.ports = &w.world.ports;
    City city(services);
    EXPECT_FALSE(city.isInitialised());
    ASSERT_TRUE(city.initialise());
    EXPECT_TRUE(city.isInitialised());
    const auto lines = w.view->log.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "resetCamera");
    // rfind with position 0 is a prefix test: only the start of the light line is fixed, whatever
    // follows it is not checked.
    EXPECT_EQ(lines[1].rfind("setLight (0.08165,0.5715,-0.8165) rgba(1,1,1,1)", 0), 0u) << lines[1];
}

// ---- Taps ------------------------------------------------------------------

struct TapCase {
    const char* name;
    Progress progress;
    const char* storyView;
    std::vector<HexCoord> taps;
    std::vector<std::string> events;
    // The view after all taps: true when a story is shown, false for the overview.
    bool showingStory;
    const char* selectedRoute; // empty: none
    // How many "sound tile slide" lines the taps logged. In the table a selection, a deselection
    // by empty ground and a change of view each count one, a play counts none, and
    // LockedRouteAfterSelection counts only its selection.
    int slides;
    // True when the taps start a route; the city is then expected to be uninitialised with no
    // tiles.
    bool played;
};

// Shipped places: intro (2,2) with intro_1 (3,2) and intro_2 (3,3); park
// (5,2); downtown (3,5). (9,9) is empty ground.
const TapCase TapCases[] = {
    {"SelectRoute", Progress::IntroComplete, "intro", {{3, 2}}, {"selected intro intro_1"}, true, "intro_1", 1,
     false},
    {"SecondTapPlays", Progress::IntroComplete, "intro", {{3, 2}, {3, 2}}, {"selected intro intro_1", "out"}, true,
     "intro_1", 1, true},
    {"TapElsewhereDeselectsAndStays", Progress::IntroComplete, "intro", {{3, 2}, {9, 9}},
     {"selected intro intro_1", "deselected"}, true, "", 2, false},
    {"OtherRouteMovesSelection", Progress::IntroComplete, "intro", {{3, 2}, {3, 3}},
     {"selected intro intro_1", "selected intro intro_2"}, true, "intro_2", 2, false},
    {"EmptyGroundInStoryGoesBack", Progress::IntroComplete, "intro", {{9, 9}}, {"deselected"}, false, "", 1, false},
    {"StoryTileOpensStory", Progress::IntroComplete, "", {{2, 2}}, {"deselected"}, true, "", 1, false},
    {"StoryTileInStoryGoesBack", Progress::IntroComplete, "intro", {{2, 2}}, {"deselected"}, false, "", 1, false},
    {"LockedRouteDeselects", Progress::Fresh, "intro", {{3, 3}}, {"deselected"}, true, "", 0, false},
    {"LockedRouteAfterSelection", Progress::Fresh, "intro", {{3, 2}, {3, 3}},
     {"selected intro intro_1", "deselected"}, true, "", 1, false},
    {"LockedStoryDoesNotOpen", Progress::Fresh, "", {{5, 2}}, {"deselected"}, false, "", 0, false},
    {"EmptyGroundInOverview", Progress::Fresh, "", {{9, 9}}, {"deselected"}, false, "", 0, false},
    {"TapsAfterPlayAreIgnored", Progress::IntroComplete, "intro", {{3, 2}, {3, 2}, {3, 3}, {2, 2}, {9, 9}},
     {"selected intro intro_1", "out"}, true, "intro_1", 1, true},
};

class CityTapTest : public ::testing::TestWithParam<TapCase> {};

TEST_P(CityTapTest, TapsSelectOpenAndPlay)
{
    const TapCase& c = GetParam();
    CityWorld w(c.progress);
    auto city = w.makeCity();
    if (*c.storyView)
        city->refreshStoryTiles(c.storyView);
    else
        city->refreshTiles();
    // Drops the sounds of the refresh so slides counts only what the taps caused.
    w.sounds.take();
    // Made after the refresh, so the table lists only the events of the taps.
    CityEventTape tape;
    for (HexCoord cell : c.taps)
        city->tap(1, screenPointOf(cell));
    EXPECT_EQ(tape.take(), c.events);
    EXPECT_EQ(city->showingStory(), c.showingStory);
    auto selected = city->selected();
    EXPECT_EQ(selected ? selected->routeId : std::string(), c.selectedRoute);
    if (selected) {
        EXPECT_EQ(selected->state, CityTileState::Selected);
    }
    EXPECT_EQ(countLines(w.sounds.take(), "sound tile slide"), c.slides);
    // Starting a route tears the city down: initialised stays true exactly when nothing was
    // played.
    EXPECT_EQ(city->isInitialised(), !c.played);
    if (c.played) {
        EXPECT_TRUE(city->tiles().empty());
        // The countdown before the route is asked for; the transition tests below tick it down.
        EXPECT_DOUBLE_EQ(city->transitionDelay(), 0.55);
    }
    // Exactly one selected tile at most, and it is the one the city names.
    for (const auto& tile : city->tiles())
        EXPECT_EQ(tile->state == CityTileState::Selected, tile == selected) << tile->routeId;
}

INSTANTIATE_TEST_SUITE_P(ShippedStories, CityTapTest, ::testing::ValuesIn(TapCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CityTap, SelectedTileRisesAndDeselectedTileSettles)
{
    CityWorld w(Progress::IntroComplete);
    auto city = w.makeCity();
    city->refreshStoryTiles("intro");
    w.view->log.take();
    const uint32_t id = hashString("intro_intro_1");
    const std::string base = describe(HexGrid::coordToPoint({3, 2}, true));
    // Selecting logs the tile's rise (step 3 from its base point) and a camera move to that same
    // point; the tap on empty ground below logs only its settle back to step 2.
    city->tap(1, screenPointOf({3, 2}));
    EXPECT_EQ(w.view->log.take(),
              (std::vector<std::string>{"animateTile " + std::to_string(id) + " " + base + " 3",
                                        "moveCameraTo " + base}));
    city->tap(1, screenPointOf({9, 9}));
    EXPECT_EQ(w.view->log.take(), (std::vector<std::string>{"animateTile " + std::to_string(id) + " " + base + " 2"}));
}

// ---- The way into the route ---------------------------------------------------

class CityTransitionTest : public ::testing::TestWithParam<std::pair<double, int>> {};

// Plays intro_2, then ticks with a fixed dt and checks toRoute fires once, on the first tick where
// the summed time reaches the 0.55 delay.
TEST_P(CityTransitionTest, RouteIsAskedForOnceWhenTheDelayRunsOut)
{
    const auto [dt, expectedTick] = GetParam();
    CityWorld w(Progress::IntroComplete);
    auto city = w.makeCity();
    city->refreshStoryTiles("intro");
    CityEventTape tape;
    city->tap(1, screenPointOf({3, 3}));
    city->tap(1, screenPointOf({3, 3}));
    EXPECT_EQ(tape.take(), (std::vector<std::string>{"selected intro intro_2", "out"}));
    int firedAt = 0, fired = 0;
    // Runs twenty ticks past the expected one so a second firing would be caught.
    for (int tick = 1; tick <= expectedTick + 20; ++tick) {
        city->tick(dt);
        const auto lines = tape.take();
        if (!lines.empty()) {
            EXPECT_EQ(lines, (std::vector<std::string>{"toRoute intro intro_2 noskip"}));
            fired += static_cast<int>(lines.size());
            firedAt = tick;
        }
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedAt, expectedTick);
}

// Expected ticks from the 0.55 delay: 27 x 0.02 = 0.54 falls short and 28 reaches 0.56; 5 x 0.1 =
// 0.5, 6 gives 0.6; 2 x 0.25 = 0.5, 3 gives 0.75; one tick of 1.0 is enough.
INSTANTIATE_TEST_SUITE_P(TickLengths, CityTransitionTest,
                         ::testing::Values(std::make_pair(0.02, 28), std::make_pair(0.1, 6),
                                           std::make_pair(0.25, 3), std::make_pair(1.0, 1)),
                         [](const ::testing::TestParamInfo<std::pair<double, int>>& p) {
                             // Names instances by dt in milliseconds: lround(0.02 * 1000) gives
                             // "20ms".
                             return std::to_string(static_cast<int>(std::lround(p.param.first * 1000))) + "ms";
                         });

TEST(CityTransition, PlayButtonPlaysTheTileSelectedAtDelivery)
{
    CityWorld w(Progress::IntroComplete);
    auto city = w.makeCity();
    city->refreshStoryTiles("intro");
    CityEventTape tape;

    // Nothing selected: the play button does nothing.
    VQ::ThreadEventListeners<PlaySelectedCityTile>::trigger({});
    EXPECT_EQ(tape.take(), std::vector<std::string>{});
    EXPECT_TRUE(city->isInitialised());

    city->tap(1, screenPointOf({3, 2}));
    city->tap(1, screenPointOf({3, 3}));
    // Two taps moved the selection from intro_1 to intro_2, and the press plays the one selected
    // when it arrives: intro_2.
    VQ::ThreadEventListeners<PlaySelectedCityTile>::trigger({});
    EXPECT_EQ(tape.take(), (std::vector<std::string>{"selected intro intro_1", "selected intro intro_2", "out"}));
    EXPECT_FALSE(city->isInitialised());
    EXPECT_TRUE(city->tiles().empty());

    // The listener went with the choice: a second press starts nothing.
    VQ::ThreadEventListeners<PlaySelectedCityTile>::trigger({});
    EXPECT_EQ(tape.take(), std::vector<std::string>{});
    // One tick of 1.0 passes the 0.55 delay, so the route chosen by the first press is asked for
    // exactly once.
    city->tick(1.0);
    EXPECT_EQ(tape.take(), (std::vector<std::string>{"toRoute intro intro_2 noskip"}));
}

TEST(CityTransition, DeselectionRemovesThePlayListener)
{
    CityWorld w(Progress::IntroComplete);
    auto city = w.makeCity();
    city->refreshStoryTiles("intro");
    CityEventTape tape;
    city->tap(1, screenPointOf({3, 2}));
    city->tap(1, screenPointOf({9, 9}));
    // After a deselection the press finds no listener: no event and the city stays initialised.
    VQ::ThreadEventListeners<PlaySelectedCityTile>::trigger({});
    EXPECT_EQ(tape.take(), (std::vector<std::string>{"selected intro intro_1", "deselected"}));
    EXPECT_TRUE(city->isInitialised());
}

// ---- Panning and focus ---------------------------------------------------------

class CityDragTest : public ::testing::TestWithParam<std::pair<HexCoord, bool>> {};

TEST_P(CityDragTest, CameraFollowsOnlyOverTiles)
{
    const auto [targetCell, moves] = GetParam();
    CityWorld w(Progress::Fresh);
    auto city = w.makeCity();
    city->refreshTiles(); // intro (2,2), downtown (3,5), park (5,2)
    w.view->log.take();
    // The screen is 800 x 600: its centre lies over ground (4,3). Hold there,
    // then drag so that the look-at point becomes the target cell's centre.
    city->hold(VQ::Vec2{400.0f, 300.0f});
    const VQ::Vec3 t = HexGrid::coordToPoint(targetCell, true);
    // Offsets from the held centre so the drag carries the look-at point to t: to.x / 100 is about
    // 8 - t.x, so expected.x = 4 - (8 - t.x - 4) = t.x, and the same for y. Truncation keeps whole
    // pixels, and the expectation is computed from the truncated point so it still matches
    // exactly.
    const VQ::Vec2 to{std::trunc((8.0f - t.x) * 100.0f), std::trunc((6.0f - t.y) * 100.0f)};
    city->drag(to);
    const VQ::Vec3 expected{4.0f - (to.x / 100.0f - 4.0f), 3.0f - (to.y / 100.0f - 3.0f), 0.0f};
    // Only targets over a tile move the camera: (4,3) is bare ground and (9,9) empty, so those two
    // log nothing.
    EXPECT_EQ(w.view->log.take(), moves ? std::vector<std::string>{"moveCameraTo " + describe(expected)}
                                        : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Targets, CityDragTest,
                         ::testing::Values(std::make_pair(HexCoord{2, 2}, true), std::make_pair(HexCoord{3, 5}, true),
                                           std::make_pair(HexCoord{5, 2}, true), std::make_pair(HexCoord{4, 3}, false),
                                           std::make_pair(HexCoord{9, 9}, false)),
                         [](const ::testing::TestParamInfo<std::pair<HexCoord, bool>>& p) {
                             // Gives names such as "cell_2_2_moves" and "cell_9_9_stays".
                             const HexCoord cell = p.param.first;
                             return "cell_" + std::to_string(cell.x) + "_" + std::to_string(cell.y) +
                                    (p.param.second ? "_moves" : "_stays");
                         });

TEST(CityDrag, PointerOffTheGroundMovesNothing)
{
    CityWorld w(Progress::Fresh);
    auto city = w.makeCity();
    city->refreshTiles();
    // A camera looking level with the ground never meets it.
    struct LevelView : RecordingCityView {
        std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2&) override
        {
            // The ray stays at height 1 with no z component in its direction, so it never reaches
            // the ground plane.
            return VQ::Ray{VQ::Vec3{0, 0, 1}, VQ::Vec3{1, 0, 0}};
        }
    };
    auto level = std::make_shared<LevelView>();
    // Swapped in after the city is built; the checks below expect the city's view calls to reach
    // this view.
    w.world.ports.city = level;
    city->hold(VQ::Vec2{400.0f, 300.0f});
    city->drag(VQ::Vec2{200.0f, 200.0f});
    CityEventTape tape;
    // A tap that meets no ground acts like empty ground in the overview: it deselects and stays.
    city->tap(1, VQ::Vec2{200.0f, 200.0f});
    EXPECT_EQ(level->log.take(), std::vector<std::string>{});
    EXPECT_EQ(tape.take(), (std::vector<std::string>{"deselected"}));
    EXPECT_FALSE(city->showingStory());
}

TEST(CityFocus, NoTilesLeavesTheCameraWhereItIs)
{
    CityWorld w(Progress::Fresh);
    auto city = w.makeCity();
    city->focusCamera();
    EXPECT_EQ(w.view->log.take(), std::vector<std::string>{});
}

TEST(CityFocus, MiddleOfTheTilesSnapsToACellCentre)
{
    CityWorld w(Progress::Fresh);
    auto city = w.makeCity();
    city->buildTile("intro", "");    // (2,2)
    city->buildTile("intro", "intro_1"); // (3,2)
    city->buildTile("park", "");     // (5,2)
    // Drops the addTileNode lines so only the focus call's output is compared.
    w.view->log.take();
    city->focusCamera();
    // Mean x of the three centres lies inside cell (3,2) or (4,2): the camera
    // goes to that cell's centre, never to the raw mean.
    const VQ::Vec3 a = HexGrid::coordToPoint({2, 2}, true), b = HexGrid::coordToPoint({3, 2}, true),
                   c = HexGrid::coordToPoint({5, 2}, true);
    // The unweighted mean of the three tile centres, at ground height.
    const VQ::Vec3 mean{(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, 0.0f};
    const HexCoord cell = HexGrid::pointToCoord(mean, true);
    // Either cell is accepted, so the test does not depend on which side of the shared edge the
    // mean falls; the camera line must then name that cell's centre.
    EXPECT_TRUE(cell == (HexCoord{3, 2}) || cell == (HexCoord{4, 2}));
    EXPECT_EQ(w.view->log.take(),
              (std::vector<std::string>{"moveCameraTo " + describe(HexGrid::coordToPoint(cell, true))}));
}

} // namespace

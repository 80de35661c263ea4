// The route library: layouts, story routes and stories read from small
// trees, the rules of each reader, and broken data stopping with a message
// that names the file, the entry and the key.
#include "DataTestSupport.h"

#include "game/data/RouteLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Game::RouteLibrary;
using testing::ExitedWithCode;

// A root container with no children. Tests pass it for the file they are not exercising, and
// EmptyFilesGiveAnEmptyLibrary shows that it yields no entries.
const char* const emptyRoot = R"(container "" { })";

// A story route entry with every required key, plus `extra` blocks.
std::string routeEntry(const std::string& id, const std::string& extra = "") {
    // The direction (1, 2, 3) and colour (0.5, 0.25, 1) values differ from each other, so
    // StoryRouteFields can tell which key filled which field. `extra` is spliced in before the
    // entry's closing brace, so its blocks become further children of the same entry.
    return R"(container "e" { string "id" = ")" + id + R"(" string "nameId" = "N" string "descriptionId" = "D"
        string "route_layout_id" = "L" int "max_turns" = 9
        container "light" { float "x" = 1 float "y" = 2 float "z" = 3 float "r" = 0.5 float "g" = 0.25 float "b" = 1 } )" +
           extra + " }";
}

// Parses the layouts text and the routes text as block files and passes them to loadFrom. An empty
// `stories` gives a null document instead of parsed XML, and the many two-argument callers still
// expect their layouts and routes to load.
RouteLibrary libraryFrom(const std::string& layouts, const std::string& routes, const std::string& stories = "") {
    RouteLibrary library;
    // Only the raw pointer from get() goes into loadFrom, so `xml` has to stay alive until that
    // call returns.
    auto xml = stories.empty() ? nullptr : DataTest::xmlFromText(stories);
    library.loadFrom(DataTest::fileFromText(layouts), DataTest::fileFromText(routes), xml.get());
    return library;
}

// Wraps the given entries in an unnamed root container to form the routes file, next to an empty
// layouts file and no stories.
RouteLibrary libraryWithRoutes(const std::string& entries) {
    return libraryFrom(emptyRoot, "container \"\" { " + entries + " }");
}

// The count check is a non-fatal EXPECT, so when the count is wrong the helper still goes on to
// return the first route in the map's order.
const Game::StoryRoute& onlyRoute(const RouteLibrary& library) {
    EXPECT_EQ(library.getStoryRoutes().size(), 1u);
    return library.getStoryRoutes().begin()->second;
}

// ---- Whole library ---------------------------------------------------------

TEST(RouteLibrary, EmptyFilesGiveAnEmptyLibrary) {
    // The XML root holds only an element that is neither Story nor StoryRoute, so nothing is taken
    // from it. With both block files empty as well, every accessor comes back empty.
    auto library = libraryFrom(emptyRoot, emptyRoot, "<Stories><Other/></Stories>");
    EXPECT_TRUE(library.getRouteLayouts().empty());
    EXPECT_TRUE(library.getStoryRoutes().empty());
    EXPECT_TRUE(library.getStories().empty());
    EXPECT_TRUE(library.getStoryIds().empty());
}

// "Park" sorts ahead of "city" and "intro" because uppercase letters have lower byte values than
// lowercase ones. The order is therefore neither case-folded nor the file's order.
TEST(RouteLibrary, StoryIdsInByteOrder) {
    auto library = libraryFrom(emptyRoot, emptyRoot,
                               "<S><Story Id=\"intro\"/><Story Id=\"city\"/><Story Id=\"Park\"/></S>");
    EXPECT_EQ(library.getStoryIds(), (std::vector<std::string>{"Park", "city", "intro"}));
}

// Each lookup of an unknown id ends the process with code 1. The anchored pattern requires that
// one line, naming the kind of entry and the id, to be the whole output.
TEST(RouteLibraryDeathTest, UnknownIdsAreFatal) {
    // "only_named" appears only as a Route inside a Story, with no StoryRoute element and no
    // routes-file entry. Being listed by a story is therefore not enough for getStoryRoute to find
    // it.
    auto library = libraryFrom(emptyRoot, emptyRoot, "<S><Story Id=\"s\"><Route ID=\"only_named\"/></Story></S>");
    EXPECT_EXIT(library.getRouteLayout("nope"), ExitedWithCode(1), "^RouteLibrary: invalid route 'nope'\n$");
    EXPECT_EXIT(library.getStory("nope"), ExitedWithCode(1), "^RouteLibrary: invalid story 'nope'\n$");
    EXPECT_EXIT(library.getStoryRoute("only_named"), ExitedWithCode(1),
                "^RouteLibrary: invalid story route 'only_named'\n$");
}

// ---- Route layouts ---------------------------------------------------------

std::string layout(const std::string& id, int xsize, int ysize, const std::string& cells) {
    // The cells go into the "tiles" container in the order given. The reader places them by
    // position, so the sizes given here decide where each cell lands.
    return "container \"x\" { string \"id\" = \"" + id + "\" int \"xsize\" = " + std::to_string(xsize) +
           " int \"ysize\" = " + std::to_string(ysize) + " container \"tiles\" { " + cells + " } }";
}

// "rot" counts sixty-degree steps, which the reader turns into radians with
// sixtyDegreeStepsToRadians.
std::string cell(const std::string& tile, int rot) {
    return "container \"c\" { string \"tile_id\" = \"" + tile + "\" byte \"rot\" = " + std::to_string(rot) + " }";
}

// With ysize 3, cell n goes to x = n / 3 and y = n % 3. The fourth cell "d" (n = 3) therefore
// lands at (1, 0), and the two positions no cell reaches keep an empty tile id.
TEST(RouteLibrary, CellsFillColumnByColumn) {
    auto library = libraryFrom("container \"\" { " +
                                   layout("L", 2, 3, cell("a", 0) + cell("b", 0) + cell("c", 0) + cell("d", 0)) + " }",
                               emptyRoot);
    const auto& grid = library.getRouteLayout("L").tiles;
    ASSERT_EQ(grid.xsize(), 2u);
    ASSERT_EQ(grid.ysize(), 3u);
    // Every position of the 2 by 3 grid is listed, so a cell landing in the wrong place fails at
    // both its expected spot and its actual spot.
    const struct {
        std::size_t x, y;
        const char* tile;
    } expected[] = {{0, 0, "a"}, {0, 1, "b"}, {0, 2, "c"}, {1, 0, "d"}, {1, 1, ""}, {1, 2, ""}};
    for (const auto& e : expected)
        EXPECT_EQ(grid.at(e.x, e.y).tileId, e.tile) << e.x << "," << e.y;
}

// Rotation is rot times pi/3: 3 gives 3.14159274, -2 gives -2.0943952, and 6 gives 6.28318548, so
// no wrap to zero happens. When tile_id is missing or is not a string, the whole tile stays empty
// (rotation 0, state "idle") even if rot is present.
TEST(RouteLibrary, CellRotationAndState) {
    const struct {
        const char* cellText;
        const char* tile;
        float rotation;
        const char* state;
    } cases[] = {
        {R"(string "tile_id" = "Road" byte "rot" = 3)", "Road", 3.14159274f, "idle"},
        {R"(string "tile_id" = "Road" byte "rot" = -2)", "Road", -2.0943952f, "idle"},
        {R"(string "tile_id" = "Road" byte "rot" = 1 string "state_id" = "enter")", "Road", 1.0471976f, "enter"},
        {R"(string "tile_id" = "Road" byte "rot" = 6)", "Road", 6.28318548f, "idle"},
        {R"(byte "rot" = 2 string "state_id" = "open")", "", 0.0f, "idle"},
        {R"(int "tile_id" = 4 byte "rot" = 2)", "", 0.0f, "idle"},
        {R"(string "tile_id" = "Road" byte "rot" = 0 int "state_id" = 3 string "state_id" = "late")", "Road", 0.0f,
         "idle"},
    };
    // The last case puts an int "state_id" before a string one, and the expected state stays
    // "idle" rather than "late".
    for (const auto& c : cases) {
        // Each failure report carries the cell text of its case.
        SCOPED_TRACE(c.cellText);
        auto library = libraryFrom(
            "container \"\" { " + layout("L", 1, 1, std::string("container \"c\" { ") + c.cellText + " }") + " }",
            emptyRoot);
        // `t` refers into this iteration's library, so it is valid only until the loop moves on.
        const auto& t = library.getRouteLayout("L").tiles.at(0, 0);
        EXPECT_EQ(t.tileId, c.tile);
        EXPECT_FLOAT_EQ(t.rotation, c.rotation);
        EXPECT_EQ(t.stateId, c.state);
    }
    // EXPECT_EQ compares floats exactly. It holds only if the result is this double product of -60
    // and the degrees-to-radians constant, rounded to float once.
    EXPECT_EQ(RouteLibrary::sixtyDegreeStepsToRadians(-1), static_cast<float>(-60.0f * 0.017453292519943295));
}

// A layout with no cells keeps every tile empty. Two entries share the id "M", and the later one
// (1 by 2, holding "b" and "c") replaces the earlier 1 by 1, as ysize 2 and "c" at (0, 1) show.
TEST(RouteLibrary, EmptyTilesAndRepeatedLayouts) {
    auto library = libraryFrom("container \"\" { " + layout("L", 2, 2, "") + layout("M", 1, 1, cell("a", 0)) +
                                   layout("M", 1, 2, cell("b", 0) + cell("c", 0)) + " }",
                               emptyRoot);
    const auto& l = library.getRouteLayout("L").tiles;
    for (std::size_t x = 0; x < 2; ++x)
        for (std::size_t y = 0; y < 2; ++y)
            EXPECT_TRUE(l.at(x, y).tileId.empty());
    const auto& m = library.getRouteLayout("M").tiles;
    EXPECT_EQ(m.ysize(), 2u);
    EXPECT_EQ(m.at(0, 1).tileId, "c");
}

// ---- Story routes ----------------------------------------------------------

TEST(RouteLibrary, CameraPointsAndPar) {
    // Without both start keys as shorts, the only intro point is (3, 3) with time 0. The two start
    // shorts alone give (5, 2, 0). Once "cam intro" containers exist, they alone make up the
    // points, in file order. Par values default to 32767 and are taken only from short children of
    // "Par": the int "Turns" is ignored, while Steps -3 and Points 7 are kept.
    const struct {
        const char* name;
        std::string extra;
        std::vector<std::array<double, 3>> points;
        std::array<int, 3> par;
    } cases[] = {
        {"no start, no intro", "", {{3, 3, 0}}, {32767, 32767, 32767}},
        {"start keys", R"(short "cam start x" = 5 short "cam start y" = 2)", {{5, 2, 0}}, {32767, 32767, 32767}},
        {"only x", R"(short "cam start x" = 5)", {{3, 3, 0}}, {32767, 32767, 32767}},
        {"x of another class", R"(int "cam start x" = 5 short "cam start y" = 2)", {{3, 3, 0}}, {32767, 32767, 32767}},
        {"two intro points",
         R"(short "cam start x" = 5 short "cam start y" = 2 container "cam intro" { short "x" = 1 short "y" = -2 float "time" = 1.5 }
            container "cam intro" { short "x" = 4 short "y" = 0 float "time" = 0.25 })",
         {{1, -2, 1.5}, {4, 0, 0.25}},
         {32767, 32767, 32767}},
        {"par with only steps", R"(container "Par" { short "Steps" = 40 })", {{3, 3, 0}}, {32767, 40, 32767}},
        {"par of other classes", R"(container "Par" { int "Turns" = 4 short "Steps" = -3 short "Points" = 7 })",
         {{3, 3, 0}},
         {32767, -3, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto library = libraryWithRoutes(routeEntry("r", c.extra));
        const auto& route = library.getStoryRoute("r");
        // An ASSERT here returns from the whole test, so a wrong point count in one case also
        // skips the cases after it.
        ASSERT_EQ(route.cameraIntro.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(route.cameraIntro[i].x, c.points[i][0]);
            EXPECT_EQ(route.cameraIntro[i].y, c.points[i][1]);
            EXPECT_EQ(route.cameraIntro[i].time, c.points[i][2]);
        }
        EXPECT_EQ(route.parTurns, c.par[0]);
        EXPECT_EQ(route.parSteps, c.par[1]);
        EXPECT_EQ(route.parPoints, c.par[2]);
    }
}

// The repeated "human" bytes are collected in order (-1, then 2), and the int-class "human" is
// skipped. The repeated "item" strings are collected the same way. Alpha comes out as 1 although
// the entry gives no alpha key.
TEST(RouteLibrary, StoryRouteFields) {
    auto library = libraryWithRoutes(routeEntry("r", R"(byte "human" = -1 byte "human" = 2 int "human" = 5
        string "item" = "a" string "item" = "b")"));
    const auto& route = library.getStoryRoute("r");
    EXPECT_EQ(route.id, "r");
    EXPECT_EQ(route.nameId, "N");
    EXPECT_EQ(route.descriptionId, "D");
    EXPECT_EQ(route.routeLayoutId, "L");
    EXPECT_EQ(route.maxTurns, 9);
    EXPECT_EQ(route.humanPlayerIds, (std::vector<std::int32_t>{-1, 2}));
    EXPECT_EQ(route.items, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(route.light.direction.z, 3.0f);
    EXPECT_EQ(route.light.colour.g, 0.25f);
    EXPECT_EQ(route.light.colour.a, 1.0f);
}

// `cycle` is the only part a case varies. Every other key gets a value that SpawnerCycles checks,
// such as rot -1 and count -1.
std::string spawner(const std::string& cycle, const std::string& extra = "") {
    return R"(container "spawner" { string "id" = "s" string "piece id" = "walker" string "state id" = "idle"
        short "x" = 1 short "y" = 2 byte "rot" = -1 bool "collectable" = true short "start" = 2 short "count" = -1
        byte "player id" = 3 string "cycle" = ")" +
           cycle + R"(" container "waypoints" { string "w" = "a" string "w" = "b" } )" + extra + " }";
}

// 'T' reads as true and 'F' as false. An empty cycle yields a single true, and "tf" yields two
// trues, so lowercase f is not read as false. rot -1 becomes -1.0471976 radians, and count -1 is
// kept negative.
TEST(RouteLibrary, SpawnerCycles) {
    const struct {
        const char* cycle;
        std::vector<bool> expected;
    } cases[] = {
        {"TTF", {true, true, false}}, {"FFT", {false, false, true}}, {"", {true}}, {"tf", {true, true}}, {"F", {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycle);
        auto library = libraryWithRoutes(routeEntry("r", spawner(c.cycle)));
        const auto& s = onlyRoute(library).spawners.at(0);
        EXPECT_EQ(s.cycle, c.expected);
        EXPECT_EQ(s.pieceId, "walker");
        EXPECT_EQ(s.count, -1);
        EXPECT_EQ(s.start, 2);
        EXPECT_EQ(s.playerId, 3);
        EXPECT_TRUE(s.collectable);
        EXPECT_FLOAT_EQ(s.rotation, -1.0471976f);
        EXPECT_EQ(s.waypoints, (std::vector<std::string>{"a", "b"}));
    }
}

// "wait rot" 2 becomes 2.0943952 radians. "pathing" 1 is Lanes, following the mode list in the
// unknown-pathing message (0 Direct, 1 Lanes, 2 Crowd).
std::string waypoint(const std::string& id, int x, const std::string& extra = "") {
    return R"(container "waypoint" { string "id" = ")" + id + R"(" short "x" = )" + std::to_string(x) +
           R"( short "y" = 1 bool "exit" = false short "wait turns" = 2 byte "wait rot" = 2 byte "pathing" = 1 )" +
           extra + " }";
}

// The second "w" (x 7, no lanes) replaces the first. Only the waypoint given an "initial" key
// shows up in initialWaypoints, and it is marked true even though that key said false. The two
// lane blocks share id 4 but both are kept in order. Their cells are read from containers whatever
// their names ("c", "d").
TEST(RouteLibrary, WaypointsAndLanes) {
    auto library = libraryWithRoutes(routeEntry(
        "r", waypoint("w", 1, R"(bool "initial" = false container "lanes" { byte "l" = 3 byte "l" = -1 })") +
                 waypoint("w", 7) + waypoint("v", 2) +
                 R"(container "lane" { byte "id" = 4 container "cells" { container "c" { short "x" = 1 short "y" = 2 }
                                                                         container "d" { short "x" = -1 short "y" = 0 } } }
                    container "lane" { byte "id" = 4 container "cells" { } })"));
    const auto& route = onlyRoute(library);
    ASSERT_EQ(route.waypoints.size(), 2u);
    const auto& w = route.waypoints.at("w");
    EXPECT_EQ(w.x, 7); // the later one of the same id
    EXPECT_TRUE(w.lanes.empty());
    EXPECT_EQ(w.pathing, Game::PathingMode::Lanes);
    EXPECT_EQ(w.waitTurns, 2);
    EXPECT_FLOAT_EQ(w.waitRotation, 2.0943952f);
    EXPECT_EQ(route.initialWaypoints, (std::map<std::string, bool>{{"w", true}}));
    ASSERT_EQ(route.lanes.size(), 2u);
    EXPECT_EQ(route.lanes[0].cells, (std::vector<Game::HexCoord>{{1, 2}, {-1, 0}}));
    EXPECT_TRUE(route.lanes[1].cells.empty());
}

// The sound id, the replay time, the cell list and the play-nearest flag each come through from
// their own keys. The cell is read from a container inside "cells".
TEST(RouteLibrary, Ambients) {
    auto library = libraryWithRoutes(routeEntry("r", R"(container "ambient" { string "id" = "a" string "sound id" = "ambient_park"
        float "initial" = 2 float "replay" = 8.5 float "range" = 4 container "cells" { container "c" { short "x" = 3 short "y" = 4 } }
        bool "play nearest" = true })"));
    const auto& a = onlyRoute(library).ambients.at(0);
    EXPECT_EQ(a.soundId, "ambient_park");
    EXPECT_EQ(a.replay, 8.5);
    EXPECT_EQ(a.cells, (std::vector<Game::HexCoord>{{3, 4}}));
    EXPECT_TRUE(a.playNearest);
}

// The container's name is free, and effects keep file order rather than name order ("c", "a",
// "b"). Only energy and the run and cancel flags vary; the other unlock flags are always false.
std::string effect(const std::string& name, const std::string& extra, int energy = 0, bool run = false,
                   bool cancel = false) {
    auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
    return "container \"" + name + R"(" { short "x" = 1 short "y" = 2 short "energy" = )" + std::to_string(energy) +
           R"( bool "unlock shoves" = false bool "unlock slips" = false bool "unlock run" = )" + flag(run) +
           R"( bool "cancel triggers" = )" + flag(cancel) + " " + extra + " }";
}

// `head` supplies the id, type, cell and player keys. Effects go inside an "effects" container,
// which may be empty.
std::string trigger(const std::string& head, const std::string& effects) {
    return R"(container "trigger" { string "piece id" = "" short "turns" = 2 short "initial" = 0 )" + head +
           " container \"effects\" { " + effects + " } }";
}

// The first trigger (type 4, no cell) goes to `triggers`. The second shares the id "t" but has a
// cell, so it becomes a cell trigger instead of replacing the first. The third has a cell and no
// id at all. Without keys, playerId defaults to -1 and collected to "".
TEST(RouteLibrary, TriggersAndEffects) {
    auto library = libraryWithRoutes(routeEntry(
        "r", trigger(R"(string "id" = "t" byte "type" = 4)",
                     effect("c", R"(bool "waypoint wait" = true string "sound id" = "bump")") +
                         effect("a", R"(string "waypoint" = "w" bool "waypoint wait" = true)", -2) +
                         effect("b", R"(string "msgId" = "M" string "item" = "i" string "onetime event" = "o"
                                        string "screen id" = "S" string "screen data" = "d" string "exit" = "e")",
                                    0, true, true)) +
                 trigger(R"(string "id" = "t" byte "type" = 3 container "cell" { short "x" = -1 short "y" = 5 }
                            byte "player id" = 0 string "collected" = "once")",
                         "") +
                 trigger(R"(byte "type" = 0 container "cell" { short "x" = 2 short "y" = 3 })", "")));
    const auto& route = onlyRoute(library);
    ASSERT_EQ(route.triggers.size(), 1u);
    ASSERT_EQ(route.cellTriggers.size(), 2u);

    const auto& t = route.triggers[0];
    EXPECT_EQ(t.type, Game::TriggerType::EveryTurns);
    EXPECT_EQ(t.playerId, -1);
    EXPECT_EQ(t.collected, "");
    EXPECT_EQ(t.turns, 2);
    ASSERT_EQ(t.effects.size(), 3u);
    EXPECT_EQ(t.effects[0].soundId, "bump");
    EXPECT_EQ(t.effects[0].waypoint, "");
    EXPECT_FALSE(t.effects[0].waypointWait); // not read without "waypoint"
    EXPECT_EQ(t.effects[1].waypoint, "w");
    EXPECT_TRUE(t.effects[1].waypointWait);
    EXPECT_EQ(t.effects[1].energy, -2);
    const auto& e = t.effects[2];
    EXPECT_EQ(e.msgId, "M");
    EXPECT_EQ(e.item, "i");
    EXPECT_EQ(e.onetimeEvent, "o");
    EXPECT_EQ(e.screenId, "S");
    EXPECT_EQ(e.screenData, "d");
    EXPECT_EQ(e.exit, "e");
    EXPECT_TRUE(e.unlockRun);
    EXPECT_FALSE(e.unlockShoves);
    EXPECT_TRUE(e.cancelTriggers);
    EXPECT_EQ(e.x, 1);
    EXPECT_EQ(e.y, 2);

    // A trigger with a cell but of a turn type still belongs to its cell.
    const auto& c = route.cellTriggers[0];
    EXPECT_EQ(c.x, -1);
    EXPECT_EQ(c.y, 5);
    EXPECT_EQ(c.trigger.type, Game::TriggerType::AfterTurns);
    EXPECT_EQ(c.trigger.playerId, 0);
    EXPECT_EQ(c.trigger.collected, "once");
    // A trigger without an id is still kept, and type 0 reads as Enter.
    EXPECT_EQ(route.cellTriggers[1].trigger.type, Game::TriggerType::Enter);
}

// Repeating an entry id adds the camera points and initial marks of both entries (2 of each).
// Waypoints and spawners come from the later entry only: waypoint "b" and no spawner. The mark for
// "a" outlives its waypoint.
TEST(RouteLibrary, RepeatedEntryKeepsCameraPointsAndInitialMarks) {
    auto library = libraryWithRoutes(
        routeEntry("r", waypoint("a", 0, R"(bool "initial" = true)") + spawner("T") +
                            R"(container "cam intro" { short "x" = 1 short "y" = 1 float "time" = 1 })") +
        routeEntry("r", waypoint("b", 0, R"(bool "initial" = true)") +
                            R"(container "cam intro" { short "x" = 2 short "y" = 2 float "time" = 1 })"));
    const auto& route = onlyRoute(library);
    EXPECT_EQ(route.cameraIntro.size(), 2u);
    EXPECT_EQ(route.initialWaypoints.size(), 2u);
    EXPECT_EQ(route.waypoints.size(), 1u);
    EXPECT_TRUE(route.spawners.empty());
}

// ---- Stories file ----------------------------------------------------------

TEST(RouteLibrary, StoriesAndDependencyGroups) {
    // Story "s" appears twice. The later element's attributes win (name "again", no HexMesh,
    // coordinate reset), while its Routes and Dependencies add to the earlier ones. A Dependency
    // ID splits on ';' and drops empty pieces, so ";x;;y;" gives {x, y} and "" gives an empty
    // group. Both StoryRoute "r2" elements concatenate their groups, and every story listing r2
    // sees the same groups.
    auto library = libraryFrom(emptyRoot, "container \"\" { " + routeEntry("r1") + " }", R"X(<Stories>
        <Story Id="s" HexCoord="(4,-2)" HexMesh="m" Name="SN" Description="SD">
          <Route ID="r1"/><Route ID="r2"/>
          <Dependency ID="a;b"/><Dependency ID="c"/><Dependency ID=";x;;y;"/><Dependency ID=""/>
        </Story>
        <StoryRoute Id="r2" HexMesh="rm" HexCoord="1,1"><Dependency ID="r1"/><Dependency ID="r0;r1"/></StoryRoute>
        <Story Id="t"><Route ID="r2"/></Story>
        <StoryRoute Id="r2" HexMesh="later"><Dependency ID="r9"/></StoryRoute>
        <Story Id="s" Name="again"><Route ID="r3"/><Dependency ID="z"/></Story>
      </Stories>)X");
    const auto& s = library.getStory("s");
    EXPECT_EQ(s.hexCoord, (Game::HexCoord{0, 0})); // the second element has none
    EXPECT_EQ(s.name, "again");
    EXPECT_EQ(s.hexMesh, "");
    using Groups = std::vector<Game::DependencyGroup>;
    EXPECT_EQ(s.dependencies, (Groups{{"a", "b"}, {"c"}, {"x", "y"}, {}, {"z"}}));
    ASSERT_EQ(s.routes.size(), 3u);
    EXPECT_TRUE(s.routes.at("r1").empty());
    const Groups r2Groups{{"r1"}, {"r0", "r1"}, {"r9"}};
    EXPECT_EQ(s.routes.at("r2"), r2Groups);
    EXPECT_EQ(library.getStory("t").routes.at("r2"), r2Groups);

    // A story route known only from the stories file holds its map data alone.
    const auto& r2 = library.getStoryRoute("r2");
    EXPECT_EQ(r2.hexMesh, "later");
    EXPECT_EQ(r2.hexCoord, (Game::HexCoord{0, 0}));
    // r2 has no routes-file entry, so it has no layout id, while r1 takes "L" from routeEntry.
    EXPECT_TRUE(r2.routeLayoutId.empty());
    EXPECT_EQ(library.getStoryRoute("r1").routeLayoutId, "L");
}

// HexCoord is read both with parentheses, "(4,-2)", and without, "1,1". The test adds the story's
// and the route's coordinates: 4 + 1 = 5 and -2 + 1 = -1.
TEST(RouteLibrary, MapPlacement) {
    auto library = libraryFrom(emptyRoot, emptyRoot, R"X(<S><Story Id="s" HexCoord="(4,-2)"><Route ID="r"/></Story>
        <StoryRoute Id="r" HexCoord="1,1"/></S>)X");
    const auto& story = library.getStory("s");
    const auto& route = library.getStoryRoute("r");
    EXPECT_EQ(story.hexCoord.x + route.hexCoord.x, 5);
    EXPECT_EQ(story.hexCoord.y + route.hexCoord.y, -1);
}

// ---- Broken data -----------------------------------------------------------

struct BrokenCase {
    // The name also becomes the instantiated test's suffix once it is made alphanumeric.
    const char* name;
    std::string layouts;
    std::string routes;
    const char* message; // the whole fatal message
};

// An empty fixture, present only to carry the BrokenCase parameter.
class RouteLibraryBrokenData : public testing::TestWithParam<BrokenCase> {};

// The whole libraryFrom call runs inside the death test's child process, where the failed load
// exits. Eq compares the output literally rather than as a regex, so the dots and parentheses in
// messages need no escaping.
TEST_P(RouteLibraryBrokenData, StopsNamingFileEntryAndKey) {
    const BrokenCase& c = GetParam();
    EXPECT_EXIT(libraryFrom(c.layouts, c.routes), ExitedWithCode(1), ::testing::Eq(std::string(c.message) + "\n"));
}

// Builds the same wrapper as routesWith; the two names only show which file a case's text is meant
// for.
std::string layoutsWith(const std::string& entry) {
    return "container \"\" { " + entry + " }";
}

std::string routesWith(const std::string& entry) {
    return "container \"\" { " + entry + " }";
}

// Sizes must lie from 1 to 256, and ysize 0 is refused even when cells are given. Three cells in a
// 1 by 2 layout put the third at x = 2 / 2 = 1, beyond xsize 1, so Grid2D's own message appears.
// An entry without an id is named by its index, 0.
const BrokenCase brokenCases[] = {
    {"zero columns", layoutsWith(layout("L", 0, 2, "")), emptyRoot,
     R"(RouteLibrary: xml/route_layouts.fb: entry 'L': key "xsize" must be at least 1.)"},
    {"negative rows", layoutsWith(layout("L", 2, -1, "")), emptyRoot,
     R"(RouteLibrary: xml/route_layouts.fb: entry 'L': key "ysize" must be at least 1.)"},
    {"too many columns", layoutsWith(layout("L", 100000, 2, "")), emptyRoot,
     R"(RouteLibrary: xml/route_layouts.fb: entry 'L': key "xsize" must be at most 256.)"},
    {"too many rows", layoutsWith(layout("L", 2, 257, "")), emptyRoot,
     R"(RouteLibrary: xml/route_layouts.fb: entry 'L': key "ysize" must be at most 256.)"},
    {"zero rows with cells", layoutsWith(layout("L", 1, 0, cell("a", 0))), emptyRoot,
     R"(RouteLibrary: xml/route_layouts.fb: entry 'L': key "ysize" must be at least 1.)"},
    {"too many cells", layoutsWith(layout("L", 1, 2, cell("a", 0) + cell("b", 0) + cell("c", 0))), emptyRoot,
     "Grid2D::101 illegal X: 1"},
    {"no tiles", layoutsWith(R"(container "x" { string "id" = "L" int "xsize" = 1 int "ysize" = 1 })"), emptyRoot,
     R"(RouteLibrary: xml/route_layouts.fb: entry 'L': key "tiles" is missing or not a Container block.)"},
    {"size of another class", layoutsWith(R"(container "x" { string "id" = "L" short "xsize" = 1 int "ysize" = 1 container "tiles" { } })"),
     emptyRoot, R"(RouteLibrary: xml/route_layouts.fb: entry 'L': key "xsize" is missing or not a Int block.)"},
    {"tile without rot", layoutsWith(layout("L", 1, 1, R"(container "c" { string "tile_id" = "a" })")), emptyRoot,
     R"(RouteLibrary: xml/route_layouts.fb: entry 'L': key "rot" is missing or not a Byte block.)"},
    {"cell not a container", layoutsWith(layout("L", 1, 1, R"(string "c" = "a")")), emptyRoot,
     R"(RouteLibrary: xml/route_layouts.fb: entry 'L': key "tiles" holds a child of another class.)"},
    {"layout without id", layoutsWith(R"(container "x" { int "xsize" = 1 })"), emptyRoot,
     R"(RouteLibrary: xml/route_layouts.fb: entry 0: key "id" is missing or not a String block.)"},
    {"root not a container", "int \"\" = 3", emptyRoot, "RouteLibrary: xml/route_layouts.fb: the root block is not a container."},
    {"entry not a container", layoutsWith("string \"x\" = \"L\""), emptyRoot,
     "RouteLibrary: xml/route_layouts.fb: entry 0 is not a container block."},
    {"route root not a container", emptyRoot, "string \"\" = \"x\"",
     "RouteLibrary: xml/story_route_layouts.fb: the root block is not a container."},
    {"no max_turns", emptyRoot,
     routesWith(R"(container "e" { string "id" = "r" string "nameId" = "N" string "descriptionId" = "D" string "route_layout_id" = "L" })"),
     R"(RouteLibrary: xml/story_route_layouts.fb: entry 'r': key "max_turns" is missing or not a Int block.)"},
    {"no light", emptyRoot,
     routesWith(R"(container "e" { string "id" = "r" string "nameId" = "N" string "descriptionId" = "D" string "route_layout_id" = "L" int "max_turns" = 3 })"),
     R"(RouteLibrary: xml/story_route_layouts.fb: entry 'r': key "light" is missing or not a Container block.)"},
    {"unknown pathing", emptyRoot, routesWith(routeEntry("r", waypoint("w", 0).replace(waypoint("w", 0).find("byte \"pathing\" = 1"), 18, "byte \"pathing\" = 3"))),
     R"(RouteLibrary: xml/story_route_layouts.fb: entry 'r': key "pathing" is not a pathing mode (0 Direct, 1 Lanes, 2 Crowd).)"},
    {"unknown trigger type", emptyRoot, routesWith(routeEntry("r", trigger(R"(byte "type" = 9)", ""))),
     R"(RouteLibrary: xml/story_route_layouts.fb: entry 'r': key "type" is not a trigger type (0 to 6).)"},
    {"effect without its cell", emptyRoot,
     routesWith(routeEntry("r", trigger(R"(byte "type" = 5)", R"(container "e" { short "energy" = 0 })"))),
     R"(RouteLibrary: xml/story_route_layouts.fb: entry 'r': key "x" is missing or not a Short block.)"},
    {"waypoint without its wait", emptyRoot,
     routesWith(routeEntry("r", trigger(R"(byte "type" = 5)", effect("e", R"(string "waypoint" = "w")")))),
     R"(RouteLibrary: xml/story_route_layouts.fb: entry 'r': key "waypoint wait" is missing or not a Bool block.)"},
    {"effects child not a container", emptyRoot, routesWith(routeEntry("r", trigger(R"(byte "type" = 5)", R"(int "e" = 1)"))),
     R"(RouteLibrary: xml/story_route_layouts.fb: entry 'r': key "effects" holds a child of another class.)"},
    {"spawner without cycle", emptyRoot,
     routesWith(routeEntry("r", R"(container "spawner" { string "id" = "s" string "piece id" = "p" string "state id" = "i"
        short "x" = 1 short "y" = 2 byte "rot" = 0 bool "collectable" = false short "start" = 0 short "count" = 1 byte "player id" = 0 })")),
     R"(RouteLibrary: xml/story_route_layouts.fb: entry 'r': key "cycle" is missing or not a String block.)"},
    {"lane cell not a container", emptyRoot,
     routesWith(routeEntry("r", R"(container "lane" { byte "id" = 1 container "cells" { short "x" = 1 } })")),
     R"(RouteLibrary: xml/story_route_layouts.fb: entry 'r': key "cells" holds a child of another class.)"},
    {"camera point without time", emptyRoot,
     routesWith(routeEntry("r", R"(container "cam intro" { short "x" = 1 short "y" = 1 })")),
     R"(RouteLibrary: xml/story_route_layouts.fb: entry 'r': key "time" is missing or not a Float block.)"},
};

// gtest accepts only letters, digits and '_' in test names, so "zero columns" becomes
// "zero_columns". The cast keeps negative char values out of isalnum.
INSTANTIATE_TEST_SUITE_P(Cases, RouteLibraryBrokenData, testing::ValuesIn(brokenCases),
                         [](const testing::TestParamInfo<BrokenCase>& param) {
                             std::string name = param.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace

namespace {

// The non-const at reports codes 101 and 102 for a bad X or Y, and the const at reports 109 and
// 110. Indices run from 0 to size minus 1, so on a 2 by 3 grid (2, 0) fails on X and (0, 3) fails
// on Y. Writing through the non-const reference is read back through the const one.
TEST(Grid2DDeathTest, AccessorsNameTheirCodeAndTheBadCoordinate) {
    Game::Grid2D<int> grid(2, 3);
    const Game::Grid2D<int>& readOnly = grid;
    grid.at(1, 2) = 5;
    EXPECT_EQ(readOnly.at(1, 2), 5);
    EXPECT_EXIT(grid.at(2, 0), testing::ExitedWithCode(1), "^Grid2D::101 illegal X: 2\n$");
    EXPECT_EXIT(grid.at(0, 3), testing::ExitedWithCode(1), "^Grid2D::102 illegal Y: 3\n$");
    EXPECT_EXIT((void)readOnly.at(7, 0), testing::ExitedWithCode(1), "^Grid2D::109 illegal X: 7\n$");
    EXPECT_EXIT((void)readOnly.at(0, 9), testing::ExitedWithCode(1), "^Grid2D::110 illegal Y: 9\n$");
    // A default-constructed grid has xsize 0, so even (0, 0) fails, on its X check.
    Game::Grid2D<int> empty;
    EXPECT_EQ(empty.xsize(), 0u);
    EXPECT_EXIT((void)static_cast<const Game::Grid2D<int>&>(empty).at(0, 0), testing::ExitedWithCode(1),
                "^Grid2D::109 illegal X: 0\n$");
}

} // namespace

// What a player sees of each shipped story route, in every window shape a
// desktop gives (from 800 x 480 to 2560 x 1080): as play starts, the walker
// and its goal stand in the open, clear of the HUD, and so does whatever
// stands on the goal (a shop's wall and door, open or shut, measured by the
// triangles its meshes draw); and every tip of every
// route, whenever its trigger shows it, stands inside the window where it was
// put (not pulled in from an edge), clear of the HUD, of the walker, of the
// goal, of the cells it speaks of (and those the route's lessons send the
// player to) and of the tips shown with it.
//
// The HUD's labels carry their shipped texts, so it measures as it shows; a
// cell a tip speaks of counts up to the top of what stands on it (a button's
// post). The walker is measured by its mesh's box, as the game picks it under
// the pointer. Where it stands, and where the camera looks, when a tip shows:
// - Start: on its start cell, the camera at rest over the route's last intro
//   point (where play starts).
// - Enter of a cell: on that cell, the camera moved from play's start as the
//   route view keeps a walker on screen.
// - Leave of a cell: on each cell next to it in turn, the camera kept on it.
// - Tap of a cell: on its start cell, the camera from play's start kept on
//   the tapped cell (a cell is tapped where the player sees it).
// - After or every some turns, and End: on its start cell with the camera
//   where play starts, and, late in the walk, on each cell next to its goal
//   with the camera kept on it.
#include "ScreenTestSupport.h"
#include "WindowShapes.h"

#include "engine/core/LocalisationLibrary.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/XMLFile.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Geometry.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/ui/Image.h"
#include "game/data/GameEvents.h"
#include "game/data/TileLibrary.h"
#include "game/screens/HUD.h"
#include "game/screens/RouteOverlays.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/shell/RouteView.h"
#include "game/world/HexGrid.h"
#include "game/world/RouteEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace Game;
using namespace ScreenTest;

// A cell counts as shown when its middle half is in the open.
constexpr float CellHalfWidth = 0.2f;

// The cells each tip speaks of, by route and message. Every tip of a shipped
// route must be listed (a tip about no cell in particular lists none).
const std::map<std::pair<std::string, std::string>, std::vector<HexCoord>> TipSubjects = {
    {{"intro_1", "TIP_INTRO_WELCOME"}, {}},
    {{"intro_1", "TIP_INTRO_GOAL"}, {{5, 1}}},
    // The button and the crossing whose traffic it stops.
    {{"intro_2", "TIP_PRESS_BUTTON"}, {{2, 1}, {2, 2}, {2, 3}}},
    {{"intro_2", "TIP_SLIP"}, {{4, 1}, {4, 4}}},
    {{"park_1", "TIP_PARK_START"}, {{5, 1}, {6, 1}, {5, 2}, {6, 2}}},
    {{"park_1", "TIP_BENCH"}, {{6, 4}}},
    {{"park_1", "TIP_POND"}, {{4, 2}}},
    {{"park_2", "TIP_HEDGE"}, {{2, 1}, {2, 3}}},
    {{"park_2", "TIP_HEDGE_TOO_TALL"}, {{2, 1}, {2, 3}}},
    // The officer and its beat between (1, 4) and (7, 4).
    {{"downtown_1", "TIP_POLICE"}, {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}},
    {{"downtown_1", "TIP_ROADWORKS"}, {{4, 2}}},
    {{"intro_1", "TIP_TWO_TURNS_LEFT"}, {}},
    {{"intro_2", "TIP_TWO_TURNS_LEFT"}, {}},
    {{"park_1", "TIP_TWO_TURNS_LEFT"}, {}},
    {{"park_2", "TIP_TWO_TURNS_LEFT"}, {}},
    {{"downtown_1", "TIP_TWO_TURNS_LEFT"}, {}},
};

// Cells that no tip of the route may cover, whichever tip it is: what the
// route's lessons send the player to.
const std::map<std::string, std::vector<HexCoord>> KeptInSight = {
    // The button, the crossing whose traffic it stops and the other crossing.
    {"intro_2", {{2, 1}, {2, 2}, {2, 3}, {5, 2}, {5, 3}}},
};

std::string cellName(HexCoord c) {
    return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
}

// One moment at which tips show: where the walker stands, and the cell the
// camera is kept on (none: the camera where play starts).
struct Moment {
    std::string what;
    HexCoord walker;
    std::optional<HexCoord> keptOnScreen;
};

class RouteStartView : public testing::TestWithParam<Window> {
protected:
    void SetUp() override {
        fixture.loadShippedLibraries();
        // The shipped texts, so that tips measure as they show.
        VQ::LocalisationLibrary texts;
        texts.load("xml/strings.xml");
        texts.setLanguage("enCA");
        auto strings = VQ::XMLFile::load("xml/strings.xml");
        ASSERT_TRUE(strings);
        for (const auto& s : strings->getChildren("String")) {
            const std::string id = s->getStringAttribute("Id");
            fixture.services().texts[id] = texts.getString(id);
        }
        fixture.services().screen = {Width, Height};
        VQ::setLocalRenderThread();
        view = makeView<RouteView>(headlessViewServices(GetParam()));
        // The walker's figure as the game picks it under the pointer: its
        // mesh's box, turned any way about its cell's centre.
        meshes.load();
        for (const auto& [routeId, route] : fixture.services().routes().getStoryRoutes()) {
            const Spawner& walker = walkerOf(route);
            const PieceDefinition& piece = fixture.services().pieces().getPiece(walker.pieceId);
            auto state = piece.states.find(walker.pieceId + ":" + walker.stateId);
            if (state == piece.states.end())
                state = piece.states.find(walker.stateId);
            ASSERT_NE(state, piece.states.end()) << routeId;
            const std::optional<MeshBounds> bounds = meshes.meshBounds(state->second.MeshId);
            ASSERT_TRUE(bounds) << state->second.MeshId;
            const VQ::Vec3 lo = bounds->minimum;
            const VQ::Vec3 hi = bounds->maximum;
            figures[routeId] = {std::max({-lo.x, hi.x, -lo.y, hi.y}), hi.z};
        }
        fixture.services().projection = [this](const VQ::Vec3& p) { return view->worldToScreen(p); };
        // How tall each tile stands (a button's post, a kiosk), by its mesh.
        tiles.load();
        for (const auto& [tileId, tile] : tiles.getTiles())
            for (const auto& [stateId, state] : tile.states) {
                const std::optional<MeshBounds> bounds = meshes.meshBounds(state.MeshId);
                const float top = bounds ? std::max(0.0f, bounds->maximum.z) : 0.0f;
                // States are keyed "tile:state" or by the state alone.
                tileTops[stateId] = top;
                tileTops[tileId + ":" + stateId] = top;
            }
    }
    void TearDown() override {
        view.reset();
        VQ::runLocalRenderQueue();
    }

    // The camera at rest where play starts: over the last intro point (a
    // route without an intro has a single point).
    void cameraAtPlayStart(const StoryRoute& route) {
        ASSERT_FALSE(route.cameraIntro.empty());
        const CameraIntroPoint& rest = route.cameraIntro.back();
        view->getPlayController()->jumpTo(HexGrid::coordToPoint({rest.x, rest.y}, false));
    }
    // The camera at rest once the route view has kept the cell on screen.
    void cameraKeeping(HexCoord cell) {
        view->keepPieceOnScreen(HexGrid::coordToPoint(cell, false));
        view->getPlayController()->jumpTo(view->getPlayController()->getTarget());
    }

    // The screen rectangle round a box about a cell's centre.
    Rect boxAt(HexCoord cell, float halfWidth, float height) const {
        const VQ::Vec3 c = HexGrid::coordToPoint(cell, false);
        Rect r{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
               std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
        for (float dx : {-halfWidth, halfWidth})
            for (float dy : {-halfWidth, halfWidth})
                for (float z : {0.0f, height}) {
                    const VQ::Vec2 s = view->worldToScreen({c.x + dx, c.y + dy, z});
                    r = {std::min(r.x0, s.x), std::min(r.y0, s.y), std::max(r.x1, s.x), std::max(r.y1, s.y)};
                }
        return r;
    }
    Rect walkerAt(const StoryRoute& route, HexCoord cell) const {
        const Figure& figure = figures.at(route.id);
        return boxAt(cell, figure.halfWidth, figure.height);
    }
    Rect cellAt(HexCoord cell) const { return boxAt(cell, CellHalfWidth, 0.0f); }
    // The middle of a cell of the route up to the top of what stands on it.
    Rect standingAt(const StoryRoute& route, HexCoord cell) {
        const RouteLayout& layout = fixture.services().routes().getRouteLayout(route.routeLayoutId);
        const RouteLayoutTile& tile = layout.tiles.at(static_cast<size_t>(cell.x), static_cast<size_t>(cell.y));
        auto top = tileTops.find(tile.tileId + ":" + tile.stateId);
        EXPECT_NE(top, tileTops.end()) << "no mesh for the tile " << tile.tileId << " of " << cellName(cell);
        return boxAt(cell, CellHalfWidth, top == tileTops.end() ? 0.0f : top->second);
    }

    // What stands on a cell of the route in every state of its tile: the
    // triangles of the states' meshes (every part at rest) that rise more
    // than 0.02 above the tile's paving (0.04 up), turned and placed as the
    // route places the tile; its screen rectangle, none when nothing stands.
    std::optional<Rect> standingOnTheTile(const StoryRoute& route, HexCoord cell) {
        const RouteLayout& layout = fixture.services().routes().getRouteLayout(route.routeLayoutId);
        const RouteLayoutTile& entry = layout.tiles.at(static_cast<size_t>(cell.x), static_cast<size_t>(cell.y));
        const TileDefinition& tile = tiles.getTile(entry.tileId);
        HexGrid grid(cell.x + 1, cell.y + 1, false);
        grid.setTileState(cell, tile, entry.rotation, entry.stateId);
        const HexCellPtr placed = grid.getCell(cell);
        const VQ::Mat4 toWorld = VQ::Mat4::translation(placed->position) * placed->rotation.nodeRotationMatrix();
        std::optional<Rect> r;
        std::function<void(const MeshNode&, const VQ::Mat4&)> visit = [&](const MeshNode& part, const VQ::Mat4& frame) {
            const auto* geometry = part.geometry ? dynamic_cast<const VQ::Geometry<VQ::GeometryVertex_PNC>*>(
                                                       part.geometry->getGeometry().get())
                                                 : nullptr;
            for (uint64_t i = 0; geometry && i + 2 < geometry->getVertexCount(); i += 3) {
                const VQ::Vec3 t[3] = {geometry->vertices[i].position, geometry->vertices[i + 1].position,
                                       geometry->vertices[i + 2].position};
                if (std::max({t[0].z, t[1].z, t[2].z}) <= 0.06f)
                    continue;
                for (const VQ::Vec3& p : t) {
                    const VQ::Vec2 s = view->worldToScreen(frame.transformPoint(p));
                    r = r ? Rect{std::min(r->x0, s.x), std::min(r->y0, s.y), std::max(r->x1, s.x), std::max(r->y1, s.y)}
                          : Rect{s.x, s.y, s.x, s.y};
                }
            }
            for (const MeshNode& child : part.children)
                visit(child, frame);
        };
        for (const auto& [stateId, state] : tile.states) {
            const MeshNode* mesh = meshes.find(state.MeshId);
            EXPECT_NE(mesh, nullptr) << state.MeshId;
            if (mesh)
                visit(*mesh, toWorld);
        }
        return r;
    }

    // A HUD in play, laid out at the window's size, and what it draws.
    void buildHud() {
        hud = std::make_shared<HUD>();
        hud->build({Width, Height});
        VQ::ThreadEventListeners<StartPlay>::trigger({});
        VQ::ThreadEventListeners<HumanPlayerTurnStarted>::trigger({});
        settle();
        drawn.clear();
        auto root = hud->getRoot();
        collectDrawn(root->findDescendantByTag("JerkPane", true), drawn);
        collectDrawn(root->findDescendantByTag("Reset", true), drawn);
        for (const char* tab : {"ControlsTab", "MapTab", "SettingsTab", "CollectionsTab"}) {
            if (auto pane = root->findDescendantByTag(tab, false))
                collectDrawn(pane, drawn);
        }
        ASSERT_FALSE(drawn.empty());
    }
    void settle() {
        ScreenTest::pump();
        for (double t = 0; t < 2.0; t += 0.05)
            hud->getRoot()->updateTree(0.05);
    }
    // Inside the window and under no picture of the HUD.
    void expectClearOfTheHUD(const Rect& r, const std::string& what) const {
        const Rect window{0, 0, Width, Height};
        EXPECT_TRUE(r.inside(window)) << what << " " << r << " is not inside the window";
        for (const auto& [tag, picture] : drawn)
            EXPECT_FALSE(r.overlaps(picture)) << what << " " << r << " is under the HUD's " << tag << " " << picture;
    }

    static const Spawner& walkerOf(const StoryRoute& route) {
        for (const Spawner& s : route.spawners)
            if (s.playerId == route.humanPlayerIds.front())
                return s;
        ADD_FAILURE() << route.id << " has no walker";
        return route.spawners.front();
    }
    std::vector<HexCoord> goalsOf(const StoryRoute& route) const {
        std::vector<HexCoord> goals;
        for (const std::string& waypointId : walkerOf(route).waypoints) {
            const Waypoint& goal = route.waypoints.at(waypointId);
            goals.push_back({goal.x, goal.y});
        }
        return goals;
    }
    // The cells of the route's grid next to a cell.
    std::vector<HexCoord> neighboursOf(const StoryRoute& route, HexCoord cell) {
        const RouteLayout& layout = fixture.services().routes().getRouteLayout(route.routeLayoutId);
        std::vector<HexCoord> out;
        for (int slot = 0; slot < 6; ++slot) {
            const HexCoord n = HexGrid::neighbourCoord(cell, slot, false);
            if (n.x < 0 || n.y < 0 || n.x >= static_cast<int32_t>(layout.tiles.xsize()) ||
                n.y >= static_cast<int32_t>(layout.tiles.ysize()))
                continue;
            if (layout.tiles.at(static_cast<size_t>(n.x), static_cast<size_t>(n.y)).tileId.empty())
                continue;
            out.push_back(n);
        }
        return out;
    }

    // Where the walker may stand when a trigger shows its tips.
    std::vector<Moment> momentsOf(const StoryRoute& route, const RouteLayoutTrigger& trigger,
                                  std::optional<HexCoord> cell) {
        const Spawner& walker = walkerOf(route);
        const HexCoord start{walker.x, walker.y};
        std::vector<Moment> moments;
        switch (trigger.type) {
        case TriggerType::Start:
            moments.push_back({"as play starts", start, std::nullopt});
            break;
        case TriggerType::Enter:
            moments.push_back({"on entering " + cellName(*cell), *cell, *cell});
            break;
        case TriggerType::Leave:
            for (HexCoord n : neighboursOf(route, *cell))
                moments.push_back({"on leaving " + cellName(*cell) + " for " + cellName(n), n, n});
            break;
        case TriggerType::Tap:
            moments.push_back({"on a tap on " + cellName(*cell), start, *cell});
            break;
        case TriggerType::AfterTurns:
        case TriggerType::EveryTurns:
        case TriggerType::End:
            moments.push_back({"after some turns, the walker at its start", start, std::nullopt});
            for (HexCoord goal : goalsOf(route))
                for (HexCoord n : neighboursOf(route, goal))
                    moments.push_back({"after some turns, the walker at " + cellName(n), n, n});
            break;
        }
        return moments;
    }

    // Shows the trigger's tips at the moment and checks each of them.
    void checkTips(const StoryRoute& route, const RouteLayoutTrigger& trigger, const Moment& moment) {
        SCOPED_TRACE(moment.what);
        cameraAtPlayStart(route);
        if (moment.keptOnScreen)
            cameraKeeping(*moment.keptOnScreen);
        std::vector<std::pair<std::string, HexCoord>> tips;
        for (const TriggerEffect& effect : trigger.effects) {
            if (effect.msgId.empty())
                continue;
            tips.emplace_back(effect.msgId, HexCoord{effect.x, effect.y});
            VQ::ThreadEventListeners<TileTooltip>::trigger(
                {HexGrid::coordToPoint({effect.x, effect.y}, false), effect.msgId});
        }
        settle();
        auto holder = hud->getRoot()->findDescendantByTag("Tooltips", true);
        const auto shown = holder->getChildren();
        ASSERT_EQ(shown.size(), tips.size());
        const Rect walkerBox = walkerAt(route, moment.walker);
        std::vector<Rect> placed;
        for (size_t i = 0; i < tips.size(); ++i) {
            const std::string what = "the tip " + tips[i].first + " at " + cellName(tips[i].second);
            auto tip = std::dynamic_pointer_cast<RouteTooltip>(shown[i]);
            ASSERT_TRUE(tip) << what;
            const Rect r = rectOf(tip);
            const VQ::Vec2 anchor = view->worldToScreen(HexGrid::coordToPoint(tips[i].second, false));
            EXPECT_NEAR(r.x0, anchor.x - tip->getSize().x / 2.0f, 0.5f) << what << " was pulled in from a side";
            EXPECT_NEAR(r.y0, anchor.y, 0.5f) << what << " was pulled in from the top or bottom";
            expectClearOfTheHUD(r, what);
            EXPECT_FALSE(r.overlaps(walkerBox)) << what << " " << r << " covers the walker " << walkerBox;
            for (HexCoord goal : goalsOf(route))
                EXPECT_FALSE(r.overlaps(cellAt(goal)))
                    << what << " " << r << " covers the goal " << cellName(goal) << " " << cellAt(goal);
            const auto subjects = TipSubjects.find({route.id, tips[i].first});
            if (subjects == TipSubjects.end()) {
                ADD_FAILURE() << what << " of " << route.id << " is not in the table of the cells tips speak of";
            } else {
                for (HexCoord subject : subjects->second)
                    EXPECT_FALSE(r.overlaps(standingAt(route, subject)))
                        << what << " " << r << " covers the cell " << cellName(subject) << " it speaks of "
                        << standingAt(route, subject);
            }
            if (auto kept = KeptInSight.find(route.id); kept != KeptInSight.end()) {
                for (HexCoord cell : kept->second)
                    EXPECT_FALSE(r.overlaps(standingAt(route, cell)))
                        << what << " " << r << " covers " << cellName(cell) << ", which the route's lessons speak of "
                        << standingAt(route, cell);
            }
            for (const Rect& other : placed)
                EXPECT_FALSE(r.overlaps(other)) << what << " " << r << " covers another tip " << other;
            placed.push_back(r);
        }
        VQ::ThreadEventListeners<ClearRouteTooltips>::trigger({});
        ScreenTest::pump();
    }

    const float Width = static_cast<float>(GetParam().width);
    const float Height = static_cast<float>(GetParam().height);
    ScreenTest::ScreenFixture fixture;
    // The HUD's labels with their shipped texts, so that it measures as it
    // shows.
    ScreenTest::ShippedTexts shippedTexts;
    std::shared_ptr<RouteView> view;
    std::shared_ptr<HUD> hud;
    std::vector<std::pair<std::string, Rect>> drawn;
    // Each route's walker: half its width and its height, in world units.
    struct Figure {
        float halfWidth = 0;
        float height = 0;
    };
    std::map<std::string, Figure> figures;
    MeshNodeLibrary meshes;
    TileLibrary tiles;
    // The top of each tile's mesh by "tile:state", in world units.
    std::map<std::string, float> tileTops;
};

TEST_P(RouteStartView, PlayStartsWithTheWalkerAndItsGoalInTheOpen) {
    for (const auto& [routeId, route] : fixture.services().routes().getStoryRoutes()) {
        SCOPED_TRACE(routeId);
        cameraAtPlayStart(route);
        buildHud();
        const Spawner& walker = walkerOf(route);
        expectClearOfTheHUD(walkerAt(route, {walker.x, walker.y}), "the walker");
        for (HexCoord goal : goalsOf(route))
            expectClearOfTheHUD(cellAt(goal), "the goal " + cellName(goal));
    }
}

TEST_P(RouteStartView, WhatStandsOnTheGoalIsClearOfTheHUDAsPlayStarts) {
    int goalsWithADoor = 0;
    for (const auto& [routeId, route] : fixture.services().routes().getStoryRoutes()) {
        SCOPED_TRACE(routeId);
        cameraAtPlayStart(route);
        buildHud();
        for (HexCoord goal : goalsOf(route))
            if (const std::optional<Rect> standing = standingOnTheTile(route, goal)) {
                ++goalsWithADoor;
                expectClearOfTheHUD(*standing, "what stands on the goal " + cellName(goal));
            }
    }
    EXPECT_GT(goalsWithADoor, 0) << "no goal has a shop's door any more";
}

TEST_P(RouteStartView, EveryTipStandsClearOfWhatItPointsAt) {
    std::set<std::pair<std::string, std::string>> tipsSeen;
    for (const auto& [routeId, route] : fixture.services().routes().getStoryRoutes()) {
        SCOPED_TRACE(routeId);
        buildHud();
        auto hasTip = [](const RouteLayoutTrigger& t) {
            return std::any_of(t.effects.begin(), t.effects.end(),
                               [](const TriggerEffect& e) { return !e.msgId.empty(); });
        };
        for (const RouteLayoutTrigger& trigger : route.triggers) {
            if (!hasTip(trigger))
                continue;
            for (const TriggerEffect& e : trigger.effects)
                if (!e.msgId.empty())
                    tipsSeen.insert({routeId, e.msgId});
            for (const Moment& moment : momentsOf(route, trigger, std::nullopt))
                checkTips(route, trigger, moment);
        }
        for (const CellTrigger& cellTrigger : route.cellTriggers) {
            if (!hasTip(cellTrigger.trigger))
                continue;
            for (const TriggerEffect& e : cellTrigger.trigger.effects)
                if (!e.msgId.empty())
                    tipsSeen.insert({routeId, e.msgId});
            for (const Moment& moment : momentsOf(route, cellTrigger.trigger, HexCoord{cellTrigger.x, cellTrigger.y}))
                checkTips(route, cellTrigger.trigger, moment);
        }
    }
    for (const auto& [key, cells] : TipSubjects)
        EXPECT_TRUE(tipsSeen.count(key)) << key.first << " shows no tip " << key.second << " any more";
}

INSTANTIATE_TEST_SUITE_P(Windows, RouteStartView, testing::ValuesIn(Windows), windowName);

} // namespace


// The route view's bookkeeping without a GPU: one node per tile and piece,
// the ring delays and the show and hide timers, the hand-off of work from
// other threads, mesh swaps that keep transforms (and survive unknown or
// empty mesh ids), the overlays by move kind, keeping a piece on screen, in
// sight and beside a screen over the view, and the release of a dropped view
// on the draw thread.
#include "ViewTestSupport.h"

#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/Scene.h"
#include "engine/core/ThreadIdentity.h"
#include "game/data/PieceLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/shell/HexOverlay.h"
#include "game/shell/RouteView.h"
#include "game/world/HexGrid.h"
#include "game/world/TileState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using Game::RouteView;
using ViewTest::RecordingMeshes;

constexpr double Deg = 3.14159265358979323846 / 180.0;
constexpr float Inf = std::numeric_limits<float>::infinity();

Game::PieceStateDefinition pieceState(const std::string& meshId)
{
    Game::PieceStateDefinition state;
    state.MeshId = meshId;
    return state;
}

struct RouteRig {
    explicit RouteRig(int rings = 3)
    {
        meshes->known = {"tile_a", "piece_a", "piece_b", "Invalid"};
        tile.id = "walk";
        Game::TileStateDefinition idle;
        idle.MeshId = "tile_a";
        idle.AnimId = "sway";
        idle.AnimLoops = true;
        tile.states["idle"] = idle;
        view = Game::makeView<RouteView>(ViewTest::headlessServices(800, 600, meshes));
        grid = std::make_shared<Game::HexGrid>(4, 3, false);
        for (const auto& cell : grid->cells())
            cell->tileState = std::make_shared<Game::TileState>(tile, "idle");
        // Rings by distance along x: ring i holds the cells of column i.
        ringList.resize(static_cast<size_t>(rings));
        for (const auto& cell : grid->cells())
            ringList[static_cast<size_t>(std::min(cell->coord.x, rings - 1))].push_back(cell);
        view->buildRoute(ringList, grid);
    }

    size_t tileCount() const
    {
        size_t n = 0;
        for (VQ::Scene::Node* child : view->getRoot()->children)
            n += child->id != 2147483647 ? 1 : 0;
        return n;
    }

    std::shared_ptr<RecordingMeshes> meshes = std::make_shared<RecordingMeshes>();
    Game::TileDefinition tile;
    std::shared_ptr<RouteView> view;
    std::shared_ptr<Game::HexGrid> grid;
    std::vector<std::vector<std::shared_ptr<Game::HexCell>>> ringList;
};

TEST(RouteViewTest, BuildMakesOneHiddenUngrownNodePerTileKeyedByCellIndex)
{
    RouteRig rig;
    EXPECT_EQ(rig.tileCount(), 12u);
    EXPECT_EQ(rig.view->getTileEntries().size(), 12u);
    for (const auto& cell : rig.grid->cells()) {
        const int32_t id = cell->coord.x * 3 + cell->coord.y;
        VQ::Scene::Node* node = rig.view->findTileNode(id);
        ASSERT_NE(node, nullptr) << id;
        EXPECT_TRUE(node->hidden);
        EXPECT_EQ(node->scale, (VQ::Vec3{0, 0, 0}));
        EXPECT_EQ(node->position, cell->position);
        const float delay = rig.view->getTileEntries().at(id).delay;
        EXPECT_FLOAT_EQ(delay, 0.025f * static_cast<float>(std::min(cell->coord.x, 2))) << id;
    }
}

TEST(RouteViewTest, TheShowTimerIsTheLastRingsDelayPlusTheGrowth)
{
    struct Case {
        int rings;
        double timer;
    };
    for (const Case c : {Case{1, 0.4}, Case{3, 0.45}, Case{4, 0.475}}) {
        RouteRig rig(c.rings);
        rig.view->show();
        EXPECT_NEAR(rig.view->getTransitionTimer(), c.timer, 1e-6) << c.rings << " rings";
        rig.view->hide();
        EXPECT_NEAR(rig.view->getTransitionTimer(), c.timer, 1e-6) << c.rings << " rings";
    }
}

TEST(RouteViewTest, TilesGrowRingByRingAndPiecesAppearWhenTheShowEnds)
{
    RouteRig rig;
    rig.view->addPieceNode(7);
    rig.view->show();
    VQ::Scene::Node* piece = rig.view->findPieceNode(7);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->scale.x, 0.0f) << "invisible until the tiles are in place";
    VQ::Scene::Node* first = rig.view->findTileNode(0);  // ring 0
    VQ::Scene::Node* last = rig.view->findTileNode(9);   // ring 2
    EXPECT_FALSE(first->hidden);
    // The scene starts the animations on its next update; 0.2 s into the
    // show the first ring is half grown, the last (0.05 s later) less.
    rig.view->update(0.0);
    rig.view->update(0.2);
    EXPECT_NEAR(first->scale.x, 0.5f, 1e-4);
    EXPECT_NEAR(last->scale.x, (0.2f - 0.05f) / 0.4f, 1e-4);
    EXPECT_EQ(piece->scale.x, 0.0f);
    rig.meshes->runs.clear();
    rig.view->update(0.3); // past 0.45
    EXPECT_LE(rig.view->getTransitionTimer(), 0.0);
    EXPECT_EQ(last->scale, (VQ::Vec3{1, 1, 1}));
    EXPECT_EQ(piece->scale, (VQ::Vec3{1, 1, 1}));
    // Each tile's state animation starts when the show completes.
    ASSERT_EQ(rig.meshes->runs.size(), 12u);
    EXPECT_EQ(rig.meshes->runs[0].animation, "sway");
    EXPECT_TRUE(rig.meshes->runs[0].loop);
    // A timer already at 0 completes nothing more.
    rig.meshes->runs.clear();
    rig.view->update(0.1);
    EXPECT_TRUE(rig.meshes->runs.empty());
}

TEST(RouteViewTest, HideShrinksTheTilesAndHidesThemAtTheEnd)
{
    RouteRig rig;
    rig.view->addPieceNode(1);
    rig.view->show();
    rig.view->update(0.0);
    rig.view->update(1.0);
    rig.view->hide();
    EXPECT_TRUE(rig.view->findPieceNode(1)->hidden);
    VQ::Scene::Node* tile = rig.view->findTileNode(0);
    EXPECT_FALSE(tile->hidden) << "tiles keep showing while they shrink";
    rig.view->update(0.0);
    rig.view->update(0.2);
    EXPECT_NEAR(tile->scale.x, 0.5f, 1e-4);
    rig.view->update(0.3);
    EXPECT_TRUE(tile->hidden);
    EXPECT_EQ(tile->scale.x, 0.0f);
}

TEST(RouteViewTest, WorkFromTheTickThreadWaitsForTheFlushAndRunsInOrder)
{
    RouteRig rig;
    std::thread tick([&] {
        rig.view->addPieceNode(3);
        rig.view->setPieceTransform(3, {1, 2, 0}, {});
        rig.view->setPieceMesh(3, pieceState("piece_a"));
        EXPECT_FALSE(rig.view->onDrawThread());
    });
    tick.join();
    EXPECT_EQ(rig.view->findPieceNode(3), nullptr) << "queued, not run";
    rig.view->update(0.0);
    EXPECT_EQ(rig.view->findPieceNode(3), nullptr) << "the batch is still open";
    rig.view->getDrawList().flush();
    rig.view->update(0.0);
    VQ::Scene::Node* node = rig.view->findPieceNode(3);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->position, (VQ::Vec3{1, 2, 0})) << "the new mesh keeps the transform";
    EXPECT_EQ(rig.meshes->created.back(), "piece_a");
}

TEST(RouteViewTest, UnknownAndEmptyMeshIdsStillLeaveANodeThatTakesTransforms)
{
    RouteRig rig;
    rig.view->addPieceNode(5);
    rig.view->setPieceTransform(5, {2, 0, 0}, {});
    rig.view->setPieceMesh(5, pieceState("no_such_mesh"));
    EXPECT_EQ(rig.meshes->created.back(), "Invalid") << "the placeholder stands in";
    rig.view->setPieceTransform(5, {3, 0, 0}, {});
    EXPECT_EQ(rig.view->findPieceNode(5)->position.x, 3.0f);

    // An item that is gone has no mesh: an empty node stays in its place.
    rig.view->setPieceMesh(5, pieceState(""));
    VQ::Scene::Node* empty = rig.view->findPieceNode(5);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->payload, nullptr);
    EXPECT_TRUE(empty->children.empty());
    rig.view->setPieceTransform(5, {4, 0, 0}, {});
    EXPECT_EQ(empty->position.x, 4.0f);

    rig.view->removePiece(5);
    EXPECT_EQ(rig.view->findPieceNode(5), nullptr);
    rig.view->setPieceTransform(5, {1, 0, 0}, {}); // nothing left: nothing happens
}

TEST(RouteViewTest, ATileMeshSwapKeepsItsIdAndPlace)
{
    RouteRig rig;
    VQ::Scene::Node* before = rig.view->findTileNode(4);
    const VQ::Vec3 where = before->position;
    rig.view->setTileMesh(4, "tile_a");
    VQ::Scene::Node* after = rig.view->findTileNode(4);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->position, where);
    EXPECT_EQ(rig.tileCount(), 12u);
    rig.view->playTileAnimation(4, "tile_a", "sway", false);
    EXPECT_EQ(rig.meshes->runs.back().node, after);
}

TEST(RouteViewTest, MovementOverlayHasOneHexagonPerEntryColouredByKind)
{
    RouteRig rig;
    const auto& styles = Game::movementOverlayStyles();
    std::vector<Game::MovementOverlayEntry> entries;
    for (int32_t kind = 0; kind < Game::MovementOverlayKinds; ++kind)
        entries.push_back({{static_cast<float>(kind), 0, 0}, kind, kind == 1});
    entries.push_back({{9, 0, 0}, 1, false});
    entries.push_back({{0, 5, 0}, 12, false}); // a kind outside the table is skipped
    entries.push_back({{0, 6, 0}, -1, true});
    rig.view->showMovementOverlay(entries);
    VQ::Scene::Node* parent = rig.view->getMovementOverlayNode();
    ASSERT_NE(parent, nullptr);
    EXPECT_NEAR(parent->position.z, 0.025f, 1e-7);
    ASSERT_EQ(parent->children.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        auto geometry = std::dynamic_pointer_cast<Game::MovementOverlay>(parent->children[i]->payload->getGeometry());
        ASSERT_TRUE(geometry) << i;
        ASSERT_EQ(geometry->getVertexCount(), 18u);
        const size_t kind = i < 7 ? i : 1;
        const VQ::Colour expected = (i == 1) ? styles[kind].highlighted : styles[kind].normal;
        EXPECT_EQ(geometry->vertices[0].colour, expected) << i;
        EXPECT_EQ(geometry->vertices[0].position.x, i < 7 ? static_cast<float>(i) : 9.0f);
    }
    EXPECT_EQ(styles[1].highlighted, (VQ::Colour{0, 0.75f, 0, 1}));
    EXPECT_EQ(styles[1].normal, (VQ::Colour{0, 0.5f, 0, 1}));

    rig.view->showMovementOverlay({{{0, 0, 0}, 2, false}});
    EXPECT_EQ(rig.view->getMovementOverlayNode()->children.size(), 1u) << "only the second set";
    rig.view->clearMovementOverlay();
    EXPECT_EQ(rig.view->getMovementOverlayNode(), nullptr);
}

TEST(RouteViewTest, HexagonCornersAndTextureCoordinates)
{
    Game::HexOverlay overlay;
    overlay.addHexagon({1, 2, 0}, {1, 0, 0, 1});
    ASSERT_EQ(overlay.getVertexCount(), 18u);
    // Triangle 0: centre, corner 0 (h, 0.25), corner 1 (0, 0.5).
    EXPECT_EQ(overlay.vertices[0].position, (VQ::Vec3{1, 2, 0}));
    EXPECT_EQ(overlay.vertices[0].textureCoordinate, (VQ::Vec2{0.5f, 0.5f}));
    EXPECT_NEAR(overlay.vertices[1].position.x, 1.0f + std::sqrt(3.0f) / 4.0f, 1e-6);
    EXPECT_EQ(overlay.vertices[1].textureCoordinate, (VQ::Vec2{1.0f, 0.25f}));
    EXPECT_EQ(overlay.vertices[2].position, (VQ::Vec3{1, 2.5f, 0}));
    // The last triangle closes on corner 0; every corner is 0.5 from the centre.
    EXPECT_EQ(overlay.vertices[17].position, overlay.vertices[1].position);
    for (const auto& v : overlay.vertices) {
        EXPECT_EQ(v.normal, (VQ::Vec3{0, 0, 1}));
        const VQ::Vec3 d = v.position - VQ::Vec3{1, 2, 0};
        EXPECT_TRUE(d.length() < 1e-6f || std::fabs(d.length() - 0.5f) < 1e-6f);
    }
}

TEST(RouteViewTest, CellOverlaysReplaceByIdAndTemporaryOnesClearAlone)
{
    RouteRig rig;
    auto overlayNodes = [&] {
        size_t n = 0;
        for (VQ::Scene::Node* child : rig.view->getRoot()->children)
            n += child->payload ? 1 : 0;
        return n;
    };
    rig.view->showExitOverlay(0);
    const uint64_t firstExit = rig.view->getOverlays().at(0).node->serial;
    rig.view->showExitOverlay(0);
    EXPECT_NE(rig.view->getOverlays().at(0).node->serial, firstExit);
    EXPECT_EQ(overlayNodes(), 1u) << "the old node leaves the scene";
    rig.view->showStepsRemainingOverlay(4, true);
    rig.view->showStepsRemainingOverlay(5, false);
    rig.view->addHexOverlay(99, "textures/tile_overlay_exit.png", {}, true); // no such tile
    EXPECT_EQ(rig.view->getOverlays().size(), 3u);
    auto colourOf = [&](int32_t id) {
        auto g = std::dynamic_pointer_cast<Game::HexOverlay>(rig.view->getOverlays().at(id).node->payload->getGeometry());
        return g->vertices[0].colour;
    };
    EXPECT_EQ(colourOf(0), Game::ExitOverlayColour);
    EXPECT_EQ(colourOf(4), Game::ActiveStepsOverlayColour);
    EXPECT_EQ(colourOf(5), Game::OtherStepsOverlayColour);
    const VQ::Scene::Node* overlay = rig.view->getOverlays().at(4).node;
    EXPECT_NEAR(overlay->position.z, 0.025f, 1e-7);
    auto g = std::dynamic_pointer_cast<Game::HexOverlay>(overlay->payload->getGeometry());
    EXPECT_EQ(g->vertices[0].position, rig.view->findTileNode(4)->position) << "hexagon built at the cell";

    rig.view->clearTemporaryOverlays();
    EXPECT_EQ(rig.view->getOverlays().size(), 2u);
    EXPECT_EQ(rig.view->getOverlays().count(0), 0u);
    rig.view->removeOverlay(4);
    EXPECT_EQ(rig.view->getOverlays().size(), 1u);
    rig.view->clearOverlays();
    EXPECT_TRUE(rig.view->getOverlays().empty());
}

TEST(RouteViewTest, KeepPieceOnScreenRetargetsToTheMiddleBoxEdge)
{
    RouteRig rig;
    rig.view->getPlayController()->setPoint({0, 0, 0});
    // In the box: nothing moves; exactly on its edge counts as inside.
    rig.view->keepPieceOnScreen({0.5f, 0.5f, 0});
    EXPECT_EQ(rig.view->getPlayController()->getTarget(), (VQ::Vec3{0, 0, 0}));
    const float halfWidth = 4.0f * static_cast<float>(std::tan(52.5 * Deg)); // ground seen right of centre
    rig.view->keepPieceOnScreen({0.4f * halfWidth - 1e-4f, 0, 0});
    EXPECT_EQ(rig.view->getPlayController()->getTarget(), (VQ::Vec3{0, 0, 0}));

    // Right of the box: the box's right edge meets the ground at 0.4 of the
    // half width, so the camera's target moves by the rest.
    rig.view->keepPieceOnScreen({4.0f, 0, 0});
    const VQ::Vec3 target = rig.view->getPlayController()->getTarget();
    EXPECT_NEAR(target.x, 4.0f - 0.4f * halfWidth, 1e-3);
    EXPECT_NEAR(target.y, 0.0f, 1e-3);
    // After the glide the piece sits on the box edge.
    for (int i = 0; i < 200; ++i)
        rig.view->update(0.02);
    EXPECT_NEAR(rig.view->worldToScreen({4.0f, 0, 0}).x, 0.7f * 800.0f, 0.5f);
}

// At a route's end the walker is kept in sight, not brought to the middle,
// where the results will stand: a glide begun towards the middle box stops
// where the camera has come to, unless the walker stands outside the sight
// box (15% in from every edge); then the camera goes only as far as brings
// it to that box's edge.
TEST(RouteViewTest, KeepPieceInSightStopsAGlideAndGoesOnlyAsFarAsTheSightBox)
{
    const float halfWidth = 4.0f * static_cast<float>(std::tan(52.5 * Deg)); // ground seen right of centre
    const float sightEdge = 0.7f * halfWidth; // where 85% of the width shows
    const struct {
        const char* where;
        float x;
    } cases[] = {
        {"between the middle box and the sight box's edge", 0.55f * halfWidth},
        {"near the window's edge", 0.9f * halfWidth},
        {"off the window", 1.5f * halfWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        RouteRig rig;
        auto play = rig.view->getPlayController();
        play->jumpTo({0, 0, 0});
        const VQ::Vec3 walker{c.x, 0, 0};
        rig.view->keepPieceOnScreen(walker);
        ASSERT_GT(play->getTarget().x, 0.0f) << "a glide towards the middle box begins";
        rig.view->update(0.02);
        const VQ::Vec3 standing = play->getPoint();
        rig.view->keepPieceInSight(walker);
        const VQ::Vec3 target = play->getTarget();
        EXPECT_NEAR(target.x, std::max(standing.x, c.x - sightEdge), 1e-3);
        EXPECT_NEAR(target.y, standing.y, 1e-3);
        for (int i = 0; i < 200; ++i)
            rig.view->update(0.02);
        EXPECT_LE(rig.view->worldToScreen(walker).x, 0.85f * 800.0f + 0.5f) << "in sight";
        EXPECT_GT(rig.view->worldToScreen(walker).x, 0.7f * 800.0f) << "not brought to the middle box";
    }
}

// The results of a route's end stand over the middle of the window, their
// panel's place told to the view: the walker kept in sight is kept beside
// the panel, its cell clear of it, in the sight box where the box has room,
// the camera jumping the least way (down or up past a wide, low panel; to the
// side of a tall one). A walker already beside the panel stays where it is.
// For the failure panel (420 x 210) and the results of a win (460 x 440), at
// the smallest window, the usual one and full screen.
TEST(RouteViewTest, KeepClearOfPutsTheWalkerBesideTheScreenOverTheView)
{
    const struct {
        uint32_t width, height;
    } windows[] = {{800, 480}, {800, 600}, {1920, 1080}};
    const struct {
        const char* name;
        float width, height;
    } panels[] = {{"failure", 420, 210}, {"results", 460, 440}};
    const struct {
        const char* where;
        VQ::Vec2 at; // in shares of the window
        bool stays;
    } walkers[] = {
        {"in the middle", {0.5f, 0.5f}, false},
        {"under the panel's lower right", {0.6f, 0.4f}, false},
        {"beside the panel", {0.83f, 0.5f}, true},
    };
    auto meshes = std::make_shared<RecordingMeshes>();
    for (const auto& window : windows) {
        for (const auto& panel : panels) {
            for (const auto& walker : walkers) {
                const float w = float(window.width), h = float(window.height);
                const VQ::Rect2d area{(w - panel.width) / 2, (h - panel.height) / 2, (w + panel.width) / 2,
                                      (h + panel.height) / 2};
                const bool beside = walker.at.x * w > area.x1 + 40.0f || walker.at.x * w < area.x0 - 40.0f;
                if (walker.stays && !beside)
                    continue; // the panel reaches there in this window
                SCOPED_TRACE(std::to_string(window.width) + "x" + std::to_string(window.height) + ", " + panel.name +
                             " panel, the walker " + walker.where);
                auto view = Game::makeView<RouteView>(ViewTest::headlessServices(window.width, window.height, meshes));
                auto play = view->getPlayController();
                play->setPoint({0, 0, 0});
                // The ground point shown at the walker's place.
                const VQ::Ray ray = view->getCamera()->screenPointToRay(int32_t(walker.at.x * w), int32_t(walker.at.y * h));
                const VQ::Vec3 point = ray.origin + ray.direction * (-ray.origin.z / ray.direction.z);
                view->keepPieceInSight(point);
                view->keepClearOf(area);
                view->update(0.0);
                const VQ::Vec2 s = view->worldToScreen(point);
                const VQ::Vec2 reach = view->worldToScreen(point + VQ::Vec3{0.5f, 0, 0});
                const float margin = std::fabs(reach.x - s.x);
                if (walker.stays) {
                    EXPECT_EQ(play->getPoint(), (VQ::Vec3{0, 0, 0})) << "the camera moved";
                    continue;
                }
                EXPECT_TRUE(s.x <= area.x0 - margin + 1 || s.x >= area.x1 + margin - 1 || s.y <= area.y0 - margin + 1 ||
                            s.y >= area.y1 + margin - 1)
                    << "the walker's cell at (" << s.x << ", " << s.y << ") reaches under the panel";
                EXPECT_TRUE(s.x >= 0.15f * w - 1 && s.x <= 0.85f * w + 1 && s.y >= 0.15f * h - 1 && s.y <= 0.85f * h + 1)
                    << "the walker at (" << s.x << ", " << s.y << ") is out of the sight box";
                EXPECT_EQ(play->getTarget(), play->getPoint()) << "the camera jumps there";
                // The least way: past the panel's nearer edge, across or along.
                const float across = std::min(std::fabs(walker.at.x * w - (area.x0 - margin)),
                                              std::fabs(area.x1 + margin - walker.at.x * w));
                const float along = std::min(std::fabs(walker.at.y * h - (area.y0 - margin)),
                                             std::fabs(area.y1 + margin - walker.at.y * h));
                const float moved = std::hypot(s.x - walker.at.x * w, s.y - walker.at.y * h);
                const bool sideways = area.x0 - margin >= 0.15f * w;
                const bool upOrDown = area.y0 - margin >= 0.15f * h;
                const float least = std::min(sideways ? across : Inf, upOrDown ? along : Inf);
                if (least < Inf) {
                    EXPECT_LE(moved, least + 2.0f);
                }
            }
        }
    }
}

TEST(RouteViewTest, KeepPieceOnScreenSurvivesAMissAndAnEmptyScreen)
{
    // The camera turned to look along the ground: the upper corner rays never
    // come down to a plane below the eye. Logged; the camera stays.
    RouteRig rig;
    auto play = rig.view->getPlayController();
    play->setOrientation(VQ::Quaternion::fromAxisAngle({1, 0, 0}, -90.0 * Deg));
    play->setPoint({0, 0, 0});
    rig.view->keepPieceOnScreen({30.0f, 40.0f, -1.0f});
    EXPECT_EQ(play->getTarget(), (VQ::Vec3{0, 0, 0}));

    auto iconified = Game::makeView<RouteView>(ViewTest::headlessServices(0, 0, rig.meshes));
    iconified->keepPieceOnScreen({30.0f, 0, 0});
    EXPECT_EQ(iconified->getPlayController()->getTarget(), (VQ::Vec3{0, 0, 0}));
}

TEST(RouteViewTest, CameraOperationsDriveThePlayAndCutsceneControllers)
{
    RouteRig rig;
    rig.view->setCameraSpeed(10.0f, 10.0f);
    EXPECT_EQ(rig.view->getPlayController()->maxSpeed, 10.0f);
    rig.view->jumpCameraTo({1, 1, 0});
    EXPECT_EQ(rig.view->getGridCamera()->getFocusPoint(), (VQ::Vec3{1, 1, 0}));
    rig.view->playIntroCutscene({{{3, 1, 0}, 0.5}, {{5, 1, 0}, 0.5}});
    EXPECT_EQ(rig.view->getCamera()->getController(), rig.view->getCutsceneController());
    for (int i = 0; i < 60; ++i)
        rig.view->update(0.02);
    EXPECT_TRUE(rig.view->getCutsceneController()->finished);
    rig.view->queueSwitchToPlayCamera();
    EXPECT_EQ(rig.view->getCamera()->getController(), rig.view->getPlayController());
    EXPECT_EQ(rig.view->getPlayController()->getPoint(), (VQ::Vec3{5, 1, 0})) << "takes over where the intro ended";
    rig.view->moveCameraTo({6, 1, 0});
    EXPECT_EQ(rig.view->getPlayController()->getTarget(), (VQ::Vec3{6, 1, 0}));
}

// A route view that tells which thread deleted it.
class CountedRouteView : public RouteView {
public:
    using RouteView::RouteView;
    ~CountedRouteView() override { deletedOn = VQ::currentThreadId(); }
    static inline std::atomic<uint32_t> deletedOn{0};
};

// Run in a child process of its own: the local draw queue it empties must
// hold no GPU work left by other tests.
TEST(RouteViewDeathTest, TheLastReleaseOffTheDrawThreadDeletesTheViewOnTheDrawThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VQ::setLocalRenderThread();
            auto meshes = std::make_shared<RecordingMeshes>();
            auto view = Game::makeView<CountedRouteView>(ViewTest::headlessServices(800, 600, meshes));
            std::shared_ptr<Game::RouteViewPort> port = view;
            view.reset();
            std::thread tick([held = std::move(port)]() mutable { held.reset(); });
            tick.join();
            const bool notOnTick = CountedRouteView::deletedOn.load() == 0;
            VQ::runLocalRenderQueue();
            const bool onDraw = CountedRouteView::deletedOn.load() == VQ::currentThreadId();
            std::exit(notOnTick && onDraw ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

// Outside the anonymous namespace's tests: the textures the overlays name are
// drawn at build time; each must decode (libpng) as a 64 x 64 RGBA picture
// with both clear and opaque pixels.
#include "engine/graphics/PNGDecoder.h"

#include <fstream>
#include <iterator>

namespace {

TEST(OverlayTexturesTest, EveryNamedTextureWasDrawnAndDecodes)
{
    std::vector<std::string> names;
    for (const auto& style : Game::movementOverlayStyles())
        names.push_back(style.texture);
    names.push_back(Game::ExitOverlayTexture);
    names.push_back(Game::StepsRemainingOverlayTexture);
    for (const std::string& name : names) {
        std::ifstream in(std::string(VQ_TEST_ASSETS_DIR) + "/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0, colourType = 0, channels = 0;
        ASSERT_TRUE(VQ::decodePNG(bytes.data(), bytes.size(), pixels, w, h, colourType, channels)) << name;
        EXPECT_EQ(w, 64u);
        EXPECT_EQ(h, 64u);
        ASSERT_EQ(channels, 4u);
        EXPECT_EQ(pixels[3], 0) << name << ": the corner lies outside the hexagon";
        EXPECT_EQ(pixels[(32 * 64 + 32) * 4 + 3] > 0, true) << name;
    }
}

} // namespace

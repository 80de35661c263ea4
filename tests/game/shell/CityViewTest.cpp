// The city view without a GPU: tiles added hidden and ungrown, their step
// animations (appear, rise, bob, sink), one marker per tile, placed for the
// map as it will rest, removal over a duration, the tilted camera, every
// operation waiting for the flush, and nothing at all for a mesh id the
// shipped mesh library lacks.
#include "MeshTestSupport.h"
#include "ViewTestSupport.h"

#include "engine/graphics/Scene.h"
#include "game/shell/CityView.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/world/HexGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using Game::CityView;

constexpr double Deg = 3.14159265358979323846 / 180.0;

struct CityRig {
    CityRig()
    {
        meshes->known = {"city_tile", "Lock", "Checkmark"};
        view = Game::makeView<CityView>(ViewTest::headlessServices(800, 600, meshes));
    }
    // One tick's work becomes visible on the next frame.
    void frame(double dt = 0.0)
    {
        view->getDrawList().flush();
        view->update(dt);
    }
    std::shared_ptr<ViewTest::RecordingMeshes> meshes = std::make_shared<ViewTest::RecordingMeshes>();
    std::shared_ptr<CityView> view;
};

TEST(CityViewTest, TheCameraLooksAtTheMapTilted25Degrees)
{
    CityRig rig;
    const VQ::Vec3 eye = rig.view->getGridCamera()->getEyePosition();
    EXPECT_NEAR(eye.y, -4.0 * std::sin(25.0 * Deg), 1e-4);
    EXPECT_NEAR(eye.z, 4.0 * std::cos(25.0 * Deg), 1e-4);
    rig.view->moveCameraTo({3, 0, 0});
    EXPECT_EQ(rig.view->getPlayController()->getTarget(), (VQ::Vec3{0, 0, 0})) << "queued even here";
    rig.frame();
    EXPECT_EQ(rig.view->getPlayController()->getTarget(), (VQ::Vec3{3, 0, 0}));
}

TEST(CityViewTest, ANewTileIsHiddenAndUngrownTurned30Degrees)
{
    CityRig rig;
    rig.view->addTileNode("city_tile", {1, 2, 0}, 4);
    rig.view->addTileNode("unknown mesh", {1, 2, 0}, 5);
    EXPECT_EQ(rig.view->findTileNode(4), nullptr);
    rig.frame();
    VQ::Scene::Node* tile = rig.view->findTileNode(4);
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->hidden);
    EXPECT_EQ(tile->scale, (VQ::Vec3{0, 0, 0}));
    EXPECT_NEAR(tile->rotation.z, std::sin(15.0 * Deg), 1e-7);
    EXPECT_NEAR(tile->rotation.w, std::cos(15.0 * Deg), 1e-7);
    EXPECT_EQ(rig.view->findTileNode(5), nullptr) << "nothing for a mesh the library lacks";
}

TEST(CityViewTest, AppearThenRiseToRest)
{
    CityRig rig;
    const VQ::Vec3 base{1, 2, 0};
    rig.view->addTileNode("city_tile", base, 4);
    rig.frame();
    rig.view->animateTile(4, base, {1, 2});
    rig.frame(); // the tween starts with this frame's scene update
    VQ::Scene::Node* tile = rig.view->findTileNode(4);
    rig.view->update(0.01);
    EXPECT_FALSE(tile->hidden) << "visible at once";
    rig.view->update(0.49);
    EXPECT_NEAR(tile->position.z, -0.5f, 1e-4);
    EXPECT_NEAR(tile->scale.x, 1.0f, 1e-4);
    rig.view->update(0.1);
    EXPECT_NEAR(tile->position.z, 0.0f, 1e-4);
    EXPECT_NEAR(tile->position.x, 1.0f, 1e-4);
}

TEST(CityViewTest, ARaisedTileBobsUntilTheNextAnimation)
{
    CityRig rig;
    const VQ::Vec3 base{0, 0, 0};
    rig.view->addTileNode("city_tile", base, 1);
    rig.frame();
    rig.view->animateTile(1, base, {3});
    rig.frame();
    VQ::Scene::Node* tile = rig.view->findTileNode(1);
    float low = 10.0f;
    float high = -10.0f;
    rig.view->update(0.1); // risen to 0.2
    for (int i = 0; i < 300; ++i) {
        rig.view->update(0.01);
        low = std::min(low, tile->position.z);
        high = std::max(high, tile->position.z);
    }
    EXPECT_NEAR(low, 0.1f, 0.01f);
    EXPECT_NEAR(high, 0.3f, 0.01f);
    // Sinking away stops the bob.
    rig.view->animateTile(1, base, {0});
    rig.frame();
    rig.view->update(0.6);
    EXPECT_TRUE(tile->hidden);
    EXPECT_NEAR(tile->position.z, -0.5f, 1e-4);
}

TEST(CityViewTest, OneMarkerPerTileHoveringAboveIt)
{
    CityRig rig;
    rig.view->addTileNode("city_tile", {0, 0, 0}, 2);
    rig.frame();
    rig.view->setTileMarker(2, "Lock");
    rig.view->setTileMarker(2, "Checkmark");
    rig.frame();
    VQ::Scene::Node* tile = rig.view->findTileNode(2);
    int markers = 0;
    for (VQ::Scene::Node* child : tile->children)
        if (child->id == CityView::MarkerNodeId) {
            ++markers;
            // The stand-in tile is 0.6 tall: the marker hovers clear above it.
            EXPECT_NEAR(child->position.z, 0.6f + CityView::MarkerClearance, 1e-6);
        }
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(rig.meshes->runs.back().animation, "idle");
    EXPECT_TRUE(rig.meshes->runs.back().loop);
}

TEST(CityViewTest, RemovalShrinksHidesAndRemoves)
{
    CityRig rig;
    rig.view->addTileNode("city_tile", {0, 0, 0}, 2);
    rig.view->addTileNode("city_tile", {1, 0, 0}, 3);
    rig.frame();
    rig.view->animateTile(2, {0, 0, 0}, {2});
    rig.frame(0.0);
    rig.view->update(0.2);
    rig.view->removeTileNode(2, 0.5);
    rig.view->removeTileNode(3, 0.0);
    rig.frame();
    EXPECT_EQ(rig.view->findTileNode(3), nullptr) << "at once";
    VQ::Scene::Node* tile = rig.view->findTileNode(2);
    ASSERT_NE(tile, nullptr);
    rig.view->update(0.25);
    EXPECT_NEAR(tile->scale.x, 0.5f, 1e-4);
    rig.view->update(0.3);
    rig.view->update(0.02);
    EXPECT_EQ(rig.view->findTileNode(2), nullptr);
}

// A marker hovers 0.4 above a low tile, and clear above the top of a tile
// whose buildings or trees reach higher: never among them. It hovers no
// higher than that where the camera sees it clear of the tile's trees and
// buildings from there (off the tile's middle if need be); over the story
// tiles, straight under the camera, the park's big trees and downtown's
// towers leave no such place for the padlock seen face on, and it rises
// further.
TEST(CityViewTest, WithTheShippedMeshesAMarkerHoversClearAboveItsTilesTop)
{
    MeshTest::useBuiltAssets();
    auto library = std::make_shared<Game::MeshNodeLibrary>();
    library->load();
    const struct {
        const char* tile;
        const char* marker;
        bool rises;
    } cases[] = {{"city_tile_street", "Checkmark", false},
                 {"city_tile_park", "Checkmark", false},
                 {"city_tile_street", "Lock", false},
                 {"city_story_park", "Lock", true},
                 {"city_story_downtown", "Lock", true}};
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile);
        const std::optional<Game::MeshBounds> tile = library->meshBounds(c.tile);
        ASSERT_TRUE(tile);
        // Each tile alone on the map, under the camera.
        auto view = Game::makeView<CityView>(ViewTest::headlessServices(800, 600, Game::meshSourceOf(library)));
        view->addTileNode(c.tile, {0, 0, 0}, id);
        view->setTileMarker(id, c.marker);
        view->getDrawList().flush();
        view->update(0.0);
        VQ::Scene::Node* marker = view->findTileNode(int32_t(id))->children.back();
        ASSERT_EQ(marker->id, CityView::MarkerNodeId);
        EXPECT_GE(marker->position.z, CityView::MarkerHeight);
        EXPECT_GE(marker->position.z, tile->maximum.z + CityView::MarkerClearance - 1e-4f)
            << "the marker's foot among the tile's top " << tile->maximum.z;
        const float lowest = std::max(CityView::MarkerHeight, tile->maximum.z + CityView::MarkerClearance);
        if (c.rises)
            EXPECT_GT(marker->position.z, lowest + 1e-4f) << "the padlock stays among the trees in the picture";
        else
            EXPECT_NEAR(marker->position.z, lowest, 1e-4f) << "no higher than it needs";
        ++id;
    }
}

// A marker is placed for the map as it will rest: a neighbouring tile still
// rising or sinking counts where its animation leaves it (or, sinking away,
// not at all), not where it stands in the middle of it. Here intro_1's
// street with its checkmark, and intro_2's crossing just behind it as the
// camera sees them: where the crossing stands moves the checkmark.
TEST(CityViewTest, WithTheShippedMeshesAMarkerTakesItsRisingOrSinkingNeighbourAtRest)
{
    MeshTest::useBuiltAssets();
    auto library = std::make_shared<Game::MeshNodeLibrary>();
    library->load();
    const uint32_t tileId = 1, neighbourId = 2;
    const VQ::Vec3 behind = Game::HexGrid::coordToPoint({0, 1}, true);
    auto newView = [&library] {
        return Game::makeView<CityView>(ViewTest::headlessServices(800, 600, Game::meshSourceOf(library)));
    };
    auto markerOf = [](const CityView& view) -> const VQ::Scene::Node& {
        const VQ::Scene::Node* marker = view.findTileNode(int32_t(tileId))->children.back();
        EXPECT_EQ(marker->id, CityView::MarkerNodeId);
        return *marker;
    };
    auto describe = [](const VQ::Scene::Node& marker) {
        return std::to_string(marker.position.x) + ", " + std::to_string(marker.position.y) + ", " +
               std::to_string(marker.position.z);
    };
    auto sameSpot = [](const VQ::Scene::Node& a, const VQ::Scene::Node& b) {
        const VQ::Quaternion p = a.rotation, q = b.rotation;
        return (a.position - b.position).length() < 1e-5f &&
               std::abs(std::abs(p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w) - 1.0) < 1e-5;
    };
    // The street's marker with the crossing standing still at `neighbour`,
    // or with no crossing.
    auto standingStill = [&](std::optional<VQ::Vec3> neighbour) {
        auto view = newView();
        view->addTileNode("city_tile_street", {0, 0, 0}, tileId);
        if (neighbour)
            view->addTileNode("city_tile_crossing", *neighbour, neighbourId);
        view->setTileMarker(tileId, "Checkmark");
        view->getDrawList().flush();
        view->update(0.0);
        return view;
    };

    const struct {
        const char* what;
        // Where the crossing is added (the city adds a new tile half a unit
        // below the ground), its steps, and where they leave it.
        VQ::Vec3 added;
        std::vector<int32_t> steps;
        std::optional<VQ::Vec3> rest;
    } cases[] = {
        {"rising into place from below", behind + VQ::Vec3{0, 0, -0.5f}, {1, 2}, behind},
        {"rising to bob", behind, {3}, behind + VQ::Vec3{0, 0, 0.2f}},
        {"sinking away", behind, {0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The marker set while the crossing moves.
        auto moving = newView();
        moving->addTileNode("city_tile_street", {0, 0, 0}, tileId);
        moving->addTileNode("city_tile_crossing", c.added, neighbourId);
        moving->getDrawList().flush();
        moving->update(0.0);
        moving->animateTile(neighbourId, behind, c.steps);
        moving->getDrawList().flush();
        moving->update(0.0);
        moving->update(0.05);
        const VQ::Vec3 midway = moving->findTileNode(int32_t(neighbourId))->position;
        moving->setTileMarker(tileId, "Checkmark");
        moving->getDrawList().flush();
        moving->update(0.0);

        auto atRest = standingStill(c.rest);
        auto asItStands = standingStill(midway);
        ASSERT_FALSE(sameSpot(markerOf(*atRest), markerOf(*asItStands)))
            << "where the crossing stands does not move the marker: the case shows nothing";
        EXPECT_TRUE(sameSpot(markerOf(*moving), markerOf(*atRest)))
            << "the marker at " << describe(markerOf(*moving)) << ", over the map at rest at "
            << describe(markerOf(*atRest)) << ", with the crossing where it stands now at "
            << describe(markerOf(*asItStands));
    }
}

TEST(CityViewTest, WithTheShippedMeshesAnUnknownTileOrMarkerShowsNothing)
{
    MeshTest::useBuiltAssets();
    auto library = std::make_shared<Game::MeshNodeLibrary>();
    library->load();
    auto view = Game::makeView<CityView>(ViewTest::headlessServices(800, 600, Game::meshSourceOf(library)));
    MeshTest::LoggedProblems problems;
    view->addTileNode("city_tile_park", {0, 0, 0}, 1);
    view->addTileNode("no_such_tile", {1, 0, 0}, 2);
    view->getDrawList().flush();
    view->update(0.0);
    VQ::Scene::Node* tile = view->findTileNode(1);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(view->findTileNode(2), nullptr) << "no placeholder for an unknown tile";
    const size_t partsOfTheTile = tile->children.size();

    view->setTileMarker(1, "Lock");
    view->getDrawList().flush();
    view->update(0.0);
    ASSERT_EQ(tile->children.size(), partsOfTheTile + 1);
    EXPECT_EQ(tile->children.back()->id, CityView::MarkerNodeId);

    view->setTileMarker(1, "no_such_marker");
    view->getDrawList().flush();
    view->update(0.0);
    EXPECT_EQ(tile->children.size(), partsOfTheTile) << "the old marker goes, no placeholder comes";
    for (VQ::Scene::Node* child : tile->children)
        EXPECT_NE(child->id, CityView::MarkerNodeId);
    EXPECT_EQ(problems.count("no_such_tile"), 1);
    EXPECT_EQ(problems.count("no_such_marker"), 1);
}

} // namespace

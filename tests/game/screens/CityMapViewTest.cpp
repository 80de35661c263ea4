// What a player sees of the city map as it opens, in every window shape a
// desktop gives (from 800 x 480 to 2560 x 1080): the shipped city over the
// real city view, its camera at rest where the map puts it, and every story's
// tile (and, with a story chosen, every route's tile), measured by its mesh's
// box, inside the window and clear of the map screen's own tabs; and every
// padlock and checkmark, measured by the triangles it is drawn with, in the
// window and over none of what stands on its tile, and showing its face to
// the camera.
#include "ScreenTestSupport.h"
#include "WindowShapes.h"

#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Geometry.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/Scene.h"
#include "engine/ui/Image.h"
#include "game/screens/MapScreen.h"
#include "game/shell/CityView.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/world/City.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <unordered_set>

namespace {

using namespace Game;
using namespace ScreenTest;
using Triangle = std::array<VQ::Vec3, 3>;

// How far above its place a chosen tile rises and bobs, in world units.
constexpr float TileRise = 0.3f;
// What stands on a city tile rises above its grass or paving, 0.04 above
// the tile's place (a pond's water or a road's paint lies flat on it).
constexpr float TileGround = 0.04f;
constexpr float StandsAbove = 0.02f;

// The window's pixels some triangles cover, seen through the view.
class Coverage {
public:
    Coverage(int pixelsWide, int pixelsHigh) : width(pixelsWide), height(pixelsHigh) {}
    // A pixel counts when its centre is inside the triangle.
    void add(const std::array<VQ::Vec2, 3>& t) {
        const float x0 = std::min({t[0].x, t[1].x, t[2].x}), x1 = std::max({t[0].x, t[1].x, t[2].x});
        const float y0 = std::min({t[0].y, t[1].y, t[2].y}), y1 = std::max({t[0].y, t[1].y, t[2].y});
        box = {std::min(box.x0, x0), std::min(box.y0, y0), std::max(box.x1, x1), std::max(box.y1, y1)};
        auto side = [](VQ::Vec2 a, VQ::Vec2 b, VQ::Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
        for (int y = std::max(0, int(std::floor(y0))); y <= std::min(height - 1, int(std::ceil(y1))); ++y)
            for (int x = std::max(0, int(std::floor(x0))); x <= std::min(width - 1, int(std::ceil(x1))); ++x) {
                const VQ::Vec2 p{x + 0.5f, y + 0.5f};
                const float a = side(t[0], t[1], p), b = side(t[1], t[2], p), c = side(t[2], t[0], p);
                if ((a > 0 && b > 0 && c > 0) || (a < 0 && b < 0 && c < 0))
                    covered.insert(int64_t(y) * width + x);
            }
    }
    size_t common(const Coverage& other) const {
        size_t n = 0;
        for (int64_t pixel : covered)
            n += other.covered.count(pixel);
        return n;
    }
    size_t count() const { return covered.size(); }
    // The box round every triangle added, in or out of the window.
    Rect box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
             std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};

private:
    int width, height;
    std::unordered_set<int64_t> covered;
};

// Every triangle a node tree draws, in the world, as the last frame placed it.
void forEachTriangle(const VQ::Scene::Node& node, const std::function<void(const Triangle&)>& visit,
                     const std::set<const VQ::Scene::Node*>& leftOut = {}) {
    if (leftOut.count(&node))
        return;
    if (node.payload) {
        const auto* geometry =
            dynamic_cast<const VQ::Geometry<VQ::GeometryVertex_PNC>*>(node.payload->getGeometry().get());
        if (geometry)
            for (uint64_t i = 0; i + 2 < geometry->getVertexCount(); i += 3)
                visit({node.world.transformPoint(geometry->vertices[i].position),
                       node.world.transformPoint(geometry->vertices[i + 1].position),
                       node.world.transformPoint(geometry->vertices[i + 2].position)});
    }
    for (const VQ::Scene::Node* child : node.children)
        forEachTriangle(*child, visit, leftOut);
}

// The city's calls reach the real city view.
class CityPorts : public WorldPorts {
public:
    explicit CityPorts(std::shared_ptr<CityView> v) : view(std::move(v)) {}
    std::shared_ptr<RouteViewPort> routeView() override { return nullptr; }
    std::shared_ptr<CityViewPort> cityView() override { return view; }
    std::shared_ptr<SoundScapePort> soundScape() override { return nullptr; }
    std::shared_ptr<const MeshBoundsPort> meshes() override { return nullptr; }

private:
    std::shared_ptr<CityView> view;
};

class CityMapView : public testing::TestWithParam<Window> {
protected:
    void SetUp() override {
        fixture.loadShippedLibraries();
        fixture.services().screen = {Width, Height};
        VQ::setLocalRenderThread();
        library = std::make_shared<MeshNodeLibrary>();
        library->load();
        newView();

        map = std::make_shared<MapScreen>();
        map->build({Width, Height});
        for (double t = 0; t < 2.0; t += 0.05)
            map->getRoot()->updateTree(0.05);
        collectDrawn(map->getRoot(), drawn);
        ASSERT_FALSE(drawn.empty());
    }
    void TearDown() override {
        city.reset();
        ports.reset();
        view.reset();
        VQ::runLocalRenderQueue();
    }

    // A city view of its own, with nothing on it.
    void newView() {
        city.reset();
        ports.reset();
        view = makeView<CityView>(headlessViewServices(GetParam(), meshSourceOf(library)));
        ports = std::make_unique<CityPorts>(view);
    }
    void openCity() {
        CityServices services;
        services.routes = fixture.services().routeLibrary;
        services.player = fixture.services().playerProgress;
        services.ports = ports.get();
        services.playSound = [](const std::string&) {};
        services.screenSize = [this] { return VQ::Vec2{Width, Height}; };
        city = std::make_shared<City>(services);
        ASSERT_TRUE(city->initialise());
    }
    // A new view of the map, at rest, for a player who has walked every
    // route or none: the story's routes, or the stories when none is given.
    void showMap(bool walked, const char* story) {
        {
            Player& player = fixture.services().player();
            std::lock_guard lock(player.mutex);
            player.routeResults.clear();
            if (walked)
                for (const auto& [routeId, route] : fixture.services().routes().getStoryRoutes()) {
                    StoryRouteResult result;
                    result.plays = 1;
                    result.completion = 1;
                    player.routeResults[routeId] = result;
                }
        }
        newView();
        openCity();
        if (story)
            city->refreshStoryTiles(story);
        else
            city->refreshTiles();
        settle();
    }
    // The city's work reaches the view; the camera glides to where the map
    // put it and rests there.
    void settle() {
        view->getDrawList().flush();
        view->update(0.0);
        view->getPlayController()->jumpTo(view->getPlayController()->getTarget());
    }

    // The whole tile: its mesh's box turned any way about its place, from
    // its foot up to its top when it has risen.
    Rect tileBox(const CityTile& tile) {
        const RouteLibrary& routes = fixture.services().routes();
        const std::string mesh = tile.routeId.empty() ? routes.getStory(tile.storyId).hexMesh
                                                      : routes.getStoryRoute(tile.routeId).hexMesh;
        const std::optional<MeshBounds> bounds = library->meshBounds(mesh);
        EXPECT_TRUE(bounds) << mesh;
        const VQ::Vec3 lo = bounds ? bounds->minimum : VQ::Vec3{};
        const VQ::Vec3 hi = bounds ? bounds->maximum : VQ::Vec3{};
        const float half = std::max({-lo.x, hi.x, -lo.y, hi.y});
        Rect r{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
               std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
        for (float dx : {-half, half})
            for (float dy : {-half, half})
                for (float z : {lo.z, hi.z + TileRise}) {
                    const VQ::Vec2 s =
                        view->worldToScreen({tile.position.x + dx, tile.position.y + dy, tile.position.z + z});
                    r = {std::min(r.x0, s.x), std::min(r.y0, s.y), std::max(r.x1, s.x), std::max(r.y1, s.y)};
                }
        return r;
    }
    void expectEveryTileInTheOpen(size_t expected) {
        const auto tiles = city->tiles();
        EXPECT_EQ(tiles.size(), expected);
        const Rect window{0, 0, Width, Height};
        for (const auto& tile : tiles) {
            const std::string what = "the tile of " + tile->storyId + (tile->routeId.empty() ? "" : " " + tile->routeId);
            const Rect r = tileBox(*tile);
            EXPECT_TRUE(r.inside(window)) << what << " " << r << " is not inside the window";
            for (const auto& [tag, picture] : drawn)
                EXPECT_FALSE(r.overlaps(picture)) << what << " " << r << " is under the map's " << tag << " " << picture;
        }
    }

    // The city's tiles come to rest and their markers turn: each second for
    // four seconds, `check` for every marker (`what` names it and the
    // second), then the count of markers.
    void forEachMarkerEachSecond(size_t expected,
        const std::function<void(const VQ::Scene::Node& tile, const VQ::Scene::Node& marker, const std::string& what)>& check) {
        view->update(1.0);
        size_t markers = 0;
        for (int second = 0; second < 4; ++second) {
            view->update(1.0);
            for (VQ::Scene::Node* tree : view->getScene()->getRoots())
                tree->updateTransforms(VQ::Mat4(), true);
            markers = 0;
            for (const auto& tile : city->tiles()) {
                VQ::Scene::Node* node = view->findTileNode(int32_t(tile->id));
                ASSERT_NE(node, nullptr);
                const VQ::Scene::Node* marker = markerOf(*node);
                if (marker == nullptr)
                    continue;
                ++markers;
                check(*node, *marker, "the marker of " + tile->storyId + (tile->routeId.empty() ? "" : " " + tile->routeId) +
                                          " at second " + std::to_string(second));
            }
        }
        EXPECT_EQ(markers, expected);
    }

    // Every marker in the window, clear of the map's tabs, and over nothing
    // that stands on its tile, as the camera sees them.
    void expectEveryMarkerInTheOpen(size_t expected) {
        forEachMarkerEachSecond(expected, [&](const VQ::Scene::Node& node, const VQ::Scene::Node& marker, const std::string& what) {
            const int w = int(Width), h = int(Height);
            Coverage standing(w, h), markerDrawn(w, h);
            const float ground = node.world.transformPoint({0, 0, TileGround}).z;
            forEachTriangle(node, [&](const Triangle& t) {
                if (std::max({t[0].z, t[1].z, t[2].z}) > ground + StandsAbove)
                    standing.add(onScreen(t));
            }, {&marker});
            forEachTriangle(marker, [&](const Triangle& t) { markerDrawn.add(onScreen(t)); });
            EXPECT_GT(markerDrawn.count(), 20u) << what << " is in sight";
            EXPECT_EQ(markerDrawn.common(standing), 0u)
                << what << " " << markerDrawn.box << " covers " << markerDrawn.common(standing)
                << " pixels of what stands on its tile " << standing.box;
            EXPECT_TRUE(markerDrawn.box.inside({0, 0, Width, Height})) << what << " " << markerDrawn.box << " is not inside the window";
            for (const auto& [tag, picture] : drawn)
                EXPECT_FALSE(markerDrawn.box.overlaps(picture)) << what << " " << markerDrawn.box << " is under the map's " << tag << " " << picture;
        });
    }
    // Every marker's face turned to the camera's eye (the front of the frame
    // it turns and bobs in, its -y side, along the line from the marker's
    // middle to the eye) and its top up in the picture, so that the player
    // sees a padlock's face, body and shackle, or a tick's face, wherever its
    // tile lies in the window.
    void expectEveryMarkerFacingTheCamera(size_t expected) {
        // The chosen tile's bob moves its marker a little across the camera's
        // lines of sight.
        constexpr float MostDegreesOff = 5.0f;
        auto degreesBetween = [](VQ::Vec3 a, VQ::Vec3 b) {
            return std::acos(std::clamp(a.normalised().dot(b.normalised()), -1.0f, 1.0f)) * 180.0f / VQ::Pi;
        };
        const VQ::Vec3 eye = view->getGridCamera()->getEyePosition();
        forEachMarkerEachSecond(expected, [&](const VQ::Scene::Node&, const VQ::Scene::Node& marker, const std::string& what) {
            VQ::Vec3 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
            VQ::Vec3 high = -low;
            forEachTriangle(marker, [&](const Triangle& t) {
                for (const VQ::Vec3& p : t) {
                    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
                }
            });
            const VQ::Vec3 middle = (low + high) * 0.5f;
            const VQ::Vec3 front = marker.world.transformDirection({0, -1, 0});
            EXPECT_LT(degreesBetween(front, eye - middle), MostDegreesOff) << what << " turns its face away from the camera";
            const VQ::Vec3 top = marker.world.transformDirection({0, 0, 1}).normalised();
            const VQ::Vec2 upInPicture = view->worldToScreen(middle + top * 0.1f) - view->worldToScreen(middle);
            EXPECT_LT(degreesBetween({upInPicture.x, upInPicture.y, 0}, {0, 1, 0}), MostDegreesOff)
                << what << " does not stand upright in the picture: its top goes (" << upInPicture.x << ", " << upInPicture.y << ")";
        });
    }
    static const VQ::Scene::Node* markerOf(const VQ::Scene::Node& tile) {
        for (const VQ::Scene::Node* child : tile.children)
            if (child->id == CityView::MarkerNodeId)
                return child;
        return nullptr;
    }
    std::array<VQ::Vec2, 3> onScreen(const Triangle& t) const {
        return {view->worldToScreen(t[0]), view->worldToScreen(t[1]), view->worldToScreen(t[2])};
    }

    const float Width = static_cast<float>(GetParam().width);
    const float Height = static_cast<float>(GetParam().height);
    ScreenTest::ScreenFixture fixture;
    std::shared_ptr<MeshNodeLibrary> library;
    std::shared_ptr<CityView> view;
    std::unique_ptr<CityPorts> ports;
    std::shared_ptr<City> city;
    std::shared_ptr<MapScreen> map;
    std::vector<std::pair<std::string, Rect>> drawn;
};

TEST_P(CityMapView, EveryStorysTileIsInTheOpenWhenTheMapOpens) {
    openCity();
    city->refreshTiles();
    settle();
    expectEveryTileInTheOpen(fixture.services().routes().getStories().size());
}

TEST_P(CityMapView, EveryRouteOfAStoryIsInTheOpenWhenTheMapOpensOnIt) {
    // Every route played once, so that each story shows all its routes.
    {
        Player& player = fixture.services().player();
        std::lock_guard lock(player.mutex);
        for (const auto& [routeId, route] : fixture.services().routes().getStoryRoutes()) {
            StoryRouteResult result;
            result.plays = 1;
            result.completion = 1;
            player.routeResults[routeId] = result;
        }
    }
    for (const auto& [storyId, story] : fixture.services().routes().getStories()) {
        SCOPED_TRACE(storyId);
        openCity();
        city->refreshStoryTiles(storyId);
        settle();
        expectEveryTileInTheOpen(1 + story.routes.size());
    }
}

// A new player's map: the stories that wait for the first one under their
// padlocks.
TEST_P(CityMapView, ThePadlocksOfLockedStoriesStandClearOfWhatTheirTilesShow) {
    openCity();
    city->refreshTiles();
    settle();
    expectEveryMarkerInTheOpen(2);
}

// Each story chosen: with no route walked, the routes that wait for another
// under their padlocks; with every route walked, each under its checkmark.
TEST_P(CityMapView, EveryRoutesMarkerStandsClearOfWhatItsTileShows) {
    const struct {
        bool walked;
        const char* story;
        size_t markers;
    } cases[] = {{false, "intro", 1}, {false, "park", 1}, {false, "downtown", 0},
                 {true, "intro", 2},  {true, "park", 2},  {true, "downtown", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.story) + (c.walked ? ", every route walked" : ", no route walked"));
        showMap(c.walked, c.story);
        expectEveryMarkerInTheOpen(c.markers);
    }
}

// The markers of a new player's map, and of each story chosen with no route
// or every route walked, wherever their tiles lie in the window.
TEST_P(CityMapView, EveryMarkerShowsItsFaceToTheCamera) {
    const struct {
        bool walked;
        // The story chosen; none for the map of stories.
        const char* story;
        size_t markers;
    } cases[] = {{false, nullptr, 2}, {false, "intro", 1}, {false, "park", 1}, {true, "intro", 2},
                 {true, "park", 2},   {true, "downtown", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.story ? c.story : "the stories") + (c.walked ? ", every route walked" : ", no route walked"));
        showMap(c.walked, c.story);
        expectEveryMarkerFacingTheCamera(c.markers);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, CityMapView, testing::ValuesIn(Windows), windowName);

} // namespace

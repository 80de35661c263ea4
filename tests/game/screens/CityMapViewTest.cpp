// What a player sees of the city map as it opens, in every window shape a
// desktop gives (from 800 x 480 to 2560 x 1080): the shipped city over the
// real city view, its camera at rest where the map puts it, and every story's
// tile (and, with a story chosen, every route's tile), measured by its mesh's
// box, inside the window and clear of the map screen's own tabs.
#include "ScreenTestSupport.h"
#include "WindowShapes.h"

#include "engine/graphics/DrawThreadWork.h"
#include "engine/ui/Image.h"
#include "game/screens/MapScreen.h"
#include "game/shell/CityView.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/world/City.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using namespace Game;
using namespace ScreenTest;

// How far above its place a chosen tile rises and bobs, in world units.
constexpr float TileRise = 0.3f;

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
        view = makeView<CityView>(headlessViewServices(GetParam(), meshSourceOf(library)));
        ports = std::make_unique<CityPorts>(view);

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

INSTANTIATE_TEST_SUITE_P(Windows, CityMapView, testing::ValuesIn(Windows), windowName);

} // namespace

// A shipped route drawn by the route view on a real GL context: its tiles
// and pieces grow in, the sun lights them and the shadow pass casts the
// piece's shadow onto the ground beside it, the movement overlay tints the
// cells, and a click at the piece's projected position picks it. Checked by
// pixels; the frames are also written as PNG files beside the test binary.
#include "tests/engine/graphics/GLTestContext.h"

#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/TextureLibrary.h"
#include "game/shell/GameShaders.h"
#include "game/shell/CityView.h"
#include "game/shell/HexOverlay.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/shell/RouteView.h"
#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"
#include "game/world/TileState.h"
#include "game/data/TileLibrary.h"
#include "tests/game/world/RouteTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

constexpr int Width = 320;
constexpr int Height = 240;

// Tiles as flat grey hexagons, everything else as a red box 0.3 wide and
// 0.6 tall standing on its cell; both cast shadows.
class SolidMeshes : public Game::MeshNodeSource, public Game::MeshBoundsPort {
public:
    explicit SolidMeshes(std::set<std::string> tileIds) : tiles(std::move(tileIds)) {}

    VQ::Scene::Node* createNode(VQ::Scene::Scene& scene, VQ::Scene::Node* parent, const std::string& meshId) override
    {
        if (meshId.empty())
            return nullptr;
        const bool tile = tiles.count(meshId) != 0;
        auto buffer = std::make_shared<VQ::GeometryBuffer>();
        buffer->setGeometry(tile ? hexagon() : box(ahead));
        const VQ::Vec3 lo = tile ? VQ::Vec3{-0.5f, -0.5f, -0.01f} : VQ::Vec3{ahead - 0.15f, -0.15f, 0.0f};
        const VQ::Vec3 hi = tile ? VQ::Vec3{0.5f, 0.5f, 0.01f} : VQ::Vec3{ahead + 0.15f, 0.15f, 0.6f};
        return scene.addNode(parent, buffer, lo, hi, {{0, nullptr}, {1, nullptr}});
    }
    void runAnimation(VQ::Scene::Scene& scene, VQ::Scene::Node* node, const std::string&, const std::string&,
                      bool) override
    {
        scene.stopAnimations(node);
    }
    std::optional<Game::MeshBounds> meshBounds(const std::string& meshId) const override
    {
        if (tiles.count(meshId))
            return Game::MeshBounds{{-0.5f, -0.5f, -0.01f}, {0.5f, 0.5f, 0.01f}};
        return Game::MeshBounds{{ahead - 0.15f, -0.15f, 0.0f}, {ahead + 0.15f, 0.15f, 0.6f}};
    }

    // How far along +x, the front of a piece's mesh, the red box stands from
    // the piece's origin (0: centred on it). Set before the meshes are made.
    float ahead = 0.0f;

private:
    using Solid = VQ::Geometry<VQ::GeometryVertex_PNC>;

    static std::shared_ptr<Solid> hexagon()
    {
        auto g = std::make_shared<Solid>();
        const VQ::Colour grey{0.7f, 0.7f, 0.7f, 1.0f};
        for (int k = 0; k < 6; ++k) {
            const double a0 = (30.0 + 60.0 * k) * M_PI / 180.0;
            const double a1 = (30.0 + 60.0 * (k + 1)) * M_PI / 180.0;
            const float r = 0.49f;
            g->vertices.push_back({{0, 0, 0}, {0, 0, 1}, grey});
            g->vertices.push_back({{r * static_cast<float>(std::cos(a0)), r * static_cast<float>(std::sin(a0)), 0},
                                   {0, 0, 1}, grey});
            g->vertices.push_back({{r * static_cast<float>(std::cos(a1)), r * static_cast<float>(std::sin(a1)), 0},
                                   {0, 0, 1}, grey});
        }
        g->setVertexCount(g->vertices.size());
        return g;
    }

    static std::shared_ptr<Solid> box(float shift)
    {
        auto g = std::make_shared<Solid>();
        const VQ::Colour red{0.9f, 0.1f, 0.1f, 1.0f};
        const float s = 0.15f;
        const float h = 0.6f;
        // Each face as two counter-clockwise triangles seen from outside.
        auto quad = [&](VQ::Vec3 a, VQ::Vec3 b, VQ::Vec3 c, VQ::Vec3 d, VQ::Vec3 n) {
            for (VQ::Vec3 p : {a, b, c, a, c, d}) {
                p.x += shift;
                g->vertices.push_back({p, n, red});
            }
        };
        quad({-s, -s, h}, {s, -s, h}, {s, s, h}, {-s, s, h}, {0, 0, 1});
        quad({-s, -s, 0}, {s, -s, 0}, {s, -s, h}, {-s, -s, h}, {0, -1, 0});
        quad({s, -s, 0}, {s, s, 0}, {s, s, h}, {s, -s, h}, {1, 0, 0});
        quad({s, s, 0}, {-s, s, 0}, {-s, s, h}, {s, s, h}, {0, 1, 0});
        quad({-s, s, 0}, {-s, -s, 0}, {-s, -s, h}, {-s, s, h}, {-1, 0, 0});
        g->setVertexCount(g->vertices.size());
        return g;
    }

    std::set<std::string> tiles;
};

class GLPorts : public Game::WorldPorts {
public:
    std::shared_ptr<Game::RouteView> route;
    std::shared_ptr<SolidMeshes> solids;
    std::shared_ptr<const Game::MeshBoundsPort> bounds;
    std::shared_ptr<Game::RouteViewPort> routeView() override { return route; }
    std::shared_ptr<Game::CityViewPort> cityView() override { return nullptr; }
    std::shared_ptr<Game::SoundScapePort> soundScape() override { return nullptr; }
    std::shared_ptr<const Game::MeshBoundsPort> meshes() override { return bounds; }
};

// Writes the bound framebuffer as a PNG (top row first), for a person to look at.
void savePNG(const std::string& path)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(Width * Height * 4));
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<uint8_t> raw;
    for (int y = Height - 1; y >= 0; --y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + y * Width * 4, pixels.begin() + (y + 1) * Width * 4);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    auto chunk = [](std::FILE* f, const char* kind, const std::vector<uint8_t>& data) {
        const uint32_t n = static_cast<uint32_t>(data.size());
        const uint8_t len[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        std::fwrite(len, 1, 4, f);
        std::vector<uint8_t> body(kind, kind + 4);
        body.insert(body.end(), data.begin(), data.end());
        std::fwrite(body.data(), 1, body.size(), f);
        const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
        const uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        std::fwrite(c, 1, 4, f);
    };
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::fwrite(signature, 1, 8, f);
    const std::vector<uint8_t> header = {0, 0, uint8_t(Width >> 8), uint8_t(Width), 0, 0, uint8_t(Height >> 8),
                                         uint8_t(Height), 8, 6, 0, 0, 0};
    chunk(f, "IHDR", header);
    chunk(f, "IDAT", packed);
    chunk(f, "IEND", {});
    std::fclose(f);
}

int brightness(const std::array<uint8_t, 4>& p)
{
    return (p[0] + p[1] + p[2]) / 3;
}

class RouteViewGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = std::make_unique<VQTest::GLContext>(Width, Height);
        ASSERT_TRUE(context->ok()) << context->problem();
        VQTest::useTestAssets();
        // The library the engine object would install, walked by restore.
        replacedTextures = VQ::installTextureLibrary(&textures);
        engine = std::make_shared<VQ::GraphicsEngineGL>();
        engine->initialise();
        engine->installHandOff();
        engine->initialiseGL();
        engine->setViewportAndPixelSize({0, 0, Width, Height}, Width, Height);
        engine->setClearColour(0.0f, 0.0f, 0.3f, 1.0f);
        engine->saveDefaultFramebuffer();
        shaders = std::make_shared<Game::Shaders>(engine->getShaders());
        shaders->restoreGraphics();

        world.loadShipped();
        std::set<std::string> tileMeshes;
        for (const auto& [id, tile] : world.tiles->getTiles())
            for (const auto& [stateId, state] : tile.states)
                tileMeshes.insert(state.MeshId);
        ports.solids = std::make_shared<SolidMeshes>(tileMeshes);
        ports.bounds = ports.solids;

        services = std::make_shared<Game::ViewServices>();
        Game::ViewServices& s = *services;
        s.screen = [] { return Game::ScreenMetrics{Width, Height, 1.0f}; };
        auto gameShaders = shaders;
        s.shader = [gameShaders](const std::string& key) { return gameShaders->get(key); };
        s.overlayShader = [gameShaders] { return gameShaders->overlay; };
        auto meshes = ports.solids;
        s.meshes = [meshes] { return std::shared_ptr<Game::MeshNodeSource>(meshes); };
        auto graphics = engine;
        s.graphics = [graphics] { return std::shared_ptr<VQ::GraphicsEngine>(graphics); };
        s.texture = [this](const std::string& path) { return textures.get(path); };
        ports.route = Game::makeView<Game::RouteView>(s);
    }

    void TearDown() override
    {
        route.reset();
        ports.route.reset();
        VQ::Shader::bind(nullptr);
        shaders.reset();
        // The textures' GL names go while their context is still current.
        textures.clear();
        VQ::installTextureLibrary(replacedTextures);
        engine->getDrawList().flush();
        engine->getDrawList().run();
        engine.reset();
        VQ::clearRenderThreadTarget();
        context.reset();
    }

    // Makes and shows the route, runs the show to its end.
    void playRoute(const std::string& routeId)
    {
        Game::RouteServices routeServices = world.services();
        routeServices.ports = &ports;
        const std::string storyId = world.storyOf(routeId);
        route = std::make_unique<Game::Route>(world.routes->getStory(storyId), world.routes->getStoryRoute(routeId),
                                              routeServices);
        ASSERT_TRUE(route->initialise());
        view().show();
        frame(0.0);
        for (int i = 0; i < 40; ++i)
            frame(0.02);
        EXPECT_LE(view().getTransitionTimer(), 0.0);
    }

    // One tick's flush, then one frame: update, clear, draw.
    void frame(double dt)
    {
        view().flushQueuedWork();
        engine->getDrawList().flush();
        engine->getDrawList().run();
        view().update(dt);
        engine->applyViewport();
        engine->clear();
        view().draw();
    }

    VQ::Vec2 pixelOf(const VQ::Vec3& point)
    {
        return view().worldToScreen(point);
    }
    std::array<uint8_t, 4> at(const VQ::Vec3& point)
    {
        const VQ::Vec2 p = pixelOf(point);
        return VQTest::readPixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }

    Game::RouteView& view() { return *ports.route; }
    std::shared_ptr<Game::GamePiece> humanPiece()
    {
        for (const auto& p : route->pieces())
            if (p->pieceState().definition().id == "pedestrian")
                return p;
        return route->pieces().empty() ? nullptr : route->pieces().front();
    }

    std::unique_ptr<VQTest::GLContext> context;
    std::shared_ptr<Game::ViewServices> services;
    VQ::TextureLibrary textures;
    VQ::TextureLibrary* replacedTextures = nullptr;
    std::shared_ptr<VQ::GraphicsEngineGL> engine;
    std::shared_ptr<Game::Shaders> shaders;
    RouteTest::ScratchPreferences prefs;
    RouteTest::World world;
    GLPorts ports;
    std::unique_ptr<Game::Route> route;
};

TEST_F(RouteViewGLTest, ALitRouteWithThePiecesShadowBesideIt)
{
    playRoute("intro_1");
    ASSERT_TRUE(view().getLight()) << "the route's light was made";
    ASSERT_TRUE(view().getLight()->getShadowMap());
    auto piece = humanPiece();
    ASSERT_TRUE(piece);
    frame(0.02);
    savePNG(VQ_TEST_BINARY_DIR "/route_view_lit.png");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A tile away from the piece: the tile's grey, lit, at its projected centre.
    const auto& grid = *route->grid();
    std::shared_ptr<Game::HexCell> far;
    for (const auto& cell : grid.cells()) {
        const VQ::Vec3 d = cell->position - piece->position;
        const VQ::Vec2 s = pixelOf(cell->position);
        if (cell->tileState && !cell->occupant && d.length() > 1.5f && s.x > 10 && s.x < Width - 10 && s.y > 10 &&
            s.y < Height - 10) {
            far = cell;
            break;
        }
    }
    ASSERT_TRUE(far);
    const auto tile = at(far->position);
    EXPECT_NEAR(tile[0], tile[1], 12) << "grey";
    EXPECT_NEAR(tile[1], tile[2], 24) << "grey, not the blue background";
    EXPECT_GT(brightness(tile), 90);

    // The piece itself is red.
    const auto top = at(piece->position + VQ::Vec3{0, 0, 0.6f});
    EXPECT_GT(top[0], 2 * top[1]);

    // Ground beside the piece: downwind of the light in shadow, upwind lit.
    const VQ::Vec3 dir = view().getLight()->direction;
    VQ::Vec3 across{dir.x, dir.y, 0.0f};
    across.normalise();
    const float shadowLength = 0.6f * std::hypot(dir.x, dir.y) / std::fabs(dir.z);
    ASSERT_GT(shadowLength, 0.3f);
    const VQ::Vec3 shade = piece->position + across * (0.15f + shadowLength * 0.6f);
    const VQ::Vec3 sun = piece->position - across * (0.15f + shadowLength * 0.6f);
    const int shaded = brightness(at(shade));
    const int sunny = brightness(at(sun));
    EXPECT_LT(shaded + 30, sunny) << "shadow " << shaded << " against sun " << sunny;
}

TEST_F(RouteViewGLTest, TheMovementOverlayTintsTheCells)
{
    playRoute("intro_1");
    auto piece = humanPiece();
    ASSERT_TRUE(piece);
    const auto& grid = *route->grid();
    std::vector<Game::MovementOverlayEntry> entries;
    std::shared_ptr<Game::HexCell> enter;
    std::shared_ptr<Game::HexCell> blocked;
    for (const auto& n : grid.getCell(piece->cell)->neighbours) {
        if (!n)
            continue;
        if (!enter) {
            enter = n;
            entries.push_back({n->position, 1, true});
        } else if (!blocked) {
            blocked = n;
            entries.push_back({n->position, 0, false});
        }
    }
    ASSERT_TRUE(enter && blocked);
    const auto before = at(enter->position + VQ::Vec3{0.2f, 0, 0});
    view().showMovementOverlay(entries);
    frame(0.02);
    frame(0.02); // the overlay textures are uploaded by now
    savePNG(VQ_TEST_BINARY_DIR "/route_view_overlay.png");
    const auto green = at(enter->position + VQ::Vec3{0.2f, 0, 0});
    const auto red = at(blocked->position + VQ::Vec3{0.2f, 0, 0});
    EXPECT_GT(green[1], green[0] + 30) << "the enter kind is green";
    EXPECT_GT(red[0], red[1] + 30) << "the unreachable kind is red";
    EXPECT_NE(brightness(before), brightness(green));
}

TEST_F(RouteViewGLTest, AClickAtThePiecesProjectedPositionPicksIt)
{
    playRoute("intro_1");
    auto piece = humanPiece();
    ASSERT_TRUE(piece);
    const VQ::Vec2 p = pixelOf(piece->position + VQ::Vec3{0, 0, 0.3f});
    const std::optional<VQ::Ray> ray = view().screenPointToRay(p);
    ASSERT_TRUE(ray);
    EXPECT_EQ(route->pickPiece(*ray), piece);
    // A click on an empty tile far away picks nothing.
    const std::optional<VQ::Ray> miss = view().screenPointToRay({5.0f, 5.0f});
    EXPECT_EQ(route->pickPiece(*miss), nullptr);
}

// What is picked is what is drawn: a figure standing ahead of its piece's
// origin, turned by the piece's yaw, is picked on every pixel it covers, and
// the ground where it would stand unturned picks nothing.
TEST_F(RouteViewGLTest, EveryPixelOfATurnedFigurePicksItsPiece)
{
    ports.solids->ahead = 0.2f;
    playRoute("intro_1");
    auto piece = humanPiece();
    ASSERT_TRUE(piece);
    const float quarter = static_cast<float>(M_PI) * 0.5f;
    for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE("a yaw of " + std::to_string(turns) + " quarter turns");
        {
            std::lock_guard lock(route->mutex());
            piece->setPosition(piece->position, quarter * static_cast<float>(turns), false);
        }
        frame(0.02);
        std::vector<uint8_t> pixels(static_cast<size_t>(Width * Height * 4));
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        auto red = [&](int x, int y) {
            const uint8_t* p = &pixels[static_cast<size_t>((y * Width + x) * 4)];
            return p[0] > 2 * p[1] && p[0] > 2 * p[2];
        };
        int tried = 0;
        for (int y = 1; y + 1 < Height; ++y) {
            for (int x = 1; x + 1 < Width; ++x) {
                // Inside the figure: the pixel and its eight neighbours red.
                bool inside = true;
                for (int dy = -1; dy <= 1 && inside; ++dy)
                    for (int dx = -1; dx <= 1 && inside; ++dx)
                        inside = red(x + dx, y + dy);
                if (!inside)
                    continue;
                ++tried;
                const std::optional<VQ::Ray> ray =
                    view().screenPointToRay({static_cast<float>(x), static_cast<float>(y)});
                ASSERT_TRUE(ray);
                EXPECT_EQ(route->pickPiece(*ray).get(), piece.get()) << "drawn at " << x << "," << y;
            }
        }
        EXPECT_GT(tried, 20) << "the figure covers a few pixels";
        if (turns != 0) {
            const VQ::Vec2 unturned = pixelOf(piece->position + VQ::Vec3{0.2f, 0.0f, 0.3f});
            const std::optional<VQ::Ray> ray = view().screenPointToRay(unturned);
            ASSERT_TRUE(ray);
            EXPECT_FALSE(red(static_cast<int>(unturned.x), static_cast<int>(unturned.y)));
            EXPECT_EQ(route->pickPiece(*ray).get(), nullptr);
        }
    }
}

TEST_F(RouteViewGLTest, TheShippedMeshesDrawTheRoute)
{
    // The game's own mesh-node library in place of the solid stand-ins.
    auto library = std::make_shared<Game::MeshNodeLibrary>();
    auto gameShaders = shaders;
    library->setShaderLookup([gameShaders](const std::string& key) { return gameShaders->get(key); });
    library->load();
    services->meshes = [library] { return Game::meshSourceOf(library); };
    ports.bounds = library;
    ports.route = Game::makeView<Game::RouteView>(*services);
    playRoute("intro_2");
    frame(0.02);
    savePNG(VQ_TEST_BINARY_DIR "/route_view_shipped.png");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    auto piece = humanPiece();
    ASSERT_TRUE(piece);
    // Something other than the background is drawn where the piece stands.
    const auto p = at(piece->position + VQ::Vec3{0, 0, 0.2f});
    EXPECT_FALSE(p[0] < 10 && p[1] < 10 && p[2] > 60) << "background at the piece";
}

TEST_F(RouteViewGLTest, TheCityViewDrawsItsTilesAndMarkers)
{
    auto library = std::make_shared<Game::MeshNodeLibrary>();
    auto gameShaders = shaders;
    library->setShaderLookup([gameShaders](const std::string& key) { return gameShaders->get(key); });
    library->load();
    services->meshes = [library] { return Game::meshSourceOf(library); };
    auto city = Game::makeView<Game::CityView>(*services);
    city->setLight(VQ::Vec3{0.1f, 0.7f, -1.0f} * (1.0f / std::sqrt(1.5f)), Game::RGBA{});
    const char* meshes[] = {"city_tile_street", "city_tile_crossing", "city_tile_park", "city_tile_block",
                            "city_story_home"};
    uint32_t id = 0;
    for (int x = -2; x <= 2; ++x) {
        for (int y = -1; y <= 1; ++y) {
            const VQ::Vec3 p = Game::HexGrid::coordToPoint({x, y}, true);
            city->addTileNode(meshes[id % 5], p, id);
            city->animateTile(id, p, {1, 2});
            ++id;
        }
    }
    city->setTileMarker(7, "Lock");
    city->setTileMarker(4, "Checkmark");
    for (int i = 0; i < 50; ++i) {
        city->flushQueuedWork();
        city->update(0.02);
    }
    engine->applyViewport();
    engine->clear();
    city->draw();
    savePNG(VQ_TEST_BINARY_DIR "/city_view.png");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The tile under the screen's centre is drawn over the background.
    const auto centre = VQTest::readPixel(Width / 2, Height / 2);
    EXPECT_FALSE(centre[0] < 10 && centre[1] < 10 && centre[2] > 60) << "background at the centre";
    EXPECT_EQ(city->findTileNode(7)->children.back()->id, Game::CityView::MarkerNodeId);
}

} // namespace

namespace {

TEST_F(RouteViewGLTest, TheViewFillsTheWindowWithItsOwnBackgroundAndLeavesTheEngineColourAlone)
{
    playRoute("intro_1");
    ASSERT_TRUE(view().getLight());
    const VQ::Colour green{0.2f, 0.8f, 0.4f, 1.0f};
    view().setBackground(green);
    // Far from the grid, nothing but the background is in sight.
    view().jumpCameraTo({500.0f, 500.0f, 0.0f});
    frame(0.02);
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{Width / 2, Height / 2}, std::pair{Width - 2, Height - 2}}) {
        const auto p = VQTest::readPixel(x, y);
        EXPECT_NEAR(p[0], 51, 2) << x << "," << y;
        EXPECT_NEAR(p[1], 204, 2) << x << "," << y;
        EXPECT_NEAR(p[2], 102, 2) << x << "," << y;
    }
    // The 2-D screens drawn after the view still get the engine's own colour.
    const std::array<float, 4> engineColour = engine->getClearColour();
    EXPECT_EQ(engineColour, (std::array<float, 4>{0.0f, 0.0f, 0.3f, 1.0f}));
}

TEST(HexViewBackground, TheDefaultIsAnOpaqueCalmColourNotTheEngineWhite)
{
    const VQ::Colour c = Game::HexView::DefaultBackground;
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_FALSE(c.r == 1.0f && c.g == 1.0f && c.b == 1.0f);
}

} // namespace

namespace {

// The first route starts its camera on the player's cell: the piece stands
// under the window's centre when play begins, even though the grid then lies
// mostly to its right.
TEST_F(RouteViewGLTest, PlayStartsWithThePlayersPieceUnderTheWindowCentre)
{
    playRoute("intro_1");
    route->start(true);
    frame(0.02);
    frame(0.02);
    auto piece = humanPiece();
    ASSERT_TRUE(piece);
    const VQ::Vec2 s = pixelOf(piece->position);
    EXPECT_NEAR(s.x, Width / 2.0f, 1.0f);
    EXPECT_NEAR(s.y, Height / 2.0f, 1.0f);
}

} // namespace

namespace {

// Every tile mesh, the kiosk among them, stands on its own cell's centre. A
// tall mesh away from the window's centre still looks pushed outwards: the
// camera looks straight down from close by, so its roof is seen in
// perspective beside its base.
TEST_F(RouteViewGLTest, EveryTileNodeStandsOnItsCellsCentre)
{
    playRoute("intro_1");
    const auto& grid = *route->grid();
    bool sawKiosk = false;
    for (const auto& cell : grid.cells()) {
        if (!cell || !cell->tileState)
            continue;
        VQ::Scene::Node* node = view().findTileNode(grid.cellIndex(cell->coord));
        ASSERT_NE(node, nullptr) << cell->coord.x << "," << cell->coord.y;
        EXPECT_EQ(node->position, cell->position) << cell->coord.x << "," << cell->coord.y;
        sawKiosk = sawKiosk || cell->tileState->definition().id == "kiosk";
    }
    EXPECT_TRUE(sawKiosk);
}

} // namespace

namespace {

// Seen from straight above, the kiosk's roof sits centred on its cell: as far
// to the left of the cell's centre as to the right.
TEST_F(RouteViewGLTest, TheShippedKioskIsCentredOnItsCellSeenFromAbove)
{
    auto library = std::make_shared<Game::MeshNodeLibrary>();
    auto gameShaders = shaders;
    library->setShaderLookup([gameShaders](const std::string& key) { return gameShaders->get(key); });
    library->load();
    services->meshes = [library] { return Game::meshSourceOf(library); };
    ports.bounds = library;
    ports.route = Game::makeView<Game::RouteView>(*services);
    playRoute("intro_1");
    std::shared_ptr<Game::HexCell> kiosk;
    for (const auto& cell : route->grid()->cells())
        if (cell && cell->tileState && cell->tileState->definition().id == "kiosk")
            kiosk = cell;
    ASSERT_TRUE(kiosk);
    view().jumpCameraTo(kiosk->position);
    frame(0.02);
    savePNG(VQ_TEST_BINARY_DIR "/route_view_kiosk.png");
    const VQ::Vec2 c = pixelOf(kiosk->position);
    const int cx = static_cast<int>(std::lround(c.x));
    const int cy = static_cast<int>(std::lround(c.y));
    auto roof = [](const std::array<uint8_t, 4>& p) { return p[0] > p[1] + 40 && p[0] > p[2] + 40; };
    ASSERT_TRUE(roof(VQTest::readPixel(cx, cy))) << "the roof is under the cell's centre";
    int left = 0;
    while (left < Width / 2 && roof(VQTest::readPixel(cx - left - 1, cy)))
        ++left;
    int right = 0;
    while (right < Width / 2 && roof(VQTest::readPixel(cx + right + 1, cy)))
        ++right;
    EXPECT_GT(left, 3);
    EXPECT_NEAR(left, right, 2);
}

} // namespace

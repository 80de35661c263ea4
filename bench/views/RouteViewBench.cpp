// One frame of the route view on the draw thread (queued work, camera,
// scene update, culling, the shadow pass and the two lit passes) for
// generated routes of 32 x 32 and 64 x 64 cells with 200 pieces, against the
// floor: the same meshes drawn with one program and bare draw calls. Each
// frame ends with glFinish, so the software renderer's work is counted.
#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/TextureLibrary.h"
#include "game/data/PieceLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/shell/GameShaders.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/shell/RouteView.h"
#include "game/world/Route.h"
#include "game/world/HexGrid.h"
#include "game/world/TileState.h"

#include "bench/support/OffscreenGL.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

namespace {

// Serves as both the offscreen window's side and the screen size reported to views and cameras, so
// the two always agree.
constexpr int Size = 512;
// Laid out 20 per row in 10 rows around the grid's middle.
constexpr int Pieces = 200;

using Solid = VQ::Geometry<VQ::GeometryVertex_PNC>;

// A flat hexagon fan: six triangles from the centre to rim points of radius 0.49 at 30 + 60i
// degrees. Rim(6) lands on 390 degrees, the same point as rim(0), which closes the fan with 18
// vertices. All vertices are grey with normals facing +z.
std::shared_ptr<Solid> hexTile()
{
    auto g = std::make_shared<Solid>();
    const VQ::Colour c{0.6f, 0.6f, 0.6f, 1};
    auto rim = [](int i) {
        const double a = (30.0 + 60.0 * i) * VQ::PiD / 180.0;
        return VQ::Vec3{0.49f * static_cast<float>(std::cos(a)), 0.49f * static_cast<float>(std::sin(a)), 0.0f};
    };
    for (int i = 0; i < 6; ++i) {
        g->vertices.push_back({{0, 0, 0}, {0, 0, 1}, c});
        g->vertices.push_back({rim(i), {0, 0, 1}, c});
        g->vertices.push_back({rim(i + 1), {0, 0, 1}, c});
    }
    g->setVertexCount(g->vertices.size());
    return g;
}

// Five quads (the top and four sides) of a box 0.3 wide and 0.6 tall, with no bottom. Each quad
// becomes triangles a-b-c and a-c-d, giving 30 vertices in total.
std::shared_ptr<Solid> pieceBox()
{
    auto g = std::make_shared<Solid>();
    const VQ::Colour red{0.9f, 0.1f, 0.1f, 1};
    const float s = 0.15f, h = 0.6f;
    auto quad = [&](VQ::Vec3 a, VQ::Vec3 b, VQ::Vec3 c, VQ::Vec3 d, VQ::Vec3 n) {
        for (const VQ::Vec3& p : {a, b, c, a, c, d})
            g->vertices.push_back({p, n, red});
    };
    quad({-s, -s, h}, {s, -s, h}, {s, s, h}, {-s, s, h}, {0, 0, 1});
    quad({-s, -s, 0}, {s, -s, 0}, {s, -s, h}, {-s, -s, h}, {0, -1, 0});
    quad({s, -s, 0}, {s, s, 0}, {s, s, h}, {s, -s, h}, {1, 0, 0});
    quad({s, s, 0}, {-s, s, 0}, {-s, s, h}, {s, s, h}, {0, 1, 0});
    quad({-s, s, 0}, {-s, -s, 0}, {-s, -s, h}, {-s, s, h}, {-1, 0, 0});
    g->setVertexCount(g->vertices.size());
    return g;
}

// Shared buffers per mesh, as the mesh-node library keeps them.
class BenchMeshes : public Game::MeshNodeSource {
public:
    // Each geometry is uploaded once, so every node from createNode shares one of these two
    // buffers.
    BenchMeshes()
    {
        tile->setGeometry(hexTile());
        piece->setGeometry(pieceBox());
    }
    // Any meshId other than "tile" gets the piece box. The two corner vectors passed match each
    // mesh's extents: the tile spans ±0.5 with z ±0.01, and the piece spans ±0.15 with z from 0 to
    // 0.6.
    VQ::Scene::Node* createNode(VQ::Scene::Scene& scene, VQ::Scene::Node* parent, const std::string& meshId) override
    {
        const bool isTile = meshId == "tile";
        return scene.addNode(parent, isTile ? tile : piece, isTile ? VQ::Vec3{-0.5f, -0.5f, -0.01f} : VQ::Vec3{-0.15f, -0.15f, 0},
                             isTile ? VQ::Vec3{0.5f, 0.5f, 0.01f} : VQ::Vec3{0.15f, 0.15f, 0.6f}, {{0, nullptr}, {1, nullptr}});
    }
    // Ignores the names and the flag and just stops the node's animations, so no animation work
    // enters the timed frames.
    void runAnimation(VQ::Scene::Scene& scene, VQ::Scene::Node* node, const std::string&, const std::string&,
                      bool) override
    {
        scene.stopAnimations(node);
    }
    std::shared_ptr<VQ::GeometryBuffer> tile = std::make_shared<VQ::GeometryBuffer>();
    std::shared_ptr<VQ::GeometryBuffer> piece = std::make_shared<VQ::GeometryBuffer>();
};

// Like the widget context, it is shared through get(). Shaders are wrapped and restored only when
// the engine opened, so shaders stays null exactly when engine does.
struct Context {
    GLFWwindow* window = nullptr;
    std::shared_ptr<VQ::GraphicsEngineGL> engine;
    std::shared_ptr<Game::Shaders> shaders;
    Context()
    {
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        VQ::preferencesFolder = VQ_TEST_ASSETS_DIR "/no-preferences";
        engine = VQBench::openOffscreenGL(Size, window);
        if (!engine)
            return;
        shaders = std::make_shared<Game::Shaders>(engine->getShaders());
        shaders->restoreGraphics();
    }
    static Context& get()
    {
        static Context context;
        return context;
    }
};

// Every cell of a side x side grid gets the "walk" tile in its "idle" state, whose mesh id "tile"
// selects the hexagon in BenchMeshes.
struct GeneratedRoute {
    Game::TileDefinition tile;
    std::shared_ptr<Game::HexGrid> grid;
    std::vector<VQ::Vec3> piecePositions;

    explicit GeneratedRoute(int side)
    {
        tile.id = "walk";
        tile.states["idle"].MeshId = "tile";
        grid = std::make_shared<Game::HexGrid>(side, side, false);
        for (const auto& cell : grid->cells())
            cell->tileState = std::make_shared<Game::TileState>(tile, "idle");
        // Pieces spread over the middle of the grid, where the camera looks.
        for (int i = 0; i < Pieces; ++i) {
            // Column i % 20 and row i / 20 are offset from the middle. For side 32 this spans x
            // 6–25 and y 11–20; for side 64 it spans x 22–41 and y 27–36.
            const Game::HexCoord c{side / 2 - 10 + (i % 20), side / 2 - 5 + i / 20};
            piecePositions.push_back(Game::HexGrid::coordToPoint(c, false));
        }
    }
    // The route view's camera jump and the bare benchmark's view matrix both use this point, so
    // both look at the same place.
    VQ::Vec3 centre() const { return Game::HexGrid::coordToPoint({grid->xsize() / 2, grid->ysize() / 2}, false); }
};

// Each lambda captures its own copy of the shared pointer, so the services keep the shaders,
// meshes and engine alive. Meshes may be null: ShippedRoute passes nullptr and then replaces the
// meshes service.
Game::ViewServices benchServices(Context& ctx, const std::shared_ptr<BenchMeshes>& meshes)
{
    Game::ViewServices s;
    s.screen = [] { return Game::ScreenMetrics{Size, Size, 1.0f}; };
    auto shaders = ctx.shaders;
    s.shader = [shaders](const std::string& key) { return shaders->get(key); };
    s.overlayShader = [shaders] { return shaders->overlay; };
    s.meshes = [meshes] { return std::shared_ptr<Game::MeshNodeSource>(meshes); };
    auto engine = ctx.engine;
    s.graphics = [engine] { return std::shared_ptr<VQ::GraphicsEngine>(engine); };
    s.texture = [](const std::string& path) { return VQ::getLibraryTexture(path); };
    return s;
}

void BM_RouteViewFrame(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    GeneratedRoute generated(static_cast<int>(state.range(0)));
    auto meshes = std::make_shared<BenchMeshes>();
    auto view = Game::makeView<Game::RouteView>(benchServices(ctx, meshes));
    // The route is built from all of the grid's cells before any piece is added.
    view->buildRoute({generated.grid->cells()}, generated.grid);
    view->setLight(VQ::Vec3{0.4f, -0.6f, -1.0f}, VQ::Colour{1, 1, 1, 1});
    // One definition is shared by all 200 pieces. Its mesh id "piece" takes createNode's box
    // branch.
    Game::PieceStateDefinition state0;
    state0.MeshId = "piece";
    for (int i = 0; i < Pieces; ++i) {
        view->addPieceNode(static_cast<uint64_t>(i));
        view->setPieceMesh(static_cast<uint64_t>(i), state0);
        view->setPieceTransform(static_cast<uint64_t>(i), generated.piecePositions[static_cast<size_t>(i)], {});
    }
    // Showing, flushing queued work and running 30 updates of 0.02 seconds all happen before the
    // timed loop, so that startup work is not measured.
    view->jumpCameraTo(generated.centre());
    view->show();
    view->flushQueuedWork();
    for (int i = 0; i < 30; ++i)
        view->update(0.02);
    for (auto _ : state) {
        view->update(1.0 / 60.0);
        ctx.engine->applyViewport();
        ctx.engine->clear();
        view->draw();
        glFinish();
    }
    VQ::Shader::bind(nullptr);
    // Cells plus pieces: side 32 gives 1024 + 200 = 1224, and side 64 gives 4096 + 200 = 4296.
    state.counters["nodes"] = static_cast<double>(generated.grid->cells().size() + Pieces);
}

// No scene, culling, shadow or lit passes: one program, one world-matrix upload and one draw per
// cell and per piece.
void BM_BareDrawCalls(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    GeneratedRoute generated(static_cast<int>(state.range(0)));
    BenchMeshes meshes;
    auto solid = ctx.engine->getShaders().get("vq.dbg.solid");
    solid->build();
    // The route view's camera over the same point.
    Game::GridCamera camera([] { return Game::ScreenMetrics{Size, Size, 1.0f}; });
    solid->setMat4(VQ::UniformRole::Projection, camera.getProjection());
    solid->setMat4(VQ::UniformRole::View, Game::GridCameraController::viewFor(generated.centre(), {}));
    VQ::Shader::bind(solid);
    // Looked up once, outside the loop, so the timed loop pays only for the upload.
    const GLint world = solid->getUniformLocation("WORLD_MATRIX");
    for (auto _ : state) {
        ctx.engine->applyViewport();
        ctx.engine->clear();
        for (const auto& cell : generated.grid->cells()) {
            // Only a translation to the cell's position, with no rotation or scale.
            const VQ::Mat4 m = VQ::Mat4::translation(cell->position);
            VQ::gl::glUniformMatrix4fv(world, 1, GL_FALSE, m.m);
            meshes.tile->draw(solid);
        }
        for (const VQ::Vec3& p : generated.piecePositions) {
            const VQ::Mat4 m = VQ::Mat4::translation(p);
            VQ::gl::glUniformMatrix4fv(world, 1, GL_FALSE, m.m);
            meshes.piece->draw(solid);
        }
        glFinish();
    }
    VQ::Shader::bind(nullptr);
    state.counters["nodes"] = static_cast<double>(generated.grid->cells().size() + Pieces);
}

// The busiest shipped route (most spawners) over the game's own meshes.
struct ShippedRoute : Game::WorldPorts {
    // Acts as the route's world ports: routeView hands back the view, the city and sound ports are
    // null, and mesh bounds come from the mesh-node library.
    std::shared_ptr<Game::TileLibrary> tiles = std::make_shared<Game::TileLibrary>();
    std::shared_ptr<Game::PieceLibrary> pieces = std::make_shared<Game::PieceLibrary>();
    std::shared_ptr<Game::RouteLibrary> routes = std::make_shared<Game::RouteLibrary>();
    std::shared_ptr<Game::MeshNodeLibrary> library = std::make_shared<Game::MeshNodeLibrary>();
    std::shared_ptr<Game::RouteView> view;
    std::unique_ptr<Game::Route> route;
    std::string routeId;

    std::shared_ptr<Game::RouteViewPort> routeView() override { return view; }
    std::shared_ptr<Game::CityViewPort> cityView() override { return nullptr; }
    std::shared_ptr<Game::SoundScapePort> soundScape() override { return nullptr; }
    std::shared_ptr<const Game::MeshBoundsPort> meshes() override { return library; }

    explicit ShippedRoute(Context& ctx)
    {
        // The preferences global is pointed at a directory under the system temp path, created if
        // missing. The directory stays set after this object is gone.
        auto scratch = std::filesystem::temp_directory_path() / "vq_view_bench_progress";
        std::filesystem::create_directories(scratch);
        VQ::preferencesFolder = scratch.string();
        tiles->load();
        pieces->load();
        routes->load();
        auto shaders = ctx.shaders;
        // The shader lookup must be set before load() so the loaded meshes can find their
        // programs.
        library->setShaderLookup([shaders](const std::string& key) { return shaders->get(key); });
        library->load();
        // Uses >= so ties go to the later route in iteration order, and a route with zero spawners
        // is still picked. For example, spawner counts 3, 5, 5 pick the third.
        size_t most = 0;
        for (const auto& [id, r] : routes->getStoryRoutes()) {
            if (r.spawners.size() >= most) {
                most = r.spawners.size();
                routeId = id;
            }
        }
        // Takes the last story listing routeId. If no story lists it, storyId stays empty.
        std::string storyId;
        for (const auto& [id, story] : routes->getStories())
            if (story.routes.count(routeId))
                storyId = id;
        Game::ViewServices services = benchServices(ctx, nullptr);
        auto meshLibrary = library;
        services.meshes = [meshLibrary] { return Game::meshSourceOf(meshLibrary); };
        view = Game::makeView<Game::RouteView>(services);
        auto player = std::make_shared<Game::Player>();
        player->setRouteLibrary(routes);
        // Passes this object as the world ports and reports a Size x Size screen to the route.
        Game::RouteServices rs{routes, tiles, pieces, player, this, [] { return VQ::Vec2{Size, Size}; }, {}};
        route = std::make_unique<Game::Route>(routes->getStory(storyId), routes->getStoryRoute(routeId), rs);
        route->initialise();
        view->show();
        // Runs 40 rounds of flushing and 0.02-second updates after initialise(), then one more
        // round after start(), all before any timing.
        for (int i = 0; i < 40; ++i) {
            view->flushQueuedWork();
            view->update(0.02);
        }
        route->start(true);
        view->flushQueuedWork();
        view->update(0.02);
    }
    // The route, which was given this object's view through routeView(), is released before the
    // view.
    ~ShippedRoute() override
    {
        route.reset();
        view.reset();
    }
};

void BM_ShippedBusiestRouteFrame(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    ShippedRoute shipped(ctx);
    // The chosen route id appears in the benchmark output.
    state.SetLabel(shipped.routeId);
    for (auto _ : state) {
        shipped.view->update(1.0 / 60.0);
        ctx.engine->applyViewport();
        ctx.engine->clear();
        shipped.view->draw();
        glFinish();
    }
    VQ::Shader::bind(nullptr);
}

// The same nodes as the route view's frame, each drawn once with one program.
void BM_ShippedBusiestRouteBare(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    ShippedRoute shipped(ctx);
    state.SetLabel(shipped.routeId);
    shipped.view->draw(); // world matrices up to date
    // A depth-first walk from the scene roots. A hidden node is not drawn, but its children are
    // still visited. Matrices are captured once here, so later scene changes do not reach the bare
    // loop.
    std::vector<std::pair<VQ::Mat4, std::shared_ptr<VQ::GeometryBuffer>>> draws;
    std::vector<VQ::Scene::Node*> stack(shipped.view->getScene()->getRoots().begin(),
                                        shipped.view->getScene()->getRoots().end());
    while (!stack.empty()) {
        VQ::Scene::Node* node = stack.back();
        stack.pop_back();
        if (node->payload && !node->hidden)
            draws.emplace_back(node->world, node->payload);
        stack.insert(stack.end(), node->children.begin(), node->children.end());
    }
    auto solid = ctx.engine->getShaders().get("vq.dbg.solid");
    solid->build();
    // Uses the route view's own camera, so both shipped benchmarks look from the same place.
    solid->setMat4(VQ::UniformRole::Projection, shipped.view->getCamera()->getProjection());
    solid->setMat4(VQ::UniformRole::View, shipped.view->getCamera()->getView());
    VQ::Shader::bind(solid);
    const GLint world = solid->getUniformLocation("WORLD_MATRIX");
    for (auto _ : state) {
        ctx.engine->applyViewport();
        ctx.engine->clear();
        for (const auto& [m, buffer] : draws) {
            VQ::gl::glUniformMatrix4fv(world, 1, GL_FALSE, m.m);
            buffer->draw(solid);
        }
        glFinish();
    }
    VQ::Shader::bind(nullptr);
    // Reports how many nodes the walk found to draw.
    state.counters["draws"] = static_cast<double>(draws.size());
}

// The shipped pair runs first, then the generated routes at 32 and 64 cells a side.
BENCHMARK(BM_ShippedBusiestRouteFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShippedBusiestRouteBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteViewFrame)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDrawCalls)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

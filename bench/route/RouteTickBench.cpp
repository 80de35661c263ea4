// The cost of one route tick with every side acting in turn: on the shipped
// story route with the most spawners, and on generated routes of growing
// size (cells and computer pieces) built from the shipped tiles and pieces.
// Events pile up in the dispatcher's queues and are pumped between batches.
#include "engine/app/Engine.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Files.h"
#include "game/data/PieceLibrary.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/world/Route.h"
#include "tools/datatool/SourceCompilers.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

namespace {

using namespace Game;

struct Content {
    std::shared_ptr<TileLibrary> tiles = std::make_shared<TileLibrary>();
    std::shared_ptr<PieceLibrary> pieces = std::make_shared<PieceLibrary>();
    std::shared_ptr<RouteLibrary> shipped = std::make_shared<RouteLibrary>();

    Content()
    {
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        // Progress saved at the end of a played route goes to a scratch folder.
        auto scratch = std::filesystem::temp_directory_path() / "vq_route_bench_progress";
        std::filesystem::create_directories(scratch);
        VQ::preferencesFolder = scratch.string();
        tiles->load();
        pieces->load();
        shipped->load();
    }
};

Content& content()
{
    static Content c;
    return c;
}

void pump()
{
    auto& dispatcher = *VQ::Engine::instance().eventDispatcher;
    dispatcher.runTickQueue();
    dispatcher.runDrawQueue();
}

// Ticks the route, asking the human side to wait whenever its turn comes;
// a route that ends is made again outside the timing.
void tickLoop(benchmark::State& state, const std::shared_ptr<RouteLibrary>& routes, const std::string& storyId,
              const std::string& routeId)
{
    auto player = std::make_shared<Player>();
    player->setRouteLibrary(routes);
    RouteServices services{routes, content().tiles, content().pieces, player, nullptr, {}, {}};
    auto make = [&] {
        auto route = std::make_unique<Route>(routes->getStory(storyId), routes->getStoryRoute(routeId), services);
        route->initialise();
        route->start(true);
        return route;
    };
    auto route = make();
    int64_t ticks = 0;
    for (auto _ : state) {
        if (route->currentSide() == route->storyRoute().humanPlayerIds.front())
            route->waitRequested.store(true);
        route->tick(0.02);
        if (++ticks % 64 == 0 || !route->isStarted()) {
            state.PauseTiming();
            pump();
            if (!route->isStarted())
                route = make();
            state.ResumeTiming();
        }
    }
    state.counters["pieces"] = static_cast<double>(route->pieces().size());
    pump();
}

void BM_ShippedBusiestRouteTick(benchmark::State& state)
{
    const auto& routes = content().shipped;
    std::string busiest;
    size_t most = 0;
    for (const auto& [id, r] : routes->getStoryRoutes()) {
        if (r.spawners.size() >= most) {
            most = r.spawners.size();
            busiest = id;
        }
    }
    std::string story;
    for (const auto& [id, s] : routes->getStories()) {
        if (s.routes.count(busiest))
            story = id;
    }
    state.SetLabel(busiest);
    tickLoop(state, routes, story, busiest);
}
BENCHMARK(BM_ShippedBusiestRouteTick);

// A square of sidewalk with `side` cells a side and `walkers` computer
// walkers spread over it, all placed at set-up.
std::shared_ptr<RouteLibrary> generatedRoute(int side, int walkers)
{
    std::ostringstream layout;
    layout << "layout big\nlegend\n  s sidewalk\ngrid\n";
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            layout << (x ? " s" : "  s");
        layout << "\n";
    }
    layout << "end\n";
    std::ostringstream story;
    story << "story_route {\n  id = \"big\" nameId = \"N\" descriptionId = \"D\" route_layout_id = \"big\"\n"
          << "  max_turns = 100000\n  light { x = 0 y = 0 z = -1 r = 1 g = 1 b = 1 }\n  human = 0\n"
          << "  spawner { id = \"hero\" \"piece id\" = \"pedestrian\" \"state id\" = \"idle\" x = 0 y = 0 rot = 0\n"
          << "    collectable = false start = 0 count = 1 \"player id\" = 0 cycle = \"T\" waypoints = [] }\n";
    for (int i = 0; i < walkers; ++i) {
        int cell = 1 + i * (side * side - 1) / std::max(walkers, 1);
        story << "  spawner { id = \"w" << i << "\" \"piece id\" = \"walker\" \"state id\" = \"idle\" x = "
              << cell / side << " y = " << cell % side << " rot = 0\n"
              << "    collectable = false start = 0 count = 1 \"player id\" = 1 cycle = \"T\" waypoints = [] }\n";
    }
    story << "}\n";
    auto routes = std::make_shared<RouteLibrary>();
    routes->loadFrom(DataTool::compileRouteLayouts(layout.str(), "generated layout"),
                     DataTool::compileStoryRoutes(story.str(), "generated route"), nullptr);
    return routes;
}

void BM_GeneratedRouteTick(benchmark::State& state)
{
    auto routes = generatedRoute(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Without a stories file the route is played under an empty story.
    static const Story emptyStory;
    auto player = std::make_shared<Player>();
    player->setRouteLibrary(routes);
    RouteServices services{routes, content().tiles, content().pieces, player, nullptr, {}, {}};
    auto make = [&] {
        auto route = std::make_unique<Route>(emptyStory, routes->getStoryRoute("big"), services);
        route->initialise();
        route->start(true);
        return route;
    };
    auto route = make();
    int64_t ticks = 0;
    for (auto _ : state) {
        if (route->currentSide() == 0)
            route->waitRequested.store(true);
        route->tick(0.02);
        if (++ticks % 64 == 0) {
            state.PauseTiming();
            pump();
            state.ResumeTiming();
        }
    }
    state.counters["pieces"] = static_cast<double>(route->pieces().size());
    pump();
}
BENCHMARK(BM_GeneratedRouteTick)->Args({16, 20})->Args({32, 50})->Args({64, 200});

} // namespace

BENCHMARK_MAIN();

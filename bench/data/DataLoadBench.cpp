// Loading the data libraries (tiles, pieces, the route layouts with their
// stories, the localised strings) from the shipped files, against the floor
// of reading the same files' bytes through the same file readers. BM_Ratio
// runs both in turn on each iteration so that load on the machine falls on
// both alike; its counter "ratio" is loading over reading.
#include "engine/core/Files.h"
#include "engine/core/LocalisationLibrary.h"
#include "game/data/PieceLibrary.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace {

const char* const dataFiles[] = {
    Game::TileLibrary::tilesFile,
    Game::PieceLibrary::piecesFile,
    Game::RouteLibrary::routeLayoutsFile,
    Game::RouteLibrary::storyRouteLayoutsFile,
    Game::RouteLibrary::storiesFile,
    "xml/strings.xml",
};

void setUp()
{
    static const bool done = [] {
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        // An empty preferences folder, so every file comes from the assets.
        auto scratch = std::filesystem::temp_directory_path() / "vq_data_load_bench";
        std::filesystem::create_directories(scratch);
        VQ::preferencesFolder = scratch.string();
        return true;
    }();
    (void)done;
}

std::size_t readAllBytes()
{
    std::size_t total = 0;
    std::vector<char> bytes;
    for (const char* name : dataFiles) {
        std::shared_ptr<VQ::FileReader> reader = VQ::openFile(name);
        bytes.resize(static_cast<std::size_t>(reader->getSize()));
        reader->read(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        total += bytes.size();
    }
    return total;
}

void loadAll()
{
    Game::TileLibrary tiles;
    tiles.load();
    Game::PieceLibrary pieces;
    pieces.load();
    Game::RouteLibrary routes;
    routes.load();
    VQ::LocalisationLibrary strings;
    strings.load("xml/strings.xml");
    benchmark::DoNotOptimize(&tiles);
    benchmark::DoNotOptimize(&pieces);
    benchmark::DoNotOptimize(&routes);
    benchmark::DoNotOptimize(&strings);
}

void BM_ReadBytes(benchmark::State& state)
{
    setUp();
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = readAllBytes();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_LoadAll(benchmark::State& state)
{
    setUp();
    for (auto _ : state)
        loadAll();
}

void BM_Ratio(benchmark::State& state)
{
    setUp();
    double loading = 0;
    double reading = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        loadAll();
        auto t1 = std::chrono::steady_clock::now();
        readAllBytes();
        auto t2 = std::chrono::steady_clock::now();
        loading += std::chrono::duration<double>(t1 - t0).count();
        reading += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = reading > 0 ? loading / reading : 0;
}

BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ratio)->Unit(benchmark::kMicrosecond);

} // namespace

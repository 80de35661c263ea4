// What a save does with a large progress file: read the bytes as progress,
// then merge that progress into the running game's. A crafted save may hold
// tens of thousands of items; both steps should grow in step with their
// count (the complexity fit at the end of each family says how they grow).
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "engine/core/SaveFileBlocks.h"
#include "game/data/Player.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Progress holding `count` items (unknown to the game, as in a crafted file)
// and a few won routes.
void fill(Game::Player& player, std::int64_t count, const std::string& prefix)
{
    for (std::int64_t i = 0; i < count; ++i)
        player.items.push_back(prefix + std::to_string(i));
    for (const char* route : {"intro_1", "intro_2", "park_1"}) {
        Game::StoryRouteResult& record = player.routeResults[route];
        record.completion = 1;
        record.turns = 4;
        record.steps = 9;
        record.jerk = 2;
    }
}

std::vector<std::uint8_t> savedBytes(std::int64_t count)
{
    Game::Player player;
    fill(player, count, "u");
    return VQ::saveFileBytes(player.toFile());
}

// Reading the file as a save or a start does: the bytes, then the progress.
void BM_ReadProgress(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = savedBytes(state.range(0));
    for (auto _ : state) {
        VQ::MemoryReader reader(bytes);
        VQ::FileBlockFile file;
        VQ::readSaveFile(reader, file);
        Game::Player player;
        std::string problem;
        benchmark::DoNotOptimize(player.fromFile(file, problem));
    }
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadProgress)->RangeMultiplier(4)->Range(1024, 65536)->Arg(75000)->Complexity()->Unit(benchmark::kMillisecond);

// The merge a save makes when the file holds what this copy holds (the
// usual case: nothing comes in), or as many items again that it lacks.
void BM_Merge(benchmark::State& state)
{
    const bool othersNew = state.range(1) != 0;
    Game::Player disk;
    fill(disk, state.range(0), othersNew ? "v" : "u");
    for (auto _ : state) {
        // Making and dropping this copy's progress is not the merge's time.
        state.PauseTiming();
        auto mine = std::make_unique<Game::Player>();
        fill(*mine, state.range(0), "u");
        state.ResumeTiming();
        {
            std::lock_guard lock(mine->mutex);
            benchmark::DoNotOptimize(mine->mergeLocked(disk));
        }
        state.PauseTiming();
        mine.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Merge)
    ->ArgsProduct({{1024, 4096, 16384, 65536, 75000}, {0}})
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merge)
    ->ArgsProduct({{1024, 4096, 16384, 65536, 75000}, {1}})
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace

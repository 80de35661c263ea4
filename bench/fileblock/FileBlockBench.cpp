// FileBlock read and write speed on a tree shaped like a player's progress:
// stories of routes, each with its points, flags and a small blob, stored
// with inline names and with a name table; in memory and from disk.
#include "engine/core/FileBlock.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

// Builds the tree with `stories` story containers under an unnamed root, each holding an id and
// eight route containers. Every route holds 12 blocks: itself, id, completed, turns, time, a
// points container with five ints, and a 32-byte blob. So one story is 98 blocks, and 20 stories
// give 1960 blocks plus the root.
std::shared_ptr<VQ::FileBlock> progressTree(int stories)
{
    auto root = std::make_shared<VQ::ContainerBlock>("");
    for (int s = 0; s < stories; ++s) {
        auto story = std::make_shared<VQ::ContainerBlock>("story");
        story->children.push_back(std::make_shared<VQ::StringBlock>("id", "story_" + std::to_string(s)));
        for (int r = 0; r < 8; ++r) {
            auto route = std::make_shared<VQ::ContainerBlock>("route");
            route->children.push_back(std::make_shared<VQ::StringBlock>("id", "route_" + std::to_string(r)));
            // Even routes are completed and odd ones are not, so both bool values appear in the
            // bytes.
            route->children.push_back(std::make_shared<VQ::BoolBlock>("completed", r % 2 == 0));
            route->children.push_back(std::make_shared<VQ::IntBlock>("turns", 10 + r));
            route->children.push_back(std::make_shared<VQ::DoubleBlock>("time", 12.5 * r));
            auto points = std::make_shared<VQ::ContainerBlock>("points");
            for (const char* kind : {"Blocked", "ReRouted", "Shoved", "WalkOnGrass", "WalkOnRoad"})
                points->children.push_back(std::make_shared<VQ::IntBlock>(kind, r * 3));
            route->children.push_back(points);
            route->children.push_back(std::make_shared<VQ::BlobBlock>("cells", std::vector<std::uint8_t>(32, 0x5A)));
            story->children.push_back(route);
        }
        root->children.push_back(story);
    }
    return root;
}

// With `withTable` false, `file.names` stays empty, which is the inline-names case. With it true,
// the table holds every name used in the tree.
VQ::FileBlockFile makeFile(int stories, bool withTable)
{
    VQ::FileBlockFile file;
    file.root = progressTree(stories);
    if (withTable) {
        // A std::set keeps each name once and in sorted order, so "id" goes into the table a
        // single time even though both stories and routes use it.
        std::set<std::string> names;
        file.root->collectNames(names);
        file.names.assign(names.begin(), names.end());
    }
    return file;
}

std::vector<std::uint8_t> bytesOf(const VQ::FileBlockFile& file)
{
    VQ::MemoryWriter writer;
    file.write(writer);
    return writer.getBytes();
}

void BM_WriteToMemory(benchmark::State& state)
{
    auto file = makeFile(static_cast<int>(state.range(0)), state.range(1) != 0);
    // The size is measured once before the loop, since every iteration writes the same file; bytes
    // processed is iterations times this size.
    std::size_t size = bytesOf(file).size();
    for (auto _ : state) {
        VQ::MemoryWriter writer;
        file.write(writer);
        // Passing the written bytes to DoNotOptimize keeps the write from being optimised away.
        benchmark::DoNotOptimize(writer.getBytes().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_ReadFromMemory(benchmark::State& state)
{
    auto bytes = bytesOf(makeFile(static_cast<int>(state.range(0)), state.range(1) != 0));
    for (auto _ : state) {
        // A fresh reader each iteration starts reading at the beginning of the same buffer.
        VQ::MemoryReader reader(bytes.data(), bytes.size());
        VQ::FileBlockFile file;
        file.read(reader);
        benchmark::DoNotOptimize(file.root.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadFromDisk(benchmark::State& state)
{
    auto bytes = bytesOf(makeFile(static_cast<int>(state.range(0)), false));
    // The process id in the name keeps benchmark runs going at the same time from writing to one
    // file.
    auto path = std::filesystem::temp_directory_path() / ("vq_bench_" + std::to_string(::getpid()) + ".fb");
    {
        // The stream is scoped so that it is flushed and closed before the timed reads open the
        // file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (auto _ : state) {
        VQ::FSReader reader(path.string(), true);
        VQ::FileBlockFile file;
        file.read(reader);
        benchmark::DoNotOptimize(file.root.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    // The temporary file is removed only after the loop has finished.
    std::filesystem::remove(path);
}

// Four cases: 1 or 20 stories, each without and with a name table.
BENCHMARK(BM_WriteToMemory)->ArgsProduct({{1, 20}, {0, 1}});
BENCHMARK(BM_ReadFromMemory)->ArgsProduct({{1, 20}, {0, 1}});
// Disk reads use inline names only, at 1 and 20 stories.
BENCHMARK(BM_ReadFromDisk)->Arg(1)->Arg(20);

} // namespace

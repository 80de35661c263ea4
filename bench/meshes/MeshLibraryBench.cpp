// The shipped mesh library loaded from the packed archive against the same
// library read from its OBJ sources only, and the archive reader alone.
#include "engine/core/Files.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/ObjImport.h"
#include "game/shell/MeshArchive.h"
#include "game/shell/MeshNodeLibrary.h"

#include <benchmark/benchmark.h>

namespace {

// Points the asset folder at the test assets and the preferences folder at a "no-preferences"
// folder inside them; each benchmark calls it before its first load.
void useAssets()
{
    VQ::preferencesFolder = VQ_TEST_ASSETS_DIR "/no-preferences";
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
}

void LoadFromArchive(benchmark::State& state)
{
    useAssets();
    // A new library is made on every iteration, so each load starts from an empty library.
    for (auto _ : state) {
        Game::MeshNodeLibrary library;
        library.load();
        // Passing the node count to DoNotOptimize keeps the load from being optimised away.
        benchmark::DoNotOptimize(library.getNodes().size());
    }
}
BENCHMARK(LoadFromArchive)->Unit(benchmark::kMillisecond);

void LoadFromOBJSources(benchmark::State& state)
{
    useAssets();
    // The XML is parsed once, outside the loop, so only the per-mesh OBJ loading and node building
    // are timed.
    auto document = VQ::XMLFile::load("xml/meshes.xml");
    for (auto _ : state) {
        Game::MeshNodeLibrary library;
        library.load(*document, nullptr, [](const std::string& path) { return VQ::OBJFile::load(path); });
        benchmark::DoNotOptimize(library.getNodes().size());
    }
}
BENCHMARK(LoadFromOBJSources)->Unit(benchmark::kMillisecond);

void ReadArchiveOnly(benchmark::State& state)
{
    useAssets();
    for (auto _ : state) {
        // The archive file is opened again on every iteration, so opening it is part of the
        // measured time.
        auto reader = VQ::openFile("meshes/meshes.msh");
        Game::MeshArchive archive;
        benchmark::DoNotOptimize(Game::readMeshArchive(archive, *reader));
    }
}
BENCHMARK(ReadArchiveOnly)->Unit(benchmark::kMillisecond);

} // namespace

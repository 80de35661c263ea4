// Costs of the busier UI widgets: 1,000 live particles per frame, a tiled
// image rebuilt on resize against its cell count, and a scroll list of 1,000
// cells dragged, flung and updated for 100 frames.
#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Shader.h"
#include "engine/ui/Particles.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/SlicedImage.h"

#include "bench/support/OffscreenGL.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace {

// Builds a node carrying only a name and attributes. Each attribute is assigned by key, so a key
// given twice keeps its last value.
VQ::XMLNode nodeOf(const std::string& name, std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    VQ::XMLNode n;
    n.name = name;
    for (const auto& [key, value] : attributes)
        n.attributes[key] = value;
    return n;
}

// Points assets at the test assets folder and preferences at its no-preferences subfolder. Call it
// before anything loads files, since both are globals read later.
void useAssets()
{
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    VQ::preferencesFolder = VQ_TEST_ASSETS_DIR "/no-preferences";
}

// The zero-length updateTree runs the first tree update during setup, so the benchmark loops time
// only frame-sized steps.
std::shared_ptr<VQ::ParticlesWidget> thousandParticles()
{
    auto p = std::make_shared<VQ::ParticlesWidget>();
    p->configure(nodeOf("Particles", {{"SCount", "1000"}, {"SDeltaMin", "1000"}, {"LifeSpanMin", "1000"},
                                         {"StartScaleMin", "1"}, {"EndScaleMin", "0"}, {"Velocity", "3,4"}}));
    p->setSize({512, 512});
    p->updateTree(0.0);
    return p;
}

// Each iteration advances one 60 Hz frame. The "live" counter is read once, after the last
// iteration, so it shows the count the timed frames ended with.
void BM_ParticlesUpdate(benchmark::State& state)
{
    auto p = thousandParticles();
    for (auto _ : state)
        p->updateTree(1.0 / 60.0);
    state.counters["live"] = static_cast<double>(p->getLiveCount());
}
BENCHMARK(BM_ParticlesUpdate);

// Reached only through get(), whose function-local static opens the 512-pixel offscreen GL context
// on first use and shares it with every later benchmark in this file. When no display is
// available, engine stays null and callers must check it.
struct Context {
    GLFWwindow* window = nullptr;
    std::shared_ptr<VQ::GraphicsEngineGL> engine;
    Context()
    {
        useAssets();
        engine = VQBench::openOffscreenGL(512, window);
        if (!engine)
            return;
    }
    static Context& get()
    {
        static Context context;
        return context;
    }
};

void BM_ParticlesUpdateAndDraw(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    auto p = thousandParticles();
    p->setShader(ctx.engine->getShaders().get("vq.ui.particle"));
    // Maps the same 512 x 512 area the particles were sized to, with one unit per pixel.
    const VQ::Mat4 projection = VQ::Mat4::ortho(0, 512, 0, 512, -1, 1);
    for (auto _ : state) {
        p->updateTree(1.0 / 60.0);
        p->draw(projection, VQ::Mat4::identity(), 1.0f);
        // Waits for the GL work to complete, so each timed frame includes the drawing itself and
        // not just the queuing of commands.
        glFinish();
    }
    // Leaves no program bound once the benchmark ends, so the next benchmark on the shared context
    // starts from a clean binding.
    VQ::Shader::bind(nullptr);
}
BENCHMARK(BM_ParticlesUpdateAndDraw)->Unit(benchmark::kMicrosecond);

void BM_TiledImageResize(benchmark::State& state)
{
    useAssets();
    auto image = std::make_shared<VQ::TiledImage>();
    image->configure(nodeOf("Tiled", {{"FILE", "engine/images/bad.png"}, {"TileSlice", "1,1"}, {"PATSIZE", "1,1"},
                                         {"XFILL", "0"}, {"YFILL", "0"}}));
    // The width is cells / 10 and the height is 10, so width times height stays near range(0). For
    // example, 1000 gives 100 x 10 and 100000 gives 10000 x 10.
    const auto cells = static_cast<float>(state.range(0));
    // Wobble alternates: 0 becomes 0.5, then 0.5 exceeds 0.25 and resets to 0, and so on.
    // Consecutive sizes therefore always differ.
    float wobble = 0.0f;
    for (auto _ : state) {
        // A fraction of a slice more or less each time: a real rebuild with a
        // cut-short column.
        wobble = wobble > 0.25f ? 0.0f : wobble + 0.5f;
        image->setSize({cells / 10.0f + wobble, 10.0f});
        // Reading the index count forces the rebuilt geometry to be used, so the resize cannot be
        // skipped.
        benchmark::DoNotOptimize(image->getIndices().size());
    }
    state.SetComplexityN(state.range(0));
}
// Range uses the library's default multiplier of 8: 1000, 8000, 64000 and 100000. The oN fit is
// taken against the N set from range(0).
BENCHMARK(BM_TiledImageResize)->Range(1000, 100000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

void BM_ScrollList100Frames(benchmark::State& state)
{
    auto list = std::make_shared<VQ::ScrollList>();
    list->setBehaviour(VQ::ScrollList::Continuous);
    list->setSize({300, 50});
    // Gives 1000 cells, each 30 wide, in a list 300 wide, so about ten cells are in view at a time
    // out of 30000 units of content.
    for (int i = 0; i < 1000; ++i) {
        auto cell = std::make_shared<VQ::Pane>();
        cell->setSize({30, 50});
        list->addCell(cell, cell);
    }
    list->layout();
    for (auto _ : state) {
        // A new scroll input is made each iteration. It begins once and moves on frames 0, 10,
        // ..., 90, which is ten moves per 100 frames. The list is never reset, so each iteration
        // starts where the previous one left off.
        auto wheel = std::make_shared<VQ::ScrollInput>(VQ::Vec2{10, 10}, VQ::Vec2{-3, 0});
        list->onInputBegan(*wheel);
        for (int frame = 0; frame < 100; ++frame) {
            if (frame % 10 == 0)
                list->onInputMoved(*wheel);
            list->updateTree(1.0 / 60.0);
        }
    }
}
BENCHMARK(BM_ScrollList100Frames)->Unit(benchmark::kMicrosecond);

} // namespace

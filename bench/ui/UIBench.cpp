// Frame costs of the UI toolkit on a HUD-sized tree (about 100 elements:
// panes, buttons with image backgrounds, images and sprites): one update
// and draw of the stack (ending with glFinish, so the software renderer's
// work counts), a full relayout, and building a screen from a layout that
// is already parsed. Budgets: 1 ms, 0.5 ms and 5 ms of the 16.7 ms frame.
#include "engine/app/Engine.h"
#include "engine/core/AppServices.h"
#include "engine/core/EngineEvents.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Files.h"
#include "engine/core/Game.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UIStack.h"

#include "bench/support/OffscreenGL.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A do-nothing game whose only real parts are the view manager and shader lookup. Its per-frame
// hooks are empty, so the benchmarks drive the UI stack directly.
class BenchGame : public VQ::Game {
public:
    // Forwards update, draw and input to the UI stack and nothing else.
    struct Views : VQ::ViewManager {
        void update(double dt) override { uiStack->update(dt); }
        void draw() override { uiStack->draw(); }
        void handleInput(VQ::Input& input) override { uiStack->handleInput(input); }
    };
    void initialise() override {}
    void update(double) override {}
    void draw() override {}
    void tick(double) override {}
    VQ::ViewManager* getViewManager() override { return views.get(); }
    // Dereferences `shaders`, so Context must set it from the engine before anything asks for a
    // shader.
    std::shared_ptr<VQ::Shader> getShader(const std::string& key) override { return shaders->get(key); }
    VQ::Shaders* shaders = nullptr;
    std::unique_ptr<Views> views;
};

// App services fixed for the benchmark. The display scale is 1 and the framebuffer height is 512,
// matching the 512 × 512 hidden window. The event dispatcher is owned here.
class BenchServices : public VQ::AppServices {
public:
    VQ::Game* runningGame() override { return game; }
    VQ::EventDispatcher& eventQueues() override { return dispatcher; }
    float displayScale() override { return 1.0f; }
    float framebufferHeight() override { return 512.0f; }
    VQ::GraphicsEngine* graphics() override { return engine; }
    // Both pointers are set by Context once the engine exists. They stay null when there is no
    // display.
    VQ::Game* game = nullptr;
    VQ::GraphicsEngine* engine = nullptr;
    VQ::EventDispatcher dispatcher;
};

// Ten panels across the screen, each a button with two backgrounds, three
// images and two sprites, with rules relative to the span and neighbours.
std::string hudLayout()
{
    std::ostringstream xml;
    // The outer "hud" pane fills the whole screen (XSIZE and YSIZE of 1).
    xml << "<layout><Pane TAG=\"hud\"><UILayout XSIZE=\"1\" YSIZE=\"1\"/>\n";
    // Each panel holds a pane, a button, its two background images, three images and two sprites.
    // That is nine elements per panel, or 90 across the ten panels under the hud pane.
    for (int p = 0; p < 10; ++p) {
        xml << "<Pane TAG=\"panel" << p << "\"><UILayout XSIZE=\"0.09\" YSIZE=\"0.3\" PADY=\"8\" ";
        // Only the first panel is padded from the edge. Each later panel names the previous one as
        // NEIGHBOURX, so the panels are placed in a chain.
        if (p == 0)
            xml << "PADX=\"4\"";
        else
            xml << "NEIGHBOURX=\"panel" << (p - 1) << "\" ALIGNX=\"1\" PADX=\"4\"";
        xml << "/>\n";
        xml << " <Button TAG=\"b" << p << "\" SELECTED_BG_CHILD=\"down\" UNSELECTED_BG_CHILD=\"up\">"
            << "<UILayout XSIZE=\"1\" YSIZE=\"0.3\"/>"
            << "<Image TAG=\"up\" FILE=\"engine/images/bad.png\"><UILayout XSIZE=\"1\" YSIZE=\"1\"/></Image>"
            << "<Image TAG=\"down\" FILE=\"engine/images/bad.png\" COLOUR=\"(1,0,0)\">"
            << "<UILayout XSIZE=\"1\" YSIZE=\"1\"/></Image></Button>\n";
        // The three images get PADY values of 0.35, 0.52 and 0.69.
        for (int i = 0; i < 3; ++i)
            xml << " <Image FILE=\"engine/images/bad.png\" COLOUR=\"(0.5,0.5,1,0.8)\"><UILayout XSIZE=\"0.8\" "
                   "YSIZE=\"0.15\" ALIGNX=\"0.5\" JUSTIFYX=\"0.5\" PADY=\""
                << (0.35 + 0.17 * i) << "\"/></Image>\n";
        // The two sprites get PADX values of 4 and 24. Each has two frames of 0.1 s, and the
        // second frame is offset by 2.
        for (int s = 0; s < 2; ++s)
            xml << " <Sprite><UILayout NOXSIZE=\"\" NOYSIZE=\"\" PADX=\"" << 4 + 20 * s
                << "\" PADY=\"0.9\"/><Frame Texture=\"engine/images/bad.png\" Time=\"0.1\"/>"
                   "<Frame Texture=\"engine/images/bad.png\" Time=\"0.1\" OffsetX=\"2\"/></Sprite>\n";
        xml << "</Pane>\n";
    }
    xml << "</Pane></layout>\n";
    return xml.str();
}

// One context shared by every UI benchmark: the window, the engine, the services and one built HUD
// controller.
struct Context {
    GLFWwindow* window = nullptr;
    std::shared_ptr<VQ::GraphicsEngineGL> engine;
    BenchServices services;
    BenchGame game;
    std::string path = "bench_hud.xml";
    std::shared_ptr<VQ::UIController> hud;
    Context()
    {
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        // The layout is written into the folder that becomes the preferences folder, under the
        // same bare name later given to both UIControllers.
        const std::string folder = std::filesystem::temp_directory_path().string() + "/vq-ui-bench";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + path) << hudLayout();
        VQ::preferencesFolder = folder;
        // The asset folder is set before this call, because the engine loads its shaders from
        // there.
        engine = VQBench::openOffscreenGL(512, window);
        // With no display, construction stops here, leaving `hud` and `game.views` null. Every
        // benchmark checks `ctx.engine` before touching them.
        if (!engine)
            return;
        services.engine = engine.get();
        services.game = &game;
        game.shaders = &engine->getShaders();
        // The services are installed before the view manager and the controller are created.
        VQ::installAppServices(&services);
        game.views = std::make_unique<BenchGame::Views>();
        hud = std::make_shared<VQ::UIController>("hud", path);
        game.views->getUIStack()->push(hud);
    }
    static Context& get()
    {
        // Built on first use, so the window and engine are created once and reused by all four
        // benchmarks.
        static Context context;
        return context;
    }
};

// Counts an element and, recursively, all its descendants.
int countElements(const std::shared_ptr<VQ::UIElement>& e)
{
    int n = 1;
    for (auto& c : e->getChildren())
        n += countElements(c);
    return n;
}

void BM_UpdateAndDraw(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    VQ::UIStack& stack = *ctx.game.views->getUIStack();
    for (auto _ : state) {
        // Each iteration clears the screen and then runs one update of 1/60 s and one draw.
        ctx.engine->clear();
        stack.update(1.0 / 60.0);
        stack.draw();
        // glFinish waits for the software renderer to finish, so its drawing falls inside the
        // measured time.
        glFinish();
    }
    state.counters["elements"] = countElements(ctx.hud->getRoot());
}

// The toolkit's own share of a frame: the update pass alone.
void BM_Update(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    VQ::UIStack& stack = *ctx.game.views->getUIStack();
    for (auto _ : state)
        stack.update(1.0 / 60.0);
}

void BM_Relayout(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    // This is the root of the shared HUD, so it stays at whichever size the last iteration set.
    auto root = ctx.hud->getRoot();
    bool wide = false;
    for (auto _ : state) {
        // Sizes alternate between 512 × 512 and 1280 × 720, so every layout call runs at a new
        // size.
        root->setSize(wide ? VQ::Vec2{1280, 720} : VQ::Vec2{512, 512});
        root->layout();
        wide = !wide;
    }
}

void BM_BuildScreenFromCachedLayout(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    int built = 0;
    for (auto _ : state) {
        // A new controller with its own tag is built from the same layout file on every iteration.
        // It is built at 512 × 512, the window's size.
        auto screen = std::make_shared<VQ::UIController>("hud2", ctx.path);
        screen->build({512, 512});
        benchmark::DoNotOptimize(screen);
        // Every 64th build pauses the timer, so the listener bookkeeping below is kept out of the
        // measured time.
        if (++built % 64 == 0) {
            state.PauseTiming();
            // Listener changes are applied at deliveries, which this loop has none of.
            VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::drawListeners.applyPending();
            state.ResumeTiming();
        }
    }
}

BENCHMARK(BM_UpdateAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildScreenFromCachedLayout)->Unit(benchmark::kMillisecond);

} // namespace

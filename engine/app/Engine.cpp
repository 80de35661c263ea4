// The engine object: construction, game start and shutdown in their fixed
// order, and the hand-off of event deliveries to the dispatcher.
#include "engine/app/Engine.h"

#include "engine/app/ShutdownWatch.h"
#include "engine/audio/SoundEngineAL.h"
#include "engine/core/Game.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/platform/Platform.h"
#include "engine/ui/UIBuilder.h"

#include <cmath>
#include <functional>

namespace VQ {

MainLoopFlag quitRequested{false};
MainLoopFlag fullScreen{false};
MainLoopFlag fullScreenChangeRequested{false};

Engine& Engine::instance()
{
    static Engine engine;
    return engine;
}

Engine::Engine()
{
    // The UI node types exist before anything can build a screen.
    registerUINodeTypes();
    eventDispatcher = std::make_shared<EventDispatcher>();
    ioEngine = std::make_shared<IOEngine>();
    fontLibrary.setIOEngine(ioEngine);
    installFontLibrary(&fontLibrary);
    installTextureLibrary(&textureLibrary);
    soundEngine = std::make_shared<SoundEngineAL>();
    graphicsEngine = createGraphicsEngine();
    installAppServices(this);
    // GPU work and UI stack changes posted from other threads go to the draw
    // thread through this engine's draw-list queue (which the draw thread
    // runs at the start of every frame); after shutdown they are dropped.
    setRenderThreadTarget({[this](std::function<void()> work) {
                               if (std::shared_ptr<GraphicsEngine> graphics = currentGraphicsEngine())
                                   graphics->getDrawList().push(work);
                           },
        [this] {
            std::shared_ptr<GraphicsEngine> graphics = currentGraphicsEngine();
            return graphics && graphics->isRenderThread();
        }});
}

float Engine::displayScale()
{
    return graphicsEngine ? graphicsEngine->getDisplayScale() : 1.0f;
}

float Engine::framebufferHeight()
{
    return graphicsEngine ? static_cast<float>(graphicsEngine->getPixelHeight()) : 0.0f;
}

Engine::~Engine()
{
    clearRenderThreadTarget();
    installAppServices(nullptr);
    // The tick thread uses the game, so it stops before the game goes; then
    // the members in reverse order. Releasing the IO engine stops the IO
    // thread and waits for it; only then may the fonts it loads go.
    tickThread.reset();
    game.reset();
    ioEngine.reset();
    installFontLibrary(nullptr);
    fontLibrary.release();
    if (currentTextureLibrary() == &textureLibrary)
        installTextureLibrary(nullptr);
    textureLibrary.clear();
    // An engine left initialised (a run that never shut down) is closed here,
    // so its destructor does not report it.
    if (soundEngine && soundEngine->isInitialised())
        soundEngine->uninitialise();
    soundEngine.reset();
    std::lock_guard lock(enginesMutex);
    graphicsEngine.reset();
}

void Engine::connectGraphics()
{
    textureLibrary.setDisplayScaleSource([this] { return displayScale(); });
    graphicsConnected_.store(true);
}

void Engine::startGame()
{
    game->initialise();
    if (tickThread)
        return;
    auto thread = std::make_shared<GameThread>();
    thread->setPeriod(1.0 / game->getTickRate());
    thread->start();
    tickThread = std::move(thread);
}

namespace {

// Runs `wait` (a wait for another thread) under the watch, when there is one.
void watchedWait(ShutdownWatch* watch, const char* who, std::uint32_t threadId, const char* usually,
    const std::function<void()>& wait)
{
    if (watch != nullptr)
        watch->waitingFor(who, threadId, usually);
    wait();
    if (watch != nullptr)
        watch->doneWaiting();
}

} // namespace

void Engine::shutdown(ShutdownWatch* watch)
{
    // A save that waits for another copy of the game to release the save
    // lock goes ahead at once without it: the watch below would otherwise
    // end the run in the middle of that wait, and the save with it.
    Platform::SaveLock::endWaits();
    // No tick pass begins once the shutdown has started: the tick thread is
    // paused and stays paused until it is stopped (which begins no pass
    // either). A pass in progress (the first one loads all the data) is
    // waited for first, on its own, so that the wait is bounded by the
    // watch; the game's shutdown then never waits for a pass.
    if (tickThread) {
        tickThread->pause();
        watchedWait(watch, "the tick thread", tickThread->getThreadId(), "a tick", [this] {
            tickThread->waitUntilIdle();
        });
    }
    if (game)
        game->shutdown();
    // Destroying the tick thread stops it and waits until it has stopped.
    if (tickThread) {
        const std::uint32_t tickId = tickThread->getThreadId();
        watchedWait(watch, "the tick thread", tickId, "a tick", [this] { tickThread.reset(); });
    }
    if (graphicsEngine)
        graphicsEngine->releaseScreenSpace();
    // The IO thread may still be loading a font: stop it and wait, then free
    // the fonts (their faces), then FreeType.
    if (ioEngine)
        watchedWait(watch, "the IO thread", ioEngine->getThreadId(), "a load", [this] { ioEngine->stop(); });
    fontLibrary.release();
    textureLibrary.clear();
    if (soundEngine)
        soundEngine->uninitialise();
    if (graphicsEngine)
        graphicsEngine->uninitialise();
    game.reset();
    // Work posted for the draw thread after it ended (views and GPU objects
    // released by the game) runs here when the caller took the draw thread
    // over; otherwise it is dropped with the graphics engine.
    if (graphicsEngine && graphicsEngine->isRenderThread()) {
        graphicsEngine->getDrawList().flush();
        graphicsEngine->getDrawList().run();
    }
    // The texture library must not ask the graphics engine once it is gone.
    if (graphicsConnected_.exchange(false))
        textureLibrary.setDisplayScaleSource({});
    soundEngine.reset();
    std::shared_ptr<GraphicsEngine> released;
    {
        std::lock_guard lock(enginesMutex);
        released = std::move(graphicsEngine);
    }
}

void Engine::takeOverDrawThread()
{
    if (graphicsEngine)
        graphicsEngine->recordRenderThread();
}

std::shared_ptr<GraphicsEngine> Engine::currentGraphicsEngine()
{
    std::lock_guard lock(enginesMutex);
    return graphicsEngine;
}

float chooseDisplayScale(float requested)
{
    const float whole = static_cast<float>(static_cast<int>(requested));
    const float steps = static_cast<float>(static_cast<int>(requested / 1.5f));
    const float candidates[] = {whole, steps * 1.5f, whole + 1.0f, (steps + 1.0f) * 1.5f};
    float best = candidates[0];
    float bestDistance = std::fabs(requested - best);
    for (float candidate : candidates) {
        const float distance = std::fabs(requested - candidate);
        if (distance == 0.0f)
            return candidate;
        if (distance < bestDistance || (distance == bestDistance && candidate > best)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace VQ

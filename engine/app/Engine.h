// The one engine object: owner of the game object, the event dispatcher, the
// input manager, the graphics and sound engines, the texture and font
// libraries, the IO engine and the tick thread. Every part of the program
// reaches them through Engine::instance.
// Beside it live the process-wide quit and full-screen flags.
#pragma once

#include "engine/core/AppServices.h"
#include "engine/core/EventDispatcher.h"
#include "engine/app/GameThread.h"
#include "engine/app/MainLoopFlag.h"
#include "engine/core/IOEngine.h"
#include "engine/core/InputManager.h"
#include "engine/graphics/GraphicsEngine.h"
#include "engine/graphics/TextureLibrary.h"
#include "engine/text/FontLibrary.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace VQ {

class Game;
class ShutdownWatch;
class SoundEngine;

// The engine object answers the lower layers' questions (AppServices); it
// installs itself when it is built.
class Engine final : public AppServices {
public:
    // Any thread. Built on the first call (in main, before any other engine
    // thread exists) and destroyed at process exit.
    static Engine& instance();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Main thread, at start-up once the graphics engine exists: the texture
    // library reads the display scale from it. Shutdown undoes it. (The
    // graphics objects' draw-thread hand-off is routed to this engine's
    // graphics engine by the constructor.)
    void connectGraphics();
    // Whether connectGraphics ran and shutdown has not undone it. Any thread.
    bool graphicsConnected() const { return graphicsConnected_.load(); }

    // Main thread, once the draw thread runs: the game's initialise, then the
    // tick thread (created only once).
    void startGame();
    // Main thread, after the main loop ended and the draw thread stopped:
    // a save waiting for another process's save lock sent on without it
    // (Platform::SaveLock::endWaits), the tick thread paused (no pass begins
    // from now on) and its pass in progress awaited, the game's shutdown,
    // the tick thread stopped, the IO thread stopped, the fonts and FreeType
    // released, the texture library emptied, the sound and graphics engines
    // uninitialised, the game deleted, both engines released. Each wait for
    // another thread is told to `watch` (when given) first, so that a
    // thread that never finishes cannot hold the end of the run.
    void shutdown(ShutdownWatch* watch = nullptr);
    // Main thread, after the draw thread ended and the caller made its GL
    // context current: from now on the caller is the draw thread, and the
    // shutdown runs what is posted for it.
    void takeOverDrawThread();

    // Members in order. The threads read them without a lock; none that the
    // tick and draw threads use is replaced while they run. The tick thread is
    // set and cleared on the main thread only.
    std::unique_ptr<Game> game;
    std::shared_ptr<EventDispatcher> eventDispatcher;
    InputManager inputManager;
    std::shared_ptr<GraphicsEngine> graphicsEngine;
    // Installed for the lower layers (currentTextureLibrary) while the
    // engine lives; its textures stay until shutdown empties it.
    TextureLibrary textureLibrary;
    std::shared_ptr<SoundEngine> soundEngine;
    // FreeType is started by the program's start-up (initialiseFreeType);
    // fonts load on the IO engine.
    FontLibrary fontLibrary;
    std::shared_ptr<IOEngine> ioEngine;
    std::shared_ptr<GameThread> tickThread;

    // Any thread: a copy of the graphics engine pointer, taken under the
    // engines mutex, for threads that may still run while shutdown releases
    // it (the IO thread). Empty after shutdown.
    std::shared_ptr<GraphicsEngine> currentGraphicsEngine();

    // AppServices. Any thread.
    Game* runningGame() override { return game.get(); }
    EventDispatcher& eventQueues() override { return *eventDispatcher; }
    float displayScale() override;
    float framebufferHeight() override;
    GraphicsEngine* graphics() override { return graphicsEngine.get(); }

private:
    Engine();
    ~Engine() override;

    std::mutex enginesMutex;
    std::atomic<bool> graphicsConnected_{false};
};

// Setting it ends the run at the main loop's next turn. Never cleared.
extern MainLoopFlag quitRequested;
// The wanted window mode; false at start, so every run opens windowed.
extern MainLoopFlag fullScreen;
// Raised after fullScreen was changed; the main loop takes it back.
extern MainLoopFlag fullScreenChangeRequested;

// Main thread, at start-up: adds the window settings that "preferences.fb"
// lacks (a stored value is never overwritten) and binds Escape to action 0
// and Space to action 1.
void registerDefaultSettings();

// The display scale nearest to the requested one among floor(s),
// floor(s / 1.5) * 1.5, floor(s) + 1 and (floor(s / 1.5) + 1) * 1.5; the
// first exact match wins, a tie goes to the larger candidate.
float chooseDisplayScale(float requested);

// The key codes of the two bound keys (the window system's codes).
constexpr int keyEscape = 256;
constexpr int keySpace = 32;

} // namespace VQ

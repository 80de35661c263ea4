// The program's entry point: prepares the folders, brings up the engine's
// services in their fixed order, creates the game object and hands control
// to the main thread until the run is over.
#include "engine/audio/SoundEngine.h"
#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/app/MainThread.h"
#include "engine/graphics/TextureLibrary.h"
#include "engine/platform/Platform.h"
#include "engine/platform/QuitSignals.h"
#include "game/app/GameScreenServices.h"
#include "game/screens/ScreensShellFactory.h"
#include "game/shell/GameShellFactory.h"
#include "game/shell/TrambeoSim.h"

int main()
{
    // A launcher or "| head" that stops reading standard error costs the
    // log, never the run: its writers (ours and the drivers') see EPIPE.
    VQ::Platform::ignoreBrokenPipes();
    // SIGTERM, Ctrl-C and a closed terminal (SIGHUP) end the start-up at
    // once (a save in progress is let finish); once the main loop runs they
    // close the window like the user does, so the run ends through the
    // shutdown steps.
    VQ::Platform::installQuitSignalHandlers();
    const std::string version = VQ::getProductVersion();
    VQ::logMessage(VQ::LogInfo, "Trambeo %s starting.", version.empty() ? "(no version)" : version.c_str());
    VQ::Engine& engine = VQ::Engine::instance();
    // Before any graphics object exists: their GPU work goes to this
    // engine's draw thread, and textures follow its display scale.
    engine.connectGraphics();
    engine.graphicsEngine->setDisplayScale(VQ::chooseDisplayScale(1.0f));
    // The assets folder beside the executable and the per-user preferences
    // folder, created when missing; no home folder at all is fatal.
    VQ::initialiseFolders();
    // Everything below loads content: a missing assets folder is named as
    // such rather than as the first file that fails.
    VQ::checkAssetsFolder();
    engine.graphicsEngine->initialise();
    engine.soundEngine->initialise();
    // The fallback every missing texture shows; the game cannot run without it.
    engine.textureLibrary.loadBadTexture("engine/images/bad.png");
    engine.fontLibrary.initialiseFreeType();
    VQ::registerDefaultSettings();
    Game::TrambeoSim::Parts parts;
    parts.factory = std::make_shared<Game::ScreensShellFactory>(std::make_shared<Game::GameShellFactory>());
    // The HUD and the screens reach the game through these.
    Game::installScreenServices(std::make_shared<Game::GameScreenServices>());
    engine.game = std::make_unique<Game::TrambeoSim>(std::move(parts));

    VQ::MainThread mainThread;
    mainThread.initialise();
    mainThread.run();
    return 0;
}

// The program's entry point: prepares the folders, brings up the engine's
// services in their fixed order, creates the game object and hands control
// to the main thread until the run is over.
#include "engine/audio/SoundEngine.h"
#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/app/MainThread.h"
#include "engine/graphics/TextureLibrary.h"
#include "game/shell/PlaceholderGame.h"

int main()
{
    VQ::Engine& engine = VQ::Engine::instance();
    engine.graphicsEngine->setDisplayScale(VQ::chooseDisplayScale(1.0f));
    // The assets folder beside the executable and the per-user preferences
    // folder, created when missing; no home folder at all is fatal.
    VQ::initialiseFolders();
    engine.graphicsEngine->initialise();
    engine.soundEngine->initialise();
    // The fallback every missing texture shows; the game cannot run without it.
    VQ::defaultTextureLibrary().loadBadTexture("engine/images/bad.png");
    engine.fontLibrary.initialiseFreeType();
    VQ::registerDefaultSettings();
    engine.game = std::make_unique<Game::PlaceholderGame>();

    VQ::MainThread mainThread;
    mainThread.initialise();
    mainThread.run();
    return 0;
}

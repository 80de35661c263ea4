// The placeholder game object.
#include "game/shell/PlaceholderGame.h"

#include "engine/app/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"

namespace Game {

// The manager adds nothing of its own: update, draw and input each go straight to the UI stack, so
// the stack sees every frame's elapsed seconds unchanged.
void PlaceholderViewManager::update(double dt) { uiStack->update(dt); }

void PlaceholderViewManager::draw() { uiStack->draw(); }

void PlaceholderViewManager::handleInput(VQ::Input& input) { uiStack->handleInput(input); }

// The game creates and owns its view manager, and getViewManager hands out a raw pointer to it
// that stays valid only while the game lives.
PlaceholderGame::PlaceholderGame() : views(std::make_unique<PlaceholderViewManager>())
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: created.");
}

PlaceholderGame::~PlaceholderGame()
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: deleted.");
}

void PlaceholderGame::initialise()
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: initialise.");
    // The game's two fonts, loaded on the IO thread.
    VQ::FontLibrary& fonts = VQ::Engine::instance().fontLibrary;
    // Fonts are registered under these exact names, "LibraSans" and "Slapa", and any lookup by
    // name must use the same spelling.
    fonts.load("LibraSans", "fonts/LibraSans/LibraSans.otf");
    fonts.load("Slapa", "fonts/Slapa/Slapa.otf");
}

void PlaceholderGame::windowCreated(GLFWwindow*)
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: windowCreated.");
}

bool PlaceholderGame::windowCloseRequested()
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: windowCloseRequested, granted.");
    // The request is granted unconditionally; nothing is saved or asked first.
    return true;
}

void PlaceholderGame::shutdown()
{
    // Takes the same mutex as tick, so a tick already inside its body finishes before the flag is
    // set, and every later tick sees it and returns at once.
    std::lock_guard lock(tickMutex);
    shutDown = true;
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: shutdown.");
}

void PlaceholderGame::invalidateGraphics()
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: invalidateGraphics.");
}

void PlaceholderGame::restoreGraphics()
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: restoreGraphics.");
}

void PlaceholderGame::windowIconified()
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: windowIconified.");
}

void PlaceholderGame::windowRestored()
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: windowRestored.");
}

void PlaceholderGame::windowFocusLost()
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: windowFocusLost.");
}

void PlaceholderGame::windowFocusGained()
{
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: windowFocusGained.");
}

void PlaceholderGame::update(double elapsedSeconds)
{
    // exchange sets the flag and returns its old value in one atomic step, so only the first call
    // logs, even when calls come from more than one thread.
    if (!updateSeen.exchange(true))
        VQ::logMessage(VQ::LogInfo, "PlaceholderGame: first update (%.4f s).", elapsedSeconds);
    views->update(elapsedSeconds);
}

void PlaceholderGame::draw()
{
    if (!drawSeen.exchange(true))
        VQ::logMessage(VQ::LogInfo, "PlaceholderGame: first draw.");
    views->draw();
}

void PlaceholderGame::tick(double elapsedSeconds)
{
    std::lock_guard lock(tickMutex);
    if (shutDown)
        return;
    // Checked under tickMutex after the shutdown test, so a tick refused after shutdown never
    // counts as the first tick.
    if (!tickSeen.exchange(true))
        VQ::logMessage(VQ::LogInfo, "PlaceholderGame: first tick (%.4f s).", elapsedSeconds);
}

void PlaceholderGame::handleInput(VQ::Input& input)
{
    // Unlike the per-frame calls, every input event is logged, with its type and id as integers,
    // before it is passed on.
    VQ::logMessage(VQ::LogInfo, "PlaceholderGame: handleInput type %d id %d.", input.getType(), input.getId());
    views->handleInput(input);
}

} // namespace Game

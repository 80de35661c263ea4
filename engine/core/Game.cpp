// Default bodies of the application interface.
#include "engine/core/Game.h"

#include "engine/core/ThreadIdentity.h"

namespace VQ {

// Each game takes its owner id once, here, through takeObjectId, and keeps it for its whole life;
// the event channels tell its messages apart by that id.
Game::Game() : objectId(takeObjectId()) {}
Game::~Game() = default;
void Game::windowCreated(GLFWwindow*) {}
bool Game::windowCloseRequested() { return true; }
void Game::shutdown() {}
void Game::invalidateGraphics() {}
void Game::restoreGraphics() {}
void Game::windowIconified() {}
void Game::windowRestored() {}
void Game::windowFocusLost() {}
void Game::windowFocusGained() {}
void Game::handleInput(Input&) {}
ViewManager* Game::getViewManager() { return nullptr; }
std::string Game::localise(const std::string&) { return {}; }
std::shared_ptr<Shader> Game::getShader(const std::string&) { return nullptr; }
// The default rate, read only once when the tick thread is made; a game changes its tick rhythm
// only by overriding this.
double Game::getTickRate() { return 50.0; }

} // namespace VQ

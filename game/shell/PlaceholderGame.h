// The game object the program runs until the game's application class is
// built: it clears the screen, logs its calls and grants the close request.
// Its view manager runs the UI stack: updated and drawn every frame, offered
// every input first.
#pragma once

#include "engine/core/Game.h"
#include "engine/ui/UIStack.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Game {

// No world view yet: only the UI stack.
class PlaceholderViewManager : public VQ::ViewManager {
public:
    void update(double dt) override;
    void draw() override;
    void handleInput(VQ::Input& input) override;
};

class PlaceholderGame : public VQ::Game {
public:
    PlaceholderGame();
    ~PlaceholderGame() override;

    void initialise() override;
    void windowCreated(GLFWwindow* window) override;
    bool windowCloseRequested() override;
    void shutdown() override;
    void invalidateGraphics() override;
    void restoreGraphics() override;
    void windowIconified() override;
    void windowRestored() override;
    void windowFocusLost() override;
    void windowFocusGained() override;
    // Per-frame and per-tick calls are logged once, on the first call.
    void update(double elapsedSeconds) override;
    void draw() override;
    void tick(double elapsedSeconds) override;
    void handleInput(VQ::Input& input) override;
    VQ::ViewManager* getViewManager() override { return views.get(); }

private:
    std::unique_ptr<PlaceholderViewManager> views;
    std::atomic<bool> updateSeen{false};
    std::atomic<bool> drawSeen{false};
    std::atomic<bool> tickSeen{false};
    // Ticks that come after shutdown are ignored.
    std::mutex tickMutex;
    bool shutDown = false; // guarded by tickMutex
};

} // namespace Game

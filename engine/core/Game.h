// The engine's application interface: the one place where the engine hands
// control to the game. The engine owns exactly one instance and calls it from
// the main, tick and draw threads, as written at each operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct GLFWwindow;

namespace VQ {

class Input;
class Shader;
class ViewManager;

class Game {
public:
    Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Main thread: the engine deletes the game after the tick thread stopped.
    virtual ~Game();
    // Main thread, once, after the draw thread started, before the tick thread.
    virtual void initialise() = 0;
    // Main thread, once the window's icon and callbacks are set.
    virtual void windowCreated(GLFWwindow* window);
    // Main thread, asked once when the window's close flag is first seen:
    // true ends the run. The default grants the close.
    virtual bool windowCloseRequested();
    // Main thread, first step of the engine's shutdown; ticks may still come
    // while and after it runs, until the tick thread has stopped.
    virtual void shutdown();
    // Draw thread: GPU objects were lost.
    virtual void invalidateGraphics();
    // Draw thread: on the first frame and after every resize.
    virtual void restoreGraphics();
    // Main thread: after the tick thread was paused.
    virtual void windowIconified();
    // Main thread: before the tick thread resumes.
    virtual void windowRestored();
    // Main thread.
    virtual void windowFocusLost();
    virtual void windowFocusGained();
    // Draw thread, once per frame, with the seconds since the last frame.
    virtual void update(double elapsedSeconds) = 0;
    // Draw thread, once per frame, after the frame is cleared.
    virtual void draw() = 0;
    // Tick thread, every tick period, with the seconds since the last tick.
    virtual void tick(double elapsedSeconds) = 0;
    // Main thread, for every input event, before the input's owners are told.
    virtual void handleInput(Input& input);
    // Any thread. The default has none.
    virtual ViewManager* getViewManager();
    // Any thread: the localised text of an id. The default gives an empty text.
    virtual std::string localise(const std::string& textId);
    // Draw thread: the shader of a key. The default has none.
    virtual std::shared_ptr<Shader> getShader(const std::string& key);
    // Main thread, read once when the tick thread is made.
    virtual double getTickRate();

    // The game's owner id, for the event channels.
    std::uint64_t getObjectId() const { return objectId; }

private:
    const std::uint64_t objectId;
};

} // namespace VQ

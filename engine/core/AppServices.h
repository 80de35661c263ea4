// What the layers under the application frame (core, graphics, audio, ui)
// need of the running program: its game and the display's size and scale.
// The engine object installs itself at construction; until then (and in
// headless tests that build no engine) every answer is the neutral one.
#pragma once

namespace VQ {

class EventDispatcher;
class Game;
class GraphicsEngine;

class AppServices {
public:
    virtual ~AppServices() = default;

    // Any thread: the running game, or null before it exists and after
    // shutdown deleted it.
    virtual Game* runningGame() = 0;
    // Any thread: the dispatcher whose tick and draw queues deliver events.
    virtual EventDispatcher& eventQueues() = 0;
    // Any thread: the display scale (1 without graphics).
    virtual float displayScale() = 0;
    // Any thread: the framebuffer's height in pixels (0 without graphics).
    virtual float framebufferHeight() = 0;
    // Any thread: the graphics engine the UI draws through (its scissor stack
    // and depth state), or null without graphics. The pointer stays valid
    // until the engine shuts down.
    virtual GraphicsEngine* graphics() { return nullptr; }
};

// Any thread. Null until install; the installed object outlives every thread
// that asks (the engine object lives until process exit).
AppServices* appServices();
void installAppServices(AppServices* services);

// Shorthands over appServices() with the neutral answers.
Game* currentGame();
float currentDisplayScale();
float currentFramebufferHeight();
GraphicsEngine* currentGraphics();

} // namespace VQ

// A hidden window for benchmarks that draw: its GL context is made current
// on the calling thread, which becomes the draw thread of a graphics engine
// set up on it with a square viewport. Needs the assets folder set first
// (the engine loads its shaders from there).
#pragma once

#include "engine/app/Engine.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/GraphicsEngineGL.h"

#include <GLFW/glfw3.h>

#include <memory>

namespace VQBench {

// The engine, or null when there is no display; `window` receives the window.
inline std::shared_ptr<VQ::GraphicsEngineGL> openOffscreenGL(int size, GLFWwindow*& window)
{
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(size, size, "bench", nullptr, nullptr);
    if (window == nullptr)
        return nullptr;
    glfwMakeContextCurrent(window);
    VQ::Engine::instance(); // made first, so these services and this engine's hand-off stay in place
    VQ::setLocalRenderThread();
    auto engine = std::make_shared<VQ::GraphicsEngineGL>();
    engine->initialise();
    engine->installHandOff();
    engine->initialiseGL();
    engine->recordRenderThread();
    const float side = static_cast<float>(size);
    engine->setViewportAndPixelSize({0.0f, 0.0f, side, side}, size, size);
    engine->restoreGraphics();
    return engine;
}

} // namespace VQBench

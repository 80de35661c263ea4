// The OpenGL graphics engine: GL initialisation and fixed state, restore and
// invalidate of the shader and texture libraries, the scissor stack, texture
// upload, frame rendering and screen capture. Main thread for initialise,
// uninitialise, pause and resume; everything that calls OpenGL runs on the
// draw thread only.
#pragma once

#include "engine/graphics/GLCapabilities.h"
#include "engine/graphics/Graphics2DRenderer.h"
#include "engine/graphics/Graphics3DRenderer.h"
#include "engine/graphics/GraphicsEngine.h"
#include "engine/graphics/ShaderLibrary.h"

#include <memory>
#include <vector>

namespace VQ {

struct ScreenShotCaptureEvent;

// A scissor rectangle in framebuffer pixels and the box glScissor gets.
struct ScissorBox {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class GraphicsEngineGL : public GraphicsEngine {
public:
    GraphicsEngineGL();
    ~GraphicsEngineGL() override;

    void initialise() override;
    void uninitialise() override;
    void initialiseGL() override;
    void restoreGraphics() override;
    void invalidateGraphics() override;
    void releaseGraphics() override;
    void bindDefaultFramebuffer() override;
    void applyViewport() override;
    void enableFaceCulling() override;
    void clear() override;
    void enableBlending() override;
    void enableDepthTest() override;
    void disableDepthTest() override;
    // Intersects with the current top (negative sizes clamp to 0).
    void pushScissor(const ViewportRect& rect) override;
    // Popping an empty stack does nothing and logs.
    void popScissor() override;
    void uploadTexture(uint32_t texture, bool hasAlpha, const uint8_t* pixels, int32_t width, int32_t height,
        uint32_t flags) override;
    Graphics2DRenderer& get2DRenderer() override { return renderer2D; }
    Graphics3DRenderer& get3DRenderer() override { return renderer3D; }
    GraphicsCapabilities& getCapabilities() override { return capabilities; }
    void renderFrame() override;
    void saveDefaultFramebuffer() override;

    // Renders a frame into an offscreen framebuffer and hands its pixels,
    // top row first, to the event's callback (none and 0 x 0 on failure).
    // Draw thread only.
    void captureScreenShot(const ScreenShotCaptureEvent& event);

    // Makes this engine the target of the graphics objects' draw-thread
    // hand-off, for an engine that the engine object does not hold (tests,
    // tools); the engine object routes the hand-off to its own graphics
    // engine. Cleared again by the destructor. Main or draw thread.
    void installHandOff();

    // The engine's built-in shaders. Any thread (the library locks).
    Shaders& getShaders() { return shaders; }
    // Draw thread only.
    const std::vector<ViewportRect>& getScissorStack() const { return scissors; }
    uint32_t getSavedFramebuffer() const { return savedFramebuffer; }

    // The box glScissor gets for a stack entry: corners floored, sizes
    // rounded up from the float differences and clamped to 0. Pure.
    static ScissorBox scissorBox(const ViewportRect& pixels);
    // A logical rectangle in framebuffer pixels, intersected with `top` when given. Pure.
    static ViewportRect scissorPixels(const ViewportRect& logical, float scale, const ViewportRect& viewport,
        const ViewportRect* top);

private:
    void applyScissor(const ViewportRect& pixels);

    uint32_t savedFramebuffer = 0;
    GLCapabilities capabilities;
    Graphics2DRendererGL renderer2D;
    Graphics3DRendererGL renderer3D;
    std::vector<ViewportRect> scissors; // draw thread only
    Shaders shaders;
    std::shared_ptr<Shader> screenSpaceShader;
    bool captureListening = false;
    bool handOffInstalled = false;
};

} // namespace VQ

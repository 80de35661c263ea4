// The OpenGL graphics engine.
#include "engine/graphics/GraphicsEngineGL.h"

#include "engine/core/AppServices.h"
#include "engine/core/EngineEvents.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Texture.h"
#include "engine/graphics/TextureLibrary.h"

#include <algorithm>
#include <cmath>

namespace VQ {

GraphicsEngineGL::GraphicsEngineGL()
{
    // capabilities is declared before shaders, so it outlives the library that is given its
    // address.
    shaders.setCapabilities(&capabilities);
}

GraphicsEngineGL::~GraphicsEngineGL()
{
    // Removes the listener only if initialiseGL added it. The hand-off is cleared only if
    // installHandOff ran, because its lambdas capture this.
    if (captureListening) {
        ThreadEventListeners<ScreenShotCaptureEvent>::drawListeners.removeListener(objectId);
    }
    if (handOffInstalled) {
        clearRenderThreadTarget();
    }
}

void GraphicsEngineGL::installHandOff()
{
    // From here on, work the graphics objects post goes through this engine's
    // draw-list queue.
    if (!handOffInstalled) {
        setRenderThreadTarget({[this](std::function<void()> work) { runOnRenderThread(work); },
            [this] { return isRenderThread(); }});
        // The flag makes repeated calls do nothing.
        handOffInstalled = true;
    }
}

void GraphicsEngineGL::initialise()
{
    GraphicsEngine::initialise();
    screenSpaceShader = shaders.get("vq.ui.colour");
    renderer2D.setShader(shaders.get("vq.ui.colour"));
}

void GraphicsEngineGL::uninitialise()
{
    GraphicsEngine::uninitialise();
    screenSpaceShader.reset();
    shaders.clear();
}

void GraphicsEngineGL::initialiseGL()
{
    // Recorded first so isRenderThread holds for work run during the steps below. A second call is
    // fatal. GL functions are loaded only when the glCreateShader pointer is still null.
    recordRenderThread();
    if (initialised.load()) {
        fatalError("Attempting to reinitialise graphics engine.");
    }
    if (gl::glCreateShader == nullptr) {
        loadGLFunctions();
    }
    clear();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    enableFaceCulling();
    enableBlending();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // Filled before the Initialised event fires, so its listeners can query the capabilities.
    capabilities.fill(glString(GL_EXTENSIONS), maxTexture);
    logMessage(LogInfo, "GL version: %s", glString(GL_VERSION).c_str());
    logMessage(LogInfo, "GLSL version: %s", glString(GL_SHADING_LANGUAGE_VERSION).c_str());
    ThreadEventListeners<GraphicsCapabilities::Initialised>::trigger({});
    ThreadEventListeners<ScreenShotCaptureEvent>::addDrawListener(
        objectId, [this](ScreenShotCaptureEvent& event) { captureScreenShot(event); });
    // This flag tells the destructor to remove the listener. initialised is set only after every
    // step above has run.
    captureListening = true;
    initialised.store(true);
}

void GraphicsEngineGL::restoreGraphics()
{
    // Rebuilds every shader, then the textures, and the game runs last so it sees both already
    // rebuilt.
    recordRenderThread();
    // A copy taken under the library's mutex: another thread may insert.
    for (const std::shared_ptr<Shader>& shader : shaders.getAll()) {
        shader->build();
    }
    // A program rebuilt while current must be bound again.
    Shader::bind(nullptr);
    // The engine's texture library (none in tests that make no engine).
    if (TextureLibrary* library = currentTextureLibrary())
        library->forEachTexture([](BaseTexture& texture) { texture.prepare(); });
    if (Game* game = currentGame()) {
        game->restoreGraphics();
    }
}

void GraphicsEngineGL::invalidateGraphics()
{
    // Order here is shaders, then the game, then textures. releaseGraphics does only this.
    for (const std::shared_ptr<Shader>& shader : shaders.getAll()) {
        shader->invalidate();
    }
    if (Game* game = currentGame()) {
        game->invalidateGraphics();
    }
    if (TextureLibrary* library = currentTextureLibrary())
        library->forEachTexture([](BaseTexture& texture) { texture.invalidate(); });
}

void GraphicsEngineGL::releaseGraphics()
{
    invalidateGraphics();
}

void GraphicsEngineGL::bindDefaultFramebuffer()
{
    gl::glBindFramebuffer(GL_FRAMEBUFFER, savedFramebuffer);
}

void GraphicsEngineGL::applyViewport()
{
    // The float rectangle is truncated to GL integers. Example: x0 0.5 and x1 100.9 give x 0 and
    // width 100.
    const ViewportRect r = getViewport();
    glViewport(static_cast<GLint>(r.x0), static_cast<GLint>(r.y0), static_cast<GLsizei>(r.x1 - r.x0),
        static_cast<GLsizei>(r.y1 - r.y0));
}

void GraphicsEngineGL::enableFaceCulling()
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

void GraphicsEngineGL::clear()
{
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    gl::glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GraphicsEngineGL::enableBlending()
{
    glEnable(GL_BLEND);
}

void GraphicsEngineGL::enableDepthTest()
{
    glEnable(GL_DEPTH_TEST);
}

void GraphicsEngineGL::disableDepthTest()
{
    glDisable(GL_DEPTH_TEST);
}

ViewportRect GraphicsEngineGL::scissorPixels(const ViewportRect& r, float scale, const ViewportRect& viewport,
    const ViewportRect* top)
{
    // Scales, then offsets by the viewport origin. The intersection keeps the larger minimum and
    // the smaller maximum, and disjoint rectangles give x1 < x0, which scissorBox clamps. Example:
    // (10,10,50,30) at scale 2 with origin (0,0) is (20,20,100,60), and against a top of
    // (0,0,80,80) it becomes (20,20,80,60).
    ViewportRect p {r.x0 * scale + viewport.x0, r.y0 * scale + viewport.y0, r.x1 * scale + viewport.x0,
        r.y1 * scale + viewport.y0};
    if (top != nullptr) {
        p.x0 = std::max(top->x0, p.x0);
        p.y0 = std::max(top->y0, p.y0);
        p.x1 = std::min(p.x1, top->x1);
        p.y1 = std::min(p.y1, top->y1);
    }
    return p;
}

ScissorBox GraphicsEngineGL::scissorBox(const ViewportRect& p)
{
    ScissorBox box;
    // Example: (20.5, 10.2, 40.1, 30.0) gives x 20, y 10, width ceil(19.6) = 20 and height
    // ceil(19.8) = 20. A negative difference such as -5 clamps to 0.
    box.x = static_cast<int32_t>(std::floor(p.x0));
    box.y = static_cast<int32_t>(std::floor(p.y0));
    box.width = std::max(0, static_cast<int32_t>(std::ceil(p.x1 - p.x0)));
    box.height = std::max(0, static_cast<int32_t>(std::ceil(p.y1 - p.y0)));
    return box;
}

void GraphicsEngineGL::applyScissor(const ViewportRect& pixels)
{
    const ScissorBox box = scissorBox(pixels);
    glScissor(box.x, box.y, box.width, box.height);
}

void GraphicsEngineGL::pushScissor(const ViewportRect& rect)
{
    // The test is enabled only on the first push. Entries are stored in pixels so that nested
    // pushes intersect with the pixel top.
    if (scissors.empty()) {
        glEnable(GL_SCISSOR_TEST);
    }
    const ViewportRect pixels =
        scissorPixels(rect, getDisplayScale(), getViewport(), scissors.empty() ? nullptr : &scissors.back());
    scissors.push_back(pixels);
    applyScissor(pixels);
}

void GraphicsEngineGL::popScissor()
{
    if (scissors.empty()) {
        logMessage(LogProblem, "GraphicsEngineGL: popScissor with an empty scissor stack.");
        return;
    }
    scissors.pop_back();
    if (scissors.empty()) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        // The new top already holds the intersection with every outer entry, so it alone is
        // re-applied.
        applyScissor(scissors.back());
    }
}

void GraphicsEngineGL::uploadTexture(uint32_t texture, bool hasAlpha, const uint8_t* pixels, int32_t width,
    int32_t height, uint32_t flags)
{
    uploadTextureGL(texture, hasAlpha, pixels, width, height, flags);
}

void GraphicsEngineGL::renderFrame()
{
    // The viewport is applied and the buffers cleared every frame, before the game draws.
    applyViewport();
    clear();
    GraphicsEngine::renderFrame();
}

void GraphicsEngineGL::saveDefaultFramebuffer()
{
    GLint binding = 0;
    // Records whatever framebuffer is bound at frame start. bindDefaultFramebuffer restores it, so
    // the default need not be 0.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    savedFramebuffer = static_cast<uint32_t>(binding);
}

void GraphicsEngineGL::captureScreenShot(const ScreenShotCaptureEvent& event)
{
    const int32_t width = getPixelWidth();
    const int32_t height = getPixelHeight();
    // With no pixel size, the callback, if any, gets an empty capture and no GL objects are made.
    if (width <= 0 || height <= 0) {
        if (event.callback) {
            event.callback(ScreenShotCapture {});
        }
        return;
    }
    GLuint framebuffer = 0;
    GLuint texture = 0;
    GLuint depth = 0;
    // Builds an offscreen framebuffer at the current pixel size, with an RGBA byte texture as
    // colour and a 16-bit depth renderbuffer.
    gl::glGenFramebuffers(1, &framebuffer);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl::glGenRenderbuffers(1, &depth);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, depth);
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);

    auto cleanUp = [&] {
        gl::glDeleteRenderbuffers(1, &depth);
        gl::glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    };
    // An incomplete framebuffer is deleted and the saved framebuffer rebound before the empty
    // capture is reported.
    if (gl::glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        cleanUp();
        bindDefaultFramebuffer();
        if (event.callback) {
            event.callback(ScreenShotCapture {});
        }
        return;
    }
    // Draws a full frame into the offscreen framebuffer, since renderFrame applies the viewport
    // and clears.
    renderFrame();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Alignment 1 keeps the rows tightly packed at width * 4 bytes, matching the buffer size and
    // the row stride used in the flip.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    bindDefaultFramebuffer();
    const size_t row = static_cast<size_t>(width) * 4;
    // GL returns the bottom row first, so rows are swapped to put the top first. Example: height 5
    // swaps rows 0 and 4, and 1 and 3, and row 2 stays.
    for (int32_t i = 0; i < height / 2; ++i) {
        std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(i * row),
            pixels.begin() + static_cast<std::ptrdiff_t>((i + 1) * row),
            pixels.begin() + static_cast<std::ptrdiff_t>((height - 1 - i) * row));
    }
    cleanUp();
    if (event.callback) {
        // The capture points into the local vector, so the pixels are valid only during the
        // callback.
        event.callback(ScreenShotCapture {pixels.data(), width, height});
    }
}

} // namespace VQ

// The abstract graphics engine: the one object through which the rest of the
// program reaches the GPU. It knows which thread is the draw thread, carries
// work from other threads to it, and keeps the frame clock, the viewport and
// the display scale. OpenGL is called only on the draw thread.
#pragma once

#include "engine/core/DrawListQueue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace VQ {

class Graphics2DRenderer;
class Graphics3DRenderer;
class GraphicsCapabilities;

struct ViewportRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

class GraphicsEngine {
public:
    GraphicsEngine();
    GraphicsEngine(const GraphicsEngine&) = delete;
    GraphicsEngine& operator=(const GraphicsEngine&) = delete;

    virtual ~GraphicsEngine();
    // Main thread, once at start-up before the window exists: sets the frame
    // clock to now.
    virtual void initialise();
    // Main thread, at shutdown: releases the screen-space state.
    virtual void uninitialise();
    // Draw thread, once, right after the context is made current.
    virtual void initialiseGL() = 0;
    // Draw thread, on the first frame and after every resize.
    virtual void restoreGraphics() = 0;
    virtual void invalidateGraphics() = 0;
    virtual void releaseGraphics() = 0;
    // Main thread, window iconified: nothing.
    virtual void pause();
    // Main thread, window restored: sets the frame clock to now.
    virtual void resume();
    // Draw thread only, from here on.
    virtual void bindDefaultFramebuffer() = 0;
    virtual void applyViewport() = 0;
    virtual void enableFaceCulling() = 0;
    virtual void clear() = 0;
    virtual void enableBlending() = 0;
    virtual void enableDepthTest() = 0;
    virtual void disableDepthTest() = 0;
    // Rectangle in logical units, y up.
    virtual void pushScissor(const ViewportRect& rect) = 0;
    virtual void popScissor() = 0;
    virtual void uploadTexture(std::uint32_t texture, bool hasAlpha, const std::uint8_t* pixels, std::int32_t width,
        std::int32_t height, std::uint32_t flags)
        = 0;
    virtual Graphics2DRenderer& get2DRenderer() = 0;
    virtual Graphics3DRenderer& get3DRenderer() = 0;
    virtual GraphicsCapabilities& getCapabilities() = 0;
    // Draw thread, once per frame: calls the game's draw.
    virtual void renderFrame();
    // Draw thread, at the start of every frame: nothing in the base.
    virtual void saveDefaultFramebuffer();

    // Any thread: on the draw thread the work runs at once, otherwise it joins
    // the engine's draw-list queue and runs at the start of a later frame, in
    // posting order. Until the draw thread has recorded itself every call is
    // queued.
    void runOnRenderThread(const std::function<void()>& work);

    // Draw thread: records the calling thread as the render thread.
    void recordRenderThread();
    // Any thread.
    std::uint32_t getRenderThreadId() const { return renderThreadId.load(); }
    bool isRenderThread() const { return drawList.onDrawThread(); }
    // The draw thread's queue of work from other threads.
    DrawListQueue& getDrawList() { return drawList; }

    // Frame clock (steady clock, 100-ns ticks). Any thread.
    std::int64_t getFrameClock() const { return frameClock.load(); }
    void setFrameClock(std::int64_t ticks) { frameClock.store(ticks); }

    // Viewport rectangle and pixel size, written together by the draw thread's
    // resize step. Any thread; takes the viewport mutex.
    void setViewportAndPixelSize(const ViewportRect& rect, std::int32_t width, std::int32_t height);
    ViewportRect getViewport() const;
    std::int32_t getPixelWidth() const;
    std::int32_t getPixelHeight() const;

    // Written once by start-up before the window opens. Any thread.
    float getDisplayScale() const { return displayScale.load(); }
    void setDisplayScale(float scale) { displayScale.store(scale); }

    // Draw thread only.
    void setClearColour(float r, float g, float b, float a);
    // Draw thread only.
    std::array<float, 4> getClearColour() const { return {clearColour[0], clearColour[1], clearColour[2], clearColour[3]}; }

    std::uint64_t getObjectId() const { return objectId; }
    bool isInitialised() const { return initialised.load(); }

    // Main thread: drops the screen-space state and its size listeners.
    void releaseScreenSpace();
    // Tick thread: ages the timed records and drops the expired ones.
    void updateTimedRecords(double elapsedSeconds);

protected:
    std::atomic<bool> initialised{false};
    const std::uint64_t objectId;
    std::atomic<std::uint32_t> renderThreadId{0};
    std::atomic<std::int64_t> frameClock{0};
    DrawListQueue drawList;
    mutable std::mutex viewportMutex;
    ViewportRect viewport;          // guarded by viewportMutex
    float clearColour[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // draw thread only
    std::int32_t pixelWidth = 0;    // guarded by viewportMutex
    std::int32_t pixelHeight = 0;   // guarded by viewportMutex
    std::atomic<float> displayScale{1.0f};

    // The screen-space state: its own owner id and timed records (nothing
    // adds records yet; they are aged and dropped).
    struct TimedRecord {
        double duration = 0.0;
        double elapsed = 0.0;
    };
    const std::uint64_t screenSpaceId;
    std::mutex recordMutex;
    std::vector<TimedRecord> timedRecords; // guarded by recordMutex
};

// The graphics engine the engine object creates at start-up.
std::shared_ptr<GraphicsEngine> createGraphicsEngine();

} // namespace VQ

// The abstract graphics engine's shared behaviour, and the engine the engine
// object creates (the OpenGL one).
#include "engine/graphics/GraphicsEngine.h"

#include "engine/core/Clock.h"
#include "engine/core/EngineEvents.h"
#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/graphics/GraphicsEngineGL.h"

#include <algorithm>

namespace VQ {

// renderThreadId is declared before drawList, so it is initialised before the queue that is given
// it.
GraphicsEngine::GraphicsEngine() : objectId(takeObjectId()), drawList(renderThreadId), screenSpaceId(takeObjectId()) {}

GraphicsEngine::~GraphicsEngine() = default;

void GraphicsEngine::initialise()
{
    frameClock.store(clockTicksNow());
}

void GraphicsEngine::uninitialise()
{
    releaseScreenSpace();
}

void GraphicsEngine::pause() {}

void GraphicsEngine::resume()
{
    frameClock.store(clockTicksNow());
}

void GraphicsEngine::renderFrame()
{
    // With no current game the frame draws nothing.
    if (Game* game = currentGame())
        game->draw();
}

void GraphicsEngine::saveDefaultFramebuffer() {}

void GraphicsEngine::runOnRenderThread(const std::function<void()>& work)
{
    // Whether the work runs now or is queued is left to the draw-list queue, which holds
    // renderThreadId.
    drawList.push(work);
}

void GraphicsEngine::recordRenderThread()
{
    // The release store publishes this thread's earlier writes to any thread that later reads the
    // id with an acquiring load.
    renderThreadId.store(currentThreadId(), std::memory_order_release);
}

void GraphicsEngine::setViewportAndPixelSize(const ViewportRect& rect, std::int32_t width, std::int32_t height)
{
    // Writing all three under one lock means any single getter never sees a half-applied resize.
    std::lock_guard lock(viewportMutex);
    viewport = rect;
    pixelWidth = width;
    pixelHeight = height;
}

ViewportRect GraphicsEngine::getViewport() const
{
    std::lock_guard lock(viewportMutex);
    return viewport;
}

std::int32_t GraphicsEngine::getPixelWidth() const
{
    std::lock_guard lock(viewportMutex);
    return pixelWidth;
}

std::int32_t GraphicsEngine::getPixelHeight() const
{
    std::lock_guard lock(viewportMutex);
    return pixelHeight;
}

void GraphicsEngine::setClearColour(float r, float g, float b, float a)
{
    clearColour[0] = r;
    clearColour[1] = g;
    clearColour[2] = b;
    clearColour[3] = a;
}

void GraphicsEngine::releaseScreenSpace()
{
    {
        std::lock_guard lock(recordMutex);
        timedRecords.clear();
    }
    // Removes the screen-space listeners keyed by screenSpaceId from all three listener lists.
    ThreadEventListeners<ScreenSizeChangedEvent>::immediateListeners.removeListener(screenSpaceId);
    ThreadEventListeners<ScreenSizeChangedEvent>::tickListeners.removeListener(screenSpaceId);
    ThreadEventListeners<ScreenSizeChangedEvent>::drawListeners.removeListener(screenSpaceId);
}

void GraphicsEngine::updateTimedRecords(double elapsedSeconds)
{
    std::lock_guard lock(recordMutex);
    for (TimedRecord& record : timedRecords)
        record.elapsed += elapsedSeconds;
    // A record is dropped once elapsed reaches its duration. Example: duration 1.0 with two
    // updates of 0.6 is kept at 0.6 and dropped at 1.2. A zero duration is dropped on the first
    // update.
    std::erase_if(timedRecords, [](const TimedRecord& r) { return r.elapsed >= r.duration; });
}

std::shared_ptr<GraphicsEngine> createGraphicsEngine()
{
    return std::make_shared<GraphicsEngineGL>();
}

} // namespace VQ

// The installed application services, behind one atomic pointer.
#include "engine/core/AppServices.h"

#include <atomic>

namespace VQ {

namespace {
std::atomic<AppServices*> installed{nullptr};
}

// Acquire pairs with the release in installAppServices, so a thread that sees the pointer also
// sees the object as it was before install.
AppServices* appServices() { return installed.load(std::memory_order_acquire); }

void installAppServices(AppServices* services) { installed.store(services, std::memory_order_release); }

Game* currentGame()
{
    AppServices* services = appServices();
    // Each shorthand gives the neutral answer when nothing is installed: null, scale 1 or height
    // 0.
    return services ? services->runningGame() : nullptr;
}

float currentDisplayScale()
{
    AppServices* services = appServices();
    return services ? services->displayScale() : 1.0f;
}

float currentFramebufferHeight()
{
    AppServices* services = appServices();
    return services ? services->framebufferHeight() : 0.0f;
}

GraphicsEngine* currentGraphics()
{
    AppServices* services = appServices();
    return services ? services->graphics() : nullptr;
}

} // namespace VQ

// The non-template parts of the event channels.
#include "engine/core/AppServices.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"

namespace VQ {

ManagedEventListener::~ManagedEventListener()
{
    for (auto& unregister : unregisterCallbacks)
        unregister(id);
}

namespace EventChannel {

void noEventLeft()
{
    fatalError("Processing an event but none left.");
}

// Deliveries go to the running engine's queues. Without an engine (a test of
// a lower layer that builds none) only the immediate listeners hear events.
void postTick(const std::function<void()>& job)
{
    if (AppServices* services = appServices())
        services->eventQueues().postTick(job);
}

void postDraw(const std::function<void()>& job)
{
    if (AppServices* services = appServices())
        services->eventQueues().postDraw(job);
}

void selfTrigger()
{
    fatalError("ThreadEventListeners: an immediate listener triggered its own event type.");
}

} // namespace EventChannel
} // namespace VQ

// The non-template parts of the event channels.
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

void selfTrigger()
{
    fatalError("ThreadEventListeners: an immediate listener triggered its own event type.");
}

} // namespace EventChannel
} // namespace VQ

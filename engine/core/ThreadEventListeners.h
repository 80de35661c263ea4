// Event channels: per event type E three process-wide listener sets. The
// immediate set calls its listeners inside trigger, on the triggering thread;
// the tick and draw sets keep a copy of every event and deliver it on the tick
// or draw thread through the event dispatcher's queues. Listeners are function
// objects registered under a 64-bit owner id and called in ascending owner id.
#pragma once

#include "engine/core/ThreadIdentity.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace VQ {

// The owner id every listener owner carries (taken from nextObjectId).
struct EventListener {
    std::uint64_t id = takeObjectId();
};

// An owner id with unregister functions that the destructor calls, in order,
// with the id.
struct ManagedEventListener : EventListener {
    virtual ~ManagedEventListener();
    std::vector<std::function<void(std::uint64_t&)>> unregisterCallbacks;
};

namespace EventChannel {
// Post a delivery job on the engine's event dispatcher. Any thread.
void postTick(const std::function<void()>& job);
void postDraw(const std::function<void()>& job);
// Fatal "Processing an event but none left."
[[noreturn]] void noEventLeft();
// Fatal: an immediate listener triggered its own event type, which would
// change the listener map while it is being walked.
[[noreturn]] void selfTrigger();
} // namespace EventChannel

template <typename E>
class ThreadEventListeners {
public:
    using Callback = std::function<void(E&)>;

    static ThreadEventListeners immediateListeners;
    static ThreadEventListeners tickListeners;
    static ThreadEventListeners drawListeners;

    ThreadEventListeners() = default;
    ThreadEventListeners(const ThreadEventListeners&) = delete;
    ThreadEventListeners& operator=(const ThreadEventListeners&) = delete;

    // Any thread. Queues a copy for the tick set and one for the draw set,
    // posts their delivery jobs, then calls the immediate listeners.
    static void trigger(E event);

    // Any thread. The listener takes effect at the set's next delivery; a
    // second add under one owner replaces the callback.
    static void addImmediateListener(const std::uint64_t& ownerId, Callback callback)
    {
        immediateListeners.queueAdd(ownerId, std::move(callback));
    }
    static void addTickListener(const std::uint64_t& ownerId, Callback callback)
    {
        tickListeners.queueAdd(ownerId, std::move(callback));
    }
    static void addDrawListener(const std::uint64_t& ownerId, Callback callback)
    {
        drawListeners.queueAdd(ownerId, std::move(callback));
    }

    // Any thread. When it returns, the owner's callback in this set is not
    // called again; a call of it running on another thread has finished, and
    // one running on this thread (a callback removing its own owner) runs to
    // its end. Takes changeMutex, then (after releasing it) the entry's mutex.
    void removeListener(const std::uint64_t& ownerId);

    // The delivery job of a tick or draw set: delivers the oldest queued
    // event. Run only by the dispatcher queue of that set's thread.
    void process();

    // Applies queued adds and removals. Only trigger and process call it.
    void applyPending();

    // For tests: how many entries and queued changes the set holds. Any thread.
    std::size_t listenerCount();
    std::size_t pendingChangeCount();

private:
    struct Listener {
        std::mutex mutex;
        std::atomic<bool> active{true};
        Callback callback;
    };
    struct PendingChange {
        std::uint64_t ownerId;
        bool remove;
        Callback callback;
    };

    void queueAdd(const std::uint64_t& ownerId, Callback callback);
    void deliver(E& event);
    static void postDeliveryJobs();

    std::recursive_mutex changeMutex;
    std::map<std::uint64_t, std::shared_ptr<Listener>> listeners; // changed only in applyPending
    std::vector<PendingChange> pendingChanges;                    // guarded by changeMutex
    std::mutex incomingMutex;
    std::deque<E> processingEvents;                               // delivering thread only
    std::deque<E> incomingEvents;                                 // guarded by incomingMutex
    std::mutex stateMutex;
    bool processing = false;                                      // guarded by stateMutex
    std::uint32_t processingThreadId = 0;                         // guarded by stateMutex
    // Held by the immediate set's whole delivery, so two threads triggering
    // one event type at once never change its map while the other walks it.
    std::recursive_mutex deliveryMutex;
};

template <typename E>
ThreadEventListeners<E> ThreadEventListeners<E>::immediateListeners;
template <typename E>
ThreadEventListeners<E> ThreadEventListeners<E>::tickListeners;
template <typename E>
ThreadEventListeners<E> ThreadEventListeners<E>::drawListeners;

template <typename E>
void ThreadEventListeners<E>::trigger(E event)
{
    {
        std::lock_guard lock(tickListeners.incomingMutex);
        tickListeners.incomingEvents.push_back(event);
    }
    static const std::function<void()> tickJob = [] { tickListeners.process(); };
    EventChannel::postTick(tickJob);
    {
        std::lock_guard lock(drawListeners.incomingMutex);
        drawListeners.incomingEvents.push_back(event);
    }
    static const std::function<void()> drawJob = [] { drawListeners.process(); };
    EventChannel::postDraw(drawJob);

    std::lock_guard delivery(immediateListeners.deliveryMutex);
    {
        std::lock_guard state(immediateListeners.stateMutex);
        if (immediateListeners.processing && immediateListeners.processingThreadId == currentThreadId())
            EventChannel::selfTrigger();
    }
    immediateListeners.applyPending();
    immediateListeners.deliver(event);
}

template <typename E>
void ThreadEventListeners<E>::process()
{
    applyPending();
    {
        std::lock_guard lock(incomingMutex);
        while (!incomingEvents.empty()) {
            processingEvents.push_back(std::move(incomingEvents.front()));
            incomingEvents.pop_front();
        }
    }
    if (processingEvents.empty())
        EventChannel::noEventLeft();
    deliver(processingEvents.front());
    processingEvents.pop_front();
}

template <typename E>
void ThreadEventListeners<E>::deliver(E& event)
{
    {
        std::lock_guard lock(stateMutex);
        processing = true;
        processingThreadId = currentThreadId();
    }
    struct Done {
        ThreadEventListeners* set;
        ~Done()
        {
            std::lock_guard lock(set->stateMutex);
            set->processing = false;
        }
    } done{this};
    for (auto& [ownerId, listener] : listeners) {
        std::lock_guard lock(listener->mutex);
        if (listener->active.load(std::memory_order_acquire))
            listener->callback(event);
    }
}

template <typename E>
void ThreadEventListeners<E>::applyPending()
{
    std::lock_guard lock(changeMutex);
    for (PendingChange& change : pendingChanges) {
        auto found = listeners.find(change.ownerId);
        if (change.remove) {
            if (found != listeners.end())
                listeners.erase(found);
        } else if (found != listeners.end()) {
            // The delivering thread is the only one that reads callbacks.
            found->second->callback = change.callback;
        } else {
            auto entry = std::make_shared<Listener>();
            entry->callback = change.callback;
            listeners.emplace(change.ownerId, std::move(entry));
        }
    }
    pendingChanges.clear();
}

template <typename E>
void ThreadEventListeners<E>::queueAdd(const std::uint64_t& ownerId, Callback callback)
{
    std::lock_guard lock(changeMutex);
    pendingChanges.push_back(PendingChange{ownerId, false, std::move(callback)});
}

template <typename E>
void ThreadEventListeners<E>::removeListener(const std::uint64_t& ownerId)
{
    std::shared_ptr<Listener> entry;
    bool insideOwnDelivery = false;
    {
        std::lock_guard lock(changeMutex);
        {
            std::lock_guard state(stateMutex);
            insideOwnDelivery = processing && processingThreadId == currentThreadId();
        }
        auto found = listeners.find(ownerId);
        if (found != listeners.end()) {
            entry = found->second;
            // Stop later deliveries at once; a call running elsewhere is
            // waited for below, without holding changeMutex, so a callback
            // that adds or removes listeners of this set cannot deadlock us.
            entry->active.store(false, std::memory_order_release);
        }
        pendingChanges.push_back(PendingChange{ownerId, true, Callback{}});
    }
    if (entry && !insideOwnDelivery) {
        std::lock_guard wait(entry->mutex);
    }
}

template <typename E>
std::size_t ThreadEventListeners<E>::listenerCount()
{
    std::lock_guard lock(changeMutex);
    return listeners.size();
}

template <typename E>
std::size_t ThreadEventListeners<E>::pendingChangeCount()
{
    std::lock_guard lock(changeMutex);
    return pendingChanges.size();
}

} // namespace VQ

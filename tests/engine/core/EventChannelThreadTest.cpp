// Event channels: delivery order (ascending owner id, trigger order, also
// across event types), adds and removals during and between deliveries,
// removal from another thread while a callback runs, and two threads
// triggering one event type at once. The test thread plays the tick and draw
// threads by running the engine's dispatcher queues itself.
#include "engine/app/Engine.h"
#include "engine/core/ThreadEventListeners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using VQ::ThreadEventListeners;

// Each N makes a distinct event type and so a distinct ThreadEventListeners channel with its own
// static listener sets, which keeps one test's listeners away from another's.
template <int N>
struct TestEvent {
    int value = 0;
};

using Calls = std::vector<std::string>;

// Dereferences the engine singleton's eventDispatcher on every call, so it needs the engine
// instance to hold one before any test runs.
VQ::EventDispatcher& dispatcher()
{
    return *VQ::Engine::instance().eventDispatcher;
}

class EventChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drop whatever an earlier test left queued.
        dispatcher().runTickQueue();
        dispatcher().runDrawQueue();
    }
    // Builds the strings the expectations compare against, e.g. tag("draw10", 1) gives "draw10:1".
    std::string tag(const std::string& who, int value) { return who + ":" + std::to_string(value); }
    // Every callback captures this and appends here, so the vector records delivery order across
    // all listeners of a test.
    Calls calls;
};

// Owners are added as 30, 10, 20, and two events are triggered. Each queue then delivers event 1
// to owners 10, 20, 30 and only then event 2. The draw and tick queues are separate, so the tick
// entries wait until runTickQueue.
TEST_F(EventChannelTest, QueuedSetsDeliverInAscendingOwnerIdAndTriggerOrder)
{
    using Channel = ThreadEventListeners<TestEvent<1>>;
    // Registered out of order: delivery follows the owner ids.
    const std::uint64_t ids[] = {30, 10, 20};
    for (std::uint64_t id : ids) {
        Channel::addDrawListener(id, [this, id](TestEvent<1>& e) { calls.push_back(tag("draw" + std::to_string(id), e.value)); });
        Channel::addTickListener(id, [this, id](TestEvent<1>& e) { calls.push_back(tag("tick" + std::to_string(id), e.value)); });
    }
    Channel::trigger({1});
    Channel::trigger({2});
    EXPECT_TRUE(calls.empty()); // nothing before the queues run
    dispatcher().runDrawQueue();
    EXPECT_EQ(calls, (Calls{"draw10:1", "draw20:1", "draw30:1", "draw10:2", "draw20:2", "draw30:2"}));
    calls.clear();
    dispatcher().runTickQueue();
    EXPECT_EQ(calls, (Calls{"tick10:1", "tick20:1", "tick30:1", "tick10:2", "tick20:2", "tick30:2"}));
    // The listener sets are static and outlive the test, so each test removes what it added.
    for (std::uint64_t id : ids) {
        Channel::tickListeners.removeListener(id);
        Channel::drawListeners.removeListener(id);
    }
}

// One draw queue holds events of three types in global trigger order, so A's second event (value
// 4) comes after C's event, not next to A's first.
TEST_F(EventChannelTest, OrderHoldsAcrossEventTypes)
{
    using A = ThreadEventListeners<TestEvent<2>>;
    using B = ThreadEventListeners<TestEvent<3>>;
    using C = ThreadEventListeners<TestEvent<4>>;
    A::addDrawListener(1, [this](TestEvent<2>& e) { calls.push_back(tag("steps", e.value)); });
    B::addDrawListener(1, [this](TestEvent<3>& e) { calls.push_back(tag("energy", e.value)); });
    C::addDrawListener(1, [this](TestEvent<4>& e) { calls.push_back(tag("turn", e.value)); });
    A::trigger({1});
    B::trigger({2});
    C::trigger({3});
    A::trigger({4});
    dispatcher().runDrawQueue();
    EXPECT_EQ(calls, (Calls{"steps:1", "energy:2", "turn:3", "steps:4"}));
    A::drawListeners.removeListener(1);
    B::drawListeners.removeListener(1);
    C::drawListeners.removeListener(1);
}

// Immediate listeners run synchronously inside trigger. After the removal, trigger({10}) reaches
// nobody and calls keeps its single entry.
TEST_F(EventChannelTest, ImmediateListenersRunInsideTrigger)
{
    using Channel = ThreadEventListeners<TestEvent<5>>;
    Channel::addImmediateListener(7, [this](TestEvent<5>& e) { calls.push_back(tag("now", e.value)); });
    Channel::trigger({9});
    EXPECT_EQ(calls, (Calls{"now:9"}));
    Channel::immediateListeners.removeListener(7);
    Channel::trigger({10});
    EXPECT_EQ(calls, (Calls{"now:9"}));
}

// The event is queued before any listener exists, yet the draw listener added afterwards still
// hears it, so draw listeners are looked up at delivery. The immediate listener added later never
// sees value 1. After both removals, event 2 reaches nobody.
TEST_F(EventChannelTest, ListenersAddedBetweenTriggerAndDeliveryHearTheQueuedEventOnly)
{
    using Channel = ThreadEventListeners<TestEvent<6>>;
    Channel::trigger({1});
    Channel::addDrawListener(1, [this](TestEvent<6>& e) { calls.push_back(tag("draw", e.value)); });
    Channel::addImmediateListener(1, [this](TestEvent<6>& e) { calls.push_back(tag("immediate", e.value)); });
    dispatcher().runDrawQueue();
    EXPECT_EQ(calls, (Calls{"draw:1"})); // the immediate delivery was already over
    Channel::drawListeners.removeListener(1);
    Channel::immediateListeners.removeListener(1);
    Channel::trigger({2});
    dispatcher().runDrawQueue();
    EXPECT_EQ(calls, (Calls{"draw:1"}));
}

// Pending changes before one delivery, and who hears it.
struct ChangeCase {
    // Shown by SCOPED_TRACE so a failing case can be identified.
    const char* name;
    std::vector<std::pair<char, int>> changes; // 'a' add callback n, 'r' remove
    // Callback names heard by the single delivery, in order.
    Calls expected;
};

// Each case queues one event and then applies its changes to owner 5 before the draw queue runs.
// The changes take effect in sequence, e.g. {a1, r, a2} leaves only callback 2, which then hears
// the event.
TEST_F(EventChannelTest, QueuedAddsAndRemovalsApplyInOrderBeforeTheDelivery)
{
    const ChangeCase cases[] = {
        {"second add replaces the first", {{'a', 1}, {'a', 2}}, {"cb2"}},
        {"remove then add gives a fresh listener", {{'a', 1}, {'r', 0}, {'a', 2}}, {"cb2"}},
        {"add then remove leaves nothing", {{'a', 1}, {'r', 0}}, {}},
        {"remove without any add changes nothing", {{'r', 0}}, {}},
    };
    using Channel = ThreadEventListeners<TestEvent<7>>;
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        Channel::trigger({0});
        for (auto [kind, n] : c.changes) {
            if (kind == 'a')
                Channel::addDrawListener(5, [this, n](TestEvent<7>&) { calls.push_back("cb" + std::to_string(n)); });
            else
                Channel::drawListeners.removeListener(5);
        }
        dispatcher().runDrawQueue();
        EXPECT_EQ(calls, c.expected);
        // Running the queue must consume every pending add and removal.
        EXPECT_EQ(Channel::drawListeners.pendingChangeCount(), 0u);
        // Cleanup before the next case: a removal followed by one more trigger and draw pass must
        // leave the set empty.
        Channel::drawListeners.removeListener(5);
        Channel::trigger({0});
        dispatcher().runDrawQueue();
        EXPECT_EQ(Channel::drawListeners.listenerCount(), 0u);
    }
    // Only the draw queue ran inside the loop, so the tick queue is drained here.
    dispatcher().runTickQueue();
}

// Traced outcome: o2 removing itself still finishes its own call ("o2-finished"). o3 removing o4,
// which comes later, stops o4 within the same event 1. Removing o1, which was already called, only
// affects event 2, so event 2 reaches o3 alone and one listener remains.
TEST_F(EventChannelTest, RemovalsDuringDeliveryStopLaterCallsOnly)
{
    using Channel = ThreadEventListeners<TestEvent<8>>;
    // Owner 2 removes itself; owner 3 removes owner 4 (later) and owner 1 (earlier).
    Channel::addDrawListener(1, [this](TestEvent<8>& e) { calls.push_back(tag("o1", e.value)); });
    Channel::addDrawListener(2, [this](TestEvent<8>& e) {
        calls.push_back(tag("o2", e.value));
        Channel::drawListeners.removeListener(2);
        calls.push_back("o2-finished");
    });
    Channel::addDrawListener(3, [this](TestEvent<8>& e) {
        calls.push_back(tag("o3", e.value));
        if (e.value == 1) {
            Channel::drawListeners.removeListener(4);
            Channel::drawListeners.removeListener(1);
        }
    });
    Channel::addDrawListener(4, [this](TestEvent<8>& e) { calls.push_back(tag("o4", e.value)); });
    Channel::trigger({1});
    Channel::trigger({2});
    dispatcher().runDrawQueue();
    EXPECT_EQ(calls, (Calls{"o1:1", "o2:1", "o2-finished", "o3:1", "o3:2"}));
    EXPECT_EQ(Channel::drawListeners.listenerCount(), 1u);
    Channel::drawListeners.removeListener(3);
}

// A trigger made inside a draw callback is queued behind the running pass. The first runDrawQueue
// delivers event 1 to a and b, and event 2 waits for the second run.
TEST_F(EventChannelTest, ACallbackMayTriggerItsOwnTypeWhichArrivesInTheNextPass)
{
    using Channel = ThreadEventListeners<TestEvent<9>>;
    Channel::addDrawListener(1, [this](TestEvent<9>& e) {
        calls.push_back(tag("a", e.value));
        if (e.value == 1)
            Channel::trigger({2});
    });
    Channel::addDrawListener(2, [this](TestEvent<9>& e) { calls.push_back(tag("b", e.value)); });
    Channel::trigger({1});
    dispatcher().runDrawQueue();
    EXPECT_EQ(calls, (Calls{"a:1", "b:1"}));
    dispatcher().runDrawQueue();
    EXPECT_EQ(calls, (Calls{"a:1", "b:1", "a:2", "b:2"}));
    Channel::drawListeners.removeListener(1);
    Channel::drawListeners.removeListener(2);
}

// Events 1 and 2 run through both queues with no listener and are dropped. The listener added
// afterwards does not get them replayed.
TEST_F(EventChannelTest, ATriggerWithoutListenersStillQueuesAndDropsItsEvent)
{
    using Channel = ThreadEventListeners<TestEvent<10>>;
    Channel::trigger({1});
    Channel::trigger({2});
    dispatcher().runTickQueue();
    dispatcher().runDrawQueue();
    // A listener added now hears only later events.
    Channel::addDrawListener(1, [this](TestEvent<10>& e) { calls.push_back(tag("late", e.value)); });
    Channel::trigger({3});
    dispatcher().runDrawQueue();
    EXPECT_EQ(calls, (Calls{"late:3"}));
    Channel::drawListeners.removeListener(1);
}

// Listener ids grow with construction order. When managed leaves its scope, its unregister
// callbacks run in the order they were pushed, each given managed.id. unregistered[0] is pushed
// inside the scope, so entries 1 and 2 come from the destruction.
TEST_F(EventChannelTest, EventListenerOwnersTakeGrowingIds)
{
    VQ::EventListener first;
    VQ::EventListener second;
    EXPECT_LT(first.id, second.id);
    std::vector<std::uint64_t> unregistered;
    {
        VQ::ManagedEventListener managed;
        managed.unregisterCallbacks.push_back([&](std::uint64_t& id) { unregistered.push_back(id); });
        managed.unregisterCallbacks.push_back([&](std::uint64_t& id) { unregistered.push_back(id + 1000); });
        unregistered.push_back(managed.id); // expected order reference
    }
    ASSERT_EQ(unregistered.size(), 3u);
    EXPECT_EQ(unregistered[1], unregistered[0]);
    EXPECT_EQ(unregistered[2], unregistered[0] + 1000);
}

// EXPECT_EXIT runs the block in a child process, so the fatal exit cannot end the test binary. The
// guard on value 0 makes the nested trigger({1}) the one expected to abort with exit code 1 and
// the given message.
TEST(EventChannelDeathTest, AnImmediateListenerTriggeringItsOwnTypeIsFatal)
{
    using Channel = ThreadEventListeners<TestEvent<11>>;
    EXPECT_EXIT(
        {
            Channel::addImmediateListener(1, [](TestEvent<11>& e) {
                if (e.value == 0)
                    Channel::trigger({1});
            });
            Channel::trigger({0});
        },
        ::testing::ExitedWithCode(1), "ThreadEventListeners: an immediate listener triggered its own event type");
}

// A handshake keeps the callback spinning until the remover thread has started. removeListener(1)
// must block until that running call returns, which the remover checks through callbackFinished.
// Afterwards trigger({2}) reaches nobody, so callCount stays 1.
TEST_F(EventChannelTest, RemovalFromAnotherThreadWaitsForTheRunningCallback)
{
    using Channel = ThreadEventListeners<TestEvent<12>>;
    std::atomic<bool> inCallback{false};
    std::atomic<bool> release{false};
    std::atomic<bool> callbackFinished{false};
    std::atomic<int> callCount{0};
    Channel::addDrawListener(1, [&](TestEvent<12>&) {
        callCount.fetch_add(1);
        inCallback.store(true);
        while (!release.load())
            std::this_thread::yield();
        // The callback adds and removes listeners of its own set while the
        // remover waits: this must not deadlock.
        Channel::addDrawListener(99, [](TestEvent<12>&) {});
        Channel::drawListeners.removeListener(99);
        callbackFinished.store(true);
    });
    Channel::trigger({1});
    // This thread takes the draw thread's role while the test thread coordinates the others.
    std::thread draw([] { dispatcher().runDrawQueue(); });
    while (!inCallback.load())
        std::this_thread::yield();
    std::atomic<bool> removerStarted{false};
    std::thread remover([&] {
        removerStarted.store(true);
        Channel::drawListeners.removeListener(1);
        // Returning means the running call has finished.
        EXPECT_TRUE(callbackFinished.load());
    });
    // The callback is let go only once the removal is under way; the remover
    // checks that it came back after the callback had finished.
    while (!removerStarted.load())
        std::this_thread::yield();
    release.store(true);
    remover.join();
    draw.join();
    Channel::trigger({2});
    dispatcher().runDrawQueue();
    EXPECT_EQ(callCount.load(), 1);
}

// Two threads trigger 300 events each while a third adds and removes other owners' immediate
// listeners. Owner 1 must hear exactly 600 calls, none lost and none doubled.
TEST_F(EventChannelTest, TwoThreadsTriggeringOneTypeWhileListenersChange)
{
    using Channel = ThreadEventListeners<TestEvent<13>>;
    std::atomic<int> heard{0};
    Channel::addImmediateListener(1, [&](TestEvent<13>&) { heard.fetch_add(1); });
    constexpr int perThread = 300;
    auto triggerMany = [] {
        for (int i = 0; i < perThread; ++i)
            Channel::trigger({i});
    };
    std::thread a(triggerMany);
    std::thread b(triggerMany);
    std::thread churn([] {
        for (int i = 0; i < perThread; ++i) {
            // Ids from 1000 up never collide with owner 1, so the churn cannot remove the counting
            // listener.
            Channel::addImmediateListener(1000 + i, [](TestEvent<13>&) {});
            Channel::immediateListeners.removeListener(1000 + i);
        }
    });
    a.join();
    b.join();
    churn.join();
    EXPECT_EQ(heard.load(), 2 * perThread);
    Channel::immediateListeners.removeListener(1);
    // Drains whatever the 600 triggers left on either queue before the next test.
    dispatcher().runTickQueue();
    dispatcher().runDrawQueue();
}

TEST_F(EventChannelTest, EventsTriggeredOnManyThreadsAllArriveOnTheDrawThread)
{
    using Channel = ThreadEventListeners<TestEvent<14>>;
    // Only the draw callback writes to seen, and the test reads it after draw.join(), so it needs
    // no lock.
    std::vector<int> seen; // draw thread only
    Channel::addDrawListener(1, [&](TestEvent<14>& e) { seen.push_back(e.value); });
    std::atomic<bool> stop{false};
    // Loops over the draw queue until stop is set, then makes one final pass to deliver events
    // queued after the last looped pass.
    std::thread draw([&] {
        while (!stop.load())
            dispatcher().runDrawQueue();
        dispatcher().runDrawQueue();
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back([p] {
            for (int i = 0; i < 200; ++i)
                Channel::trigger({p * 1000 + i});
        });
    for (auto& t : producers)
        t.join();
    stop.store(true);
    draw.join();
    ASSERT_EQ(seen.size(), 600u);
    // Per producer, trigger order holds.
    int last[3] = {-1, -1, -1};
    for (int v : seen) {
        // Values are p*1000+i with i below 200, so v/1000 gives the producer and v%1000 its index;
        // e.g. 2005 is producer 2, event 5. Each producer's indices must rise strictly.
        EXPECT_GT(v % 1000, last[v / 1000]);
        last[v / 1000] = v % 1000;
    }
    Channel::drawListeners.removeListener(1);
    dispatcher().runTickQueue();
}

} // namespace

// The tick/draw work queues and the draw-list queue: order, work posted while
// a queue runs, batches, and the draw thread's immediate runs. Several tests
// use real threads and run under ThreadSanitizer.
#include "engine/core/DrawListQueue.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using VQ::DrawListQueue;
using VQ::EventDispatcher;

// Collects labels from whatever thread runs the work. The mutex covers both add and take. take
// hands back everything since the last take and leaves the list empty, so each check sees one pass
// only.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> calls;
    void add(std::string s)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(s));
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
};

// Both queues of the dispatcher behave alike; every case runs on each.
struct QueueSide {
    const char* name;
    // Member-function pointers let one test body drive either queue, called as
    // (dispatcher.*side.post)(work).
    void (EventDispatcher::*post)(EventDispatcher::Work);
    void (EventDispatcher::*run)();
};
const QueueSide sides[] = {
    {"tick", &EventDispatcher::postTick, &EventDispatcher::runTickQueue},
    {"draw", &EventDispatcher::postDraw, &EventDispatcher::runDrawQueue},
};

TEST(EventDispatcherTest, RunsPostedWorkInOrderAndWorkPostedWhileRunningInTheNextPass)
{
    for (const QueueSide& side : sides) {
        SCOPED_TRACE(side.name);
        EventDispatcher dispatcher;
        Recorder recorder;
        // i is captured by value so that each piece keeps its own number after the loop moves on.
        for (int i = 0; i < 3; ++i)
            (dispatcher.*side.post)([&, i] {
                recorder.add("w" + std::to_string(i));
                if (i == 1)
                    (dispatcher.*side.post)([&] { recorder.add("posted-by-w1"); });
            });
        (dispatcher.*side.run)();
        EXPECT_EQ(recorder.take(), (std::vector<std::string>{"w0", "w1", "w2"}));
        (dispatcher.*side.run)();
        EXPECT_EQ(recorder.take(), (std::vector<std::string>{"posted-by-w1"}));
        (dispatcher.*side.run)();
        EXPECT_TRUE(recorder.take().empty());
    }
}

TEST(EventDispatcherTest, TheTwoQueuesAreSeparate)
{
    EventDispatcher dispatcher;
    Recorder recorder;
    dispatcher.postTick([&] { recorder.add("tick"); });
    dispatcher.postDraw([&] { recorder.add("draw"); });
    // Running one queue leaves the other queue's work in place.
    dispatcher.runDrawQueue();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"draw"}));
    dispatcher.runTickQueue();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"tick"}));
}

TEST(EventDispatcherTest, AnEmptyFunctionRaisesAndTheQueueIsEmptiedAnyway)
{
    EventDispatcher dispatcher;
    int runs = 0;
    dispatcher.postTick(EventDispatcher::Work{});
    dispatcher.postTick([&] { ++runs; });
    // The empty Work throws bad_function_call out of the run. The next run finds nothing, so the
    // piece posted after the empty one was dropped with that pass, and runs stays 0.
    EXPECT_THROW(dispatcher.runTickQueue(), std::bad_function_call);
    dispatcher.runTickQueue();
    EXPECT_EQ(runs, 0);
}

// Four producers post at the same time while one consumer keeps running the queue. Each producer's
// pieces must run in that producer's own order; the interleaving across producers is free.
TEST(EventDispatcherThreadTest, PostsFromManyThreadsKeepEachProducersOrder)
{
    EventDispatcher dispatcher;
    constexpr int producers = 4;
    constexpr int perProducer = 500;
    std::vector<std::vector<int>> seen(producers);
    std::atomic<bool> done{false};
    // The consumer runs passes until done, then one more. done is set only after every producer
    // has joined, so that last pass drains all work still queued. seen is written only on this
    // thread and read after join.
    std::thread consumer([&] {
        while (!done.load())
            dispatcher.runDrawQueue();
        dispatcher.runDrawQueue();
    });
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                dispatcher.postDraw([&, p, i] { seen[p].push_back(i); });
        });
    for (auto& t : threads)
        t.join();
    done.store(true);
    consumer.join();
    for (int p = 0; p < producers; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(perProducer));
        for (int i = 0; i < perProducer; ++i)
            EXPECT_EQ(seen[p][i], i);
    }
}

TEST(DrawListQueueTest, BatchesRunInFlushOrderAndAnEmptyFlushAddsAnEmptyBatch)
{
    // The thread-identity test finds every thread number nonzero, so 0 matches no thread here and
    // every push is queued rather than run.
    std::atomic<std::uint32_t> drawThread{0};
    DrawListQueue queue(drawThread);
    Recorder recorder;
    queue.push([&] { recorder.add("a1"); });
    queue.push([&] { recorder.add("a2"); });
    // push adds to the open batch, flush closes it, and run executes the closed batches in flush
    // order. The second flush closes an empty batch, which runs nothing.
    queue.flush();
    queue.flush(); // empty batch
    queue.push([&] { recorder.add("b1"); });
    queue.flush();
    queue.push([&] { recorder.add("open"); }); // not flushed: stays pending
    queue.run();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"a1", "a2", "b1"}));
    // A second run without a flush finds no closed batch, so "open" stays put until the flush
    // below.
    queue.run();
    EXPECT_TRUE(recorder.take().empty());
    queue.flush();
    queue.run();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"open"}));
}

TEST(DrawListQueueTest, UntilTheDrawThreadRecordedItselfEveryPushIsQueued)
{
    // Until the draw thread stores its id the slot holds 0, so push queues the work and
    // onDrawThread is false.
    std::atomic<std::uint32_t> drawThread{0};
    DrawListQueue queue(drawThread);
    int runs = 0;
    queue.push([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(queue.onDrawThread());
}

TEST(DrawListQueueTest, APushOnTheDrawThreadRunsAtOnceAlsoFromInsideRun)
{
    // Recording this thread as the draw thread makes push run its work at once; append still joins
    // the open batch.
    std::atomic<std::uint32_t> drawThread{VQ::currentThreadId()};
    DrawListQueue queue(drawThread);
    Recorder recorder;
    queue.push([&] { recorder.add("immediate"); });
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"immediate"}));

    queue.append([&] {
        recorder.add("batched");
        // Inside run, push still runs at once, so its label follows "batched" in the same pass.
        // append's piece needs another flush and run.
        queue.push([&] { recorder.add("pushed-inside-run"); });
        queue.append([&] { recorder.add("appended-inside-run"); });
    });
    queue.flush();
    queue.run();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"batched", "pushed-inside-run"}));
    queue.flush();
    queue.run();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"appended-inside-run"}));
}

TEST(DrawListQueueThreadTest, WorkFromAnotherThreadRunsOnTheDrawThreadInPostingOrder)
{
    std::atomic<std::uint32_t> drawThread{0};
    DrawListQueue queue(drawThread);
    std::vector<int> ran; // draw thread only
    std::atomic<bool> producerDone{false};
    std::atomic<bool> stop{false};
    std::atomic<int> wrongThread{0};
    std::uint32_t drawId = 0;
    // The draw thread records its id before its first run. Pushes made earlier are simply queued,
    // since the producer is never the draw thread. ran is touched only by the draw thread and read
    // after join.
    std::thread draw([&] {
        drawId = VQ::currentThreadId();
        drawThread.store(drawId);
        while (!stop.load())
            queue.run();
        queue.run();
    });
    std::thread producer([&] {
        for (int i = 0; i < 300; ++i) {
            queue.push([&, i] {
                if (VQ::currentThreadId() != drawThread.load())
                    wrongThread.fetch_add(1);
                ran.push_back(i);
            });
            // A batch closes every ten pushes. 300 is a multiple of ten, so the last push (i =
            // 299) is flushed too, and the final run after stop picks it up.
            if (i % 10 == 9)
                queue.flush();
        }
        producerDone.store(true);
    });
    producer.join();
    stop.store(true);
    draw.join();
    EXPECT_EQ(wrongThread.load(), 0);
    ASSERT_EQ(ran.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(ran[i], i);
}

// As the graphics engine's queue is used: several threads add work while
// the draw thread itself closes the batches and runs them. Every piece of
// work runs once, on the draw thread, in the order its producer added it.
// The producers add through push (off the draw thread, a push joins the open
// batch) and through append, half each.
TEST(DrawListQueueThreadTest, ProducersAddWhileTheDrawThreadFlushesAndRuns)
{
    constexpr int producers = 4;
    constexpr int perProducer = 2000;
    constexpr int total = producers * perProducer;
    std::atomic<std::uint32_t> drawThread{0};
    DrawListQueue queue(drawThread);
    std::vector<std::vector<int>> ran(producers); // draw thread only
    std::atomic<int> runs{0};
    std::atomic<int> wrongThread{0};
    // The draw thread itself flushes before each run, so work from the producers lands in batches
    // it closes. It stops once all 8000 pieces (4 × 2000) have run.
    std::thread draw([&] {
        drawThread.store(VQ::currentThreadId());
        // Until every piece has run, or a deadline that only a lost piece of
        // work reaches (the checks below then say which).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (runs.load() < total && std::chrono::steady_clock::now() < deadline) {
            queue.flush();
            queue.run();
        }
    });
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                DrawListQueue::Work work = [&, p, i] {
                    if (VQ::currentThreadId() != drawThread.load())
                        wrongThread.fetch_add(1);
                    ran[p].push_back(i);
                    runs.fetch_add(1);
                };
                if (p % 2 == 0)
                    queue.push(work);
                else
                    queue.append(work);
            }
        });
    for (auto& t : threads)
        t.join();
    // The producers are joined first. The draw thread ends on its own once the count reaches
    // total, or at the deadline.
    draw.join();
    EXPECT_EQ(runs.load(), total);
    EXPECT_EQ(wrongThread.load(), 0);
    for (int p = 0; p < producers; ++p) {
        SCOPED_TRACE(p);
        ASSERT_EQ(ran[p].size(), static_cast<std::size_t>(perProducer));
        for (int i = 0; i < perProducer; ++i)
            ASSERT_EQ(ran[p][i], i);
    }
}

// Eight threads each take a thread number and 1000 object ids at the same time. Each thread's ids
// must rise. Sorting all 8000 and finding no equal neighbours shows that no id was handed out
// twice.
TEST(ThreadIdentityThreadTest, ThreadNumbersAndOwnerIdsAreUnique)
{
    constexpr int threads = 8;
    constexpr int idsEach = 1000;
    std::vector<std::uint32_t> threadIds(threads);
    std::vector<std::vector<std::uint64_t>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            threadIds[t] = VQ::currentThreadId();
            for (int i = 0; i < idsEach; ++i)
                ids[t].push_back(VQ::takeObjectId());
        });
    for (auto& w : workers)
        w.join();
    std::vector<std::uint64_t> all;
    for (auto& v : ids) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())); // ids grow with creation
        all.insert(all.end(), v.begin(), v.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    std::sort(threadIds.begin(), threadIds.end());
    EXPECT_EQ(std::adjacent_find(threadIds.begin(), threadIds.end()), threadIds.end());
    // After sorting, front is the smallest number, so a nonzero front means every worker's number
    // is nonzero. The test thread's number is checked as well.
    EXPECT_NE(threadIds.front(), 0u);
    EXPECT_NE(VQ::currentThreadId(), 0u);
}

} // namespace

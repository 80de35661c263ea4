// The IO thread: queued objects load in order on the worker, failures and
// exceptions give state 3, released objects are skipped, and jobs still
// queued when the engine stops are dropped unrun.
#include "engine/core/IOEngine.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using VQ::IOEngine;
using VQ::IOObject;
using namespace std::chrono_literals;

// Loads run on the worker thread while the test reads from the main thread, so both the append and
// the snapshot take the mutex.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> loads;
    void add(const std::string& s)
    {
        std::lock_guard lock(mutex);
        loads.push_back(s);
    }
    std::vector<std::string> copy()
    {
        std::lock_guard lock(mutex);
        return loads;
    }
};

enum class Outcome { Succeed, Fail, ThrowStandard, ThrowOther };

// load records the name and which thread it ran on, then succeeds, fails or throws as configured.
// The loadThread value is -1 until loaded, 0 on the main thread and 1 on any other.
class TestObject : public IOObject {
public:
    TestObject(std::string nameIn, Outcome outcomeIn, Journal& journalIn)
        : name(std::move(nameIn)), outcome(outcomeIn), journal(journalIn)
    {
    }
    bool load() override
    {
        journal.add(name);
        loadThread.store(std::this_thread::get_id() == mainThread ? 0 : 1);
        switch (outcome) {
        case Outcome::Succeed: return true;
        case Outcome::Fail: return false;
        case Outcome::ThrowStandard: throw std::runtime_error("font file is truncated");
        case Outcome::ThrowOther: throw 7;
        }
        // Reached for no listed enumerator; it keeps every path returning a value.
        return false;
    }
    const std::string name;
    const Outcome outcome;
    Journal& journal;
    std::atomic<int> loadThread{-1};
    // Initialised during static initialisation, which runs on the main thread before any test
    // starts.
    static inline std::thread::id mainThread = std::this_thread::get_id();
};

std::mutex logMutex;
std::vector<std::string> logLines;
// The observer may be called from the worker thread, so appends are serialised.
void recordLog(int, const char* line)
{
    std::lock_guard lock(logMutex);
    logLines.emplace_back(line);
}

// Both a std::exception and a thrown int become Failed, and the worker goes on to the next object:
// "good-after" still loads. The standard exception's message must reach the log.
TEST(IOEngineThreadTest, QueuedObjectsLoadInOrderOnTheWorkerWithTheirStates)
{
    struct Case {
        const char* name;
        Outcome outcome;
        std::int32_t state;
    };
    const Case cases[] = {
        {"good", Outcome::Succeed, IOObject::Loaded},
        {"bad", Outcome::Fail, IOObject::Failed},
        {"throws", Outcome::ThrowStandard, IOObject::Failed},
        {"throws-other", Outcome::ThrowOther, IOObject::Failed},
        {"good-after", Outcome::Succeed, IOObject::Loaded},
    };
    VQ::setLogObserver(recordLog);
    Journal journal;
    IOEngine engine;
    std::vector<std::shared_ptr<TestObject>> objects;
    for (const Case& c : cases) {
        auto object = std::make_shared<TestObject>(c.name, c.outcome, journal);
        EXPECT_EQ(object->getLoadState(), IOObject::NotQueued);
        engine.queueLoad(object);
        objects.push_back(object);
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(objects[i]->waitUntilDone(30s), cases[i].state);
        EXPECT_EQ(objects[i]->loadThread.load(), 1);
    }
    EXPECT_EQ(journal.copy(), (std::vector<std::string>{"good", "bad", "throws", "throws-other", "good-after"}));
    VQ::setLogObserver(nullptr);
    // The observer is removed first; the lock then guards against a write still in flight from the
    // worker.
    std::lock_guard lock(logMutex);
    bool logged = false;
    for (const auto& line : logLines)
        logged = logged || line.find("font file is truncated") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The blocker keeps the worker busy, so the object cannot have been loaded when checked. Loading
// must therefore be set by queueLoad itself, on the calling thread.
TEST(IOEngineThreadTest, QueueingMarksTheObjectLoading)
{
    Journal journal;
    auto object = std::make_shared<TestObject>("x", Outcome::Succeed, journal);
    std::shared_ptr<TestObject> blocker;
    std::atomic<bool> release{false};
    class Blocker : public IOObject {
    public:
        explicit Blocker(std::atomic<bool>& r) : releaseFlag(r) {}
        bool load() override
        {
            while (!releaseFlag.load())
                std::this_thread::sleep_for(1ms);
            return true;
        }
        std::atomic<bool>& releaseFlag;
    };
    IOEngine engine;
    auto block = std::make_shared<Blocker>(release);
    engine.queueLoad(block);
    engine.queueLoad(object);
    EXPECT_EQ(object->getLoadState(), IOObject::Loading);
    release.store(true);
    EXPECT_EQ(object->waitUntilDone(30s), IOObject::Loaded);
}

// While the gate holds the worker, the test drops its only handle to "dropped". Its absence from
// the journal shows the queue does not keep objects alive, while "kept" still loads after it.
TEST(IOEngineThreadTest, AReleasedObjectIsSkippedAndTheRestStillLoad)
{
    Journal journal;
    std::atomic<bool> release{false};
    class Gate : public IOObject {
    public:
        explicit Gate(std::atomic<bool>& r) : releaseFlag(r) {}
        bool load() override
        {
            while (!releaseFlag.load())
                std::this_thread::sleep_for(1ms);
            return true;
        }
        std::atomic<bool>& releaseFlag;
    };
    IOEngine engine;
    auto gate = std::make_shared<Gate>(release);
    engine.queueLoad(gate);
    auto dropped = std::make_shared<TestObject>("dropped", Outcome::Succeed, journal);
    auto kept = std::make_shared<TestObject>("kept", Outcome::Succeed, journal);
    engine.queueLoad(dropped);
    engine.queueLoad(kept);
    dropped.reset();
    release.store(true);
    EXPECT_EQ(kept->waitUntilDone(30s), IOObject::Loaded);
    EXPECT_EQ(journal.copy(), (std::vector<std::string>{"kept"}));
}

// The gate is held inside load until stopping has begun. The object queued behind it must never
// run and keeps the Loading state that queueLoad gave it.
TEST(IOEngineThreadTest, JobsStillQueuedAtStopAreDroppedUnrun)
{
    Journal journal;
    std::atomic<bool> inLoad{false};
    std::atomic<bool> release{false};
    class Gate : public IOObject {
    public:
        Gate(std::atomic<bool>& in, std::atomic<bool>& r) : entered(in), releaseFlag(r) {}
        bool load() override
        {
            entered.store(true);
            while (!releaseFlag.load())
                std::this_thread::sleep_for(1ms);
            return true;
        }
        std::atomic<bool>& entered;
        std::atomic<bool>& releaseFlag;
    };
    auto gate = std::make_shared<Gate>(inLoad, release);
    auto waiting = std::make_shared<TestObject>("never", Outcome::Succeed, journal);
    std::thread releaser;
    {
        IOEngine engine;
        engine.queueLoad(gate);
        engine.queueLoad(waiting);
        while (!inLoad.load())
            std::this_thread::sleep_for(1ms);
        // The running load is let go once the engine is stopping, which is
        // when a load queued then fails at once. The engine lives until
        // then: its destructor waits for that load.
        releaser = std::thread([&engine, &release] {
            // A probe that comes back Failed at once shows the engine has started stopping. Only
            // then is the gate released, so the waiting job cannot have been started before the
            // stop.
            for (;;) {
                auto probe = std::make_shared<IOObject>();
                engine.queueLoad(probe);
                if (probe->getLoadState() == IOObject::Failed)
                    break;
                std::this_thread::yield();
            }
            release.store(true);
        });
        // The destructor stops the worker; the running load finishes first.
    }
    // Joined after the engine's scope closes, because the destructor waits for the gate, which
    // only the releaser lets go.
    releaser.join();
    EXPECT_EQ(gate->getLoadState(), IOObject::Loaded);
    EXPECT_EQ(waiting->getLoadState(), IOObject::Loading);
    EXPECT_TRUE(journal.copy().empty());
}

// Shutdown stops the IO thread while the engine object keeps it: a load
// queued afterwards is marked failed at once instead of waiting forever.
TEST(IOEngineThreadTest, StopWaitsForTheRunningLoadAndLaterLoadsFail)
{
    Journal journal;
    IOEngine engine;
    auto first = std::make_shared<TestObject>("first", Outcome::Succeed, journal);
    engine.queueLoad(first);
    EXPECT_EQ(first->waitUntilDone(30s), IOObject::Loaded);
    // A second stop must return without effect.
    engine.stop();
    engine.stop();
    auto late = std::make_shared<TestObject>("late", Outcome::Succeed, journal);
    engine.queueLoad(late);
    // After stop, queueLoad marks the object Failed before returning, and its load never runs.
    EXPECT_EQ(late->getLoadState(), IOObject::Failed);
    EXPECT_EQ(journal.copy(), std::vector<std::string>{"first"});
}

} // namespace

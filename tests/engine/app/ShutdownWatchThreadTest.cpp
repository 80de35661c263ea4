// The bound on the end of a run: a thread that never finishes what it is
// doing (here a tick pass or a load held on purpose) cannot hold the quit.
// The watch names the thread and what it was doing, then ends the process.
// A thread writing a save is waited for longer, up to a bound of its own.
#include "engine/app/GameThread.h"
#include "engine/app/ShutdownWatch.h"
#include "engine/core/IOEngine.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadActivity.h"
#include "engine/core/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::mutex linesMutex;
std::vector<std::string> lines; // guarded by linesMutex

void collectLines(int, const char* line)
{
    std::lock_guard lock(linesMutex);
    lines.emplace_back(line);
}

std::vector<std::string> collected()
{
    std::lock_guard lock(linesMutex);
    return lines;
}

// An IO object whose load waits until it is let go.
class HeldLoad : public VQ::IOObject {
public:
    explicit HeldLoad(std::shared_future<void> letGoIn) : letGo(std::move(letGoIn)) {}
    bool load() override
    {
        const VQ::ActivityNote note("loading the font fonts/Held/Held.otf");
        started.set_value();
        letGo.wait();
        return true;
    }
    std::promise<void> started;
    std::shared_future<void> letGo;
};

// A thread of the engine held in the middle of its work, and how the end of
// a run waits for it.
struct HeldThread {
    std::uint32_t threadId = 0;
    std::function<void()> waitForIt; // returns once the thread has stopped
};

struct Case {
    const char* who;
    // Starts the thread and holds it until `letGo` is ready; returns once it is held.
    std::function<HeldThread(std::shared_future<void> letGo)> hold;
    const char* line;
};

std::vector<Case> cases()
{
    return {
        {"the tick thread",
            [](std::shared_future<void> letGo) {
                auto started = std::make_shared<std::promise<void>>();
                auto once = std::make_shared<std::atomic<bool>>(false);
                // Once let go, passes may follow until the thread is stopped.
                auto thread = std::make_shared<VQ::GameThread>([started, once, letGo](double) {
                    const VQ::ActivityNote outer("loading the game data");
                    const VQ::ActivityNote inner("reading /saves/player.fb");
                    if (!once->exchange(true))
                        started->set_value();
                    letGo.wait();
                });
                thread->setPeriod(0.0);
                thread->start();
                started->get_future().wait();
                auto holder = std::make_shared<std::shared_ptr<VQ::GameThread>>(thread);
                return HeldThread{thread->getThreadId(), [holder] { holder->reset(); }};
            },
            "MainThread: could not wait for the tick thread, busy with loading the game data: reading "
            "/saves/player.fb, for 0.3 s; ending the program without it."},
        {"the IO thread",
            [](std::shared_future<void> letGo) {
                auto io = std::make_shared<VQ::IOEngine>();
                auto load = std::make_shared<HeldLoad>(letGo);
                auto started = load->started.get_future();
                io->queueLoad(load);
                started.wait();
                return HeldThread{io->getThreadId(), [io, load] { io->stop(); }};
            },
            "MainThread: could not wait for the IO thread, busy with loading the font fonts/Held/Held.otf, for 0.3 s; "
            "ending the program without it."},
    };
}

// The watch logs one line naming the thread and what it was doing, then
// ends the run (here: lets the thread go, so that the test can go on).
TEST(ShutdownWatch, AThreadThatDoesNotFinishIsNamedWithWhatItWasDoing)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.who);
        {
            std::lock_guard lock(linesMutex);
            lines.clear();
        }
        std::promise<void> letGo;
        HeldThread held = c.hold(letGo.get_future().share());
        ASSERT_NE(held.threadId, 0u);
        VQ::setLogObserver(collectLines);
        std::promise<void> ended;
        auto endedNow = ended.get_future();
        {
            VQ::ShutdownWatch watch(300ms, [&] {
                ended.set_value();
                letGo.set_value();
            });
            watch.waitingFor(c.who, held.threadId, "its work");
            // The wait, on a thread of its own: it returns only once the
            // watch has ended it. Without the watch, the test lets the
            // thread go itself after a long while, so that it fails instead
            // of hanging.
            std::thread waiting(held.waitForIt);
            if (endedNow.wait_for(60s) != std::future_status::ready) {
                ADD_FAILURE() << "the watch did not end the wait";
                letGo.set_value();
            }
            waiting.join();
        }
        VQ::setLogObserver(nullptr);
        EXPECT_EQ(collected(), std::vector<std::string>{c.line});
    }
}

// A clock of the test's own: it stands still until the test moves it, and
// notes every time the watcher would sleep until (in milliseconds from the
// start), so that the test knows when the watch would fire without waiting
// for it. The watcher looks again every millisecond of real time.
class FakeTimer : public VQ::ShutdownWatch::Timer {
public:
    using Clock = VQ::ShutdownWatch::Clock;

    Clock::time_point now() override { return start + std::chrono::milliseconds(elapsed.load()); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, Clock::time_point due) override
    {
        {
            std::lock_guard guard(mutex);
            dues.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(due - start).count());
            noted.notify_all();
        }
        changed.wait_for(lock, 1ms);
    }
    void moveTo(long long milliseconds) { elapsed.store(milliseconds); }
    std::size_t dueCount()
    {
        std::lock_guard guard(mutex);
        return dues.size();
    }
    // The first time the watcher would sleep until, among those noted after
    // the first `skip`; -1 when none comes within a long while.
    long long nextDue(std::size_t skip)
    {
        std::unique_lock lock(mutex);
        if (!noted.wait_for(lock, 60s, [&] { return dues.size() > skip; }))
            return -1;
        return dues[skip];
    }
    // For the watch's ending: it has fired.
    void fire()
    {
        std::lock_guard guard(mutex);
        fired = true;
        noted.notify_all();
    }
    // Waits until the watcher, waiting for a thread, has gone to sleep twice
    // more, so that it has looked at the clock and at the thread once since
    // the call; false when it fired instead (or neither came in a long while).
    bool settle()
    {
        std::unique_lock lock(mutex);
        const std::size_t from = dues.size();
        return noted.wait_for(lock, 60s, [&] { return fired || dues.size() >= from + 2; }) && !fired;
    }
    bool hasFired()
    {
        std::lock_guard guard(mutex);
        return fired;
    }

private:
    const Clock::time_point start = Clock::now();
    std::atomic<long long> elapsed{0};
    std::mutex mutex;
    std::condition_variable noted;
    std::vector<long long> dues; // guarded by mutex
    bool fired = false;          // guarded by mutex
};

// The limit holds for the waits together: each wait is given what the
// waits before it left, whatever the time spent between them (the main
// thread's own work, not counted). Times in milliseconds of the fake clock;
// the limit is 3000.
TEST(ShutdownWatch, TheWaitsTogetherHaveTheLimit)
{
    struct Wait {
        long long begins;
        long long ends;          // -1: held open until the watch fires
        bool forgotten = false; // then forgotten, as after a close the game refused
    };
    const struct {
        const char* name;
        std::vector<Wait> waits;
        long long fires; // when the watch must fire
    } cases[] = {
        {"one wait", {{0, -1}}, 3000},
        {"a wait of two thirds, then one held", {{0, 2000}, {2000, -1}}, 3000},
        {"work between the waits is not counted", {{0, 2000}, {5000, -1}}, 6000},
        {"three waits", {{100, 600}, {600, 1600}, {1700, -1}}, 3200},
        {"waits forgotten count for nothing", {{0, 2000, true}, {2500, -1}}, 5500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto timer = std::make_shared<FakeTimer>();
        std::promise<void> fired;
        auto firedNow = fired.get_future();
        VQ::ShutdownWatch watch(3000ms, [&] { fired.set_value(); }, timer);
        for (std::size_t i = 0; i < c.waits.size(); ++i) {
            const Wait& w = c.waits[i];
            timer->moveTo(w.begins);
            const std::size_t before = timer->dueCount();
            watch.waitingFor("thread " + std::to_string(i), 0, "its work");
            if (w.ends >= 0) {
                timer->moveTo(w.ends);
                watch.doneWaiting();
                if (w.forgotten)
                    watch.forgetWaits();
                continue;
            }
            // The watcher, told of the held wait, sleeps until the time the
            // waits together have left; only then does it fire.
            ASSERT_EQ(timer->nextDue(before), c.fires);
            timer->moveTo(c.fires);
            ASSERT_EQ(firedNow.wait_for(60s), std::future_status::ready) << "the watch did not fire";
            EXPECT_EQ(watch.expiryLine(), "MainThread: could not wait for thread " + std::to_string(i)
                                              + ", busy with its work, for 3.0 s; ending the program without it.");
        }
    }
}

// Waits that end within the limit end nothing: the watch is gone (its
// watcher joined) before it was due.
TEST(ShutdownWatch, WaitsThatEndInTimeEndNothing)
{
    std::atomic<int> ended{0};
    {
        VQ::ShutdownWatch watch(std::chrono::milliseconds(60000), [&] { ended.fetch_add(1); });
        watch.waitingFor("the tick thread", 0, "a tick");
        auto thread = std::make_shared<VQ::GameThread>([](double) {});
        thread->start();
        thread.reset();
    }
    EXPECT_EQ(ended.load(), 0);
}

TEST(ShutdownWatch, WithoutANoteTheUsualWorkIsNamed)
{
    VQ::ShutdownWatch watch(1500ms, [] {});
    watch.waitingFor("the draw thread", 0, "a frame");
    EXPECT_EQ(watch.expiryLine(),
        "MainThread: could not wait for the draw thread, busy with a frame, for 1.5 s; ending the program without it.");
}

// What the thread the quit waits for is doing.
enum class Doing { OtherWork, WritingASave, WaitingForALock };

// A thread of the test's own standing in for the tick thread: it does what
// it is told (a save's mark and note, or a note of a wait for another copy's
// lock, made and dropped on the thread itself) until it is let go.
class StandIn {
public:
    StandIn()
    {
        thread = std::thread([this] { run(); });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return threadId != 0; });
    }
    ~StandIn()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }
    std::uint32_t id()
    {
        std::lock_guard lock(mutex);
        return threadId;
    }
    // Returns once the thread does it.
    void set(Doing what)
    {
        std::unique_lock lock(mutex);
        wanted = what;
        changed.notify_all();
        changed.wait(lock, [&] { return doing == what; });
    }

private:
    void run()
    {
        std::optional<VQ::ActivityNote> note;
        std::optional<VQ::SaveWriteMark> mark;
        std::unique_lock lock(mutex);
        threadId = VQ::currentThreadId();
        changed.notify_all();
        for (;;) {
            changed.wait(lock, [&] { return stopping || wanted != doing; });
            if (stopping)
                break;
            mark.reset();
            note.reset();
            if (wanted == Doing::WritingASave) {
                note.emplace("saving /saves/player.fb");
                mark.emplace("/saves/player.fb");
            } else if (wanted == Doing::WaitingForALock) {
                note.emplace("waiting for another copy of the game to release /saves/player.fb.lock");
            }
            doing = wanted;
            changed.notify_all();
        }
        mark.reset();
        note.reset();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t threadId = 0;         // guarded by mutex
    Doing wanted = Doing::OtherWork;    // guarded by mutex
    Doing doing = Doing::OtherWork;     // guarded by mutex
    bool stopping = false;              // guarded by mutex
    std::thread thread;
};

// The time the thread waited for spends writing a save is not counted
// against the usual limit (3000 ms of the fake clock here): a save is given
// a bound of its own (10000 ms), and once it has landed the thread has the
// rest of the usual limit to finish. A save that holds the quit past the
// usual limit is said once; a save that outlasts its bound ends the run.
// Every other wait, a wait for another copy's lock among them, keeps the
// usual limit.
TEST(ShutdownWatch, ASaveBeingWrittenIsWaitedForUpToItsOwnBound)
{
    enum Act { Does, Waits, DoneWaiting };
    struct Step {
        long long at;
        Act act;
        Doing what = Doing::OtherWork; // for Does
    };
    const std::string saveLine = "MainThread: the tick thread is still writing /saves/player.fb after 3.0 s; the quit "
                                 "waits for the save to land, up to 10.0 s.";
    const std::string lateLine = "MainThread: could not wait for the tick thread, busy with a tick, for 3.0 s; ending "
                                 "the program without it.";
    const std::string saveOutlastedLine = "MainThread: could not wait for the tick thread, busy with saving "
                                          "/saves/player.fb, for 10.0 s; ending the program without it.";
    const struct {
        const char* name;
        std::vector<Step> steps;
        long long fires; // -1: never
        std::vector<std::string> logged;
    } cases[] = {
        {"a save past the usual limit, then the thread stops in its time",
            {{0, Does, Doing::WritingASave}, {0, Waits}, {8000, Does, Doing::OtherWork}, {10999, DoneWaiting}}, -1,
            {saveLine}},
        {"work before and after a save shares the usual limit",
            {{0, Waits}, {2000, Does, Doing::WritingASave}, {9000, Does, Doing::OtherWork}}, 10000,
            {saveLine, lateLine}},
        {"a save that outlasts its bound", {{0, Does, Doing::WritingASave}, {0, Waits}}, 10000,
            {saveLine, saveOutlastedLine}},
        {"saves in two waits share their bound",
            {{0, Does, Doing::WritingASave}, {0, Waits}, {6000, Does, Doing::OtherWork}, {6500, DoneWaiting},
                {7000, Does, Doing::WritingASave}, {7000, Waits}},
            11000, {saveLine, saveOutlastedLine}},
        {"a save within the usual limit says nothing",
            {{0, Does, Doing::WritingASave}, {0, Waits}, {1000, Does, Doing::OtherWork}, {3999, DoneWaiting}}, -1, {}},
        {"a wait for another copy's lock keeps the usual limit", {{0, Does, Doing::WaitingForALock}, {0, Waits}}, 3000,
            {"MainThread: could not wait for the tick thread, busy with waiting for another copy of the game to release "
             "/saves/player.fb.lock, for 3.0 s; ending the program without it."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(linesMutex);
            lines.clear();
        }
        VQ::setLogObserver(collectLines);
        {
            StandIn thread;
            auto timer = std::make_shared<FakeTimer>();
            VQ::ShutdownWatch watch(3000ms, [&] { timer->fire(); }, timer, 10000ms);
            bool waiting = false;
            for (const Step& step : c.steps) {
                // The stretch up to the step is counted by what the thread
                // did until then; the watcher then looks at what it does now.
                timer->moveTo(step.at);
                if (waiting) {
                    ASSERT_TRUE(timer->settle()) << "fired before " << step.at;
                }
                if (step.act == Does)
                    thread.set(step.what);
                else if (step.act == Waits)
                    watch.waitingFor("the tick thread", thread.id(), "a tick");
                else
                    watch.doneWaiting();
                waiting = step.act == Waits || (waiting && step.act == Does);
                if (waiting) {
                    ASSERT_TRUE(timer->settle()) << "fired at " << step.at;
                }
            }
            if (c.fires >= 0) {
                timer->moveTo(c.fires - 1);
                ASSERT_TRUE(timer->settle()) << "fired before " << c.fires;
                timer->moveTo(c.fires);
                EXPECT_FALSE(timer->settle()) << "did not fire at " << c.fires;
                EXPECT_TRUE(timer->hasFired());
            }
        }
        VQ::setLogObserver(nullptr);
        EXPECT_EQ(collected(), c.logged);
    }
}

} // namespace

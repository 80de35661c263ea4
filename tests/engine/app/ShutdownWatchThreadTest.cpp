// The bound on the end of a run: a thread that never finishes what it is
// doing (here a tick pass or a load held on purpose) cannot hold the quit.
// The watch names the thread and what it was doing, then ends the process.
#include "engine/app/GameThread.h"
#include "engine/app/ShutdownWatch.h"
#include "engine/core/IOEngine.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadActivity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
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
                auto thread = std::make_shared<VQ::GameThread>([started, letGo](double) {
                    const VQ::ActivityNote outer("loading the game data");
                    const VQ::ActivityNote inner("reading /saves/player.fb");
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
        std::atomic<bool> ended{false};
        {
            VQ::ShutdownWatch watch(300ms, [&] {
                ended.store(true);
                letGo.set_value();
            });
            watch.waitingFor(c.who, held.threadId, "its work");
            held.waitForIt(); // returns only once the watch has ended the wait
            EXPECT_TRUE(ended.load());
        }
        VQ::setLogObserver(nullptr);
        EXPECT_EQ(collected(), std::vector<std::string>{c.line});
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

} // namespace

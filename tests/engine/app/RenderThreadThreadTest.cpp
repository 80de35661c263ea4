// The draw thread with a recording graphics engine and window surface (no
// GL): the first turn resizes before the first frame, work posted from other
// threads runs at the next frame in order, a resize gives one resize step
// with the latest size, frames are paced, and stopping ends the thread.
#include "engine/app/Engine.h"
#include "engine/core/EngineEvents.h"
#include "engine/core/Game.h"
#include "engine/app/RenderThread.h"
#include "engine/core/ThreadEventListeners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Journal {
    std::mutex mutex;
    std::vector<std::string> calls;
    void add(const std::string& s)
    {
        std::lock_guard lock(mutex);
        calls.push_back(s);
    }
    std::vector<std::string> copy()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::size_t indexOf(const std::string& s)
    {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == s)
                return i;
        return SIZE_MAX;
    }
};

Journal journal;

class RecordingGraphics : public VQ::GraphicsEngine {
public:
    void initialiseGL() override { journal.add("initialiseGL"); }
    void restoreGraphics() override
    {
        recordRenderThread();
        journal.add("restoreGraphics");
    }
    void invalidateGraphics() override {}
    void releaseGraphics() override {}
    void bindDefaultFramebuffer() override {}
    void applyViewport() override
    {
        const auto v = getViewport();
        journal.add("viewport " + std::to_string(int(v.x1)) + "x" + std::to_string(int(v.y1)));
    }
    void enableFaceCulling() override {}
    void clear() override {}
    void enableBlending() override {}
    void enableDepthTest() override {}
    void disableDepthTest() override {}
    void pushScissor(const VQ::ViewportRect&) override {}
    void popScissor() override {}
    void uploadTexture(std::uint32_t, bool, const std::uint8_t*, std::int32_t, std::int32_t, std::uint32_t) override {}
    VQ::Graphics2DRenderer& get2DRenderer() override { std::abort(); }
    VQ::Graphics3DRenderer& get3DRenderer() override { std::abort(); }
    VQ::GraphicsCapabilities& getCapabilities() override { std::abort(); }
};

class RecordingGame : public VQ::Game {
public:
    void initialise() override {}
    void update(double) override
    {
        if (updates.fetch_add(1) == 0)
            journal.add("first update");
        // A test may hold the draw thread here to change things between frames.
        if (hold.load()) {
            held.store(true);
            while (hold.load())
                std::this_thread::yield();
            held.store(false);
        }
    }
    void draw() override { draws.fetch_add(1); }
    void tick(double) override {}
    std::atomic<int> updates{0};
    std::atomic<int> draws{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
};

class RecordingSurface : public VQ::RenderSurface {
public:
    void makeContextCurrent() override { journal.add("makeContextCurrent"); }
    void loadGLEntryPoints() override { journal.add("loadGLEntryPoints"); }
    void releaseContext() override { journal.add("releaseContext"); }
    void swapBuffers() override { swaps.fetch_add(1); }
    std::atomic<int> swaps{0};
};

bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + 10s;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(RenderThreadThreadTest, FirstTurnFramesResizeAndStop)
{
    VQ::Engine& engine = VQ::Engine::instance();
    engine.eventDispatcher->runDrawQueue();
    engine.eventDispatcher->runTickQueue();
    engine.graphicsEngine = std::make_shared<RecordingGraphics>();
    auto ownedGame = std::make_unique<RecordingGame>();
    RecordingGame& game = *ownedGame;
    engine.game = std::move(ownedGame);

    using SizeChannel = VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>;
    std::atomic<int> wrongThread{0};
    SizeChannel::addDrawListener(1, [&](VQ::ScreenSizeChangedEvent& e) {
        journal.add("size " + std::to_string(int(e.width)) + "x" + std::to_string(int(e.height)));
        // On the draw thread, a hand-off runs at once.
        bool ranNow = false;
        engine.graphicsEngine->runOnRenderThread([&] { ranNow = true; });
        if (!ranNow)
            wrongThread.fetch_add(1);
    });

    // Work handed over before the draw thread started runs at its first frame.
    engine.graphicsEngine->runOnRenderThread([] { journal.add("work 1"); });
    engine.graphicsEngine->runOnRenderThread([] { journal.add("work 2"); });

    RecordingSurface surface;
    auto thread = std::make_unique<VQ::RenderThread>(surface, 1.0 / 60.0, 800, 600);
    thread->start();
    ASSERT_TRUE(waitFor([&] { return game.updates.load() >= 1; }));
    const auto calls = journal.copy();
    const std::vector<std::string> expectedStart = {"makeContextCurrent", "loadGLEntryPoints", "initialiseGL", "restoreGraphics",
        "viewport 800x600", "work 1", "work 2", "size 800x600", "first update"};
    ASSERT_GE(calls.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expectedStart.size()), expectedStart);
    EXPECT_EQ(engine.graphicsEngine->getPixelHeight(), 600);

    // Pacing: never faster than 60 frames a second. The clock is read before
    // the count: the frame after the one counted then may already be under
    // way, but the one after it starts only once that has ended, after the
    // clock was read, and the five after that each a frame's time later.
    // However late this thread reads the count, seven more frames take at
    // least five frames' time. Frames are counted until they have come, so a
    // draw thread that does not run fails rather than passes.
    const auto pacingStart = Clock::now();
    const auto startFrames = thread->getFrameCount();
    ASSERT_TRUE(waitFor([&] { return thread->getFrameCount() >= startFrames + 7; }));
    const double sevenFrames = std::chrono::duration<double>(Clock::now() - pacingStart).count();
    EXPECT_GE(sevenFrames, 5.0 / 60.0 * 0.95);
    // Every frame is swapped once (read while the thread is held, so that
    // both counts belong to the same moment).
    game.hold.store(true);
    ASSERT_TRUE(waitFor([&] { return game.held.load(); }));
    EXPECT_EQ(static_cast<std::uint64_t>(surface.swaps.load()), thread->getFrameCount());

    // Two resizes between frames give one resize step with the latest size;
    // a 0 x 0 window still resizes. Both are made while the draw thread is
    // held inside a frame, so it cannot run between them.
    thread->setFramebufferSize(1024, 768);
    thread->setFramebufferSize(0, 0);
    game.hold.store(false);
    ASSERT_TRUE(waitFor([&] { return journal.indexOf("size 0x0") != SIZE_MAX; }));
    EXPECT_EQ(journal.indexOf("size 1024x768"), SIZE_MAX);
    EXPECT_EQ(journal.indexOf("viewport 1024x768"), SIZE_MAX);
    EXPECT_NE(journal.indexOf("viewport 0x0"), SIZE_MAX);

    // Stopping ends the thread after at most the frame in progress.
    thread.reset();
    EXPECT_EQ(journal.copy().back(), "releaseContext");
    EXPECT_EQ(wrongThread.load(), 0);

    SizeChannel::drawListeners.removeListener(1);
    engine.eventDispatcher->runTickQueue();
    engine.eventDispatcher->runDrawQueue();
    engine.game.reset();
}

} // namespace

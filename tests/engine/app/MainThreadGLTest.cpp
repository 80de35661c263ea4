// The whole runtime in this process under an X server of its own: a game that
// asks for full screen and back through the process-wide flags sees the
// drawn size follow (screen size, then the configured 800 x 600 again), then
// sets the quit flag; the run ends without asking the game to close and
// shuts down in order. The quit flag is never cleared, so this file holds
// one run.
#include "engine/audio/SoundEngine.h"
#include "engine/app/Engine.h"
#include "engine/core/EngineEvents.h"
#include "engine/core/Files.h"
#include "engine/core/Game.h"
#include "engine/app/MainThread.h"
#include "engine/core/ThreadEventListeners.h"
#include "tests/game/support/ProgramHarness.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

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
};

Journal journal;
std::vector<std::string> sizes; // draw thread while running
// Whether the game raised the quit flag; the main loop, blocked in its wait
// for window events, must notice it without any event coming.
std::atomic<bool> quitRaised{false};

class SwitchingGame : public VQ::Game {
public:
    ~SwitchingGame() override { journal.add("deleted"); }
    void initialise() override
    {
        journal.add("initialise");
        using Sizes = VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>;
        Sizes::addDrawListener(getObjectId(), [this](VQ::ScreenSizeChangedEvent& e) { onSize(e); });
    }
    void windowCreated(GLFWwindow*) override { journal.add("windowCreated"); }
    bool windowCloseRequested() override
    {
        journal.add("windowCloseRequested");
        return true;
    }
    void shutdown() override
    {
        using Sizes = VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>;
        Sizes::immediateListeners.removeListener(getObjectId());
        Sizes::tickListeners.removeListener(getObjectId());
        Sizes::drawListeners.removeListener(getObjectId());
        journal.add("shutdown");
    }
    void update(double) override {}
    void draw() override {}
    void tick(double) override
    {
        const int n = ticks.fetch_add(1);
        if (n == 5) {
            VQ::fullScreen.store(true);
            VQ::fullScreenChangeRequested.store(true);
        }
        if (n == 500) // a safety net: never hang the test run
            VQ::quitRequested.store(true);
    }

    void onSize(const VQ::ScreenSizeChangedEvent& e)
    {
        const std::string size = std::to_string(int(e.width)) + "x" + std::to_string(int(e.height));
        if (!sizes.empty() && sizes.back() == size)
            return;
        sizes.push_back(size);
        if (sizes.size() == 2) {
            // Full screen reached: back to a window.
            VQ::fullScreen.store(false);
            VQ::fullScreenChangeRequested.store(true);
        } else if (sizes.size() == 3) {
            quitRaised.store(true);
            VQ::quitRequested.store(true);
        }
    }

    std::atomic<int> ticks{0};
};

TEST(MainThreadGLTest, FullScreenAndBackThenQuit)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    // An X server of the test's own: a window that other tests open on a
    // shared one takes the focus, and a full-screen window that loses it is
    // iconified.
    VQTest::PrivateXServer ownDisplay;
    char pattern[] = "/tmp/trambeo-mainthread-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    setenv("XDG_DATA_HOME", pattern, 1);

    VQ::Engine& engine = VQ::Engine::instance();
    VQ::initialiseFolders();
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    engine.graphicsEngine->initialise();
    engine.soundEngine->initialise();
    VQ::registerDefaultSettings();
    engine.game = std::make_unique<SwitchingGame>();

    VQ::MainThread mainThread;
    ASSERT_TRUE(mainThread.initialise());
    // No window event follows the quit flag: only its own wake-up ends the
    // wait. Should the run not end within a minute, the watchdog posts the
    // event the flag should have, so that the test fails rather than hangs.
    std::mutex runMutex;
    std::condition_variable runEnded;
    bool ended = false;
    bool rescued = false;
    std::thread watchdog([&] {
        std::unique_lock lock(runMutex);
        if (!runEnded.wait_for(lock, std::chrono::minutes(1), [&] { return ended; })) {
            rescued = true;
            glfwPostEmptyEvent();
        }
    });
    mainThread.run();
    {
        std::lock_guard lock(runMutex);
        ended = true;
        runEnded.notify_all();
    }
    watchdog.join();
    EXPECT_TRUE(quitRaised.load());
    EXPECT_FALSE(rescued) << "the quit flag did not wake the main loop";

    EXPECT_EQ(journal.copy(), (std::vector<std::string>{"windowCreated", "initialise", "shutdown", "deleted"}));
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0], "800x600");
    EXPECT_NE(sizes[1], "800x600"); // the monitor's current mode
    EXPECT_EQ(sizes[2], "800x600");
    EXPECT_FALSE(VQ::currentRenderThread);
    EXPECT_FALSE(engine.game);
    std::filesystem::remove_all(pattern);
}

} // namespace

// The engine object: the display-scale rule, starting the game (its tick
// thread made once, at the game's rate) and shutting down in order (the game
// told first while the tick thread still runs, then the thread stopped, then
// the game deleted).
#include "engine/audio/SoundEngine.h"
#include "engine/app/Engine.h"
#include "engine/core/Game.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(EngineTest, DisplayScaleTakesTheNearestCandidate)
{
    struct Case {
        float requested;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f},  // exact at the first candidate (1, 0, 2, 1.5)
        {1.4f, 1.5f},  // candidates 1, 0, 2, 1.5
        {1.25f, 1.5f}, // tie between 1 and 1.5 goes to the larger
        {2.2f, 2.0f},
        {2.9f, 3.0f},
        {3.0f, 3.0f},
        {0.3f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(VQ::chooseDisplayScale(c.requested), c.expected) << c.requested;
}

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

class LifecycleGame : public VQ::Game {
public:
    explicit LifecycleGame(Journal& j) : journal(j) {}
    ~LifecycleGame() override { journal.add("deleted"); }
    void initialise() override { journal.add("initialise"); }
    void shutdown() override
    {
        std::lock_guard lock(mutex);
        journal.add("shutdown");
        isShutDown = true;
    }
    void update(double) override {}
    void draw() override {}
    void tick(double elapsed) override
    {
        std::lock_guard lock(mutex);
        if (isShutDown)
            return;
        ticks.fetch_add(1);
        lastElapsed.store(elapsed);
    }
    double getTickRate() override { return 25.0; }

    Journal& journal;
    std::mutex mutex;
    bool isShutDown = false;
    std::atomic<int> ticks{0};
    std::atomic<double> lastElapsed{0.0};
};

TEST(EngineThreadTest, StartGameOnceThenShutDownInOrder)
{
    VQ::Engine& engine = VQ::Engine::instance();
    Journal journal;
    engine.game = std::make_unique<LifecycleGame>(journal);
    auto& game = static_cast<LifecycleGame&>(*engine.game);
    engine.soundEngine->initialise();

    engine.startGame();
    ASSERT_TRUE(engine.tickThread);
    const VQ::GameThread* first = engine.tickThread.get();
    EXPECT_DOUBLE_EQ(engine.tickThread->getPeriod(), 0.04);
    engine.startGame(); // initialises again, no second tick thread
    EXPECT_EQ(engine.tickThread.get(), first);

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (game.ticks.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(game.ticks.load(), 2);
    EXPECT_GE(game.lastElapsed.load(), 0.04);

    engine.shutdown();
    EXPECT_EQ(journal.copy(), (std::vector<std::string>{"initialise", "initialise", "shutdown", "deleted"}));
    EXPECT_FALSE(engine.game);
    EXPECT_FALSE(engine.tickThread);
    EXPECT_FALSE(engine.graphicsEngine);
    EXPECT_FALSE(engine.soundEngine);
    // The IO thread is stopped (the engine keeps the object) before the
    // fonts it loads are freed.
    EXPECT_TRUE(engine.ioEngine);
    EXPECT_TRUE(engine.eventDispatcher);
    // The fonts and FreeType went after the IO thread stopped.
    EXPECT_TRUE(engine.fontLibrary.getFonts().empty());
    EXPECT_FALSE(engine.fontLibrary.getFreeType());
}

} // namespace

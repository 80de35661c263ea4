// The engine routes the graphics objects' draw-thread hand-off to its
// graphics engine, and start-up connects the texture library's display scale
// to it; shutdown disconnects both. Work posted from another thread waits in
// the graphics engine's draw list (which the draw thread runs every frame),
// not in a local queue that nobody runs; after shutdown it is dropped.
#include "engine/app/Engine.h"
#include "engine/core/Game.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/TextureLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class IdleGame : public VQ::Game {
public:
    void initialise() override {}
    void update(double) override {}
    void draw() override {}
    void tick(double) override {}
};

TEST(EngineGraphicsThreadTest, WorkPostedFromAnotherThreadRunsOnTheGraphicsEnginesDrawThread)
{
    VQ::Engine& engine = VQ::Engine::instance();
    engine.game = std::make_unique<IdleGame>();
    EXPECT_FALSE(engine.graphicsConnected());
    engine.connectGraphics();
    EXPECT_TRUE(engine.graphicsConnected());

    std::atomic<int> ranOnDrawThread{0};
    std::atomic<int> ranElsewhere{0};
    std::thread tick([&] {
        EXPECT_FALSE(VQ::onRenderThread());
        VQ::postToRenderThread([&] { (VQ::onRenderThread() ? ranOnDrawThread : ranElsewhere).fetch_add(1); });
    });
    tick.join();
    EXPECT_EQ(VQ::localRenderQueueSize(), 0u);
    EXPECT_EQ(ranOnDrawThread.load() + ranElsewhere.load(), 0);

    // This thread becomes the draw thread and runs a frame's queued work.
    engine.graphicsEngine->recordRenderThread();
    EXPECT_TRUE(VQ::onRenderThread());
    engine.graphicsEngine->getDrawList().flush();
    engine.graphicsEngine->getDrawList().run();
    EXPECT_EQ(ranOnDrawThread.load(), 1);
    EXPECT_EQ(ranElsewhere.load(), 0);

    // The texture variants follow the engine's display scale.
    VQ::defaultTextureLibrary().setScales({1.0f, 2.0f, 3.0f, 4.0f});
    engine.graphicsEngine->setDisplayScale(2.0f);
    EXPECT_FLOAT_EQ(VQ::defaultTextureLibrary().chooseScale(), 2.0f);
    engine.graphicsEngine->setDisplayScale(3.0f);
    EXPECT_FLOAT_EQ(VQ::defaultTextureLibrary().chooseScale(), 3.0f);

    engine.shutdown();
    EXPECT_FALSE(engine.graphicsConnected());
    // Disconnected: the library no longer asks the released engine, and work
    // posted now is dropped.
    EXPECT_FLOAT_EQ(VQ::defaultTextureLibrary().chooseScale(), 1.0f);
    std::atomic<bool> lateRan{false};
    std::thread late([&] { VQ::postToRenderThread([&] { lateRan.store(true); }); });
    late.join();
    VQ::runLocalRenderQueue();
    EXPECT_FALSE(lateRan.load());
}

} // namespace

// The engine routes the graphics objects' draw-thread hand-off to its
// graphics engine, and start-up connects its texture library's display scale
// to it; shutdown disconnects both and empties the library. Work posted from another thread waits in
// the graphics engine's draw list (which the draw thread runs every frame),
// not in a local queue that nobody runs; after shutdown it is dropped.
#include "engine/app/Engine.h"
#include "engine/core/Files.h"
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

    // The widgets load through the engine's own texture library.
    EXPECT_EQ(VQ::currentTextureLibrary(), &engine.textureLibrary);
    const std::string savedAssets = VQ::assetsFolder;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    std::shared_ptr<VQ::BaseTexture> bad = VQ::getLibraryTexture("engine/images/bad.png");
    VQ::assetsFolder = savedAssets;
    ASSERT_TRUE(bad);
    EXPECT_TRUE(engine.textureLibrary.isCached("engine/images/bad.png"));
    VQ::releaseLibraryTexture(bad.get());

    // The texture variants follow the engine's display scale.
    engine.textureLibrary.setScales({1.0f, 2.0f, 3.0f, 4.0f});
    engine.graphicsEngine->setDisplayScale(2.0f);
    EXPECT_FLOAT_EQ(engine.textureLibrary.chooseScale(), 2.0f);
    engine.graphicsEngine->setDisplayScale(3.0f);
    EXPECT_FLOAT_EQ(engine.textureLibrary.chooseScale(), 3.0f);

    engine.shutdown();
    EXPECT_FALSE(engine.graphicsConnected());
    // Disconnected: the library no longer asks the released engine, and work
    // posted now is dropped.
    EXPECT_FLOAT_EQ(engine.textureLibrary.chooseScale(), 1.0f);
    EXPECT_FALSE(engine.textureLibrary.isCached("engine/images/bad.png")) << "shutdown empties the library";
    std::atomic<bool> lateRan{false};
    std::thread late([&] { VQ::postToRenderThread([&] { lateRan.store(true); }); });
    late.join();
    VQ::runLocalRenderQueue();
    EXPECT_FALSE(lateRan.load());
}

} // namespace

// The engine object routes work posted for the draw thread (GPU uploads,
// camera sizes, UI stack changes) into its graphics engine's draw-list
// queue, which the draw thread runs at the start of every frame.
#include "engine/app/Engine.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(EngineHandOff, WorkPostedElsewhereRunsWithTheDrawList)
{
    VQ::Engine& engine = VQ::Engine::instance();
    std::atomic<int> ran{0};
    std::thread other([&] { VQ::postToRenderThread([&] { ran.fetch_add(1); }); });
    other.join();
    EXPECT_EQ(ran.load(), 0) << "waits for the draw thread";
    engine.graphicsEngine->recordRenderThread();
    EXPECT_TRUE(VQ::onRenderThread());
    engine.graphicsEngine->getDrawList().flush();
    engine.graphicsEngine->getDrawList().run();
    EXPECT_EQ(ran.load(), 1);
    VQ::postToRenderThread([&] { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 2) << "on the draw thread it runs at once";
}

TEST(EngineHandOff, UINodeTypesExistOnceTheEngineDoes)
{
    VQ::Engine::instance();
    EXPECT_TRUE(VQ::hasUINodeType("Pane"));
    EXPECT_TRUE(VQ::hasUINodeType("Button"));
}

} // namespace

// The hex view's frame without a GPU: the hand-off of work from other
// threads (one batch per tick, in posting order; at once on the draw thread),
// the light made only by queued work, the transition timer, and the
// projection of world points to logical screen points.
#include "ViewTestSupport.h"

#include "engine/graphics/Scene.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using ViewTest::PlainHexView;

struct TimedView : PlainHexView {
    using PlainHexView::PlainHexView;
    void show() override { setTransitionTimer(0.3); }
};

TEST(HexViewTest, WorkFromAnotherThreadRunsAtTheFrameAfterTheFlushInPostingOrder)
{
    auto view = std::make_shared<PlainHexView>(ViewTest::headlessServices(800, 600));
    std::vector<int> ran;
    std::thread tick([&] {
        for (int i = 0; i < 3; ++i)
            view->runOnRenderThread([&ran, i] { ran.push_back(i); });
        view->flushQueuedWork();
        view->runOnRenderThread([&ran] { ran.push_back(9); }); // the next tick's batch
    });
    tick.join();
    EXPECT_TRUE(ran.empty());
    view->update(0.02);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    // On the draw thread work runs inside the call.
    view->runOnRenderThread([&ran] { ran.push_back(5); });
    EXPECT_EQ(ran.back(), 5);
    view->flushQueuedWork();
    view->update(0.02);
    EXPECT_EQ(ran.back(), 9);
}

TEST(HexViewTest, TheLightExistsOnlyOnceItsQueuedWorkHasRun)
{
    auto view = std::make_shared<PlainHexView>(ViewTest::headlessServices(800, 600));
    view->setLight(VQ::Vec3{0.1f, 0.7f, -1.0f}, VQ::Colour{1, 1, 1, 1});
    EXPECT_FALSE(view->getLight()) << "queued even on the draw thread";
    view->draw(); // draws nothing, and does not fail
    view->flushQueuedWork();
    view->update(0.0);
    ASSERT_TRUE(view->getLight());
    EXPECT_FLOAT_EQ(view->getLight()->shadowValue, 0.4f);
    EXPECT_EQ(view->getLight()->direction, (VQ::Vec3{0.1f, 0.7f, -1.0f}));
    ASSERT_TRUE(view->getLight()->getShadowMap());
    // The light's view looks along its direction from the shadow volume's centre.
    view->getLight()->position = {2.0f, 3.0f, -2.0f};
    const VQ::Mat4 v = view->getLight()->getView();
    const VQ::Vec3 centre = v.transformPoint({2.0f, 3.0f, -2.0f});
    EXPECT_NEAR(centre.length(), 0.0f, 1e-5f);
}

TEST(HexViewTest, TheTransitionTimerCountsDownPastZero)
{
    auto view = std::make_shared<TimedView>(ViewTest::headlessServices(800, 600));
    view->show();
    EXPECT_DOUBLE_EQ(view->getTransitionTimer(), 0.3);
    view->update(0.5);
    EXPECT_NEAR(view->getTransitionTimer(), -0.2, 1e-12);
    view->update(0.5);
    EXPECT_NEAR(view->getTransitionTimer(), -0.2, 1e-12) << "only counts while above 0";
}

TEST(HexViewTest, ThePointUnderTheCentreProjectsToHalfTheLogicalSize)
{
    Game::ViewServices s = ViewTest::headlessServices(800, 600);
    s.screen = [] { return Game::ScreenMetrics{800, 600, 2.0f}; };
    auto view = std::make_shared<PlainHexView>(s);
    auto play = std::make_shared<Game::PlayCameraController>();
    view->getCamera()->setController(play);
    play->setOrientation({std::sin(-0.2), 0.0, 0.0, std::cos(-0.2)});
    play->setPoint({3.0f, -1.0f, 0.0f});
    const VQ::Vec2 s2 = view->worldToScreen({3.0f, -1.0f, 0.0f});
    EXPECT_NEAR(s2.x, 200.0f, 1e-3);
    EXPECT_NEAR(s2.y, 150.0f, 1e-3);
    EXPECT_EQ(view->getGridCamera()->getFocusPoint(), (VQ::Vec3{3.0f, -1.0f, 0.0f}));
}

TEST(HexViewTest, TheSceneHasItsRootAndThreePasses)
{
    auto view = std::make_shared<PlainHexView>(ViewTest::headlessServices(800, 600));
    ASSERT_NE(view->getRoot(), nullptr);
    const auto& passes = view->getScene()->getRenderPasses();
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0]->flags, 0u);
    EXPECT_EQ(passes[1]->flags, 7u);
    EXPECT_EQ(passes[2]->id, 2u);
}

} // namespace

#include "game/shell/MeshNodeLibrary.h"

namespace {

TEST(HexViewTest, TheGamesMeshLibraryIsAdaptedOncePerLibrary)
{
    std::shared_ptr<const Game::MeshNodeLibrary> current;
    Game::ViewServices s = Game::ViewServices::forGame([&current] { return current; }, {});
    EXPECT_EQ(s.meshes(), nullptr) << "no library made yet";
    current = std::make_shared<Game::MeshNodeLibrary>();
    const auto first = s.meshes();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(s.meshes(), first);
    current = std::make_shared<Game::MeshNodeLibrary>();
    EXPECT_NE(s.meshes(), first) << "a new library, a new adapter";
}

} // namespace

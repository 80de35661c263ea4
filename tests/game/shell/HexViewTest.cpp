// The hex view's frame without a GPU: the hand-off of work from other
// threads (one batch per tick, in posting order; at once on the draw thread),
// the light made only by queued work, the transition timer, and the
// projection of world points to logical screen points.
#include "ViewTestSupport.h"

#include "engine/core/Queries.h"
#include "engine/graphics/Scene.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using ViewTest::PlainHexView;

// Gives the view a 0.3 s transition timer on show(), so the timer test has a known value to count
// down from.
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
        // The flush closes the batch holding 0, 1 and 2; the 9 posted after it waits for a later
        // flush, so the next update must not run it.
        view->flushQueuedWork();
        view->runOnRenderThread([&ran] { ran.push_back(9); }); // the next tick's batch
    });
    tick.join();
    // Posting from another thread runs nothing by itself: the batch waits for the draw thread's
    // update.
    EXPECT_TRUE(ran.empty());
    view->update(0.02);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    // On the draw thread work runs inside the call.
    view->runOnRenderThread([&ran] { ran.push_back(5); });
    EXPECT_EQ(ran.back(), 5);
    // Flushing on the draw thread now releases the 9, so the update that follows appends it after
    // the 5.
    view->flushQueuedWork();
    view->update(0.02);
    EXPECT_EQ(ran.back(), 9);
}

// setLight hands its work to the queue even when called on the draw thread, so the light appears
// only after a flush and an update.
TEST(HexViewTest, TheLightExistsOnlyOnceItsQueuedWorkHasRun)
{
    auto view = std::make_shared<PlainHexView>(ViewTest::headlessServices(800, 600));
    view->setLight(VQ::Vec3{0.1f, 0.7f, -1.0f}, VQ::Colour{1, 1, 1, 1});
    EXPECT_FALSE(view->getLight()) << "queued even on the draw thread";
    // With no light made yet, draw has nothing to draw and must still return normally.
    view->draw(); // draws nothing, and does not fail
    view->flushQueuedWork();
    view->update(0.0);
    ASSERT_TRUE(view->getLight());
    // The 0.4 shadow value comes from setLight's queued work, not from the arguments passed here.
    EXPECT_FLOAT_EQ(view->getLight()->shadowValue, 0.4f);
    EXPECT_EQ(view->getLight()->direction, (VQ::Vec3{0.1f, 0.7f, -1.0f}));
    ASSERT_TRUE(view->getLight()->getShadowMap());
    // The light's view looks along its direction from the shadow volume's centre.
    view->getLight()->position = {2.0f, 3.0f, -2.0f};
    const VQ::Mat4 v = view->getLight()->getView();
    // Moving the light's own position through its view gives the origin, so its length stays
    // within 1e-5 of zero.
    const VQ::Vec3 centre = v.transformPoint({2.0f, 3.0f, -2.0f});
    EXPECT_NEAR(centre.length(), 0.0f, 1e-5f);
}

// 0.3 minus one 0.5 s update gives -0.2; a second update leaves -0.2 because counting stops once
// the timer is not above zero.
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

// With 800x600 pixels at scale 2 the logical size is 400x300, so the focus point, seen at the
// window's centre, lands on (200, 150) even under a tilt.
TEST(HexViewTest, ThePointUnderTheCentreProjectsToHalfTheLogicalSize)
{
    Game::ViewServices s = ViewTest::headlessServices(800, 600);
    s.screen = [] { return Game::ScreenMetrics{800, 600, 2.0f}; };
    auto view = std::make_shared<PlainHexView>(s);
    auto play = std::make_shared<Game::PlayCameraController>();
    view->getCamera()->setController(play);
    // A half angle of -0.2 rad tilts the camera by about 0.4 rad about x, so the check covers a
    // tilted view, not only one looking straight down.
    play->setOrientation({std::sin(-0.2), 0.0, 0.0, std::cos(-0.2)});
    play->setPoint({3.0f, -1.0f, 0.0f});
    const VQ::Vec2 s2 = view->worldToScreen({3.0f, -1.0f, 0.0f});
    EXPECT_NEAR(s2.x, 200.0f, 1e-3);
    EXPECT_NEAR(s2.y, 150.0f, 1e-3);
    EXPECT_EQ(view->getGridCamera()->getFocusPoint(), (VQ::Vec3{3.0f, -1.0f, 0.0f}));
}

TEST(HexViewTest, NothingInsideTheWindowIsCulledAtAnyShape)
{
    // Small boxes on the ground at each corner and edge of the window, just
    // inside it, survive culling; the same boxes well outside it do not.
    struct Size {
        uint32_t width, height;
    };
    // The shapes cover wider than 4:3, exactly 4:3, 16:9, a very wide window and a portrait one.
    for (const Size size : {Size{800, 480}, Size{800, 600}, Size{1920, 1080}, Size{2560, 1080}, Size{600, 800}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        auto view = std::make_shared<PlainHexView>(ViewTest::headlessServices(size.width, size.height));
        auto play = std::make_shared<Game::PlayCameraController>();
        view->getCamera()->setController(play);
        play->setPoint({2.0f, 1.0f, 0.0f});
        auto camera = view->getGridCamera();
        const VQ::Frustum frustum = view->cullingFrustum(camera->getProjection(), camera->getView());
        VQ::Scene::Scene scene;
        VQ::Scene::Node* root = scene.addRootNode();
        const float w = static_cast<float>(size.width);
        const float h = static_cast<float>(size.height);
        for (float fx : {0.0f, 0.5f, 1.0f})
            for (float fy : {0.0f, 0.5f, 1.0f}) {
                // Only the eight corner and edge points are checked; the centre point is skipped.
                if (fx == 0.5f && fy == 0.5f)
                    continue;
                // The ground under a point 4 pixels inside the window's edge.
                const VQ::Ray ray = camera->screenPointToRay(static_cast<int32_t>(4.0f + fx * (w - 8.0f)),
                                                             static_cast<int32_t>(4.0f + fy * (h - 8.0f)));
                bool hit = false;
                // The ray is cut with the ground plane z = 0; hit stays false if the ray misses
                // it.
                const VQ::Vec3 ground = VQ::intersectRayPlane(ray, {0, 0, 0}, {0, 0, 1}, hit);
                ASSERT_TRUE(hit);
                // Each box is 0.04 units on a side around its point.
                const VQ::Vec3 half{0.02f, 0.02f, 0.02f};
                VQ::Scene::Node* inside = scene.addNode(root, nullptr, ground - half, ground + half, {});
                // Each outward component is -1, 0 or 1: at fx 1, fy 0 it is (1, -1, 0), so the
                // outside box sits 2 units past the edge on each off-centre axis.
                const VQ::Vec3 outward{(fx - 0.5f) * 2.0f, (fy - 0.5f) * 2.0f, 0.0f};
                const VQ::Vec3 away = ground + outward * 2.0f;
                VQ::Scene::Node* outside = scene.addNode(root, nullptr, away - half, away + half, {});
                // Transforms are brought up to date with the identity before isOutside reads the
                // nodes' bounds.
                inside->updateTransforms(VQ::Mat4(), true);
                outside->updateTransforms(VQ::Mat4(), true);
                EXPECT_FALSE(inside->isOutside(frustum)) << "at " << fx << ", " << fy << " of the window";
                EXPECT_TRUE(outside->isOutside(frustum)) << "beyond " << fx << ", " << fy << " of the window";
            }
    }
}

TEST(HexViewTest, TheSceneHasItsRootAndThreePasses)
{
    auto view = std::make_shared<PlainHexView>(ViewTest::headlessServices(800, 600));
    ASSERT_NE(view->getRoot(), nullptr);
    const auto& passes = view->getScene()->getRenderPasses();
    // The pass count and the first two flag values and the third id are pinned exactly as the view
    // builds them.
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0]->flags, 0u);
    EXPECT_EQ(passes[1]->flags, 7u);
    EXPECT_EQ(passes[2]->id, 2u);
}

} // namespace

#include "game/shell/MeshNodeLibrary.h"

namespace {

// meshes() adapts whatever library the getter returns now: null while there is none, the same
// adapter while the pointer stays the same, a new one once it changes.
TEST(HexViewTest, TheGamesMeshLibraryIsAdaptedOncePerLibrary)
{
    std::shared_ptr<const Game::MeshNodeLibrary> current;
    // The second argument is left empty; only the mesh getter is exercised here.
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

// Camera projections and rays, headless (the test thread is the draw thread).
#include "engine/graphics/Camera.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/DrawThreadWork.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using VQ::Vec3;

// Each test marks its own thread as the draw thread, so that camera sizes set in the test take
// effect at once instead of waiting in the local queue.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { VQ::setLocalRenderThread(); }
};

// With near 0.1 and a 105 degree field of view, 0.1 × tan(52.5°) ≈ 0.13032 is the half-extent of
// the longer side. The shorter side is scaled by the aspect: at 800x600, 0.13032 × 600/800 =
// 0.09774. A square screen gets 0.13032 on both sides.
TEST_F(CameraTest, PerspectiveSpansTheLongerSide)
{
    const struct {
        uint32_t w, h;
        float right, top;
    } cases[] = {{800, 600, 0.13032f, 0.09774f}, {600, 800, 0.09774f, 0.13032f}, {500, 500, 0.13032f, 0.13032f}};
    for (const auto& c : cases) {
        auto camera = std::make_shared<VQ::PerspectiveCamera>();
        camera->setFieldOfView(105.0f);
        camera->setNearFar(0.1f, 50.0f);
        camera->setScreenSize(c.w, c.h, 1.0f);
        const VQ::Mat4 p = camera->getProjection();
        // m0 = 2 near / (2 right), m5 = 2 near / (2 top).
        EXPECT_NEAR(0.1f / p.m[0], c.right, 1e-4f) << c.w << "x" << c.h;
        EXPECT_NEAR(0.1f / p.m[5], c.top, 1e-4f) << c.w << "x" << c.h;
    }
}

// A zero width or height is ignored. The perspective camera and the screen camera both keep the
// projection they already had.
TEST_F(CameraTest, AZeroScreenSizeKeepsTheProjection)
{
    auto camera = std::make_shared<VQ::PerspectiveCamera>();
    camera->setScreenSize(800, 600, 1.0f);
    const VQ::Mat4 before = camera->getProjection();
    camera->setScreenSize(0, 600, 1.0f);
    EXPECT_EQ(camera->getProjection(), before);
    auto screen = std::make_shared<VQ::ScreenOrthoCamera>();
    screen->setScreenSize(400, 300, 1.0f);
    const VQ::Mat4 ortho = screen->getProjection();
    screen->setScreenSize(400, 0, 1.0f);
    EXPECT_EQ(screen->getProjection(), ortho);
}

// The frustum spans -1..1 at near 1. The centre pixel (400,300) maps to the near-plane point
// (0,0,-1) looking down -z. The corner pixel (800,600) maps to (1,1) on that plane, with a
// unit-length direction.
TEST_F(CameraTest, PerspectiveRay)
{
    auto camera = std::make_shared<VQ::PerspectiveCamera>();
    camera->setScreenSize(800, 600, 1.0f);
    camera->setProjection(VQ::Mat4::frustum(-1, 1, -1, 1, 1, 10));
    const VQ::Ray ray = camera->screenPointToRay(400, 300);
    EXPECT_NEAR(ray.origin.x, 0, 1e-5f);
    EXPECT_NEAR(ray.origin.y, 0, 1e-5f);
    EXPECT_NEAR(ray.origin.z, -1, 1e-5f);
    EXPECT_NEAR(ray.direction.z, -1, 1e-5f);
    const VQ::Ray corner = camera->screenPointToRay(800, 600);
    EXPECT_NEAR(corner.origin.x, 1, 1e-5f);
    EXPECT_NEAR(corner.origin.y, 1, 1e-5f);
    EXPECT_NEAR(corner.direction.length(), 1.0f, 1e-5f);
    // A view that moves the world: the ray starts from the moved eye.
    camera->setView(VQ::Mat4::translation({0, 0, -5}));
    // The view moves the world by -5 in z, so the eye is at z 5. The ray starts on the near plane
    // one unit in front of it: 5 - 1 = 4.
    EXPECT_NEAR(camera->screenPointToRay(400, 300).origin.z, 4, 1e-4f);
}

// Pixel (0,0) of the screen camera starts at z 1, and its direction is not unit length (z is 2).
// At scale 1 the logical size equals the pixel size.
TEST_F(CameraTest, ScreenCameraRay)
{
    auto screen = std::make_shared<VQ::ScreenOrthoCamera>();
    screen->setScreenSize(400, 300, 1.0f);
    const VQ::Ray ray = screen->screenPointToRay(0, 0);
    EXPECT_NEAR(ray.origin.x, 0, 1e-4f);
    EXPECT_NEAR(ray.origin.y, 0, 1e-4f);
    EXPECT_NEAR(ray.origin.z, 1, 1e-5f);
    EXPECT_NEAR(ray.direction.z, 2, 1e-5f);
    EXPECT_EQ(screen->getLogicalSize(), (VQ::Vec2 {400, 300}));
}

// Records the pixel each logical point asks for.
class RecordingCamera : public VQ::Camera {
public:
    // -1 means screenPointToRay has not been called yet.
    int32_t lastX = -1, lastY = -1;
    VQ::Ray screenPointToRay(int32_t px, int32_t py) override
    {
        lastX = px;
        lastY = py;
        // An empty ray is returned because the test checks only the pixel that was asked for.
        return {};
    }
    void updateProjection() override {}
};

// logicalPointToRay multiplies by the scale and truncates. At scale 1.25 the point (10,20) becomes
// (12.5,25), which truncates to pixel (12,25).
TEST_F(CameraTest, LogicalPointsScaleAndTruncate)
{
    const struct {
        float scale;
        int32_t x, y;
    } cases[] = {{1.5f, 15, 30}, {1.25f, 12, 25}, {1.0f, 10, 20}};
    for (const auto& c : cases) {
        auto camera = std::make_shared<RecordingCamera>();
        camera->setScreenSize(800, 600, c.scale);
        camera->logicalPointToRay(10, 20);
        EXPECT_EQ(camera->lastX, c.x);
        EXPECT_EQ(camera->lastY, c.y);
    }
}

TEST_F(CameraTest, SizesFromAnotherThreadWaitForTheDrawThread)
{
    auto camera = std::make_shared<VQ::ScreenOrthoCamera>();
    // join makes sure the call has returned before the checks. Because the call came from a thread
    // other than the draw thread, it was queued, so the width is still 0.
    std::thread([camera] { camera->setScreenSize(640, 480, 2.0f); }).join();
    EXPECT_EQ(camera->getPixelWidth(), 0u);
    VQ::runLocalRenderQueue();
    // After the queue runs, the logical size is the pixel size divided by the scale: 640/2 = 320
    // and 480/2 = 240.
    EXPECT_EQ(camera->getPixelWidth(), 640u);
    EXPECT_EQ(camera->getLogicalSize(), (VQ::Vec2 {320, 240}));
}

class CountingController : public VQ::CameraController {
public:
    // update does nothing; only attaching the controller is tested.
    void update(double) override {}
};

// A camera holds one controller. Setting a new controller detaches the old one, whose getCamera
// becomes null. Setting null detaches the current one.
TEST_F(CameraTest, ControllersAttachToOneCamera)
{
    auto a = std::make_shared<VQ::PerspectiveCamera>();
    auto first = std::make_shared<CountingController>();
    auto second = std::make_shared<CountingController>();
    a->setController(first);
    EXPECT_EQ(first->getCamera(), a);
    a->setController(second);
    EXPECT_EQ(first->getCamera(), nullptr);
    EXPECT_EQ(second->getCamera(), a);
    a->setController(nullptr);
    EXPECT_EQ(second->getCamera(), nullptr);
    EXPECT_EQ(a->getController(), nullptr);
}

// Fixed values, just enough for the shadow-map calls.
class TestLight : public VQ::Light {
public:
    float getShadowValue() override { return 0.4f; }
    VQ::Mat4 getProjection() override { return {}; }
    VQ::Mat4 getView() override { return {}; }
};

// createShadowMap keeps the first map it makes. A later call asking for the other kind does not
// replace it. Passing true gives a depth map (not ShadowMapNoDepth) that is 2048 wide. Passing
// false gives a ShadowMapNoDepth that stays invalid until its first pass.
TEST_F(CameraTest, ShadowMapIsMadeOnceOfTheAskedKind)
{
    TestLight depth;
    depth.createShadowMap(true);
    auto first = depth.getShadowMap();
    depth.createShadowMap(false);
    EXPECT_EQ(depth.getShadowMap(), first);
    EXPECT_EQ(dynamic_cast<VQ::ShadowMapNoDepth*>(first.get()), nullptr);
    EXPECT_EQ(first->getWidth(), 2048u);
    TestLight colour;
    colour.createShadowMap(false);
    EXPECT_NE(dynamic_cast<VQ::ShadowMapNoDepth*>(colour.getShadowMap().get()), nullptr);
    EXPECT_TRUE(colour.getShadowMap()->isInvalid());
    // Released before its first pass: nothing to delete, only invalid.
    const size_t queued = VQ::localRenderQueueSize();
    colour.getShadowMap()->release();
    // The queue size is unchanged, so release posted no work to the draw thread.
    EXPECT_EQ(VQ::localRenderQueueSize(), queued);
    EXPECT_FALSE(TestLight().beginShadowPass(nullptr)) << "no map: no pass";
}

} // namespace

#include "engine/graphics/Drawable.h"

namespace {

// Counts update calls, so the test can show that restore and invalidate do not call update.
class CountingDrawable : public VQ::Drawable {
public:
    using Drawable::Drawable;
    int updates = 0;
    void update(double) override { ++updates; }
    void draw() override {}
};

// Only the one direct update call is counted. The cast checks that the drawable converts to the
// InputOwner base at the same address.
TEST(Drawable, KeepsItsCameraAndTakesInput)
{
    auto camera = std::make_shared<VQ::ScreenOrthoCamera>();
    auto drawable = std::make_shared<CountingDrawable>(camera);
    EXPECT_EQ(drawable->getCamera(), camera);
    drawable->update(0.1);
    drawable->restoreGraphics();
    drawable->invalidateGraphics();
    EXPECT_EQ(drawable->updates, 1);
    std::shared_ptr<VQ::InputOwner> owner = drawable;
    EXPECT_EQ(owner.get(), static_cast<VQ::InputOwner*>(drawable.get()));
}

} // namespace

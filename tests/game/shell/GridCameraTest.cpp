// The grid camera's numbers: its projection, rays and eye, the play camera's
// glide, the cutscene's path and the camera events, each checked against
// values worked out here from the geometry.
#include "engine/app/Engine.h"
#include "engine/core/EngineEvents.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/graphics/DrawThreadWork.h"
#include "game/data/GameEvents.h"
#include "game/shell/GridCamera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

using Game::CutsceneCameraController;
using Game::GridCamera;
using Game::PlayCameraController;

constexpr double Deg = 3.14159265358979323846 / 180.0;

// Counts one event type through an immediate listener.
template <class E>
struct EventCounter {
    EventCounter()
    {
        VQ::ThreadEventListeners<E>::addImmediateListener(id, [this](E&) { ++count; });
    }
    ~EventCounter() { VQ::ThreadEventListeners<E>::immediateListeners.removeListener(id); }
    const uint64_t id = VQ::takeObjectId();
    std::atomic<int> count{0};
};

class GridCameraTest : public ::testing::Test {
protected:
    void SetUp() override { VQ::setLocalRenderThread(); }
    void TearDown() override { VQ::runLocalRenderQueue(); }

    std::shared_ptr<GridCamera> makeCamera(uint32_t w, uint32_t h, float scale = 1.0f)
    {
        return std::make_shared<GridCamera>([w, h, scale] { return Game::ScreenMetrics{w, h, scale}; });
    }
};

TEST_F(GridCameraTest, ProjectionSpansTheLongerSideWithItsFieldOfView)
{
    auto camera = makeCamera(800, 600);
    const VQ::Mat4 p = camera->getProjection();
    const double t = std::tan(52.5 * Deg);
    // frustum: m[0] = near / right, m[5] = near / top; the wide side has
    // right = near * tan(fov / 2), top is scaled by 600 / 800.
    EXPECT_NEAR(p.m[0], 1.0 / t, 1e-5);
    EXPECT_NEAR(p.m[5], 1.0 / (t * 0.75), 1e-5);
    // Depth range near 0.1, far 10.
    EXPECT_NEAR(p.m[10], -(10.0 + 0.1) / (10.0 - 0.1), 1e-5);
    EXPECT_NEAR(p.m[14], -2.0 * 10.0 * 0.1 / (10.0 - 0.1), 1e-5);

    auto tall = makeCamera(300, 600);
    EXPECT_NEAR(tall->getProjection().m[5], 1.0 / t, 1e-5) << "a tall screen spans its height";
}

TEST_F(GridCameraTest, AWindowWiderThanFourByThreeShowsTheHeightOfAFourByThreeOne)
{
    // tan of half the field of view over the width (x) and the height (y):
    // the longer side spans the whole field up to 4:3 and in portrait; a
    // wider window keeps the height of a 4:3 window as tall and shows more
    // at the sides.
    const double t = std::tan(52.5 * Deg);
    struct Case {
        uint32_t width, height;
        double spanX, spanY;
    };
    const Case cases[] = {
        {800, 600, t, t * 0.75},         {640, 480, t, t * 0.75},
        {1024, 768, t, t * 0.75},        {1000, 800, t, t * 0.8},
        {700, 700, t, t},                {600, 800, t * 0.75, t},
        {800, 480, t * 1.25, t * 0.75},  {1280, 720, t * 0.75 * 16 / 9, t * 0.75},
        {1920, 1080, t * 0.75 * 16 / 9, t * 0.75}, {1920, 1200, t * 1.2, t * 0.75},
        {2560, 1080, t * 0.75 * 2560 / 1080, t * 0.75}, {1366, 768, t * 0.75 * 1366 / 768, t * 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto camera = makeCamera(c.width, c.height);
        const VQ::Mat4 p = camera->getProjection();
        EXPECT_NEAR(1.0 / p.m[0], c.spanX, 1e-5);
        EXPECT_NEAR(1.0 / p.m[5], c.spanY, 1e-5);
    }
}

TEST_F(GridCameraTest, TheControllerPutsTheEyeFourUnitsAboveThePoint)
{
    auto camera = makeCamera(800, 600);
    auto play = std::make_shared<PlayCameraController>();
    camera->setController(play);
    play->jumpTo({1.0f, 2.0f, 0.0f});
    const VQ::Vec3 eye = camera->getEyePosition();
    EXPECT_NEAR(eye.x, 1.0f, 1e-5);
    EXPECT_NEAR(eye.y, 2.0f, 1e-5);
    EXPECT_NEAR(eye.z, 4.0f, 1e-5);
    EXPECT_EQ(camera->getFocusPoint(), (VQ::Vec3{1.0f, 2.0f, 0.0f}));

    // The city's tilt: 25 degrees about x in the negative sense puts the eye
    // at the point + (0, -4 sin 25, 4 cos 25).
    const double half = -0.21816616;
    play->setOrientation({std::sin(half), 0.0, 0.0, std::cos(half)});
    const VQ::Vec3 tilted = camera->getEyePosition();
    EXPECT_NEAR(tilted.x, 1.0, 1e-4);
    EXPECT_NEAR(tilted.y, 2.0 - 4.0 * std::sin(25.0 * Deg), 1e-4);
    EXPECT_NEAR(tilted.z, 4.0 * std::cos(25.0 * Deg), 1e-4);
}

TEST_F(GridCameraTest, RaysThroughTheCentreAndTheEdge)
{
    auto camera = makeCamera(800, 600);
    auto play = std::make_shared<PlayCameraController>();
    camera->setController(play);
    play->setPoint({0.0f, 0.0f, 0.0f});

    const VQ::Ray centre = camera->screenPointToRay(400, 300);
    EXPECT_NEAR(centre.origin.z, 4.0 - 0.1, 1e-4) << "starts on the near plane";
    EXPECT_NEAR(centre.direction.x, 0.0, 1e-5);
    EXPECT_NEAR(centre.direction.z, -1.0, 1e-5);

    // The right edge is half the field of view (52.5 degrees) off the axis.
    const VQ::Ray edge = camera->screenPointToRay(800, 300);
    EXPECT_NEAR(edge.direction.x, std::sin(52.5 * Deg), 1e-4);
    EXPECT_NEAR(edge.direction.z, -std::cos(52.5 * Deg), 1e-4);
    // The top edge: tan of its half angle is tan(52.5) * 0.75.
    const VQ::Ray top = camera->screenPointToRay(400, 600);
    EXPECT_NEAR(top.direction.y / -top.direction.z, std::tan(52.5 * Deg) * 0.75, 1e-4);
}

TEST_F(GridCameraTest, LogicalSizeFollowsTheScale)
{
    auto camera = makeCamera(800, 600, 2.0f);
    EXPECT_EQ(camera->getLogicalSize(), (VQ::Vec2{400.0f, 300.0f}));
}

TEST_F(GridCameraTest, ThePlayCameraAcceleratesBrakesAndLandsOnTheTarget)
{
    auto camera = makeCamera(800, 600);
    auto play = std::make_shared<PlayCameraController>();
    camera->setController(play);
    play->setMotion(6.0f, 10.0f);
    play->setTarget({10.0f, 0.0f, 0.0f});
    const double dt = 0.02;

    // The speed grows by 10 x 0.02 = 0.2 a frame; the point by speed x dt.
    play->update(dt);
    EXPECT_NEAR(play->getPoint().x, 0.2 * 0.02, 1e-6);
    play->update(dt);
    EXPECT_NEAR(play->getPoint().x, 0.2 * 0.02 + 0.4 * 0.02, 1e-6);

    // Full speed after 30 frames; then the braking distance 6^2 / 10 / 2 = 1.8.
    int frames = 2;
    float lastSpeed = 0.0f;
    float previousSpeed = play->speed;
    bool sawFullSpeed = false;
    while (play->getPoint().x < 10.0f && frames < 1000) {
        const float before = play->getPoint().x;
        play->update(dt);
        ++frames;
        const float dist = 10.0f - before;
        lastSpeed = play->speed;
        if (std::fabs(lastSpeed - 6.0f) < 1e-5f)
            sawFullSpeed = true;
        if (dist < 1.8f && dist > 0.0f) {
            // Within the braking distance the speed only falls, by at most
            // 10 x dt a frame, towards dist / 1.8 x 6; once that is below 1
            // it is held halfway between it and 1.
            const float desired = dist / 1.8f * 6.0f;
            EXPECT_LE(lastSpeed, previousSpeed + 1e-5f) << "frame " << frames;
            if (desired < 1.0f)
                EXPECT_NEAR(lastSpeed, desired + (1.0f - desired) * 0.5f, 1e-5f) << "frame " << frames;
            else
                EXPECT_NEAR(lastSpeed, std::max(previousSpeed - 0.2f, desired), 1e-5f) << "frame " << frames;
        }
        previousSpeed = lastSpeed;
    }
    EXPECT_TRUE(sawFullSpeed);
    EXPECT_EQ(play->getPoint(), (VQ::Vec3{10.0f, 0.0f, 0.0f})) << "lands exactly";
    // Ramp 0.6 s covers 1.8; cruise at 6 over about 6.4 units; braking about 0.5 s.
    EXPECT_GT(frames * dt, 1.6);
    EXPECT_LT(frames * dt, 3.0);
}

TEST_F(GridCameraTest, JumpsAndMovesAnnounceThemselvesOnlyWhenThePointMoves)
{
    EventCounter<Game::CameraMoved> moved;
    auto camera = makeCamera(800, 600);
    auto play = std::make_shared<PlayCameraController>();
    camera->setController(play);
    play->jumpTo({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(moved.count.load(), 0) << "already there";
    play->jumpTo({1.0f, 0.0f, 0.0f});
    EXPECT_EQ(moved.count.load(), 1);
    play->update(0.02); // target == point
    EXPECT_EQ(moved.count.load(), 1);
    play->setTarget({2.0f, 0.0f, 0.0f});
    play->update(0.02);
    EXPECT_EQ(moved.count.load(), 2);
}

TEST_F(GridCameraTest, TheCutsceneStandsThenGlidesThenFinishesOnce)
{
    EventCounter<Game::CameraCutsceneFinished> finished;
    auto camera = makeCamera(800, 600);
    auto cut = std::make_shared<CutsceneCameraController>();
    camera->setController(cut);
    const VQ::Vec3 p0{1.0f, 1.0f, 0.0f};
    const VQ::Vec3 p1{5.0f, 3.0f, 0.0f};
    cut->keyPoints = {{p0, 1.0}, {p1, 2.0}};

    struct Step {
        double dt;
        VQ::Vec3 expected;
        bool finished;
    };
    const Step steps[] = {
        {0.5, p0, false},                 // elapsed 0.5: on the first point
        {0.5, p0, false},                 // 1.0: the first point's time is up
        {1.0, {3.0f, 2.0f, 0.0f}, false}, // 2.0: halfway along the 2 s move
        {0.5, {4.0f, 2.5f, 0.0f}, false}, // 2.5: three quarters
        {0.5, p1, true},                  // 3.0: arrived
        {0.5, p1, true},                  // later updates change nothing
    };
    for (const Step& s : steps) {
        cut->update(s.dt);
        const VQ::Vec3 p = cut->getPoint();
        EXPECT_NEAR(p.x, s.expected.x, 1e-5) << cut->elapsed;
        EXPECT_NEAR(p.y, s.expected.y, 1e-5) << cut->elapsed;
        EXPECT_EQ(cut->finished, s.finished) << cut->elapsed;
    }
    EXPECT_EQ(finished.count.load(), 1);
    EXPECT_NEAR(camera->getEyePosition().x, 5.0f, 1e-5);
}

TEST_F(GridCameraTest, ASingleKeyPointFinishesOnTheFirstUpdate)
{
    EventCounter<Game::CameraCutsceneFinished> finished;
    auto cut = std::make_shared<CutsceneCameraController>();
    cut->keyPoints = {{{2.0f, 0.0f, 0.0f}, 3.0}};
    cut->update(0.02);
    EXPECT_EQ(cut->getPoint(), (VQ::Vec3{2.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(cut->finished);
    cut->update(0.02);
    EXPECT_EQ(finished.count.load(), 1);
}

// A window resize reaches the camera as a screen-size event on the draw
// thread: from that delivery on, the camera spans the new screen and its
// rays through the new centre meet the look-at point again.
TEST_F(GridCameraTest, AScreenSizeEventRefitsTheCamera)
{
    // The events go through the engine object's queues; the camera's work
    // stays on this thread, the draw thread here.
    VQ::Engine::instance();
    VQ::clearRenderThreadTarget();
    VQ::setLocalRenderThread();
    std::atomic<uint32_t> width{800};
    auto camera = std::make_shared<GridCamera>([&width] { return Game::ScreenMetrics{width.load(), 600, 1.0f}; });
    auto play = std::make_shared<PlayCameraController>();
    camera->setController(play);
    play->jumpTo({1.0f, 2.0f, 0.0f});
    const double t = std::tan(52.5 * Deg);
    ASSERT_NEAR(camera->getProjection().m[5], 1.0 / (t * 0.75), 1e-5);

    width = 1200;
    VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::trigger({1200.0f, 600.0f});
    EXPECT_EQ(camera->getPixelWidth(), 800u) << "nothing before the draw thread's delivery";
    VQ::Engine::instance().eventDispatcher->runDrawQueue();
    EXPECT_EQ(camera->getPixelWidth(), 1200u);
    EXPECT_NEAR(camera->getProjection().m[0], 1.0 / (t * 1.5), 1e-5) << "the 2:1 window is wider than 4:3";
    EXPECT_NEAR(camera->getProjection().m[5], 1.0 / (t * 0.75), 1e-5) << "as tall as the 4:3 window's";
    // The centre of the wider screen looks straight down at the point.
    const VQ::Ray centre = camera->screenPointToRay(600, 300);
    const double reach = centre.origin.z / -centre.direction.z;
    EXPECT_NEAR(centre.origin.x + centre.direction.x * reach, 1.0, 1e-4);
    EXPECT_NEAR(centre.origin.y + centre.direction.y * reach, 2.0, 1e-4);

    // The event's own numbers are not what the camera fits to: the metrics are.
    VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::trigger({10.0f, 10.0f});
    VQ::Engine::instance().eventDispatcher->runDrawQueue();
    EXPECT_EQ(camera->getPixelWidth(), 1200u);
}

} // namespace

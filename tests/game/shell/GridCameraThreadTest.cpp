// The grid camera shared by two threads: the draw thread fits it to the
// window while another thread projects world points and picks through it.
// Every answer belongs to one window size, never to a size with the
// projection of another (nor to a half-written projection).
#include "engine/graphics/DrawThreadWork.h"
#include "game/shell/GridCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace {

using Game::GridCamera;

struct Answer {
    VQ::Vec2 screen; // where the world point shows
    VQ::Ray pick;    // the ray under the picked pixel
};

constexpr VQ::Vec3 worldPoint{2.5f, 3.0f, 0.0f};
constexpr int32_t pickX = 100;
constexpr int32_t pickY = 150;

Answer ask(GridCamera& camera)
{
    return {camera.worldToScreen(worldPoint), camera.screenPointToRay(pickX, pickY)};
}

bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b));
}

bool sameScreen(const Answer& a, const Answer& b)
{
    return near(a.screen.x, b.screen.x) && near(a.screen.y, b.screen.y);
}

bool samePick(const Answer& a, const Answer& b)
{
    return near(a.pick.origin.x, b.pick.origin.x) && near(a.pick.origin.y, b.pick.origin.y)
        && near(a.pick.origin.z, b.pick.origin.z) && near(a.pick.direction.x, b.pick.direction.x)
        && near(a.pick.direction.y, b.pick.direction.y) && near(a.pick.direction.z, b.pick.direction.z);
}

std::string describe(const Answer& a)
{
    return "screen (" + std::to_string(a.screen.x) + ", " + std::to_string(a.screen.y) + "), pick towards ("
        + std::to_string(a.pick.direction.x) + ", " + std::to_string(a.pick.direction.y) + ", "
        + std::to_string(a.pick.direction.z) + ")";
}

TEST(GridCameraThreadTest, WhileTheWindowChangesSizeEveryProjectionIsOfOneSize)
{
    // A landscape and a portrait window: their projections differ, so a size
    // read with the other's projection answers neither.
    const Game::ScreenMetrics sizes[2] = {{800, 600, 1.0f}, {480, 800, 1.0f}};
    const VQ::Mat4 view = Game::GridCameraController::viewFor({1.0f, 2.0f, 0.0f}, VQ::Quaternion{});
    Answer expected[2];
    for (int i = 0; i < 2; ++i) {
        GridCamera alone([size = sizes[i]] { return size; });
        alone.setView(view);
        expected[i] = ask(alone);
    }
    ASSERT_FALSE(sameScreen(expected[0], expected[1]));
    ASSERT_FALSE(samePick(expected[0], expected[1]));

    std::atomic<int> current{0};
    auto camera = std::make_shared<GridCamera>([&] { return sizes[current.load()]; });
    camera->setView(view);

    // Each thread goes on until both have done their share, so that the
    // two overlap however the machine schedules them.
    constexpr long rounds = 100000;
    std::atomic<long> switched{0};
    std::atomic<long> asked{0};
    std::thread draw([&] {
        // This thread is the draw thread: a refit applies at once.
        VQ::setLocalRenderThread();
        while (switched.load() < rounds || asked.load() < rounds) {
            current.store(1 - current.load());
            camera->refit();
            switched.fetch_add(1);
        }
    });
    long mismatches = 0;
    std::string first;
    while (asked.load() < rounds || switched.load() < rounds) {
        // The projection and the pick are two questions: each may meet
        // another size, but each must meet one size whole.
        const Answer answer = ask(*camera);
        asked.fetch_add(1);
        const bool screenOfOneSize = sameScreen(answer, expected[0]) || sameScreen(answer, expected[1]);
        const bool pickOfOneSize = samePick(answer, expected[0]) || samePick(answer, expected[1]);
        if (!screenOfOneSize || !pickOfOneSize) {
            if (mismatches++ == 0)
                first = describe(answer);
        }
    }
    draw.join();
    EXPECT_EQ(mismatches, 0) << "of " << asked.load() << " answers; the first: " << first << "; the two sizes give "
                             << describe(expected[0]) << " and " << describe(expected[1]);
}

} // namespace

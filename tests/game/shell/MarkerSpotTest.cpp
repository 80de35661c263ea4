// A tile's ground told from what stands on it, and the search for a marker's
// place over a made-up tile seen by a camera straight above it, where what
// the camera sees overlap is what overlaps seen from above.
#include "game/shell/DrawnShape.h"
#include "game/shell/MarkerSpot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Game::Triangle;

constexpr float Pi = 3.14159265358979323846f;

// A flat regular polygon at a height, as a fan of upward triangles.
std::vector<Triangle> disc(float cx, float cy, float radius, float z, int sides = 6)
{
    std::vector<Triangle> out;
    for (int i = 0; i < sides; ++i) {
        const float a = 2 * Pi * i / sides, b = 2 * Pi * (i + 1) / sides;
        out.push_back({VQ::Vec3{cx, cy, z}, VQ::Vec3{cx + radius * std::cos(a), cy + radius * std::sin(a), z},
                       VQ::Vec3{cx + radius * std::cos(b), cy + radius * std::sin(b), z}});
    }
    return out;
}

// A square block: its four sides from `bottom` up to `top`, and its top
// unless it is left open.
std::vector<Triangle> block(float cx, float cy, float half, float bottom, float top, bool open = false)
{
    const VQ::Vec3 c[4] = {{cx - half, cy - half, 0}, {cx + half, cy - half, 0}, {cx + half, cy + half, 0},
                           {cx - half, cy + half, 0}};
    std::vector<Triangle> out;
    for (int i = 0; i < 4; ++i) {
        const VQ::Vec3 a = c[i], b = c[(i + 1) % 4];
        out.push_back({VQ::Vec3{a.x, a.y, bottom}, VQ::Vec3{b.x, b.y, bottom}, VQ::Vec3{b.x, b.y, top}});
        out.push_back({VQ::Vec3{a.x, a.y, bottom}, VQ::Vec3{b.x, b.y, top}, VQ::Vec3{a.x, a.y, top}});
    }
    if (open)
        return out;
    out.push_back({VQ::Vec3{c[0].x, c[0].y, top}, VQ::Vec3{c[1].x, c[1].y, top}, VQ::Vec3{c[2].x, c[2].y, top}});
    out.push_back({VQ::Vec3{c[0].x, c[0].y, top}, VQ::Vec3{c[2].x, c[2].y, top}, VQ::Vec3{c[3].x, c[3].y, top}});
    return out;
}

std::vector<Triangle> operator+(std::vector<Triangle> a, const std::vector<Triangle>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MarkerSpotTest, ATilesGroundIsItsTopLevelAndWhatRisesFromItStandsOnIt)
{
    // A base wider than the tile's top, the top, a pond on it, a tree and a
    // bench standing on it.
    const std::vector<Triangle> base = disc(0, 0, 0.5f, 0.0f, 12);
    const std::vector<Triangle> top = disc(0, 0, 0.47f, 0.04f, 12);
    const std::vector<Triangle> pond = disc(0.1f, -0.1f, 0.15f, 0.05f, 8);
    const std::vector<Triangle> tree = block(-0.2f, 0.1f, 0.05f, 0.04f, 0.4f);
    const std::vector<Triangle> bench = block(0.2f, 0.2f, 0.03f, 0.04f, 0.09f);
    const struct {
        const char* what;
        std::vector<Triangle> tile;
        float ground;
        size_t raised;
        size_t outline;
    } cases[] = {
        {"a bare tile", base + top, 0.04f, 0, top.size() * 3},
        {"a park", base + top + pond + tree + bench, 0.04f, tree.size() + bench.size(), top.size() * 3},
        {"walls with no level", block(0, 0, 0.3f, 0.0f, 0.2f, true), 0.0f, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Game::TileGround ground = Game::splitGround(c.tile);
        EXPECT_NEAR(ground.height, c.ground, 1e-3f);
        EXPECT_EQ(ground.raised.size(), c.raised);
        EXPECT_EQ(ground.outline.size(), c.outline);
    }
}

// A tile with its ground, at the origin, seen from 4 units straight above.
Game::MarkerSurroundings overhead(const std::vector<Triangle>& standing)
{
    Game::MarkerSurroundings around;
    around.view = VQ::Mat4::lookAt({0, 0, 4}, {0, 0, 0}, {0, 1, 0});
    around.tileToWorld = VQ::Mat4::identity();
    around.ground = Game::splitGround(disc(0, 0, 0.5f, 0.04f) + standing);
    return around;
}

TEST(MarkerSpotTest, AMarkerHoversOverTheMiddleUnlessSomethingStandsUnderIt)
{
    const Game::MarkerSweep sweep{0.1f, 0.0f, 0.2f};
    const struct {
        const char* what;
        std::vector<Triangle> standing;
        // Where the marker's sweep may not reach, seen from above: a square.
        float blockX, blockY, blockHalf;
        bool inTheMiddle;
    } cases[] = {
        {"nothing", {}, 0, 0, 0, true},
        {"a tree beside the middle", block(0.3f, 0.0f, 0.05f, 0.04f, 0.3f), 0.3f, 0.0f, 0.05f, true},
        {"a tree in the middle", block(0.0f, 0.0f, 0.08f, 0.04f, 0.3f), 0.0f, 0.0f, 0.08f, false},
        {"a tree off the middle", block(0.05f, 0.05f, 0.08f, 0.04f, 0.3f), 0.05f, 0.05f, 0.08f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VQ::Vec3 spot = Game::findMarkerSpot(overhead(c.standing), sweep, 0.4f);
        EXPECT_FLOAT_EQ(spot.z, 0.4f) << "straight above, rising shows nothing more";
        EXPECT_EQ(spot.x == 0.0f && spot.y == 0.0f, c.inTheMiddle) << spot.x << ", " << spot.y;
        if (c.blockHalf > 0.0f) {
            // The nearest point of the block's square to the marker's axis,
            // seen from above; the marker's sweep is nearer the camera, so
            // it shows larger than it is.
            const float nx = std::clamp(spot.x, c.blockX - c.blockHalf, c.blockX + c.blockHalf);
            const float ny = std::clamp(spot.y, c.blockY - c.blockHalf, c.blockY + c.blockHalf);
            const float apart = std::hypot(spot.x - nx, spot.y - ny);
            EXPECT_GE(apart, sweep.radius) << "the marker at " << spot.x << ", " << spot.y << " covers the tree";
        }
        // Its sweep stays over the tile's ground.
        EXPECT_LE(std::hypot(spot.x, spot.y) + sweep.radius, 0.5f * std::cos(Pi / 6) + 1e-4f);
    }
}

TEST(MarkerSpotTest, WithNoClearPlaceTheMarkerHoversOverTheMiddle)
{
    // A hedge over the whole tile, and another tile's wall all round it.
    Game::MarkerSurroundings around = overhead(block(0, 0, 0.45f, 0.04f, 0.3f));
    around.others = block(0, 0, 0.6f, 0.0f, 0.5f);
    const VQ::Vec3 spot = Game::findMarkerSpot(around, {0.1f, 0.0f, 0.2f}, 0.4f);
    EXPECT_EQ(spot, (VQ::Vec3{0.0f, 0.0f, 0.4f}));
}

} // namespace

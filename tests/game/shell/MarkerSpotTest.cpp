// A tile's ground told from what stands on it, the search for a marker's
// place over a made-up tile seen by a camera straight above it, where what
// the camera sees overlap is what overlaps seen from above, or off to its
// side, where the marker must still be seen inside the tile, and the
// marker's turn to show its face to the camera's eye.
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

// Points over the whole side of a marker's sweep, turned as the marker is
// at its spot, in the tile's frame: seen from above, they cover all the room
// the marker takes.
std::vector<VQ::Vec3> sweptPoints(const Game::MarkerSpot& spot, const Game::MarkerSweep& sweep)
{
    const VQ::Vec3 pivot = Game::pivotOf(sweep);
    std::vector<VQ::Vec3> points;
    for (int i = 0; i <= 40; ++i)
        for (int a = 0; a < 128; ++a) {
            const float z = sweep.bottom + (sweep.top - sweep.bottom) * i / 40;
            const VQ::Vec3 side{sweep.radius * std::cos(2 * Pi * a / 128), sweep.radius * std::sin(2 * Pi * a / 128),
                                z - pivot.z};
            points.push_back(spot.position + pivot + spot.turn.transformDirection(side));
        }
    return points;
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
        const Game::MarkerSpot spot = Game::findMarkerSpot(overhead(c.standing), sweep, 0.4f);
        EXPECT_FLOAT_EQ(spot.position.z, 0.4f) << "straight above, rising shows nothing more";
        EXPECT_EQ(spot.position.x == 0.0f && spot.position.y == 0.0f, c.inTheMiddle)
            << spot.position.x << ", " << spot.position.y;
        // The marker, turned to face the camera overhead, lies face up: its
        // sweep, seen from above, reaches into none of the block's square
        // (the sweep is nearer the camera, so it shows larger than it is),
        // and stays over the tile's ground, a hexagon with corners along x.
        size_t overTheBlock = 0, offTheGround = 0;
        for (const VQ::Vec3& p : sweptPoints(spot, sweep)) {
            overTheBlock += std::abs(p.x - c.blockX) < c.blockHalf && std::abs(p.y - c.blockY) < c.blockHalf;
            for (int side = 0; side < 6; ++side) {
                const float towards = 2 * Pi * (side + 0.5f) / 6;
                if (p.x * std::cos(towards) + p.y * std::sin(towards) > 0.5f * std::cos(Pi / 6) + 1e-4f) {
                    ++offTheGround;
                    break;
                }
            }
        }
        EXPECT_EQ(overTheBlock, 0u) << "the marker at " << spot.position.x << ", " << spot.position.y << " covers the tree";
        EXPECT_EQ(offTheGround, 0u) << "the marker at " << spot.position.x << ", " << spot.position.y << " leaves the ground";
    }
}

// A point as a camera looking down -z in `toEye`'s frame sees it, at unit
// distance.
VQ::Vec2 inPicture(const VQ::Mat4& toEye, VQ::Vec3 p)
{
    const VQ::Vec3 e = toEye.transformPoint(p);
    return {e.x / -e.z, e.y / -e.z};
}

// Whether `p` lies inside the convex polygon whose corners, in either
// order of turn, are `corners`.
bool insideConvex(VQ::Vec2 p, const std::vector<VQ::Vec2>& corners)
{
    int left = 0, right = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const VQ::Vec2 a = corners[i], b = corners[(i + 1) % corners.size()];
        const float turn = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        left += turn > 0.0f;
        right += turn < 0.0f;
    }
    return left == 0 || right == 0;
}

// A tile off to the side of the camera: the marker hovers nearer the eye
// than the tile's ground, so the camera sees it pushed outward over the
// ground's edge on the side away from its axis. With a tree in the middle,
// the first clear places lie on that side, which the camera sees outside
// the tile; the marker takes a clear place the camera sees inside it.
TEST(MarkerSpotTest, OffTheCamerasAxisTheMarkerStaysInsideItsTileInThePicture)
{
    const Game::MarkerSweep sweep{0.1f, 0.0f, 0.2f};
    const std::vector<Triangle> tree = block(0.0f, 0.0f, 0.08f, 0.04f, 0.3f);
    const struct {
        const char* what;
        VQ::Vec3 tile;
    } cases[] = {
        {"right of the camera", {1.5f, 0.0f, 0.0f}},
        {"ahead of the camera", {0.0f, 1.5f, 0.0f}},
        {"behind and left of the camera", {-1.1f, -1.1f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Game::MarkerSurroundings around = overhead(tree);
        around.tileToWorld = VQ::Mat4::translation(c.tile);
        const Game::MarkerSpot spot = Game::findMarkerSpot(around, sweep, 0.4f);
        const VQ::Mat4 toEye = around.view * around.tileToWorld;
        std::vector<VQ::Vec2> ground;
        for (int corner = 0; corner < 6; ++corner)
            ground.push_back(inPicture(toEye, {0.5f * std::cos(2 * Pi * corner / 6),
                                               0.5f * std::sin(2 * Pi * corner / 6), 0.04f}));
        size_t outside = 0, overTheTree = 0;
        for (const VQ::Vec3& p : sweptPoints(spot, sweep)) {
            const VQ::Vec2 seen = inPicture(toEye, p);
            outside += !insideConvex(seen, ground);
            // The tree as the camera sees it: the squares it is sliced into.
            bool overTree = false;
            for (int slice = 0; slice <= 26; ++slice) {
                const float z = 0.04f + 0.01f * slice;
                std::vector<VQ::Vec2> square;
                for (const VQ::Vec2 q : {VQ::Vec2{-1, -1}, VQ::Vec2{1, -1}, VQ::Vec2{1, 1}, VQ::Vec2{-1, 1}})
                    square.push_back(inPicture(toEye, {0.08f * q.x, 0.08f * q.y, z}));
                overTree = overTree || insideConvex(seen, square);
            }
            overTheTree += overTree;
        }
        EXPECT_EQ(outside, 0u) << "the marker at " << spot.position.x << ", " << spot.position.y << ", "
                               << spot.position.z << " is seen outside its tile";
        EXPECT_EQ(overTheTree, 0u) << "the marker at " << spot.position.x << ", " << spot.position.y
                                   << " is seen over the tree";
    }
}

TEST(MarkerSpotTest, WithNoClearPlaceTheMarkerHoversOverTheMiddle)
{
    // A hedge over the whole tile, and another tile's wall all round it.
    Game::MarkerSurroundings around = overhead(block(0, 0, 0.45f, 0.04f, 0.3f));
    around.others = block(0, 0, 0.6f, 0.0f, 0.5f);
    const Game::MarkerSpot spot = Game::findMarkerSpot(around, {0.1f, 0.0f, 0.2f}, 0.4f);
    EXPECT_EQ(spot.position, (VQ::Vec3{0.0f, 0.0f, 0.4f}));
}

// Wherever the tile lies under the camera, and however it is turned, the
// marker shows its front (its -y side) to the camera's eye from its middle,
// its top up in the picture: its sideways axis level with the picture.
TEST(MarkerSpotTest, TheMarkerIsTurnedToShowItsFaceToTheEye)
{
    const float tilt = 25.0f * Pi / 180.0f;
    const VQ::Vec3 fromTheSouth{0.0f, -4.0f * std::sin(tilt), 4.0f * std::cos(tilt)};
    const VQ::Vec3 tiltedUp{0.0f, std::cos(tilt), std::sin(tilt)};
    const struct {
        const char* what;
        VQ::Vec3 eye, up, tile;
        float tileTurn;
    } cases[] = {
        {"straight under the eye", {0, 0, 4}, {0, 1, 0}, {0, 0, 0}, 0.0f},
        {"at the middle of a tilted camera", fromTheSouth, tiltedUp, {0, 0, 0}, 30.0f},
        {"low and right of a tilted camera", fromTheSouth, tiltedUp, {1.5f, -1.0f, 0.0f}, 30.0f},
        {"high and left of a tilted camera", fromTheSouth, tiltedUp, {-1.0f, 3.0f, 0.2f}, -30.0f},
    };
    const Game::MarkerSweep sweep{0.15f, 0.0f, 0.4f};
    auto degreesBetween = [](VQ::Vec3 a, VQ::Vec3 b) {
        return std::acos(std::clamp(a.normalised().dot(b.normalised()), -1.0f, 1.0f)) * 180.0f / Pi;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Game::MarkerSurroundings around;
        around.view = VQ::Mat4::lookAt(c.eye, {0, 0, 0}, c.up);
        around.tileToWorld = VQ::Mat4::translation(c.tile) * VQ::Mat4::rotation(c.tileTurn * Pi / 180.0f, 0, 0, 1);
        around.ground = Game::splitGround(disc(0, 0, 0.5f, 0.04f));
        const Game::MarkerSpot spot = Game::findMarkerSpot(around, sweep, 0.4f);
        const VQ::Vec3 middle = around.tileToWorld.transformPoint(spot.position + Game::pivotOf(sweep));
        auto axis = [&](VQ::Vec3 v) { return around.tileToWorld.transformDirection(spot.turn.transformDirection(v)); };
        const VQ::Vec3 front = axis({0, -1, 0}), side = axis({1, 0, 0}), top = axis({0, 0, 1});
        EXPECT_LT(degreesBetween(front, c.eye - middle), 0.1f);
        EXPECT_NEAR(side.dot(c.up), 0.0f, 1e-4f) << "the marker leans sideways in the picture";
        EXPECT_GT(top.dot(c.up), 0.0f) << "the marker stands on its head";
        // Turned, not stretched or mirrored.
        EXPECT_NEAR(side.cross(-front).dot(top), 1.0f, 1e-4f);
    }
}

} // namespace

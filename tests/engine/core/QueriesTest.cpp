// Geometric queries and the view frustum: the documented cases, the frustum
// cross-checked against GLM-built matrices and a direct inside test.
#include "engine/core/Queries.h"

#include <gtest/gtest.h>

#define GLM_FORCE_RADIANS
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <limits>

namespace {

using namespace VQ;
// A miss must return a point made of these infinities, compared exactly at the miss branches
// below.
constexpr float Inf = std::numeric_limits<float>::infinity();

TEST(QueriesTest, IntersectSegments2D) {
    struct Case { Segment2 a, b; bool hit; Vec2 at; };
    // In the near-parallel case both directions are 0.001 long and at right angles, so their
    // product is 1e-6, under the 1e-5 limit. The shared origin is therefore reported as a miss.
    const Case cases[] = {
        {{{0, 0}, {2, 0}}, {{1, -1}, {1, 1}}, true, {1, 0}},
        {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, true, {1, 0}},          // touching at an end point
        {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, true, {1, 1}},
        {{{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, false, {Inf, Inf}},     // parallel
        {{{0, 0}, {1, 0}}, {{2, -1}, {2, 1}}, false, {Inf, Inf}},    // would cross beyond a's end
        {{{0, 0}, {0.001f, 0}}, {{0, 0}, {0, 0.001f}}, false, {Inf, Inf}}, // |denom| below 1e-5
        {{{0, 0}, {2, 0}}, {{1, 1}, {1, 0.5f}}, false, {Inf, Inf}},  // short of b
    };
    for (const Case& c : cases) {
        // Starting hit at the opposite of the expected value means a case passes only if the
        // function actually writes the flag.
        bool hit = !c.hit;
        Vec2 r = intersectSegments2D(c.a, c.b, hit);
        EXPECT_EQ(hit, c.hit);
        if (c.hit) {
            EXPECT_NEAR(r.x, c.at.x, 1e-5f);
            EXPECT_NEAR(r.y, c.at.y, 1e-5f);
        } else {
            EXPECT_EQ(r, c.at);
        }
    }
}

TEST(QueriesTest, IntersectRayPlane) {
    struct Case { Ray ray; Vec3 point, normal; bool hit; Vec3 at; };
    // In the fourth case, the ray from (1,2,3) along (1,1,-1) must drop 2 in z to reach the plane
    // z = 1. It gains 2 in x and y on the way, giving (3,4,1). The second case points away from
    // the plane and the third runs parallel to it, so both miss.
    const Case cases[] = {
        {{{0, 0, 5}, {0, 0, -1}}, {0, 0, 0}, {0, 0, 1}, true, {0, 0, 0}},
        {{{0, 0, 5}, {0, 0, 1}}, {0, 0, 0}, {0, 0, 1}, false, {Inf, Inf, Inf}},
        {{{0, 0, 5}, {1, 0, 0}}, {0, 0, 0}, {0, 0, 1}, false, {Inf, Inf, Inf}},
        {{{1, 2, 3}, Vec3{1, 1, -1}.normalised()}, {0, 0, 1}, {0, 0, 1}, true, {3, 4, 1}},
        {{{0, 0, 1}, {0, 0, -1}}, {0, 0, 1}, {0, 0, 1}, true, {0, 0, 1}}, // origin on the plane: t = 0
    };
    for (const Case& c : cases) {
        bool hit = !c.hit;
        Vec3 r = intersectRayPlane(c.ray, c.point, c.normal, hit);
        EXPECT_EQ(hit, c.hit);
        if (c.hit) {
            EXPECT_NEAR(r.x, c.at.x, 1e-5f);
            EXPECT_NEAR(r.y, c.at.y, 1e-5f);
            EXPECT_NEAR(r.z, c.at.z, 1e-5f);
        } else {
            EXPECT_EQ(r, c.at);
        }
    }
    // A NaN direction must clear a flag that starts true, so it counts as a miss rather than
    // keeping the caller's value.
    bool hit = true;
    intersectRayPlane({{0, 0, 5}, {0, 0, std::nanf("")}}, {0, 0, 0}, {0, 0, 1}, hit);
    EXPECT_FALSE(hit);
}

TEST(QueriesTest, ClosestPointOnSegment) {
    struct Case { Segment3 s; Vec3 p, out; };
    // In order, the cases cover a projection inside the segment, clamping to the start, and
    // clamping to the end. The last case has equal ends, and the answer must be exactly that end.
    const Case cases[] = {
        {{{0, 0, 0}, {2, 0, 0}}, {1, 5, 0}, {1, 0, 0}},
        {{{0, 0, 0}, {2, 0, 0}}, {-3, 1, 0}, {0, 0, 0}},
        {{{0, 0, 0}, {2, 0, 0}}, {9, 1, 0}, {2, 0, 0}},
        {{{1, 1, 1}, {1, 1, 1}}, {5, 6, 7}, {1, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(closestPointOnSegment(c.s, c.p), c.out);
}

TEST(QueriesTest, TurnAngle) {
    struct Case { Vec2 a, b, c; float angle; };
    // Every case fits the counter-clockwise angle from b→c round to b→a. In the third case b→c is
    // (0,-1) at 270° and b→a is (-1,0) at 180°, so counter-clockwise from 270° to 180° is 270°, or
    // 3Pi/2.
    const Case cases[] = {
        {{0, 0}, {1, 0}, {2, 0}, Pi},
        {{0, 0}, {1, 0}, {1, 1}, Pi / 2},
        {{0, 0}, {1, 0}, {1, -1}, 3 * Pi / 2},
        {{0, 0}, {0, 1}, {1, 2}, 5 * Pi / 4},
        {{0, 0}, {0, 1}, {-1, 2}, 3 * Pi / 4},
    };
    for (const Case& c : cases) {
        float a = turnAngle(c.a, c.b, c.c);
        EXPECT_NEAR(a, c.angle, 1e-5f);
        // The result must stay in [0, 2Pi), so a straight line gives Pi and never -Pi.
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 2 * Pi);
    }
}

// Half the cross product of b−a and c−a; it is positive when a, b, c run counter-clockwise. For
// (0,0), (1,0), (0,1) it gives (1*1 − 0*0) * 0.5 = 0.5.
float signedArea(Vec2 a, Vec2 b, Vec2 c) { return ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5f; }

TEST(QueriesTest, OrderTriangleMakesCounterClockwise) {
    // The first triangle runs clockwise (area −0.5) and the second counter-clockwise, so both
    // branches of orderTriangle are exercised.
    const std::array<Vec2, 3> triangles[] = {
        {{{0, 0}, {0, 1}, {1, 0}}},
        {{{0, 0}, {1, 0}, {0, 1}}},
        {{{5, 5}, {-3, 2}, {4, -7}}},
        {{{-1, -1}, {-1, 3}, {2, -1}}},
        {{{0.1f, 0.2f}, {0.3f, 0.9f}, {-0.4f, 0.5f}}},
    };
    for (auto t : triangles) {
        for (int rotation = 0; rotation < 3; ++rotation) {
            // Each of the three rotations of the same corners is ordered, so the result cannot
            // depend on which corner comes first.
            std::array<Vec2, 3> r{t[rotation], t[(rotation + 1) % 3], t[(rotation + 2) % 3]};
            orderTriangle(r[0], r[1], r[2]);
            EXPECT_GT(signedArea(r[0], r[1], r[2]), 0.0f);
            // Same corners.
            for (Vec2 p : t) EXPECT_TRUE(p == r[0] || p == r[1] || p == r[2]);
        }
    }
    // An already counter-clockwise triangle keeps its cyclic order.
    Vec2 a{0, 0}, b{1, 0}, c{0, 1};
    orderTriangle(a, b, c);
    std::array<Vec2, 3> r{a, b, c};
    // orderTriangle may rotate the corners, so the test finds where (0,0) landed and checks that
    // the other two still follow it in cyclic order.
    int start = r[0] == Vec2{0, 0} ? 0 : (r[1] == Vec2{0, 0} ? 1 : 2);
    EXPECT_EQ(r[(start + 1) % 3], (Vec2{1, 0}));
    EXPECT_EQ(r[(start + 2) % 3], (Vec2{0, 1}));
}

TEST(QueriesTest, ClockwiseBeforeGoesClockwiseFromStraightUp) {
    Vec2 c{0, 0};
    // The list goes clockwise starting straight up. Every earlier point must come before every
    // later one and never the reverse, so the order is strict across all eight directions.
    const Vec2 clockwise[] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    for (int i = 0; i < 8; ++i) {
        for (int j = i + 1; j < 8; ++j) {
            EXPECT_TRUE(clockwiseBefore(clockwise[i], clockwise[j], c)) << i << " " << j;
            EXPECT_FALSE(clockwiseBefore(clockwise[j], clockwise[i], c)) << i << " " << j;
        }
    }
    // Collinear with the centre: the farther point first.
    EXPECT_TRUE(clockwiseBefore({2, 2}, {1, 1}, c));
    EXPECT_FALSE(clockwiseBefore({1, 1}, {2, 2}, c));
}

TEST(QueriesTest, TriangleCornersFromEdges) {
    // The ints are never read; only their addresses serve to tell which edge ends are the same
    // vertex.
    int v0, v1, v2; // identities only
    Vec2 p0{0, 0}, p1{0, 1}, p2{1, 0};
    EdgeEnds e0{&v0, &v1, p0, p1};
    // Each second edge shares one end with e0 and is given in both directions. The result must be
    // the same three points counter-clockwise whatever the direction.
    const EdgeEnds seconds[] = {{&v0, &v2, p0, p2}, {&v2, &v0, p2, p0}, {&v1, &v2, p1, p2}, {&v2, &v1, p2, p1}};
    for (const EdgeEnds& e1 : seconds) {
        auto r = triangleCorners(e0, e1);
        EXPECT_GT(signedArea(r[0], r[1], r[2]), 0.0f);
        for (Vec2 p : {p0, p1, p2}) EXPECT_TRUE(p == r[0] || p == r[1] || p == r[2]);
    }
}

TEST(QueriesTest, FrustumOfIdentity) {
    // With the identity matrix, each plane is a face of the [-1,1] cube, written so that p.xyz·x +
    // p.w > 0 inside. For example, planes[0] = (-1,0,0,1) keeps x < 1.
    Frustum f(Mat4::identity(), {0, 0, 0}, {0, 0, -2}, 4, 3, 60);
    EXPECT_EQ(f.planes[0], (Vec4{-1, 0, 0, 1}));
    EXPECT_EQ(f.planes[1], (Vec4{1, 0, 0, 1}));
    EXPECT_EQ(f.planes[5], (Vec4{0, 0, 1, 1}));
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z, so i = 5 is (1,-1,1).
        EXPECT_EQ(f.corners[i], (Vec3{(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f}));
    }
    EXPECT_EQ(f.sphereCentre, (Vec3{0, 0, 0}));
    EXPECT_FLOAT_EQ(f.sphereExtent, 6.0f);
    EXPECT_EQ(f.coneAxis, (Vec3{0, 0, -1}));
    // theta = atan(5 / (3 / tan 30deg))
    float theta = std::atan(5.0f / (3.0f / std::tan(Pi / 6)));
    // 3 / tan 30° ≈ 5.196, so theta = atan(5 / 5.196) ≈ 0.766 rad, about 43.9°.
    EXPECT_NEAR(f.coneCos2, std::cos(theta) * std::cos(theta), 1e-6f);
    EXPECT_NEAR(f.coneSin2, std::sin(theta) * std::sin(theta), 1e-6f);
    EXPECT_NEAR(f.coneInvSin, 1.0f / std::sin(theta), 1e-5f);
}

TEST(QueriesTest, FrustumOfACameraAgreesWithClipSpace) {
    glm::mat4 proj = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.5f, 50.0f);
    glm::mat4 view = glm::lookAt(glm::vec3(1, -4, 3), glm::vec3(0, 0, 0), glm::vec3(0, 0, 1));
    glm::mat4 vp = proj * view;
    Mat4 m;
    // glm's floats are copied in their column-major order straight into m.m, so the comparison
    // relies on Mat4 using the same element order.
    std::copy(glm::value_ptr(vp), glm::value_ptr(vp) + 16, m.m);
    Frustum f(m, {1, -4, 3}, {-1, 4, -3}, 4, 3, 60);
    // Corners: the near ones sit 0.5 from the eye along the view direction.
    Vec3 eye{1, -4, 3}, dir = Vec3{-1, 4, -3}.normalised();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((f.corners[i] - eye).dot(dir), 0.5f, 1e-3f);
    // Corners 4–7 lie on the far plane 50 away, where float error is larger, hence the wider
    // tolerance.
    for (int i = 4; i < 8; ++i) EXPECT_NEAR((f.corners[i] - eye).dot(dir), 50.0f, 0.05f);
    // Planes agree with clip space on a grid of world points.
    for (float x = -6; x <= 6; x += 1.5f) {
        for (float y = -6; y <= 6; y += 1.5f) {
            for (float z = -3; z <= 3; z += 1.5f) {
                glm::vec4 c = vp * glm::vec4(x, y, z, 1);
                // This is the strict clip volume |x|, |y|, |z| < w. The plane test below is strict
                // too, so both sides count a point exactly on a boundary as outside.
                bool insideClip = std::fabs(c.x) < c.w && std::fabs(c.y) < c.w && std::fabs(c.z) < c.w;
                bool insidePlanes = true;
                for (const Vec4& p : f.planes) insidePlanes = insidePlanes && (p.x * x + p.y * y + p.z * z + p.w > 0);
                EXPECT_EQ(insideClip, insidePlanes) << x << " " << y << " " << z;
                // Unit-length plane normals make p.xyz·x + p.w a signed distance, not just a sign.
                for (const Vec4& p : f.planes) EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0f, 1e-5f);
            }
        }
    }
    for (const Vec3& c : f.corners) {
        EXPECT_GE(c.x, f.boxMinimum.x);
        EXPECT_LE(c.x, f.boxMaximum.x);
        EXPECT_GE(c.z, f.boxMinimum.z);
        EXPECT_LE(c.z, f.boxMaximum.z);
    }
}

} // namespace

// Geometry builders: counts, shapes, every vertex format, outlines with their
// joins and caps, and the fatal paths.
#include "engine/graphics/GeometryBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {

using namespace VQ;
// Inf seeds the bounds below, so the first expandBounds call replaces lo with the smallest
// coordinate and hi with the largest.
constexpr float Inf = std::numeric_limits<float>::infinity();
// Black is the colour the builders give vertices when none is passed, and also the colour a
// freshly sized Geometry holds.
constexpr Colour Black{0, 0, 0, 1};

// Signed area of a 2D triangle: the cross product of the two edges from vertex 0, halved, so
// counter-clockwise is positive. Example: (0,0),(1,0),(0,1) gives (1*1 - 0*0)/2 = 0.5. It is
// computed in double so that thin slivers in outlines keep their sign.
double area(const GBTriangle2& t) {
    Vec2 a = t.vertices[0].position, b = t.vertices[1].position, c = t.vertices[2].position;
    return ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x)) / 2;
}

// The sum of the signed areas equals the covered area only when no triangle overlaps or is
// reversed, so the tests pair it with a per-triangle sign check.
double totalArea(const GBMesh2& m) {
    double sum = 0;
    for (const auto& t : m.triangles) sum += area(t);
    return sum;
}

// Shoelace formula over a closed polygon; the modulo wraps the last point back to the first.
// Example: the unit square (0,0),(1,0),(1,1),(0,1) sums 0+1+1+0 = 2, halved to 1.
double shoelace(const std::vector<Vec2>& p) {
    double s = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        s += double(p[i].x) * p[(i + 1) % p.size()].y - double(p[(i + 1) % p.size()].x) * p[i].y;
    }
    return s / 2;
}

TEST(GeometryBuildersTest, IcoSphereCounts) {
    struct Case { int iterations; std::size_t faces; std::size_t points; };
    // Each subdivision quadruples the faces (20, 80, 320, 1280), and the distinct points follow
    // 10*4^n + 2 (12, 42, 162, 642).
    const Case cases[] = {{0, 20, 12}, {1, 80, 42}, {2, 320, 162}, {3, 1280, 642}};
    for (const Case& c : cases) {
        GBIcoSphere s(c.iterations, 2.5f);
        EXPECT_EQ(s.faces.size(), c.faces);
        // Faces share no vertex records: each face writes three of its own, so the vertex count is
        // three times the face count.
        EXPECT_EQ(s.getVertexCount(), 3 * c.faces);
        // Points are deduplicated by exact float equality, so the point counts hold only if
        // neighbouring faces produce bit-identical shared corners.
        std::set<std::tuple<float, float, float>> distinct;
        for (const auto& f : s.faces) {
            for (const auto& v : f.vertices) {
                distinct.insert({v.position.x, v.position.y, v.position.z});
                EXPECT_NEAR(v.position.length(), 2.5f, 1e-5f);
                EXPECT_EQ(v.colour, Black);
                // Normals stay zero until computeNormal is called.
                EXPECT_EQ(v.normal, (Vec3{0, 0, 0}));
            }
        }
        EXPECT_EQ(distinct.size(), c.points);
        // Every face points outwards once its normal is computed.
        s.computeNormal();
        // The sphere is centred at the origin, so a positive dot product with a vertex position
        // means the normal points away from the centre.
        for (const auto& f : s.faces) EXPECT_GT(f.vertices[0].normal.dot(f.vertices[0].position), 0.0f);
    }
}

TEST(GeometryBuildersTest, StarSpikesRiseAlongTheFaceNormals) {
    // A sphere with the same iteration count and radius supplies the reference faces and normals;
    // the star's spikes are expected in the same face order.
    GBIcoSphere sphere(0, 0.7f);
    sphere.computeNormal();
    GBStar star(0, 0.7f, 0.1f);
    // Three spikes per icosahedron face: 20 faces times 3 gives 60.
    ASSERT_EQ(star.faces.size(), 60u);
    for (std::size_t f = 0; f < 20; ++f) {
        const auto& face = sphere.faces[f];
        Vec3 centroid = (face.vertices[0].position + face.vertices[1].position + face.vertices[2].position) * (1.0f / 3.0f);
        for (int k = 0; k < 3; ++k) {
            // Spike k of face f sits at 3f+k and spans the edge from corner k to corner k+1, so
            // the three spikes of a face cover all three of its edges.
            const auto& spike = star.faces[3 * f + k];
            EXPECT_EQ(spike.vertices[0].position, face.vertices[k].position);
            EXPECT_EQ(spike.vertices[1].position, face.vertices[(k + 1) % 3].position);
            Vec3 rise = spike.vertices[2].position - centroid;
            // The apex lies 0.1 (the third constructor argument) above the face centroid along the
            // face normal; the length check on the next line rules out any sideways drift.
            EXPECT_NEAR(rise.dot(face.vertices[0].normal), 0.1f, 1e-5f);
            EXPECT_NEAR((rise - face.vertices[0].normal * 0.1f).length(), 0.0f, 1e-5f);
            // The star is never run through computeNormal here, so its apex normals are still
            // zero.
            EXPECT_EQ(spike.vertices[2].normal, (Vec3{0, 0, 0}));
        }
    }
}

TEST(GeometryBuildersTest, TriangleNormalsTransformsAndBounds) {
    GBTriangle3 t({0, 0, 0}, {2, 0, 0}, {0, 3, 0});
    t.computeNormal();
    // The edges (2,0,0) and (0,3,0) cross to (0,0,6), which normalises to +z; every vertex of the
    // face gets that normal.
    EXPECT_EQ(t.vertices[1].normal, (Vec3{0, 0, 1}));
    GBTriangle3 degenerate({1, 1, 1}, {1, 1, 1}, {4, 5, 6});
    degenerate.computeNormal();
    // Two coincident corners give a zero cross product, and the expected normal is zero rather
    // than the result of dividing by a zero length.
    EXPECT_EQ(degenerate.vertices[2].normal, (Vec3{0, 0, 0}));

    t.rotate(Quaternion::fromAxisAngle({1, 0, 0}, PiD / 2)); // y turns into z
    EXPECT_NEAR(t.vertices[2].position.z, 3.0f, 1e-6f);
    EXPECT_NEAR(t.vertices[0].normal.y, -1.0f, 1e-6f);
    // After the rotation the triangle spans x 0..2 and z 0..3. Scaling by (2,1,0.5) gives x 0..4
    // and z 0..1.5, and the translation shifts these to 1..5 and 1..2.5.
    t.scale({2, 1, 0.5f});
    t.translate({1, 1, 1});
    Vec3 lo{Inf, Inf, Inf}, hi{-Inf, -Inf, -Inf};
    t.expandBounds(lo, hi);
    EXPECT_NEAR(lo.x, 1, 1e-6f);
    EXPECT_NEAR(hi.x, 5, 1e-6f);
    EXPECT_NEAR(lo.z, 1, 1e-6f);
    EXPECT_NEAR(hi.z, 2.5f, 1e-6f);

    GBTriangle2 t2({0, 0}, {1, 0}, {0, 1});
    // A quarter turn takes (1,0) to (0,1) and (0,1) to (-1,0).
    t2.rotate(Pi / 2);
    EXPECT_NEAR(t2.vertices[1].position.x, 0, 1e-6f);
    EXPECT_NEAR(t2.vertices[1].position.y, 1, 1e-6f);
    // The translations add up: (0,0),(0,1),(-1,0) moved by (10,20) and then by (1,1) span x 10..11
    // and y 21..22.
    t2.transform(Mat3::translation({10, 20}));
    t2.translate({1, 1});
    Rect2d b{Inf, Inf, -Inf, -Inf};
    t2.expandBounds(b);
    EXPECT_NEAR(b.x0, 10, 1e-5f);
    EXPECT_NEAR(b.x1, 11, 1e-5f);
    EXPECT_NEAR(b.y0, 21, 1e-5f);
    EXPECT_NEAR(b.y1, 22, 1e-5f);
}

// Writes a primitive into a new geometry sized for start leading vertices plus the primitive. It
// also checks that writeTo advances the index by exactly the primitive's vertex count, starting
// from start.
template <class V>
Geometry<V> written(const GBPrimitive& p, std::uint64_t start = 0) {
    Geometry<V> g;
    g.setVertexCount(start + p.getVertexCount());
    std::uint64_t index = start;
    p.writeTo(g, index);
    EXPECT_EQ(index, start + p.getVertexCount());
    return g;
}

TEST(GeometryBuildersTest, ThreeDTrianglesWriteEveryThreeDFormat) {
    const Vec3 pos[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const Vec3 nrm[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    const Colour col[3] = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 0.25f}};
    GBTriangle3 t(pos, nrm, col);
    // Start index 1 leaves vertex 0 unwritten, which shows that writing begins at the passed index
    // and not at zero.
    auto p = written<GeometryVertex_P>(t, 1);
    auto pc = written<GeometryVertex_PC>(t, 1);
    auto pn = written<GeometryVertex_PN>(t, 1);
    auto pnc = written<GeometryVertex_PNC>(t, 1);
    auto pnct = written<GeometryVertex_PNCT>(t, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.vertices[1 + i].position, pos[i]);
        EXPECT_EQ(pc.vertices[1 + i].colour, col[i]);
        EXPECT_EQ(pn.vertices[1 + i].normal, nrm[i]);
        EXPECT_EQ(pnc.vertices[1 + i].position, pos[i]);
        EXPECT_EQ(pnc.vertices[1 + i].normal, nrm[i]);
        EXPECT_EQ(pnc.vertices[1 + i].colour, col[i]);
        EXPECT_EQ(pnct.vertices[1 + i].colour, col[i]);
        // The triangle carries no texture coordinates, so the textured format gets zeros.
        EXPECT_EQ(pnct.vertices[1 + i].textureCoordinate, (Vec2{0, 0}));
    }
    // The vertex before the start index is untouched: zero with opaque black.
    EXPECT_EQ(pnc.vertices[0].position, (Vec3{0, 0, 0}));
    EXPECT_EQ(pnc.vertices[0].colour, Black);
}

TEST(GeometryBuildersTest, TwoDTrianglesWriteEveryTwoDFormat) {
    // The single colour passed to the 2D constructor goes to all three vertices.
    GBTriangle2 t({1, 2}, {3, 4}, {5, 6}, {0.5f, 0.5f, 0.5f, 1});
    auto p2 = written<GeometryVertex_P2>(t);
    auto p2t = written<GeometryVertex_P2T>(t);
    auto p2c = written<GeometryVertex_P2C>(t);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p2.vertices[i].position, t.vertices[i].position);
        EXPECT_EQ(p2t.vertices[i].position, t.vertices[i].position);
        EXPECT_EQ(p2t.vertices[i].textureCoordinate, (Vec2{0, 0}));
        EXPECT_EQ(p2c.vertices[i].colour, (Colour{0.5f, 0.5f, 0.5f, 1}));
    }
}

using GeometryBuildersDeathTest = ::testing::Test;

TEST(GeometryBuildersDeathTest, WritingIntoTheOtherDimensionIsFatal) {
    GBTriangle3 t3({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    GBTriangle2 t2({0, 0}, {1, 0}, {0, 1});
    // Each pairing of the wrong dimension must exit with code 1 and exactly this stderr text; the
    // anchors reject any other output.
    EXPECT_EXIT(written<GeometryVertex_P2>(t3), ::testing::ExitedWithCode(1), "^Unimplemented GeometryVertexType\n$");
    EXPECT_EXIT(written<GeometryVertex_P2T>(t3), ::testing::ExitedWithCode(1), "^Unimplemented GeometryVertexType\n$");
    EXPECT_EXIT(written<GeometryVertex_P2C>(t3), ::testing::ExitedWithCode(1), "^Unimplemented GeometryVertexType\n$");
    EXPECT_EXIT(written<GeometryVertex_P>(t2), ::testing::ExitedWithCode(1), "^Unimplemented GeometryVertexType\n$");
    EXPECT_EXIT(written<GeometryVertex_PNC>(t2), ::testing::ExitedWithCode(1), "^Unimplemented GeometryVertexType\n$");
    EXPECT_EXIT(written<GeometryVertex_PNCT>(t2), ::testing::ExitedWithCode(1), "^Unimplemented GeometryVertexType\n$");
}

TEST(GeometryBuildersDeathTest, BadCountsAreFatal) {
    // A negative iteration count is rejected when the sphere is built.
    EXPECT_EXIT(GBIcoSphere(-1, 1.0f), ::testing::ExitedWithCode(1), "^GLIcoSphere with invalid iteration count.\n$");
    // Zero endpoint faces on an open outline is fatal, while 1 gives the flat ends used in the
    // tests below.
    EXPECT_EXIT(GBPolygonOutline({{0, 0}, {1, 0}}, 1.0f, 0, false, 0), ::testing::ExitedWithCode(1),
                "^Mesh2DBuilder: Inalid endpoint faces.\n$");
    // Writing past the end of an undersized geometry stops instead of scribbling.
    GBTriangle3 t({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The triangle needs 3 vertices but the geometry holds 2, so index 2 is the first write out of
    // range, and the message names it.
    EXPECT_EXIT(
        {
            Geometry<GeometryVertex_PNC> g;
            g.setVertexCount(2);
            std::uint64_t i = 0;
            t.writeTo(g, i);
        },
        ::testing::ExitedWithCode(1), "^GBPrimitive: writing vertex 2 of a geometry of 2 vertices\n$");
}

TEST(GeometryBuildersTest, PolygonSquareIsTwoBlackCounterClockwiseTriangles) {
    GBPolygon square({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // The convex quad splits into two counter-clockwise triangles (positive area), each keeping
    // the default black.
    ASSERT_EQ(square.triangles.size(), 2u);
    for (const auto& t : square.triangles) {
        EXPECT_GT(area(t), 0.0);
        for (const auto& v : t.vertices) EXPECT_EQ(v.colour, Black);
    }
    // A total of exactly 1 also rules out overlap, because each triangle is positive.
    EXPECT_DOUBLE_EQ(totalArea(square), 1.0);
    Rect2d b{Inf, Inf, -Inf, -Inf};
    square.expandBounds(b);
    EXPECT_EQ(b, (Rect2d{0, 0, 1, 1}));
}

TEST(GeometryBuildersTest, OpenLineIsARectangleWithOptionalRoundCaps) {
    // Join 0 with one endpoint face gives flat ends. The segment of length 10 is widened by half
    // the width, 1, on each side, so it becomes a 10 x 2 rectangle of two triangles.
    GBPolygonOutline flat({{0, 0}, {10, 0}}, 2.0f, 0, false, 1);
    ASSERT_EQ(flat.triangles.size(), 2u);
    EXPECT_DOUBLE_EQ(totalArea(flat), 20.0);
    Rect2d b{Inf, Inf, -Inf, -Inf};
    flat.expandBounds(b);
    EXPECT_EQ(b, (Rect2d{0, -1, 10, 1}));

    // Four endpoint faces round each end. Any vertex off the lines y = ±1 is an arc point added
    // beyond the rectangle.
    GBPolygonOutline capped({{0, 0}, {10, 0}}, 2.0f, 0, false, 4);
    std::set<std::pair<float, float>> extra;
    for (const auto& t : capped.triangles) {
        EXPECT_GE(area(t), 0.0);
        for (const auto& v : t.vertices) {
            // The set merges arc points that neighbouring cap triangles share.
            if (std::fabs(std::fabs(v.position.y) - 1.0f) > 1e-5f) extra.insert({v.position.x, v.position.y});
        }
    }
    // Three arc points of radius 1 at each end.
    int behindStart = 0, pastEnd = 0;
    for (auto [x, y] : extra) {
        Vec2 p{x, y};
        if (x < 0) {
            ++behindStart;
            EXPECT_NEAR(p.length(), 1.0f, 1e-5f);
        } else {
            ++pastEnd;
            EXPECT_NEAR((p - Vec2{10, 0}).length(), 1.0f, 1e-5f);
        }
    }
    // Four pieces over a half turn need five arc points. Two of them lie on y = ±1 and are
    // filtered out, which leaves three per end.
    EXPECT_EQ(behindStart, 3);
    EXPECT_EQ(pastEnd, 3);
}

TEST(GeometryBuildersTest, RoundCapsCoverHalfDiscsWithoutOverlap) {
    // The triangles may not overlap: their areas add up to the capped
    // rectangle exactly, for any number of cap pieces.
    for (int faces : {2, 3, 4, 5, 6, 8, 11, 16}) {
        SCOPED_TRACE(faces);
        GBPolygonOutline capped({{0, 0}, {10, 0}}, 2.0f, 0, false, faces);
        for (const auto& t : capped.triangles) EXPECT_GE(area(t), -1e-6);
        // Each cap's area equals a fan of faces slices of radius 1 around the endpoint, each slice
        // 0.5*sin(pi/faces). For faces = 4 that is about 1.414 per cap, so about 22.83 in all.
        EXPECT_NEAR(totalArea(capped), 20.0 + 2 * 0.5 * faces * std::sin(PiD / faces), 1e-4);
        // The faces+1 arc points of a cap form a convex polygon that needs only faces-1 triangles;
        // the rectangle adds two more, so faces = 4 gives 8.
        EXPECT_EQ(capped.triangles.size(), std::size_t(2 + 2 * (faces - 1)));
    }
}

TEST(GeometryBuildersTest, JoinsOfARightAngle) {
    // (0,0) -> (10,0) -> (10,10), width 2: the inner corner is (9, 1); the
    // outer corner is mitred to (11, -1), bevelled, or rounded.
    const std::vector<Vec2> line{{0, 0}, {10, 0}, {10, 10}};
    struct Case { std::string name; int join; double area; };
    // In the bevel outline, the chord from (10,-1) to (11,0) cuts off the outer corner.
    const double bevel = shoelace({{0, -1}, {10, -1}, {11, 0}, {11, 10}, {9, 10}, {9, 1}, {0, 1}});
    // The mitre polygon is the horizontal strip (11 x 2 = 22) plus the vertical one (2 x 9 = 18),
    // 40 in all. The bevel removes the corner triangle of area 0.5, leaving 39.5.
    const double mitre = shoelace({{0, -1}, {11, -1}, {11, 10}, {9, 10}, {9, 1}, {0, 1}});
    // Round with 8 pieces over a quarter turn of radius 1: the bevel plus the
    // slivers between the chord and the arc.
    const double round8 = bevel + (8 * 0.5 * std::sin(PiD / 16) - 0.5 * std::sin(PiD / 2));
    // The join argument picks the style: 0 mitres, 1 bevels, and 8 rounds with eight pieces.
    const Case cases[] = {{"mitre", 0, mitre}, {"bevel", 1, bevel}, {"round", 8, round8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cap faces of 1 keep the ends flat, so only the join differs from case to case.
        GBPolygonOutline o(line, 2.0f, c.join, false, 1);
        for (const auto& t : o.triangles) EXPECT_GE(area(t), -1e-6);
        EXPECT_NEAR(totalArea(o), c.area, 1e-3);
    }
}

TEST(GeometryBuildersTest, EmptyAndClosedOutlines) {
    // With no points there are no triangles, whatever the cap.
    EXPECT_TRUE(GBPolygonOutline({}, 2.0f, 0, false, 1).triangles.empty());
    EXPECT_TRUE(GBPolygonOutline({}, 2.0f, 0, false, 5).triangles.empty());
    // A closed outline of only two points gives nothing.
    EXPECT_TRUE(GBPolygonOutline({{0, 0}, {1, 0}}, 2.0f, 0, true, 1).triangles.empty());
    // A single point with round caps is a small disc.
    GBPolygonOutline dot({{3, 3}}, 2.0f, 0, false, 8);
    // With 8 cap faces at each side, a lone point becomes a 16-piece disc of radius 1, of area
    // 0.5*16*sin(pi/8) ≈ 3.06.
    EXPECT_NEAR(totalArea(dot), 0.5 * 16 * std::sin(PiD / 8), 1e-4);

    // A closed square ring: outer 12 x 12, inner 8 x 8 with mitred corners.
    GBPolygonOutline ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 2.0f, 0, true, 1);
    EXPECT_FALSE(ring.triangles.empty());
    for (const auto& t : ring.triangles) EXPECT_GE(area(t), -1e-6);
    // With half-width 1 on both sides, the outer square runs from -1 to 11 (144) and the inner
    // from 1 to 9 (64). The ring is 80 only if the mitred corners meet exactly.
    EXPECT_NEAR(totalArea(ring), 144.0 - 64.0, 1e-3);
    // A closed triangle forms a ring around its centre, not a filled shape.
    GBPolygonOutline triangleRing({{0, 0}, {6, 0}, {3, 5}}, 0.5f, 1, true, 1);
    EXPECT_FALSE(triangleRing.triangles.empty());
    // The triangle's centroid is ((0+6+3)/3, (0+0+5)/3).
    Vec2 centre{3, 5.0f / 3};
    for (const auto& t : triangleRing.triangles) {
        Vec2 a = t.vertices[0].position, b = t.vertices[1].position, c = t.vertices[2].position;
        auto side = [&](Vec2 p, Vec2 q) { return (q.x - p.x) * (centre.y - p.y) - (q.y - p.y) * (centre.x - p.x); };
        // For a counter-clockwise triangle, positive values on all three edges put the centre
        // strictly inside. No triangle may cover the centre, or the ring would be filled in.
        bool inside = side(a, b) > 0 && side(b, c) > 0 && side(c, a) > 0;
        EXPECT_FALSE(inside);
    }
}

TEST(GeometryBuildersTest, ArbitraryPolylinesGiveFiniteTriangles) {
    // Repeated points, reversals, hairpins and collinear runs, with every
    // kind of join and cap: the builder ends and writes finite vertices.
    std::uint32_t state = 7u;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        // Shifting off the low bits, which repeat quickly in this generator, and taking the rest
        // mod 7 puts the coordinates on the grid 0..6. On so small a grid, repeated and collinear
        // points come up often.
        return float((state >> 8) % 7u);
    };
    for (int k = 0; k < 600; ++k) {
        std::vector<Vec2> points;
        // n runs from 0 to 8 while closed alternates, so each point count meets both open and
        // closed outlines.
        const int n = k % 9;
        for (int i = 0; i < n; ++i) points.push_back({next(), next()});
        const bool closed = k % 2 == 0;
        // Width cycles through 0.5, 1.5 and 2.5, join through 0..4 and cap faces through 1..7,
        // each at its own period.
        GBPolygonOutline o(points, 0.5f + float(k % 3), k % 5, closed, 1 + k % 7);
        if (closed && n < 3) {
            EXPECT_TRUE(o.triangles.empty());
        }
        // At most one triangle per point of the two sides.
        EXPECT_LE(o.triangles.size(), std::size_t(2 * (n + 2) * (k % 5 + k % 7 + 4)));
        for (const auto& t : o.triangles) {
            for (const auto& v : t.vertices) {
                EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
            }
        }
        // Writing the outline into a geometry of exactly its vertex count must fill it, with the
        // index ending at that count.
        Geometry<GeometryVertex_P2C> g;
        g.setVertexCount(o.getVertexCount());
        std::uint64_t index = 0;
        o.writeTo(g, index);
        EXPECT_EQ(index, o.getVertexCount());
    }
}

} // namespace

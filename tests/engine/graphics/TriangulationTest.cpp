// Polygon triangulation and curve flattening: the documented cases, property
// checks over simple polygons with split and merge vertices (triangle count,
// winding, area, corners, overlap), and inputs it cannot handle, which give
// an exact triangulation or nothing and must still end.
#include "engine/graphics/Triangulation.h"

#include "LogWatch.h"
#include "engine/core/Queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using namespace VQ;
using Polygon = std::vector<Vec2>;

double shoelace(const Polygon& p) {
    double s = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2& a = p[i];
        const Vec2& b = p[(i + 1) % p.size()];
        s += double(a.x) * b.y - double(b.x) * a.y;
    }
    return s / 2;
}

double area(const Triangle2& t) {
    return ((double(t[1].x) - t[0].x) * (double(t[2].y) - t[0].y) - (double(t[1].y) - t[0].y) * (double(t[2].x) - t[0].x)) / 2;
}

// Counts split and merge vertices the way the triangulator classifies them.
int splitsAndMerges(const Polygon& p) {
    auto above = [](Vec2 a, Vec2 b) { return a.y > b.y || (a.y == b.y && a.x < b.x); };
    int count = 0;
    const int n = int(p.size());
    for (int i = 0; i < n; ++i) {
        Vec2 prev = p[(i + n - 1) % n], v = p[i], next = p[(i + 1) % n];
        if (above(v, prev) == above(v, next) && turnAngle(prev, v, next) > Pi) ++count;
    }
    return count;
}

double cross(Vec2 a, Vec2 b, Vec2 c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Whether the interiors of two counter-clockwise triangles meet: they do
// unless an edge of one has the whole other triangle on its outer side.
bool overlap(const Triangle2& s, const Triangle2& t) {
    auto separates = [](const Triangle2& a, const Triangle2& b) {
        for (int i = 0; i < 3; ++i) {
            Vec2 p = a[i], q = a[(i + 1) % 3];
            if (cross(p, q, b[0]) <= 0 && cross(p, q, b[1]) <= 0 && cross(p, q, b[2]) <= 0) return true;
        }
        return false;
    };
    return !separates(s, t) && !separates(t, s);
}

// Whether the point lies inside the polygon (crossing number).
bool inside(const Polygon& p, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y > y) != (p[j].y > y) &&
            x < (double(p[j].x) - p[i].x) * (y - p[i].y) / (double(p[j].y) - p[i].y) + p[i].x)
            in = !in;
    }
    return in;
}

// The points counted once where a point repeats its neighbour, as the
// triangulator counts them.
std::size_t distinctNeighbours(const Polygon& p) {
    Polygon q;
    for (Vec2 v : p) {
        if (q.empty() || !(v == q.back())) q.push_back(v);
    }
    while (q.size() > 1 && q.back() == q.front()) q.pop_back();
    return q.size();
}

// What a triangulation must be: at most n - 2 triangles of the polygon's own
// points, each counter-clockwise with an area, inside the polygon, none
// overlapping another, together covering the polygon's area. Empty when it
// is one; else what is wrong.
std::string triangulationFault(const Polygon& p, const std::vector<Triangle2>& triangles) {
    const std::size_t n = distinctNeighbours(p);
    if (n < 3 || triangles.size() > n - 2) return std::to_string(triangles.size()) + " triangles for " + std::to_string(n) + " points";
    double sum = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const Triangle2& t = triangles[i];
        if (!(area(t) > 0)) return "triangle " + std::to_string(i) + " has no area or runs clockwise";
        for (Vec2 c : t) {
            if (std::find(p.begin(), p.end(), c) == p.end()) return "triangle " + std::to_string(i) + " has a point of its own";
        }
        const double cx = (double(t[0].x) + t[1].x + t[2].x) / 3, cy = (double(t[0].y) + t[1].y + t[2].y) / 3;
        if (!inside(p, cx, cy)) return "triangle " + std::to_string(i) + " lies outside";
        for (std::size_t j = 0; j < i; ++j) {
            if (overlap(triangles[j], t)) return "triangles " + std::to_string(j) + " and " + std::to_string(i) + " overlap";
        }
        sum += area(t);
    }
    if (std::fabs(sum - std::fabs(shoelace(p))) > 1e-6 * std::max(1.0, std::fabs(shoelace(p))))
        return "the triangles cover " + std::to_string(sum) + " of " + std::to_string(std::fabs(shoelace(p)));
    return {};
}

struct Named {
    std::string name;
    Polygon points;
};

// Simple counter-clockwise polygons, most with split or merge vertices.
std::vector<Named> simplePolygons() {
    std::vector<Named> out = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"notched pentagon (merge)", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}},
        {"notched from below (split)", {{0, 0}, {2, 3}, {4, 0}, {4, 4}, {0, 4}}},
        {"comb up", {{0, 0}, {7, 0}, {7, 3}, {6, 3}, {6, 1}, {5, 1}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
        {"comb down", {{0, 0}, {1, 0}, {1, 2}, {2, 2}, {2, 0}, {3, 0}, {3, 2}, {4, 2}, {4, 0}, {5, 0}, {5, 3}, {0, 3}}},
        {"H", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 2}, {1, 2}, {1, 3}, {0, 3}}},
        {"zigzag band", {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {5, 2}, {4, 1.5f}, {3, 2}, {2, 1.5f}, {1, 2}, {0, 1}}},
        {"diamond with slanted notches", {{0, -3}, {1, -0.5f}, {3, 0}, {0.7f, 0.3f}, {0, 3}, {-0.4f, 0.2f}, {-3, 0}, {-0.6f, -0.7f}}},
        {"spiral-ish", {{0, 0}, {6, 0}, {6, 6}, {1, 6}, {1, 2}, {4, 2}, {4, 4}, {3, 4}, {3, 3}, {2, 3}, {2, 5}, {5, 5}, {5, 1}, {0, 1}}},
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}},
        {"collinear neighbours", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
    };
    // Star-shaped polygons round the origin with pseudo-random radii: simple,
    // counter-clockwise, and full of split and merge vertices.
    std::uint32_t state = 2024u;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int k = 0; k < 40; ++k) {
        int n = 5 + k % 23;
        Polygon p;
        for (int i = 0; i < n; ++i) {
            float angle = (float(i) + 0.8f * next()) * 2.0f * Pi / float(n);
            float radius = 0.2f + next();
            p.push_back({radius * std::cos(angle), radius * std::sin(angle)});
        }
        out.push_back({"star " + std::to_string(k), p});
    }
    return out;
}

TEST(TriangulationTest, SimplePolygonsGiveValidTriangulations) {
    VQTest::LogWatch log;
    int withSplitOrMerge = 0;
    for (const Named& poly : simplePolygons()) {
        SCOPED_TRACE(poly.name);
        const Polygon& p = poly.points;
        ASSERT_GT(shoelace(p), 0.0) << "test polygon must be counter-clockwise";
        if (splitsAndMerges(p) > 0) ++withSplitOrMerge;
        auto triangles = triangulatePolygon(p);
        EXPECT_EQ(triangles.size(), p.size() - 2);
        EXPECT_EQ(triangulationFault(p, triangles), "");
        double sum = 0;
        for (const Triangle2& t : triangles) {
            EXPECT_GT(area(t), 0.0);
            sum += area(t);
            for (Vec2 c : t) EXPECT_NE(std::find(p.begin(), p.end(), c), p.end());
        }
        EXPECT_NEAR(sum, shoelace(p), 1e-4 * std::max(1.0, shoelace(p)));
    }
    EXPECT_GE(withSplitOrMerge, 20);
    EXPECT_TRUE(log.problems().empty()) << log.problems().front();
}

TEST(TriangulationTest, SquareAddsOneDiagonalBetweenItsLowerLeftAndUpperRight) {
    auto t = triangulatePolygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    ASSERT_EQ(t.size(), 2u);
    for (const Triangle2& tri : t) {
        EXPECT_NE(std::find(tri.begin(), tri.end(), Vec2{0, 0}), tri.end());
        EXPECT_NE(std::find(tri.begin(), tri.end(), Vec2{1, 1}), tri.end());
    }
}

TEST(TriangulationTest, NotchedPentagonIsTwoPiecesOfThreeTriangles) {
    Polygon p{{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};
    EXPECT_EQ(splitsAndMerges(p), 1);
    auto t = triangulatePolygon(p);
    ASSERT_EQ(t.size(), 3u);
    double sum = 0;
    for (auto& tri : t) sum += area(tri);
    EXPECT_DOUBLE_EQ(sum, 10.0);
}

TEST(TriangulationTest, SmallInputs) {
    EXPECT_TRUE(triangulatePolygon({}).empty());
    EXPECT_TRUE(triangulatePolygon({{0, 0}, {1, 1}}).empty());
    auto t = triangulatePolygon({{0, 0}, {1, 0}, {0, 1}});
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], (Triangle2{Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}}));
}

TEST(TriangulationTest, RepeatedNeighbouringPointsCountOnce) {
    VQTest::LogWatch log;
    struct Case { Polygon p; std::size_t triangles; };
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 2},                  // closed by repeating the first point
        {{{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
        {{{0, 0}, {4, 0}, {4, 4}, {2, 1}, {2, 1}, {0, 4}, {0, 0}}, 3},  // and with a merge vertex
        {{{0, 0}, {0, 0}, {1, 1}, {1, 1}}, 0},                          // two distinct points
    };
    for (const Case& c : cases) {
        auto t = triangulatePolygon(c.p);
        EXPECT_EQ(t.size(), c.triangles);
        for (const Triangle2& tri : t) EXPECT_GT(area(tri), 0.0);
    }
    EXPECT_TRUE(log.problems().empty());
}

TEST(TriangulationTest, PolygonsItCannotHandleAreLoggedAndEnd) {
    struct Case { std::string name; Polygon p; };
    const Case cases[] = {
        {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
        {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}},
        {"all on a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"one point doubling back", {{0, 0}, {2, 0}, {2, 2}, {1, 1}, {2, 2}, {0, 2}}},
        {"not finite", {{0, 0}, {1, 0}, {std::nanf(""), 1}}},
        {"crossing with positive area", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 1}, {5, 2}, {5, 3}, {-1, 3}}},
        // Found by fuzz_obj: the sweep took it for simple and cut 8 triangles.
        {"crossing the sweep took for simple", {{7, 10}, {10, 14}, {8, 8}, {5, 14}, {2, 14}, {10, 1}, {15, 4}, {10, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VQTest::LogWatch log;
        auto t = triangulatePolygon(c.p);
        // No more than a simple polygon of as many points would give.
        EXPECT_LE(t.size(), c.p.size() - 2);
        ASSERT_FALSE(log.problems().empty());
        EXPECT_EQ(log.problems()[0].rfind("triangulatePolygon:", 0), 0u) << log.problems()[0];
    }
}

TEST(TriangulationTest, OutlinesThatTouchThemselvesGiveAnExactTriangulationOrNothing) {
    struct Case { std::string name; Polygon p; };
    const Case cases[] = {
        // Found by fuzz_obj: no two edges cross, but (7,10) lies on the edge
        // (8,8)-(5,14) and (9,11) on (10,14)-(8,8); the sweep cut 8 triangles.
        {"vertices on edges that do not end at them", {{7, 10}, {10, 14}, {8, 8}, {5, 14}, {2, 14}, {10, 1}, {15, 4}, {9, 11}}},
        {"notch reaching down to the bottom edge", {{0, 0}, {4, 0}, {4, 3}, {2, 0}, {0, 3}}},
        {"notch reaching up to the top edge", {{0, 0}, {2, 3}, {4, 0}, {4, 3}, {0, 3}}},
        {"two squares meeting at a corner visited twice", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}},
        {"hourglass with its waist visited twice", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}},
        {"first point visited again in the middle", {{0, 0}, {2, 0}, {2, 2}, {0, 0}, {-2, 2}, {-2, 0}}},
        {"overlapping edges along the bottom", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 0}, {1, 0}, {1, 2}, {0, 2}}},
        {"overlapping edges down the middle", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 3}, {2, 3}, {2, 4}, {0, 4}, {0, 3}, {1, 3}, {1, 1}, {0, 1}}},
        {"all on a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"all on a line, back and forth", {{0, 0}, {3, 0}, {1, 0}, {2, 0}}},
        {"all on a slanted line", {{0, 0}, {1, 1}, {2, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VQTest::LogWatch log;
        auto t = triangulatePolygon(c.p);
        if (!t.empty()) {
            EXPECT_EQ(triangulationFault(c.p, t), "");
        } else {
            // Nothing drawn is said in the log.
            ASSERT_FALSE(log.problems().empty());
            EXPECT_EQ(log.problems()[0].rfind("triangulatePolygon:", 0), 0u) << log.problems()[0];
        }
    }
}

TEST(TriangulationTest, ArbitraryPointSoupsAlwaysEnd) {
    // Random polygons, mostly self-intersecting: the call must return with at
    // most n - 2 triangles and never run away.
    VQTest::LogWatch log;
    std::uint32_t state = 99u;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return float((state >> 8) % 9u); // a coarse grid: many ties and repeats
    };
    for (int k = 0; k < 2000; ++k) {
        Polygon p;
        int n = 3 + k % 14;
        for (int i = 0; i < n; ++i) p.push_back({next(), next()});
        auto t = triangulatePolygon(p);
        EXPECT_LE(t.size(), p.size() - 2);
        if (!t.empty()) {
            EXPECT_EQ(triangulationFault(p, t), "") << "soup " << k;
        }
    }
}

TEST(TriangulationTest, FlattenBezier) {
    struct Case { float tolerance; std::vector<Vec2> points; };
    const Case cases[] = {
        {1.0f, {{0.75f, 0}, {1.5f, 0}, {2.25f, 0}}},
        {2.0f, {{1.5f, 0}}},
        {0.5f, {{0.375f, 0}, {0.75f, 0}, {1.125f, 0}, {1.5f, 0}, {1.875f, 0}, {2.25f, 0}, {2.625f, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Vec2> out;
        flattenBezier(out, {0, 0}, {1, 0}, {2, 0}, {3, 0}, c.tolerance);
        EXPECT_EQ(out, c.points) << c.tolerance;
    }
    // A real curve: neighbouring points, with the end points, stay within the tolerance.
    std::vector<Vec2> out{{0, 0}};
    flattenBezier(out, {0, 0}, {0, 10}, {10, 10}, {10, 0}, 0.25f);
    out.push_back({10, 0});
    for (std::size_t i = 1; i < out.size(); ++i) {
        EXPECT_LE(std::fabs(out[i].x - out[i - 1].x), 0.25f);
        EXPECT_LE(std::fabs(out[i].y - out[i - 1].y), 0.25f);
    }
}

TEST(TriangulationTest, FlatteningEndsOnHugeAndInfiniteCurves) {
    std::vector<Vec2> out;
    float inf = std::numeric_limits<float>::infinity();
    flattenBezier(out, {0, 0}, {1, 0}, {2, 0}, {inf, 0}, 0.5f);
    EXPECT_LE(out.size(), (1u << 21));
    out.clear();
    flattenBezier(out, {0, 0}, {1e30f, 0}, {2e30f, 0}, {3e30f, 0}, 1e-30f);
    EXPECT_LE(out.size(), (1u << 21));
    EXPECT_FALSE(out.empty());
}

using TriangulationDeathTest = ::testing::Test;

TEST(TriangulationDeathTest, NonPositiveOrNaNToleranceIsFatal) {
    std::vector<Vec2> out;
    std::vector<Vec3> out3;
    for (float tol : {0.0f, -1.0f, std::nanf("")}) {
        EXPECT_EXIT(flattenBezier(out, {0, 0}, {1, 0}, {2, 0}, {3, 0}, tol), ::testing::ExitedWithCode(1),
                    "^flattenBezier: the tolerance must be a positive number, got (0|-1|nan)\n$");
        EXPECT_EXIT(flattenBSpline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, out3, tol), ::testing::ExitedWithCode(1),
                    "^flattenBSpline: the tolerance must be a positive number, got (0|-1|nan)\n$");
    }
}

TEST(TriangulationTest, FlattenBSpline) {
    const std::vector<Vec3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<Vec3> out;
    flattenBSpline(square, out, 10.0f);
    ASSERT_EQ(out.size(), 16u); // four segments of (B0, m, m, B3)
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(out[4 * s + 1], out[4 * s + 2]);
        // Each segment ends where the next begins.
        EXPECT_NEAR((out[4 * s + 3] - out[(4 * s + 4) % 16]).length(), 0.0f, 1e-6f);
    }
    // B0 of the first segment: (K0 + 4 K1 + K2) / 6.
    EXPECT_NEAR(out[0].x, (0 + 4 * 1 + 1) / 6.0f, 1e-6f);
    EXPECT_NEAR(out[0].y, (0 + 0 + 1) / 6.0f, 1e-6f);
    out.clear();
    flattenBSpline(square, out, 0.01f);
    EXPECT_EQ(out.size() % 2, 0u);
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        EXPECT_LE(std::fabs(out[i + 1].x - out[i].x), 0.01f);
        EXPECT_LE(std::fabs(out[i + 1].y - out[i].y), 0.01f);
    }
    out.clear();
    flattenBSpline({}, out, 1.0f);
    EXPECT_TRUE(out.empty());
}

} // namespace

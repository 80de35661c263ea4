// The search for a marker's place: candidate places projected through the
// camera at rest and tested against the projected triangles they must not
// cover.
#include "game/shell/MarkerSpot.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Game {
namespace {

// The places tried: rings round the tile's middle, and heights above the
// lowest. Rising costs more than moving outward: over a tile the camera sees
// from nearly overhead, rising barely moves the marker in the picture.
constexpr float RingStep = 0.025f;
constexpr float RiseCost = 4.0f;
constexpr int PlacesPerRing = 16;
constexpr float HeightStep = 0.05f;
constexpr float HighestRise = 1.0f;
// The sweep's cylinder is drawn as a prism of this many sides round it.
constexpr int SweepSides = 12;
constexpr float Pi = 3.14159265358979323846f;

struct Box2 {
    float x0 = std::numeric_limits<float>::max();
    float y0 = std::numeric_limits<float>::max();
    float x1 = std::numeric_limits<float>::lowest();
    float y1 = std::numeric_limits<float>::lowest();

    void add(VQ::Vec2 p)
    {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    bool overlaps(const Box2& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A triangle as the camera sees it.
struct FlatTriangle {
    VQ::Vec2 corners[3];
    Box2 box;
};

// Through the eye onto the picture plane at unit distance: only overlaps are
// compared, which the camera's projection and window shape leave alone.
VQ::Vec2 seen(const VQ::Mat4& toEye, VQ::Vec3 p)
{
    const VQ::Vec4 e = toEye * VQ::Vec4{p.x, p.y, p.z, 1.0f};
    const float depth = std::max(-e.z, 1e-4f);
    return {e.x / depth, e.y / depth};
}

float cross2(VQ::Vec2 o, VQ::Vec2 a, VQ::Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Counter-clockwise, without repeated or collinear corners.
std::vector<VQ::Vec2> convexHull(std::vector<VQ::Vec2> p)
{
    std::sort(p.begin(), p.end(), [](VQ::Vec2 a, VQ::Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (p.size() < 3)
        return p;
    std::vector<VQ::Vec2> hull(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross2(hull[k - 2], hull[k - 1], p[i]) <= 0.0f)
            --k;
        hull[k++] = p[i];
    }
    for (size_t i = p.size() - 1, lower = k + 1; i > 0; --i) {
        while (k >= lower && cross2(hull[k - 2], hull[k - 1], p[i - 1]) <= 0.0f)
            --k;
        hull[k++] = p[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

// Whether an axis between the edges of either convex shape keeps them apart.
bool separatedAlongEdgesOf(const VQ::Vec2* a, size_t na, const VQ::Vec2* b, size_t nb)
{
    for (size_t i = 0; i < na; ++i) {
        const VQ::Vec2 edge = a[(i + 1) % na] - a[i];
        const VQ::Vec2 axis{-edge.y, edge.x};
        float aLow = std::numeric_limits<float>::max(), aHigh = std::numeric_limits<float>::lowest();
        float bLow = aLow, bHigh = aHigh;
        for (size_t j = 0; j < na; ++j) {
            aLow = std::min(aLow, axis.dot(a[j]));
            aHigh = std::max(aHigh, axis.dot(a[j]));
        }
        for (size_t j = 0; j < nb; ++j) {
            bLow = std::min(bLow, axis.dot(b[j]));
            bHigh = std::max(bHigh, axis.dot(b[j]));
        }
        if (aHigh <= bLow || bHigh <= aLow)
            return true;
    }
    return false;
}

bool overlaps(const std::vector<VQ::Vec2>& hull, const FlatTriangle& t)
{
    return !separatedAlongEdgesOf(hull.data(), hull.size(), t.corners, 3) &&
           !separatedAlongEdgesOf(t.corners, 3, hull.data(), hull.size());
}

bool inside(const std::vector<VQ::Vec2>& hull, const std::vector<VQ::Vec2>& outline)
{
    for (size_t i = 0; i < outline.size(); ++i)
        for (VQ::Vec2 p : hull)
            if (cross2(outline[i], outline[(i + 1) % outline.size()], p) < 0.0f)
                return false;
    return true;
}

// How far from the upright axis the outline reaches in every direction seen
// from above; 0 when the axis is not inside it.
float innerRadiusOf(const std::vector<VQ::Vec3>& outline)
{
    std::vector<VQ::Vec2> fromAbove;
    for (const VQ::Vec3& p : outline)
        fromAbove.push_back({p.x, p.y});
    const std::vector<VQ::Vec2> hull = convexHull(std::move(fromAbove));
    if (hull.size() < 3)
        return 0.0f;
    float nearest = std::numeric_limits<float>::max();
    for (size_t i = 0; i < hull.size(); ++i) {
        const VQ::Vec2 a = hull[i];
        const VQ::Vec2 b = hull[(i + 1) % hull.size()];
        const float distance = cross2(a, b, {0.0f, 0.0f}) / (b - a).length();
        if (distance <= 0.0f)
            return 0.0f;
        nearest = std::min(nearest, distance);
    }
    return nearest;
}

struct Place {
    VQ::Vec3 spot;
    float cost = 0.0f;
};

// Every place tried, cheapest first.
std::vector<Place> placesToTry(float lowest, float reach)
{
    std::vector<Place> places;
    const int rings = reach > 0.0f ? static_cast<int>(reach / RingStep) : 0;
    const int heights = static_cast<int>(HighestRise / HeightStep + 0.5f);
    for (int h = 0; h <= heights; ++h) {
        const float rise = h * HeightStep;
        places.push_back({{0.0f, 0.0f, lowest + rise}, RiseCost * rise});
        for (int r = 1; r <= rings; ++r) {
            const float out = r * RingStep;
            for (int a = 0; a < PlacesPerRing; ++a) {
                const float angle = 2.0f * Pi * (a + 0.5f * (r % 2)) / PlacesPerRing;
                places.push_back({{out * std::cos(angle), out * std::sin(angle), lowest + rise}, out + RiseCost * rise});
            }
        }
    }
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.cost < b.cost; });
    return places;
}

} // namespace

MarkerSweep sweepOf(const std::vector<Triangle>& triangles, float bob)
{
    MarkerSweep sweep;
    if (triangles.empty())
        return sweep;
    sweep.bottom = std::numeric_limits<float>::max();
    sweep.top = std::numeric_limits<float>::lowest();
    for (const Triangle& t : triangles)
        for (const VQ::Vec3& p : t) {
            sweep.radius = std::max(sweep.radius, std::sqrt(p.x * p.x + p.y * p.y));
            sweep.bottom = std::min(sweep.bottom, p.z);
            sweep.top = std::max(sweep.top, p.z);
        }
    sweep.top += bob;
    return sweep;
}

VQ::Vec3 findMarkerSpot(const MarkerSurroundings& around, const MarkerSweep& sweep, float lowest)
{
    const VQ::Mat4 tileToEye = around.view * around.tileToWorld;
    std::vector<FlatTriangle> obstacles;
    auto addObstacle = [&obstacles](const VQ::Mat4& toEye, const Triangle& t) {
        FlatTriangle flat;
        for (int i = 0; i < 3; ++i) {
            flat.corners[i] = seen(toEye, t[i]);
            flat.box.add(flat.corners[i]);
        }
        obstacles.push_back(flat);
    };
    for (const Triangle& t : around.ground.raised)
        addObstacle(tileToEye, t);
    for (const Triangle& t : around.others)
        addObstacle(around.view, t);

    std::vector<VQ::Vec2> outline;
    for (const VQ::Vec3& p : around.ground.outline)
        outline.push_back(seen(tileToEye, p));
    outline = convexHull(std::move(outline));

    // The prism round the sweep's cylinder (its sides touch the cylinder).
    const float corner = sweep.radius / std::cos(Pi / SweepSides);
    auto sweptAt = [&](const VQ::Vec3& spot) {
        std::vector<VQ::Vec2> points;
        for (int i = 0; i < SweepSides; ++i) {
            const float angle = 2.0f * Pi * i / SweepSides;
            const float x = spot.x + corner * std::cos(angle);
            const float y = spot.y + corner * std::sin(angle);
            points.push_back(seen(tileToEye, {x, y, spot.z + sweep.bottom}));
            points.push_back(seen(tileToEye, {x, y, spot.z + sweep.top}));
        }
        return convexHull(std::move(points));
    };
    auto coversNothing = [&obstacles](const std::vector<VQ::Vec2>& hull) {
        Box2 box;
        for (VQ::Vec2 p : hull)
            box.add(p);
        for (const FlatTriangle& t : obstacles)
            if (box.overlaps(t.box) && overlaps(hull, t))
                return false;
        return true;
    };

    // The sweep stays over the tile's ground, seen from above.
    const float reach = innerRadiusOf(around.ground.outline) - corner;
    const std::vector<Place> places = placesToTry(lowest, reach);
    const bool hasOutline = outline.size() >= 3;
    for (const bool withinGround : {true, false}) {
        if (!withinGround && !hasOutline)
            break;
        for (const Place& place : places) {
            const std::vector<VQ::Vec2> hull = sweptAt(place.spot);
            if (withinGround && hasOutline && !inside(hull, outline))
                continue;
            if (coversNothing(hull))
                return place.spot;
        }
    }
    return {0.0f, 0.0f, lowest};
}

} // namespace Game

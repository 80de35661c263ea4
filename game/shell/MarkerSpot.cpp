// The search for a marker's place: candidate places, the marker turned to
// face the camera's eye at each, projected through the camera at rest and
// tested against the projected triangles they must not cover.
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

std::vector<VQ::Vec2> seenFromAbove(const std::vector<VQ::Vec3>& points)
{
    std::vector<VQ::Vec2> fromAbove;
    for (const VQ::Vec3& p : points)
        fromAbove.push_back({p.x, p.y});
    return convexHull(std::move(fromAbove));
}

// How far from the tile's upright axis its outline reaches in every
// direction seen from above; 0 when the axis is not inside it.
float innerRadiusOf(const std::vector<VQ::Vec2>& hull)
{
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
    VQ::Vec3 position;
    float cost = 0.0f;
};

// Every place tried, cheapest first: the marker's middle over rings round
// the tile's middle out to `reach`.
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
                const float angle = 2.0f * VQ::Pi * (a + 0.5f * (r % 2)) / PlacesPerRing;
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

VQ::Vec3 pivotOf(const MarkerSweep& sweep) { return {0.0f, 0.0f, 0.5f * (sweep.bottom + sweep.top)}; }

VQ::Mat4 turnToFaceTheEye(const VQ::Mat4& view, const VQ::Mat4& tileToWorld, VQ::Vec3 middle)
{
    const VQ::Mat4 eyeToTile = (view * tileToWorld).inverse();
    const VQ::Vec3 front = (eyeToTile.transformPoint({0.0f, 0.0f, 0.0f}) - middle).normalised();
    const VQ::Vec3 cameraUp = eyeToTile.transformDirection({0.0f, 1.0f, 0.0f});
    const VQ::Vec3 up = (cameraUp - front * cameraUp.dot(front)).normalised();
    VQ::Mat4 turn;
    if (front.length() == 0.0f || up.length() == 0.0f)
        return turn;
    // The marker's axes in the tile's frame: its -y is its front, its +z up.
    const VQ::Vec3 axes[3] = {(-front).cross(up), -front, up};
    for (int column = 0; column < 3; ++column) {
        turn.at(0, column) = axes[column].x;
        turn.at(1, column) = axes[column].y;
        turn.at(2, column) = axes[column].z;
    }
    return turn;
}

MarkerSpot findMarkerSpot(const MarkerSurroundings& around, const MarkerSweep& sweep, float lowest)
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
    const std::vector<VQ::Vec2> groundFromAbove = seenFromAbove(around.ground.outline);

    const VQ::Vec3 pivot = pivotOf(sweep);
    auto spotAt = [&](const VQ::Vec3& position) {
        return MarkerSpot{position, turnToFaceTheEye(around.view, around.tileToWorld, position + pivot)};
    };
    // The prism round the sweep's cylinder (its sides touch the cylinder),
    // turned with the marker: its corners in the tile's frame.
    const float corner = sweep.radius / std::cos(VQ::Pi / SweepSides);
    auto sweptAt = [&](const MarkerSpot& spot) {
        std::vector<VQ::Vec3> corners;
        for (int i = 0; i < SweepSides; ++i) {
            const float angle = 2.0f * VQ::Pi * i / SweepSides;
            const float x = corner * std::cos(angle);
            const float y = corner * std::sin(angle);
            for (const float z : {sweep.bottom, sweep.top})
                corners.push_back(spot.position + pivot + spot.turn.transformDirection({x, y, z - pivot.z}));
        }
        return corners;
    };
    auto inPicture = [&](const std::vector<VQ::Vec3>& corners) {
        std::vector<VQ::Vec2> points;
        for (const VQ::Vec3& p : corners)
            points.push_back(seen(tileToEye, p));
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

    const std::vector<Place> places = placesToTry(lowest, innerRadiusOf(groundFromAbove));
    const bool hasOutline = outline.size() >= 3;
    for (const bool withinGround : {true, false}) {
        if (!withinGround && !hasOutline)
            break;
        for (const Place& place : places) {
            const MarkerSpot spot = spotAt(place.position);
            const std::vector<VQ::Vec3> corners = sweptAt(spot);
            const bool overTheMiddle = place.position.x == 0.0f && place.position.y == 0.0f;
            if (!overTheMiddle && !inside(seenFromAbove(corners), groundFromAbove))
                continue;
            const std::vector<VQ::Vec2> hull = inPicture(corners);
            if (withinGround && hasOutline && !inside(hull, outline))
                continue;
            if (coversNothing(hull))
                return spot;
        }
    }
    return spotAt({0.0f, 0.0f, lowest});
}

} // namespace Game

// Geometric queries and the view frustum. Float arithmetic except where a
// step needs double; any thread.
#include "engine/core/Queries.h"

#include <algorithm>
#include <limits>

namespace VQ {

namespace {
// Returned in every coordinate when a query misses, so a stray use of a missed result is easy to
// spot.
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr double TwoPiD = 2.0 * PiD;
} // namespace

Vec2 intersectSegments2D(const Segment2& a, const Segment2& b, bool& hit) {
    hit = false;
    Vec2 result{Inf, Inf};
    Vec2 dA = a.b - a.a;
    Vec2 dB = b.b - b.a;
    // The cross product of the two directions; within 1e-5 of zero the segments are taken as
    // parallel (or one has no length) and reported as a miss.
    float denom = dB.y * dA.x - dB.x * dA.y;
    if (denom >= -1e-5f && denom <= 1e-5f) {
        return result;
    }
    // With w = b.b - a.b, numA / denom is how far the crossing lies from b.b back towards b.a, and
    // numB / denom how far from a.b back towards a.a.
    float numA = (b.b.y - a.b.y) * dA.x - (b.b.x - a.b.x) * dA.y;
    float numB = (b.b.y - a.b.y) * dB.x - (b.b.x - a.b.x) * dB.y;
    // Both fractions must lie in [0, 1], ends included; this is checked without dividing, with the
    // inequalities flipped when denom is negative.
    if (denom < 0.0f) {
        if (numA > 0.0f || numB > 0.0f || denom > numA || denom > numB) return result;
    } else {
        if (numA < 0.0f || numB < 0.0f || numA > denom || numB > denom) return result;
    }
    double t = double(numA) / double(denom);
    hit = true;
    // t is measured from b.b, so 1 - t is the fraction from b.a. Example: a (0,0)-(2,0) and b
    // (1,-1)-(1,1) give denom 4 and numA 2, so t = 0.5 and the result is (1, 0).
    return {float(b.a.x + (1.0 - t) * dB.x), float(b.a.y + (1.0 - t) * dB.y)};
}

Vec3 intersectRayPlane(const Ray& ray, Vec3 point, Vec3 normal, bool& hit) {
    hit = false;
    Vec3 result{Inf, Inf, Inf};
    float k = -ray.direction.dot(normal);
    if (std::fabs(k) <= 1e-5f) {
        return result;
    }
    // Solves (origin + t direction - point) . normal = 0 for t. The negated test also rejects NaN,
    // and a t below zero lies behind the origin.
    float t = (ray.origin - point).dot(normal) / k;
    if (!(t >= 0.0f)) {
        return result;
    }
    hit = true;
    return ray.origin + ray.direction * t;
}

Vec3 closestPointOnSegment(const Segment3& segment, Vec3 p) {
    Vec3 e = segment.b - segment.a;
    float ee = e.dot(e);
    // A segment of zero length gives t = 0, so its start point is returned.
    float t = ee == 0.0f ? 0.0f : e.dot(p - segment.a) / ee;
    if (t <= 0.0f) return segment.a;
    if (t >= 1.0f) return segment.b;
    return segment.a + e * t;
}

float turnAngle(Vec2 p0, Vec2 p1, Vec2 p2) {
    float alpha = std::atan2(p1.y - p0.y, p1.x - p0.x);
    float beta = std::atan2(p2.y - p1.y, p2.x - p1.x);
    // alpha and beta lie in [-pi, pi], so adding 2 pi keeps v in [pi, 5 pi] before the loop wraps
    // it. Example: a straight path gives 3 pi and then pi; a 90 degree left turn (alpha 0, beta
    // pi/2) gives 2.5 pi and then 0.5 pi.
    double v = double(alpha) + PiD - double(beta) + TwoPiD;
    while (v >= TwoPiD) {
        v -= TwoPiD;
    }
    // Narrowing a value just below 2 pi can round up to 2 pi itself (a path
    // that doubles back); keep the result inside [0, 2 pi).
    float result = float(v);
    return result >= float(TwoPiD) ? 0.0f : result;
}

bool clockwiseBefore(Vec2 a, Vec2 b, Vec2 c) {
    float ax = a.x - c.x, bx = b.x - c.x;
    // Points at or right of the centre come before points left of it; only points on the same side
    // need the finer tests below.
    if (ax >= 0.0f && bx < 0.0f) return true;
    if (ax < 0.0f && bx >= 0.0f) return false;
    // Both points are straight above or below the centre. If either is level with or above it, the
    // higher one comes first; when both are below, the lower one comes first.
    if (ax == 0.0f && bx == 0.0f) {
        if (a.y - c.y >= 0.0f || b.y - c.y >= 0.0f) return a.y > b.y;
        return b.y > a.y;
    }
    // The cross product of a - c and b - c is negative when b lies clockwise of a. Points on one
    // ray from the centre fall through to distance, and the farther one comes first.
    float det = (b.y - c.y) * ax - (a.y - c.y) * bx;
    if (det < 0.0f) return true;
    if (det > 0.0f) return false;
    Vec2 da = a - c, db = b - c;
    return da.dot(da) > db.dot(db);
}

void orderTriangle(Vec2& p0, Vec2& p1, Vec2& p2) {
    Vec2 c{(p0.x + p1.x + p2.x) / 3.0f, (p0.y + p1.y + p2.y) / 3.0f};
    // A three-element sort: it leaves p2 before p1 before p0 going clockwise, so p0, p1, p2 run
    // counter-clockwise.
    if (!clockwiseBefore(p2, p1, c)) std::swap(p1, p2);
    if (!clockwiseBefore(p1, p0, c)) {
        std::swap(p0, p1);
        if (!clockwiseBefore(p2, p1, c)) std::swap(p1, p2);
    }
}

std::array<Vec2, 3> triangleCorners(const EdgeEnds& e0, const EdgeEnds& e1) {
    std::array<Vec2, 3> out{e0.firstPosition, e0.secondPosition, {}};
    // The third corner is the end of e1 that is not the vertex it shares with e0.
    if (e1.first == e0.first || e1.second == e0.first) {
        out[2] = e1.first == e0.first ? e1.secondPosition : e1.firstPosition;
    } else {
        out[2] = e1.first == e0.second ? e1.secondPosition : e1.firstPosition;
    }
    orderTriangle(out[0], out[1], out[2]);
    return out;
}

Frustum::Frustum(const Mat4& m, Vec3 eye, Vec3 viewDirection, float width, float height, float fieldOfView) {
    auto row = [&](int i) { return Vec4{m.at(i, 0), m.at(i, 1), m.at(i, 2), m.at(i, 3)}; };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // Adding or subtracting row 3 and row 0, 1 or 2 turns each clip-space bound (-w <= x <= w and
    // likewise for y and z) into a world-space plane, with inside where the value is positive.
    planes[0] = r3 - r0;
    planes[1] = r3 + r0;
    planes[2] = r3 + r1;
    planes[3] = r3 - r1;
    planes[4] = r3 - r2;
    planes[5] = r3 + r2;
    // Dividing by the length of the normal makes a x + b y + c z + d a signed distance.
    for (Vec4& p : planes) {
        float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        p = {p.x / len, p.y / len, p.z / len, p.w / len};
    }

    Mat4 inv = m.inverse();
    boxMinimum = {Inf, Inf, Inf};
    boxMaximum = {-Inf, -Inf, -Inf};
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick the sign of x, y and z on the clip cube. Each corner is
        // unprojected and divided by its w.
        Vec4 clip{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f, 1.0f};
        Vec4 w = inv.transform(clip);
        float k = 1.0f / w.w;
        corners[i] = {w.x * k, w.y * k, w.z * k};
        boxMinimum = {std::min(boxMinimum.x, corners[i].x), std::min(boxMinimum.y, corners[i].y),
                      std::min(boxMinimum.z, corners[i].z)};
        boxMaximum = {std::max(boxMaximum.x, corners[i].x), std::max(boxMaximum.y, corners[i].y),
                      std::max(boxMaximum.z, corners[i].z)};
    }
    Vec3 d = boxMaximum - boxMinimum;
    sphereCentre = boxMinimum + d * 0.5f;
    sphereExtent = d.dot(d) * 0.5f;

    float fovRadians = float(double(fieldOfView) * PiD / 180.0);
    // h / tan(fov / 2) is the eye's distance in the units of width and height, so theta is the
    // half-angle out to the screen's corner. Example: 800 by 600 at 90 degrees gives atan(1000 /
    // 600), about 59 degrees.
    float theta = std::atan(std::sqrt(width * width + height * height) / (height / std::tan(fovRadians * 0.5f)));
    coneApex = eye;
    coneAxis = viewDirection.normalised();
    float c = std::cos(theta), s = std::sin(theta);
    coneCos2 = c * c;
    coneSin2 = s * s;
    coneInvSin = 1.0f / s;
}

} // namespace VQ

// Small geometric questions (segment crossings, ray against plane, closest
// point, turn angles, triangle winding) and the view frustum used for
// culling. Pure functions of their arguments; any thread.
#pragma once

#include "engine/core/Maths.h"

#include <array>

namespace VQ {

struct Segment2 {
    Vec2 a;
    Vec2 b;
};

struct Segment3 {
    Vec3 a;
    Vec3 b;
};

// The crossing point of two segments, end points included; (+inf, +inf) and
// hit = false when they miss or are (nearly) parallel.
Vec2 intersectSegments2D(const Segment2& a, const Segment2& b, bool& hit);

// Where the ray meets the plane through `point` with `normal`; (+inf, +inf,
// +inf) and hit = false when it runs along the plane or points away.
Vec3 intersectRayPlane(const Ray& ray, Vec3 point, Vec3 normal, bool& hit);

Vec3 closestPointOnSegment(const Segment3& segment, Vec3 p);

// The angle at p1 on the left-hand side of the path p0 -> p1 -> p2, in
// [0, 2 pi): pi for a straight line, less for a left turn.
float turnAngle(Vec2 p0, Vec2 p1, Vec2 p2);

// True when a comes before b going clockwise around `centre` from straight
// up (y up).
bool clockwiseBefore(Vec2 a, Vec2 b, Vec2 centre);

// Puts the three corners in counter-clockwise order (y up), in place.
void orderTriangle(Vec2& p0, Vec2& p1, Vec2& p2);

// One edge of a triangle of an edge mesh: the identities of its two vertices
// (any pointer that tells vertices apart) and their positions.
struct EdgeEnds {
    const void* first = nullptr;
    const void* second = nullptr;
    Vec2 firstPosition;
    Vec2 secondPosition;
};

// The corners of a triangle given as edges: e0's two vertices, then the vertex
// of e1 that is not shared with e0, in counter-clockwise order. e1 must share
// one vertex with e0; the third edge is not needed.
std::array<Vec2, 3> triangleCorners(const EdgeEnds& e0, const EdgeEnds& e1);

// The view volume of one frame: six inward planes, the eight corners, their
// box and a bounding cone round the eye.
struct Frustum {
    // (a, b, c, d) with (a, b, c) of length 1; a point is inside a plane when
    // a x + b y + c z + d > 0. Order: right, left, bottom, top, far, near.
    Vec4 planes[6];
    // Clip-cube corners in world space, x fastest, then y, then z (z = -1 is
    // the near face).
    Vec3 corners[8];
    Vec3 boxMinimum;
    Vec3 boxMaximum;
    Vec3 sphereCentre;
    // Twice the squared half diagonal of the box; compared against squared
    // distances by the node test.
    float sphereExtent = 0.0f;
    Vec3 coneApex;
    Vec3 coneAxis;
    float coneCos2 = 0.0f;
    float coneSin2 = 0.0f;
    float coneInvSin = 0.0f;

    Frustum() = default;
    // viewProjection = projection x view; fieldOfView in degrees.
    Frustum(const Mat4& viewProjection, Vec3 eye, Vec3 viewDirection, float width, float height, float fieldOfView);
};

} // namespace VQ

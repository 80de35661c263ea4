// Outlines into drawable pieces: simple polygons into triangles (sweep into
// y-monotone pieces, then the stack method on each piece) and Bezier and
// closed B-spline curves into points. Pure functions; any thread.
#pragma once

#include "engine/core/Maths.h"

#include <array>
#include <vector>

namespace VQ {

using Triangle2 = std::array<Vec2, 3>;

// Cuts a simple, counter-clockwise polygon (y up) into counter-clockwise
// triangles, at most n - 2 for n distinct points. Repeated neighbouring
// points (a closing point equal to the first included) count once; fewer
// than 3 distinct points give nothing. A polygon it cannot handle (clockwise,
// no area, edges that cross or overlap, a vertex on an edge that does not end
// at it, a point visited twice) is logged at level 3 and gives nothing: the
// result is either triangles that cover the polygon exactly or empty. It
// always returns.
std::vector<Triangle2> triangulatePolygon(const std::vector<Vec2>& polygon);

// Appends points of the cubic Bezier p0..p3 (not p0 or p3 themselves) so that
// neighbouring points are at most `tolerance` apart along each axis. A
// tolerance that is not a positive number is fatal. Subdivision stops at
// 2^20 pieces whatever the tolerance, so huge or infinite coordinates end too.
void flattenBezier(std::vector<Vec2>& out, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float tolerance);

// Appends the closed uniform cubic B-spline through the control points as a
// line list: pairs of points, one pair per straight piece. Same tolerance rule.
void flattenBSpline(const std::vector<Vec3>& controlPoints, std::vector<Vec3>& out, float tolerance);

} // namespace VQ

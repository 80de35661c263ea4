// Geometry builders: writing vertices into every format, the icosphere and
// star, filled polygons and stroked outlines with joins and caps.
#include "engine/graphics/GeometryBuilders.h"

#include "engine/core/Log.h"
#include "engine/core/Queries.h"
#include "engine/graphics/Triangulation.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace VQ {

namespace {

// Polygons and outlines start with this opaque black until setColour replaces it.
constexpr Colour Black{0.0f, 0.0f, 0.0f, 1.0f};

[[noreturn]] void unimplementedType() { fatalError("Unimplemented GeometryVertexType"); }

// The index is checked against both the vertex count and the vector's length, and the program
// stops when either is exceeded, so the caller must size the geometry with setVertexCount first.
// The static_cast relies on V matching the geometry's vertex type, which write3 and write2 choose
// from getVertexType.
template <class V>
V& vertexAt(GeometryBase& geometry, std::uint64_t index) {
    auto& g = static_cast<Geometry<V>&>(geometry);
    if (index >= g.getVertexCount() || index >= g.vertices.size()) {
        fatalError("GBPrimitive: writing vertex %llu of a geometry of %llu vertices",
                   static_cast<unsigned long long>(index), static_cast<unsigned long long>(g.getVertexCount()));
    }
    return g.vertices[index];
}

// Writes only the fields the vertex format has; formats with texture coordinates get zero ones,
// and 2D formats are fatal here.
void write3(GeometryBase& g, std::uint64_t index, const GBTriangle3::Vertex& v) {
    switch (g.getVertexType()) {
    case GeometryVertexType_P:
        vertexAt<GeometryVertex_P>(g, index) = {v.position};
        break;
    case GeometryVertexType_PC:
        vertexAt<GeometryVertex_PC>(g, index) = {v.position, v.colour};
        break;
    case GeometryVertexType_PN:
        vertexAt<GeometryVertex_PN>(g, index) = {v.position, v.normal};
        break;
    case GeometryVertexType_PNC:
        vertexAt<GeometryVertex_PNC>(g, index) = {v.position, v.normal, v.colour};
        break;
    case GeometryVertexType_PNCT:
        vertexAt<GeometryVertex_PNCT>(g, index) = {v.position, v.normal, v.colour, {0.0f, 0.0f}};
        break;
    default:
        unimplementedType();
    }
}

// The 2D counterpart, where a 3D format is fatal.
void write2(GeometryBase& g, std::uint64_t index, const GBTriangle2::Vertex& v) {
    switch (g.getVertexType()) {
    case GeometryVertexType_P2:
        vertexAt<GeometryVertex_P2>(g, index) = {v.position};
        break;
    case GeometryVertexType_P2T:
        vertexAt<GeometryVertex_P2T>(g, index) = {v.position, {0.0f, 0.0f}};
        break;
    case GeometryVertexType_P2C:
        vertexAt<GeometryVertex_P2C>(g, index) = {v.position, v.colour};
        break;
    default:
        unimplementedType();
    }
}

Vec3 minPerAxis(Vec3 a, Vec3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vec3 maxPerAxis(Vec3 a, Vec3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

} // namespace

// ---- GBTriangle3 ----

GBTriangle3::GBTriangle3(const Vec3 (&positions)[3], const Vec3 (&normals)[3], const Colour (&colours)[3]) {
    for (int i = 0; i < 3; ++i) vertices[i] = {positions[i], normals[i], colours[i]};
}

GBTriangle3::GBTriangle3(Vec3 p0, Vec3 p1, Vec3 p2) {
    vertices[0].position = p0;
    vertices[1].position = p1;
    vertices[2].position = p2;
}

void GBTriangle3::setColour(Colour colour) {
    for (Vertex& v : vertices) v.colour = colour;
}

// Advances index by three, so writing k triangles needs k*3 vertices from the starting index.
void GBTriangle3::writeTo(GeometryBase& geometry, std::uint64_t& index) const {
    for (const Vertex& v : vertices) write3(geometry, index++, v);
}

void GBTriangle3::computeNormal() {
    // This is the cross product of the two edges from vertex 0, so its direction follows the
    // winding: (0,0,0), (1,0,0), (0,1,0) gives +z.
    Vec3 n = (vertices[1].position - vertices[0].position).cross(vertices[2].position - vertices[0].position);
    setNormal(n.normalised());
}

void GBTriangle3::setNormal(Vec3 normal) {
    for (Vertex& v : vertices) v.normal = normal;
}

void GBTriangle3::translate(Vec3 offset) {
    for (Vertex& v : vertices) v.position += offset;
}

// Normals are rotated along with the positions, while scale below leaves them as they are.
void GBTriangle3::rotate(const Quaternion& rotation) {
    for (Vertex& v : vertices) {
        v.position = rotation.rotate(v.position);
        v.normal = rotation.rotate(v.normal);
    }
}

void GBTriangle3::scale(Vec3 f) {
    for (Vertex& v : vertices) v.position = {v.position.x * f.x, v.position.y * f.y, v.position.z * f.z};
}

// Only widens the box the caller passes in, so the caller must seed it first.
void GBTriangle3::expandBounds(Vec3& minimum, Vec3& maximum) const {
    for (const Vertex& v : vertices) {
        minimum = minPerAxis(minimum, v.position);
        maximum = maxPerAxis(maximum, v.position);
    }
}

// ---- GBIcoSphere and GBStar ----

GBIcoSphere::GBIcoSphere(std::int32_t iterations, float radius) {
    // Seven passes already give 327,680 faces; more would only exhaust memory.
    if (iterations < 0 || iterations > 7) {
        fatalError("GLIcoSphere with invalid iteration count.");
    }
    // t is the golden ratio: the twelve points (±1, ±t, 0) and their cyclic permutations are the
    // corners of a regular icosahedron, and addPoint puts each one on the unit sphere.
    const float t = float((1.0 + std::sqrt(5.0)) / 2.0);
    std::vector<Vec3> points;
    auto addPoint = [&](Vec3 p) {
        points.push_back(p.normalised());
        return std::uint32_t(points.size() - 1);
    };
    const Vec3 corners[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (Vec3 c : corners) addPoint(c);

    struct Face {
        std::uint32_t a, b, c;
    };
    std::vector<Face> indices = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9},  {5, 11, 4},
                                 {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6},  {3, 6, 8},
                                 {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    // The midpoint of an edge is shared by its two faces. The key holds both
    // indices in full, so it stays unique at any vertex count.
    std::unordered_map<std::uint64_t, std::uint32_t> midpoints;
    auto midpoint = [&](std::uint32_t i, std::uint32_t j) {
        // The smaller index goes in the high 32 bits, so edges (5, 11) and (11, 5) give the same
        // key and one shared midpoint.
        std::uint64_t key = (std::uint64_t(std::min(i, j)) << 32) | std::max(i, j);
        auto found = midpoints.find(key);
        if (found != midpoints.end()) return found->second;
        // addPoint normalises the midpoint, which pushes it out onto the sphere.
        std::uint32_t index = addPoint((points[i] + points[j]) * 0.5f);
        midpoints.emplace(key, index);
        return index;
    };
    // Each pass splits every face into four, three corner triangles and a middle one, so there are
    // 20·4^iterations faces: 20, 80, 320 and so on.
    for (int pass = 0; pass < iterations; ++pass) {
        std::vector<Face> next;
        next.reserve(indices.size() * 4);
        for (const Face& f : indices) {
            std::uint32_t ab = midpoint(f.a, f.b), bc = midpoint(f.b, f.c), ca = midpoint(f.c, f.a);
            next.push_back({f.a, ab, ca});
            next.push_back({f.b, bc, ab});
            next.push_back({f.c, ca, bc});
            next.push_back({ab, bc, ca});
        }
        indices = std::move(next);
    }
    // Scaling comes after subdivision, so every point lies on the sphere of the given radius.
    for (Vec3& p : points) p *= radius;
    faces.reserve(indices.size());
    for (const Face& f : indices) faces.emplace_back(points[f.a], points[f.b], points[f.c]);
}

void GBIcoSphere::setColour(Colour colour) {
    for (auto& f : faces) f.setColour(colour);
}

void GBIcoSphere::writeTo(GeometryBase& geometry, std::uint64_t& index) const {
    for (const auto& f : faces) f.writeTo(geometry, index);
}

void GBIcoSphere::computeNormal() {
    for (auto& f : faces) f.computeNormal();
}

void GBIcoSphere::setNormal(Vec3 normal) {
    for (auto& f : faces) f.setNormal(normal);
}

void GBIcoSphere::translate(Vec3 offset) {
    for (auto& f : faces) f.translate(offset);
}

void GBIcoSphere::rotate(const Quaternion& rotation) {
    for (auto& f : faces) f.rotate(rotation);
}

void GBIcoSphere::scale(Vec3 factors) {
    for (auto& f : faces) f.scale(factors);
}

void GBIcoSphere::expandBounds(Vec3& minimum, Vec3& maximum) const {
    for (const auto& f : faces) f.expandBounds(minimum, maximum);
}

GBStar::GBStar(std::int32_t iterations, float radius, float spikeHeight) : GBIcoSphere(iterations, radius) {
    // Normals are computed first, so each face's vertex 0 carries the face normal used for its
    // apex.
    computeNormal();
    std::vector<GBTriangle3> spikes;
    spikes.reserve(faces.size() * 3);
    for (const GBTriangle3& f : faces) {
        Vec3 p0 = f.vertices[0].position, p1 = f.vertices[1].position, p2 = f.vertices[2].position;
        // The apex is the face centroid (0.33333334 is the float nearest a third) raised by
        // spikeHeight along the normal; each face becomes three triangles, which triples the
        // count.
        Vec3 apex = (p0 + p1 + p2) * 0.33333334f + f.vertices[0].normal * spikeHeight;
        spikes.emplace_back(p0, p1, apex);
        spikes.emplace_back(p1, p2, apex);
        spikes.emplace_back(p2, p0, apex);
    }
    faces = std::move(spikes);
}

// ---- GBTriangle2 and GBMesh2 ----

GBTriangle2::GBTriangle2(Vec2 p0, Vec2 p1, Vec2 p2, Colour colour) {
    vertices[0] = {p0, colour};
    vertices[1] = {p1, colour};
    vertices[2] = {p2, colour};
}

void GBTriangle2::setColour(Colour colour) {
    for (Vertex& v : vertices) v.colour = colour;
}

void GBTriangle2::writeTo(GeometryBase& geometry, std::uint64_t& index) const {
    for (const Vertex& v : vertices) write2(geometry, index++, v);
}

void GBTriangle2::translate(Vec2 offset) {
    for (Vertex& v : vertices) v.position += offset;
}

void GBTriangle2::rotate(float angle) {
    // Rotates about the origin, not the triangle's centre, by angle in radians with the matrix [c
    // −s; s c].
    float c = std::cos(angle), s = std::sin(angle);
    for (Vertex& v : vertices) {
        Vec2 p = v.position;
        v.position = {c * p.x - s * p.y, s * p.x + c * p.y};
    }
}

void GBTriangle2::transform(const Mat3& matrix) {
    for (Vertex& v : vertices) v.position = matrix.transformPoint(v.position);
}

void GBTriangle2::expandBounds(Rect2d& b) const {
    for (const Vertex& v : vertices) {
        b.x0 = std::min(b.x0, v.position.x);
        b.y0 = std::min(b.y0, v.position.y);
        b.x1 = std::max(b.x1, v.position.x);
        b.y1 = std::max(b.y1, v.position.y);
    }
}

void GBMesh2::setColour(Colour colour) {
    for (auto& t : triangles) t.setColour(colour);
}

void GBMesh2::writeTo(GeometryBase& geometry, std::uint64_t& index) const {
    for (const auto& t : triangles) t.writeTo(geometry, index);
}

void GBMesh2::translate(Vec2 offset) {
    for (auto& t : triangles) t.translate(offset);
}

void GBMesh2::rotate(float angle) {
    for (auto& t : triangles) t.rotate(angle);
}

void GBMesh2::transform(const Mat3& matrix) {
    for (auto& t : triangles) t.transform(matrix);
}

void GBMesh2::expandBounds(Rect2d& bounds) const {
    for (const auto& t : triangles) t.expandBounds(bounds);
}

GBPolygon::GBPolygon(const std::vector<Vec2>& points) {
    // Each triangle from triangulatePolygon goes through orderTriangle, as the outline's do,
    // before being stored in black.
    for (Triangle2 t : triangulatePolygon(points)) {
        orderTriangle(t[0], t[1], t[2]);
        triangles.emplace_back(t[0], t[1], t[2], Black);
    }
}

// ---- GBPolygonOutline ----

namespace {

// The result lies in [0, 2π) rather than atan2's (−π, π].
float angleOf(Vec2 v) {
    float a = std::atan2(v.y, v.x);
    return a < 0.0f ? a + 2.0f * Pi : a;
}

struct Station {
    std::vector<Vec2> left;
    std::vector<Vec2> right;
};

// Appends the points of one side of a corner at p, between the offset
// segment coming in (ending at e) and the one going out (starting at s).
void join(std::vector<Vec2>& out, float alpha, Vec2 p, const Segment2& incoming, const Segment2& outgoing,
          std::int32_t joinKind, float h) {
    // alpha is the angle on this side of the corner. Within 0.00001 of π the line runs straight
    // and the two offset segments meet at e, so one point is enough.
    const Vec2 e = incoming.b, s = outgoing.a;
    if (std::fabs(alpha - Pi) <= 0.00001f) {
        out.push_back(e);
        return;
    }
    bool hit = false;
    // Below π this is the inner side, where the offset segments overlap; their crossing is the
    // single corner point, and none is added if they do not cross.
    if (alpha < Pi) {
        Vec2 x = intersectSegments2D(incoming, outgoing, hit);
        if (hit) out.push_back(x);
        return;
    }
    // Kind 0 extends each offset segment by h past the corner and intersects the extensions. When
    // they meet, that one point is the corner; otherwise the two ends e2 and s2 cut it off.
    if (joinKind == 0) {
        Vec2 e2 = e + (incoming.b - incoming.a).normalised() * h;
        Vec2 s2 = s - (outgoing.b - outgoing.a).normalised() * h;
        Vec2 x = intersectSegments2D({e, e2}, {s2, s}, hit);
        if (hit) {
            out.push_back(x);
        } else {
            out.push_back(e2);
            out.push_back(s2);
        }
    } else if (joinKind == 1) {
        // Kind 1 keeps just the two segment ends, joining them with a straight edge.
        if (alpha < 2.0f * Pi) {
            out.push_back(e);
            out.push_back(s);
        }
    } else {
        // Higher kinds draw an arc of radius h about p from e to s in joinKind equal steps, where
        // sweep is the signed angle from ve to vs. For joinKind 4 on a 90° corner, three points at
        // 22.5°, 45° and 67.5° from e fall between e and s.
        out.push_back(e);
        Vec2 ve = e - p, vs = s - p;
        float a0 = angleOf(ve);
        float sweep = std::atan2(ve.x * vs.y - ve.y * vs.x, ve.dot(vs));
        for (std::int32_t k = 1; k < joinKind; ++k) {
            float a = a0 + float(k) * sweep / float(joinKind);
            out.push_back(p + Vec2{std::cos(a), std::sin(a)} * h);
        }
        out.push_back(s);
    }
}

// One side of the outline as a sequence of points with their (station,
// index) order.
struct Side {
    std::vector<Vec2> points;
    // keys hold (station, index within the station) for each point; std::pair compares them
    // lexicographically, and that order drives the stitching walk.
    std::vector<std::pair<std::size_t, std::size_t>> keys;
};

} // namespace

GBPolygonOutline::GBPolygonOutline(const std::vector<Vec2>& P, float width, std::int32_t joinKind, bool closed,
                                   std::int32_t endFaces) {
    const std::size_t n = P.size();
    // A closed outline needs three points; fewer give no triangles, before endFaces is even
    // checked.
    if (closed && n < 3) return;
    if (endFaces < 1) fatalError("Mesh2DBuilder: Inalid endpoint faces.");
    if (n == 0) return;

    const float h = width / 2.0f;
    // Both offsets are the unit direction turned by ±90° and scaled by half the width, so the
    // stroke is width wide and centred on the line.
    auto leftOffset = [h](Vec2 d) { return Vec2{-d.y, d.x} * h; };
    auto rightOffset = [h](Vec2 d) { return Vec2{d.y, -d.x} * h; };
    auto direction = [](Vec2 a, Vec2 b) { return (b - a).normalised(); };

    std::vector<Station> stations;
    if (!closed) {
        // A single point has no direction, so the x axis is used, and its start and end stations
        // sit on the same point.
        Vec2 d = n > 1 ? direction(P[0], P[1]) : Vec2{1.0f, 0.0f};
        Station first{{P[0] + leftOffset(d)}, {P[0] + rightOffset(d)}};
        if (endFaces > 1) {
            Vec2 l = first.left[0], r = first.right[0];
            Vec2 centre = (l + r) * 0.5f;
            float radius = (l - r).length() * 0.5f;
            // a0 points from the right corner to the left one, which is the direction turned +90°,
            // so adding up to π sweeps the arc round behind the start. For endFaces 4 (half 2),
            // left becomes [+90°, +45°, left corner] and right becomes [+135°, right corner].
            float a0 = angleOf(l - r);
            // Both lists must run along the arc towards the line: the left
            // one from the back of the cap up to its left corner, the right
            // one from the back down to its right corner.
            const std::int32_t half = endFaces / 2;
            for (std::int32_t k = 1; k < endFaces; ++k) {
                float a = a0 + float(k) * Pi / float(endFaces);
                Vec2 q = centre + Vec2{std::cos(a), std::sin(a)} * radius;
                if (k <= half) {
                    first.left.insert(first.left.begin(), q);
                } else {
                    first.right.insert(first.right.end() - 1, q);
                }
            }
        }
        stations.push_back(std::move(first));
    }

    // An open line uses its first and last points for the caps, so only inner points get joins; a
    // closed line joins at every point, with prev and next wrapping round.
    const std::size_t from = closed ? 0 : 1;
    const std::size_t to = closed ? n : (n >= 2 ? n - 1 : 0);
    for (std::size_t i = from; i < to; ++i) {
        Vec2 prev = P[(i + n - 1) % n], p = P[i], next = P[(i + 1) % n];
        float t = turnAngle(prev, p, next);
        Vec2 dIn = direction(prev, p), dOut = direction(p, next);
        Station st;
        join(st.left, t, p, {prev + leftOffset(dIn), p + leftOffset(dIn)}, {p + leftOffset(dOut), next + leftOffset(dOut)},
             joinKind, h);
        // The right side sees the complementary angle 2π − t, so when one side of a bend is inner
        // (below π) the other is outer.
        join(st.right, 2.0f * Pi - t, p, {prev + rightOffset(dIn), p + rightOffset(dIn)},
             {p + rightOffset(dOut), next + rightOffset(dOut)}, joinKind, h);
        std::reverse(st.left.begin(), st.left.end());
        stations.push_back(std::move(st));
    }

    if (!closed) {
        Vec2 d = n > 1 ? direction(P[n - 2], P[n - 1]) : Vec2{1.0f, 0.0f};
        Station last{{P[n - 1] + leftOffset(d)}, {P[n - 1] + rightOffset(d)}};
        if (endFaces > 1) {
            Vec2 l = last.left[0], r = last.right[0];
            Vec2 centre = (l + r) * 0.5f;
            float radius = (l - r).length() * 0.5f;
            // Here a0 points from the left corner to the right one, which is the direction turned
            // −90°, so the arc sweeps forward round the tip. For endFaces 4, right becomes [right
            // corner, +45°, +90°] and left becomes [left corner, +135°].
            float a0 = angleOf(r - l);
            // The right list runs from its corner round to the tip, the left
            // list from its corner back down to the tip.
            const std::int32_t half = endFaces / 2;
            for (std::int32_t k = 1; k < endFaces; ++k) {
                float a = a0 + float(k) * Pi / float(endFaces);
                Vec2 q = centre + Vec2{std::cos(a), std::sin(a)} * radius;
                if (k <= half) {
                    last.right.push_back(q);
                } else {
                    last.left.insert(last.left.begin() + 1, q);
                }
            }
        }
        stations.push_back(std::move(last));
    }

    // Stitch the two sides together.
    Side left, right;
    for (std::size_t s = 0; s < stations.size(); ++s) {
        for (std::size_t i = 0; i < stations[s].left.size(); ++i) {
            left.points.push_back(stations[s].left[i]);
            left.keys.emplace_back(s, i);
        }
        for (std::size_t i = 0; i < stations[s].right.size(); ++i) {
            right.points.push_back(stations[s].right[i]);
            right.keys.emplace_back(s, i);
        }
    }
    if (left.points.empty() || right.points.empty()) return;

    // Cursor positions run from 0 to the end position: the last point of an
    // open line, or one past it (the first point again) for a closed one.
    const std::size_t leftEnd = closed ? left.points.size() : left.points.size() - 1;
    const std::size_t rightEnd = closed ? right.points.size() : right.points.size() - 1;
    // Positions wrap with the modulo, so a closed outline's last step reaches back to point 0 and
    // closes the ring.
    auto at = [](const Side& side, std::size_t position) { return side.points[position % side.points.size()]; };
    std::size_t L = 0, R = 0;
    // Each step moves one cursor forward, so the walk has at most this many steps.
    std::size_t budget = leftEnd + rightEnd;
    // Each step makes one triangle from the current left point, the current right point and the
    // point the advanced cursor moves to; budget caps the walk at leftEnd + rightEnd triangles.
    while (!(L == leftEnd && R == rightEnd) && budget-- > 0) {
        const std::size_t L2 = std::min(L + 1, leftEnd), R2 = std::min(R + 1, rightEnd);
        bool advanceLeft;
        if (L2 != leftEnd) {
            // The left cursor moves while its next point's key is not after the right one's. Once
            // its next position is its end position, it waits there until the right side is ready
            // to reach its end too. For a two-point line with flat ends the walk gives (l0, l1,
            // r0) and then (l1, r1, r0), which is the rectangle.
            advanceLeft = R2 == rightEnd || !(left.keys[L2] > right.keys[R2]);
        } else {
            advanceLeft = R2 == rightEnd && L != leftEnd;
        }
        Vec2 a = at(left, L), c = at(right, R), b;
        if (advanceLeft) {
            L = L2;
            b = at(left, L);
        } else {
            R = R2;
            b = at(right, R);
        }
        orderTriangle(a, b, c);
        triangles.emplace_back(a, b, c, Black);
    }
}

} // namespace VQ

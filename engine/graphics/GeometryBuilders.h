// Geometry builders: small CPU-side shapes (mesh triangles, icospheres, the
// star fallback mesh, 2-D triangles, filled polygons and stroked outlines)
// that are transformed in place and then written once into a Geometry of
// any vertex format of their dimension. Nothing here touches OpenGL.
// One thread at a time per builder.
#pragma once

#include "engine/graphics/Geometry.h"
#include "engine/core/Maths.h"

#include <cstdint>
#include <vector>

namespace VQ {

class GBPrimitive {
public:
    virtual ~GBPrimitive() = default;
    // Every vertex gets the colour.
    virtual void setColour(Colour colour) = 0;
    virtual std::uint64_t getVertexCount() const = 0;
    // Writes each vertex at `index`, which grows by one per vertex. The caller
    // sizes the geometry first; writing past its end, or into a format of the
    // other dimension, is fatal.
    virtual void writeTo(GeometryBase& geometry, std::uint64_t& index) const = 0;
};

class GBPrimitive3 : public GBPrimitive {
public:
    virtual void computeNormal() = 0;
    virtual void setNormal(Vec3 normal) = 0;
    virtual void translate(Vec3 offset) = 0;
    // Positions and normals turned by Quaternion::rotate.
    virtual void rotate(const Quaternion& rotation) = 0;
    virtual void scale(Vec3 factors) = 0;
    // Lowers `minimum` and raises `maximum` per axis to take in every position.
    virtual void expandBounds(Vec3& minimum, Vec3& maximum) const = 0;
};

class GBTriangle3 final : public GBPrimitive3 {
public:
    struct Vertex {
        Vec3 position;
        Vec3 normal;
        Colour colour{0.0f, 0.0f, 0.0f, 1.0f};
    };

    GBTriangle3() = default;
    GBTriangle3(const Vec3 (&positions)[3], const Vec3 (&normals)[3], const Colour (&colours)[3]);
    GBTriangle3(Vec3 p0, Vec3 p1, Vec3 p2);

    void setColour(Colour colour) override;
    std::uint64_t getVertexCount() const override { return 3; }
    void writeTo(GeometryBase& geometry, std::uint64_t& index) const override;
    // n = normalise((p1 - p0) x (p2 - p0)) on all three vertices; (0, 0, 0)
    // for a degenerate triangle.
    void computeNormal() override;
    void setNormal(Vec3 normal) override;
    void translate(Vec3 offset) override;
    void rotate(const Quaternion& rotation) override;
    void scale(Vec3 factors) override;
    void expandBounds(Vec3& minimum, Vec3& maximum) const override;

    Vertex vertices[3];
};

// A unit icosahedron subdivided `iterations` times (0 to 7), scaled by
// `radius`; faces black opaque with zero normals (compute them before writing).
class GBIcoSphere : public GBPrimitive3 {
public:
    GBIcoSphere(std::int32_t iterations, float radius);

    void setColour(Colour colour) override;
    std::uint64_t getVertexCount() const override { return 3 * faces.size(); }
    void writeTo(GeometryBase& geometry, std::uint64_t& index) const override;
    void computeNormal() override;
    void setNormal(Vec3 normal) override;
    void translate(Vec3 offset) override;
    void rotate(const Quaternion& rotation) override;
    void scale(Vec3 factors) override;
    void expandBounds(Vec3& minimum, Vec3& maximum) const override;

    std::vector<GBTriangle3> faces;
};

// An icosphere whose every face carries a three-sided spike of height
// `spikeHeight` along the face normal.
class GBStar final : public GBIcoSphere {
public:
    GBStar(std::int32_t iterations, float radius, float spikeHeight);
};

class GBPrimitive2 : public GBPrimitive {
public:
    virtual void translate(Vec2 offset) = 0;
    // Counter-clockwise by `angle` radians about the origin.
    virtual void rotate(float angle) = 0;
    virtual void transform(const Mat3& matrix) = 0;
    virtual void expandBounds(Rect2d& bounds) const = 0;
};

class GBTriangle2 final : public GBPrimitive2 {
public:
    struct Vertex {
        Vec2 position;
        Colour colour{0.0f, 0.0f, 0.0f, 1.0f};
    };

    GBTriangle2() = default;
    GBTriangle2(Vec2 p0, Vec2 p1, Vec2 p2, Colour colour = {0.0f, 0.0f, 0.0f, 1.0f});

    void setColour(Colour colour) override;
    std::uint64_t getVertexCount() const override { return 3; }
    void writeTo(GeometryBase& geometry, std::uint64_t& index) const override;
    void translate(Vec2 offset) override;
    void rotate(float angle) override;
    void transform(const Mat3& matrix) override;
    void expandBounds(Rect2d& bounds) const override;

    Vertex vertices[3];
};

class GBMesh2 : public GBPrimitive2 {
public:
    void setColour(Colour colour) override;
    std::uint64_t getVertexCount() const override { return 3 * triangles.size(); }
    void writeTo(GeometryBase& geometry, std::uint64_t& index) const override;
    void translate(Vec2 offset) override;
    void rotate(float angle) override;
    void transform(const Mat3& matrix) override;
    void expandBounds(Rect2d& bounds) const override;

    std::vector<GBTriangle2> triangles;
};

// A filled simple polygon (counter-clockwise, y up), cut into
// counter-clockwise triangles, black opaque.
class GBPolygon final : public GBMesh2 {
public:
    explicit GBPolygon(const std::vector<Vec2>& points);
};

// A stroked polyline of `width`. join: 0 mitre, 1 bevel, 2 or more a round
// join of that many pieces. endFaces: 1 a flat end, more a round cap of that
// many pieces (below 1 is fatal). A closed outline of fewer than 3 points and
// an open one of no points are empty.
class GBPolygonOutline final : public GBMesh2 {
public:
    GBPolygonOutline(const std::vector<Vec2>& points, float width, std::int32_t join, bool closed, std::int32_t endFaces);
};

} // namespace VQ

// The 2-D renderer: flat shapes drawn at once from client-side arrays (lines,
// crosses, splines, circles, ellipses, rectangles, triangles, triangulated
// meshes), filled and/or outlined in a flat colour. Draw thread only.
#pragma once

#include "engine/core/Maths.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace VQ {

class Shader;
class GBMesh2;

struct Segment2D {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct Circle2D {
    float x = 0, y = 0, radius = 0;
};
struct Triangle2D {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class Graphics2DRenderer {
public:
    virtual ~Graphics2DRenderer() = default;
    virtual void drawLine(const Mat4& projection, const Segment2D& segment, Colour colour) = 0;
    virtual void drawSpline(const Mat4& projection, const std::vector<Vec3>& controlPoints, Colour colour) = 0;
    virtual void drawCross(const Mat4& projection, Vec2 point, Colour colour) = 0;
    virtual void drawCircle(const Mat4& projection, const Circle2D& circle, Colour outline, Colour fill) = 0;
    virtual void drawEllipseWithShader(const std::shared_ptr<Shader>& shader, const Mat4& projection, const Mat4& world,
        Vec2 centre, Vec2 size, Colour outline, Colour fill, int32_t segments) = 0;
    virtual void drawEllipse(const Mat4& projection, Vec2 centre, Vec2 size, Colour outline, Colour fill,
        int32_t segments) = 0;
    virtual void drawRectWithShader(const std::shared_ptr<Shader>& shader, const Mat4& projection, const Mat4& world,
        const Rect2d& rect, Colour outline, Colour fill) = 0;
    virtual void drawRect(const Mat4& projection, const Rect2d& rect, Colour outline, Colour fill) = 0;
    virtual void drawTriangle(const Mat4& projection, const Triangle2D& triangle, Colour outline, Colour fill) = 0;
    virtual void drawTrianglesWithShader(const std::shared_ptr<Shader>& shader, const Mat4& projection,
        const Mat4& world, const GBMesh2& mesh, Colour edge, Colour fill) = 0;
    virtual void drawTriangles(const Mat4& projection, const GBMesh2& mesh, Colour edge, Colour fill) = 0;
};

// The vertices each shape sends, as (x, y, 0) triples. Pure; any thread.
namespace Shapes2D {
// Segments of a circle: 8, doubled while a rim piece would exceed 16 units.
int32_t circleSegments(float radius);
// Segments of an ellipse: the given count when at least 1, else as the circle
// rule over the perimeter (Ramanujan's estimate unless width equals height).
int32_t ellipseSegments(float width, float height, int32_t requested);
// Fan: the centre, the n rim points from angle 0, then the first rim point
// again (n + 2 vertices). Empty for a zero or negative size.
std::vector<Vec3> ellipseFan(Vec2 centre, float a, float b, int32_t segments);
// Crosses: two 20-unit segments centred on the point.
std::array<Vec3, 4> cross(Vec2 point);
// Fill triangles and edge segments of a 2-D mesh, each triangle's corners in
// counter-clockwise order (three fill and six edge vertices per triangle).
void meshArrays(const GBMesh2& mesh, std::vector<Vec3>* fill, std::vector<Vec3>* edges);
} // namespace Shapes2D

// The OpenGL form; holds the "vq.ui.colour" shader given by the engine.
class Graphics2DRendererGL : public Graphics2DRenderer {
public:
    void setShader(std::shared_ptr<Shader> shader) { ownShader = std::move(shader); }
    const std::shared_ptr<Shader>& getShader() const { return ownShader; }

    void drawLine(const Mat4& projection, const Segment2D& segment, Colour colour) override;
    void drawSpline(const Mat4& projection, const std::vector<Vec3>& controlPoints, Colour colour) override;
    void drawCross(const Mat4& projection, Vec2 point, Colour colour) override;
    void drawCircle(const Mat4& projection, const Circle2D& circle, Colour outline, Colour fill) override;
    void drawEllipseWithShader(const std::shared_ptr<Shader>& shader, const Mat4& projection, const Mat4& world,
        Vec2 centre, Vec2 size, Colour outline, Colour fill, int32_t segments) override;
    void drawEllipse(const Mat4& projection, Vec2 centre, Vec2 size, Colour outline, Colour fill,
        int32_t segments) override;
    void drawRectWithShader(const std::shared_ptr<Shader>& shader, const Mat4& projection, const Mat4& world,
        const Rect2d& rect, Colour outline, Colour fill) override;
    void drawRect(const Mat4& projection, const Rect2d& rect, Colour outline, Colour fill) override;
    void drawTriangle(const Mat4& projection, const Triangle2D& triangle, Colour outline, Colour fill) override;
    void drawTrianglesWithShader(const std::shared_ptr<Shader>& shader, const Mat4& projection, const Mat4& world,
        const GBMesh2& mesh, Colour edge, Colour fill) override;
    void drawTriangles(const Mat4& projection, const GBMesh2& mesh, Colour edge, Colour fill) override;

private:
    std::shared_ptr<Shader> ownShader;
};

} // namespace VQ

// The 2-D renderer on OpenGL: each call builds its vertices in a temporary
// array and draws it as a client-side array through attribute 0.
#include "engine/graphics/Graphics2DRenderer.h"

#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/GeometryBuilders.h"
#include "engine/core/Queries.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/Triangulation.h"

#include <cmath>

namespace VQ {

namespace Shapes2D {

// Starts at 8 segments and doubles until each segment's share of the circumference is at most 16
// units, stopping at 2^20. Example: radius 100 gives a perimeter of about 628.3, and 628.3/8 =
// 78.5, /16 = 39.3, /32 = 19.6, /64 = 9.8, so the result is 64. A zero, negative or NaN radius
// fails the first test and returns 8.
int32_t circleSegments(float radius)
{
    const double perimeter = static_cast<double>(radius) * 2.0 * PiD;
    int32_t n = 8;
    while (perimeter / n > 16.0 && n < (1 << 20)) {
        n *= 2;
    }
    return n;
}

// A requested count of 1 or more is returned unchanged. Otherwise the perimeter is estimated from
// the half-axes and doubled from 8 as in circleSegments. Example: 200 x 100 gives a = 100 and b =
// 50, so pi * (450 - sqrt(350 * 250)) ≈ 484.4. Then 484.4/16 ≈ 30.3 is still above 16, but
// 484.4/32 ≈ 15.1 is not, so the result is 32.
int32_t ellipseSegments(float width, float height, int32_t requested)
{
    if (requested >= 1) {
        return requested;
    }
    const double a = width / 2.0;
    const double b = height / 2.0;
    const double perimeter = width == height ? width * 2.0 * PiD
                                             : PiD * (3.0 * (a + b) - std::sqrt((3.0 * a + b) * (a + 3.0 * b)));
    int32_t n = 8;
    while (perimeter / n > 16.0 && n < (1 << 20)) {
        n *= 2;
    }
    return n;
}

// The negated comparisons also reject NaN axes. Layout: the centre, then `segments` rim points
// counter-clockwise from angle 0, then a repeat of the angle-0 point that closes the fan, so
// segments + 2 vertices in all. The outline passes depend on this layout when they take data() + 1
// and size() - 2 as the rim alone.
std::vector<Vec3> ellipseFan(Vec2 centre, float a, float b, int32_t segments)
{
    std::vector<Vec3> v;
    if (!(a > 0.0f) || !(b > 0.0f) || segments < 1) {
        return v;
    }
    v.reserve(static_cast<size_t>(segments) + 2);
    v.push_back({centre.x, centre.y, 0.0f});
    for (int32_t i = 0; i < segments; ++i) {
        const double angle = 2.0 * PiD * i / segments;
        v.push_back({centre.x + a * static_cast<float>(std::cos(angle)), centre.y + b * static_cast<float>(std::sin(angle)), 0.0f});
    }
    v.push_back({centre.x + a, centre.y, 0.0f});
    return v;
}

// Two 20-unit strokes, horizontal then vertical, given as four GL_LINES endpoints. The arm length
// of 10 is in the projection's units.
std::array<Vec3, 4> cross(Vec2 p)
{
    return {Vec3 {p.x - 10, p.y, 0}, Vec3 {p.x + 10, p.y, 0}, Vec3 {p.x, p.y - 10, 0}, Vec3 {p.x, p.y + 10, 0}};
}

// Appends to the arrays without clearing them. A null pointer skips that array. Each triangle adds
// 3 fill vertices and 3 edge pairs, so an edge shared by two triangles is drawn twice. The corners
// pass through orderTriangle first, so both arrays use its order.
void meshArrays(const GBMesh2& mesh, std::vector<Vec3>* fill, std::vector<Vec3>* edges)
{
    for (const GBTriangle2& t : mesh.triangles) {
        Vec2 p0 = t.vertices[0].position;
        Vec2 p1 = t.vertices[1].position;
        Vec2 p2 = t.vertices[2].position;
        orderTriangle(p0, p1, p2);
        const Vec3 c[3] = {{p0.x, p0.y, 0}, {p1.x, p1.y, 0}, {p2.x, p2.y, 0}};
        if (fill != nullptr) {
            fill->insert(fill->end(), c, c + 3);
        }
        if (edges != nullptr) {
            edges->insert(edges->end(), {c[0], c[1], c[1], c[2], c[2], c[0]});
        }
    }
}

} // namespace Shapes2D

namespace {

// A function-local static is built on first use and shared by every draw call that has no world
// matrix of its own.
const Mat4& identityWorld()
{
    static const Mat4 identity;
    return identity;
}

// Each draw call runs this once, then may call pass several times; pass changes only the colour
// uniform.
void prepare(const std::shared_ptr<Shader>& shader, const Mat4& projection, const Mat4& world)
{
    shader->setMat4(UniformRole::Projection, projection);
    shader->setMat4(UniformRole::World, world);
    Shader::bind(shader);
}

// An empty count returns before any GL state changes. Binding buffer 0 makes the attribute pointer
// a client-side address rather than a buffer offset, so `vertices` must stay alive until
// glDrawArrays returns. Only attribute 0 is pointed at.
void pass(const std::shared_ptr<Shader>& shader, Colour colour, const Vec3* vertices, size_t count, GLenum mode)
{
    if (count == 0) {
        return;
    }
    shader->setColour(UniformRole::Colour, colour);
    gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl::glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), vertices);
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
}

void unbindBuffers()
{
    gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace

void Graphics2DRendererGL::drawLine(const Mat4& projection, const Segment2D& s, Colour colour)
{
    prepare(ownShader, projection, identityWorld());
    const Vec3 v[2] = {{s.x0, s.y0, 0}, {s.x1, s.y1, 0}};
    pass(ownShader, colour, v, 2, GL_LINES);
    unbindBuffers();
}

// With fewer than two control points `lines` stays empty, and pass then draws nothing. The
// flattened output is read as GL_LINES endpoint pairs.
void Graphics2DRendererGL::drawSpline(const Mat4& projection, const std::vector<Vec3>& controlPoints, Colour colour)
{
    prepare(ownShader, projection, identityWorld());
    std::vector<Vec3> lines;
    if (controlPoints.size() >= 2) {
        flattenBSpline(controlPoints, lines, 5.0f);
    }
    pass(ownShader, colour, lines.data(), lines.size(), GL_LINES);
    unbindBuffers();
}

void Graphics2DRendererGL::drawCross(const Mat4& projection, Vec2 point, Colour colour)
{
    prepare(ownShader, projection, identityWorld());
    const std::array<Vec3, 4> v = Shapes2D::cross(point);
    pass(ownShader, colour, v.data(), v.size(), GL_LINES);
    unbindBuffers();
}

void Graphics2DRendererGL::drawCircle(const Mat4& projection, const Circle2D& c, Colour outline, Colour fill)
{
    // Returns before prepare, so a zero, negative or NaN radius touches no GL state.
    if (!(c.radius > 0.0f)) {
        return;
    }
    prepare(ownShader, projection, identityWorld());
    const std::vector<Vec3> fan =
        Shapes2D::ellipseFan({c.x, c.y}, c.radius, c.radius, Shapes2D::circleSegments(c.radius));
    // The fill goes first so the outline lands on top of it. A colour with zero alpha skips its
    // pass.
    if (fill.a > 0.0f) {
        pass(ownShader, fill, fan.data(), fan.size(), GL_TRIANGLE_FAN);
    }
    if (outline.a > 0.0f) {
        // Skips the centre and the closing duplicate, since a line loop closes itself. Example: 64
        // segments give a 66-vertex fan and a 64-vertex loop.
        pass(ownShader, outline, fan.data() + 1, fan.size() - 2, GL_LINE_LOOP);
    }
    unbindBuffers();
}

void Graphics2DRendererGL::drawEllipseWithShader(const std::shared_ptr<Shader>& shader, const Mat4& projection,
    const Mat4& world, Vec2 centre, Vec2 size, Colour outline, Colour fill, int32_t segments)
{
    // A null shader or a non-positive or NaN size draws nothing. `size` is the full width and
    // height, so halves go to the fan as the semi-axes.
    if (!(size.x > 0.0f) || !(size.y > 0.0f) || !shader) {
        return;
    }
    prepare(shader, projection, world);
    const std::vector<Vec3> fan = Shapes2D::ellipseFan(centre, size.x / 2.0f, size.y / 2.0f,
        Shapes2D::ellipseSegments(size.x, size.y, segments));
    if (fill.a > 0.0f) {
        pass(shader, fill, fan.data(), fan.size(), GL_TRIANGLE_FAN);
    }
    if (outline.a > 0.0f) {
        pass(shader, outline, fan.data() + 1, fan.size() - 2, GL_LINE_LOOP);
    }
}

void Graphics2DRendererGL::drawEllipse(const Mat4& projection, Vec2 centre, Vec2 size, Colour outline, Colour fill,
    int32_t segments)
{
    drawEllipseWithShader(ownShader, projection, identityWorld(), centre, size, outline, fill, segments);
}

void Graphics2DRendererGL::drawRectWithShader(const std::shared_ptr<Shader>& shader, const Mat4& projection,
    const Mat4& world, const Rect2d& r, Colour outline, Colour fill)
{
    if (!shader) {
        return;
    }
    prepare(shader, projection, world);
    if (fill.a > 0.0f) {
        // Triangle-strip order runs x0y0, x1y0, x0y1, x1y1, a zig-zag. The outline below instead
        // walks the perimeter.
        const Vec3 strip[4] = {{r.x0, r.y0, 0}, {r.x1, r.y0, 0}, {r.x0, r.y1, 0}, {r.x1, r.y1, 0}};
        pass(shader, fill, strip, 4, GL_TRIANGLE_STRIP);
    }
    if (outline.a > 0.0f) {
        const Vec3 loop[4] = {{r.x0, r.y0, 0}, {r.x1, r.y0, 0}, {r.x1, r.y1, 0}, {r.x0, r.y1, 0}};
        pass(shader, outline, loop, 4, GL_LINE_LOOP);
    }
}

void Graphics2DRendererGL::drawRect(const Mat4& projection, const Rect2d& rect, Colour outline, Colour fill)
{
    drawRectWithShader(ownShader, projection, identityWorld(), rect, outline, fill);
}

void Graphics2DRendererGL::drawTriangle(const Mat4& projection, const Triangle2D& t, Colour outline, Colour fill)
{
    prepare(ownShader, projection, identityWorld());
    const Vec3 v[3] = {{t.x0, t.y0, 0}, {t.x1, t.y1, 0}, {t.x2, t.y2, 0}};
    if (fill.a > 0.0f) {
        pass(ownShader, fill, v, 3, GL_TRIANGLES);
    }
    if (outline.a > 0.0f) {
        pass(ownShader, outline, v, 3, GL_LINE_LOOP);
    }
}

void Graphics2DRendererGL::drawTrianglesWithShader(const std::shared_ptr<Shader>& shader, const Mat4& projection,
    const Mat4& world, const GBMesh2& mesh, Colour edge, Colour fill)
{
    if (!shader || mesh.triangles.empty()) {
        return;
    }
    prepare(shader, projection, world);
    std::vector<Vec3> fillArray;
    std::vector<Vec3> edgeArray;
    // Arrays are built only for passes whose colour has nonzero alpha.
    const bool doFill = fill.a > 0.0f;
    const bool doEdges = edge.a > 0.0f;
    Shapes2D::meshArrays(mesh, doFill ? &fillArray : nullptr, doEdges ? &edgeArray : nullptr);
    if (doFill) {
        pass(shader, fill, fillArray.data(), fillArray.size(), GL_TRIANGLES);
    }
    if (doEdges) {
        pass(shader, edge, edgeArray.data(), edgeArray.size(), GL_LINES);
    }
}

void Graphics2DRendererGL::drawTriangles(const Mat4& projection, const GBMesh2& mesh, Colour edge, Colour fill)
{
    drawTrianglesWithShader(ownShader, projection, identityWorld(), mesh, edge, fill);
}

} // namespace VQ

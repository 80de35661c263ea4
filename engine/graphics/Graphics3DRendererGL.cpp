// The 3-D debug renderer on OpenGL.
#include "engine/graphics/Graphics3DRenderer.h"

#include "engine/graphics/GLFunctions.h"

#include <cmath>

namespace VQ {

namespace {
// Incremented only inside the static initialiser of axesVertices, so it stays at 1 after any
// number of calls.
int axesBuilds = 0;

// Attribute 0 reads the position at offset 0, attribute 2 the normal 12 bytes (3 floats) in, and
// attribute 1 the 4-float colour 24 bytes in. This matches the position, normal, colour order the
// builders fill.
void drawPNC(const GeometryVertex_PNC* v, GLsizei count, GLenum mode)
{
    const auto* base = reinterpret_cast<const uint8_t*>(v);
    gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl::glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GeometryVertex_PNC), base);
    gl::glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(GeometryVertex_PNC), base + 12);
    gl::glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(GeometryVertex_PNC), base + 24);
    glDrawArrays(mode, 0, count);
}
} // namespace

int Graphics3DRendererGL::axesBuildCount()
{
    return axesBuilds;
}

const std::array<GeometryVertex_PNC, 18>& Graphics3DRendererGL::axesVertices()
{
    // Each axis gets 6 vertices, making 3 line segments: the shaft from the origin to the tip, and
    // two arrowhead barbs from the tip to 0.9 along the axis, offset ±0.1 along a side axis. That
    // is 3 x 6 = 18. All share the normal (0,0,1).
    static const std::array<GeometryVertex_PNC, 18> vertices = [] {
        ++axesBuilds;
        std::array<GeometryVertex_PNC, 18> v {};
        const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const Vec3 sides[3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
        const Colour colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        size_t k = 0;
        for (int a = 0; a < 3; ++a) {
            const Vec3 tip = axes[a];
            const Vec3 back = axes[a] * 0.9f;
            const Vec3 points[6] = {{0, 0, 0}, tip, tip, back + sides[a] * 0.1f, tip, back - sides[a] * 0.1f};
            for (const Vec3& p : points) {
                v[k++] = {p, {0, 0, 1}, colours[a]};
            }
        }
        return v;
    }();
    return vertices;
}

std::array<GeometryVertex_PNC, 18> Graphics3DRendererGL::hexagonVertices(Vec3 c, float r, Colour colour, Vec3 normal)
{
    std::array<GeometryVertex_PNC, 18> v {};
    auto rim = [&](int i) {
        const double angle = i * PiD / 3.0;
        return Vec3 {c.x + r * static_cast<float>(std::cos(angle)), c.y + r * static_cast<float>(std::sin(angle)), 0.0f};
    };
    // Six 60-degree triangles of centre, rim(i), rim(i + 1). rim(6) is angle 2 pi, which closes
    // the ring at rim(0).
    for (int i = 0; i < 6; ++i) {
        v[3 * i] = {c, normal, colour};
        v[3 * i + 1] = {rim(i), normal, colour};
        v[3 * i + 2] = {rim(i + 1), normal, colour};
    }
    return v;
}

void Graphics3DRendererGL::drawAxes()
{
    drawPNC(axesVertices().data(), 18, GL_LINES);
}

void Graphics3DRendererGL::drawHexagon(Vec3 centre, float radius, Colour colour, Vec3 normal)
{
    const auto v = hexagonVertices(centre, radius, colour, normal);
    drawPNC(v.data(), 18, GL_TRIANGLES);
}

} // namespace VQ

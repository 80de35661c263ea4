// The 3-D debug renderer (coordinate axes, a flat hexagon) drawn at once
// from client-side arrays of position-normal-colour vertices. The caller
// binds a program reading attributes 0, 1 and 2 and sets its matrices.
// Draw thread only.
#pragma once

#include "engine/graphics/GeometryVertex.h"

#include <array>

namespace VQ {

class Graphics3DRenderer {
public:
    virtual ~Graphics3DRenderer() = default;
    virtual void drawAxes() = 0;
    virtual void drawHexagon(Vec3 centre, float radius, Colour colour, Vec3 normal) = 0;
};

class Graphics3DRendererGL : public Graphics3DRenderer {
public:
    void drawAxes() override;
    void drawHexagon(Vec3 centre, float radius, Colour colour, Vec3 normal) override;

    // The 18 vertices of each shape (pure; the axes' list is built once).
    static const std::array<GeometryVertex_PNC, 18>& axesVertices();
    static std::array<GeometryVertex_PNC, 18> hexagonVertices(Vec3 centre, float radius, Colour colour, Vec3 normal);
    // How many times the axes' list has been built (tests).
    static int axesBuildCount();
};

} // namespace VQ

// Vector shapes for the interface, drawn without textures: each "Shape"
// child of the layout node is a path of "Command" points joined by straight
// lines, circular arcs or Bezier curves, sized in a frame derived from the
// element's size, and filled or stroked. All shapes of the element become
// one coloured triangle geometry, rebuilt (under the element's lock) when the
// size changes, or only rescaled when every frame is fixed. Drawn on the
// draw thread with the element's shader ("vq.ui.colour_geo2": vertex colours
// times the element's colour).
#pragma once

#include "engine/ui/UIElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VQ {

class GeometryBuffer;

class UIShape : public UIElement {
public:
    // One coordinate of a point: its flags and a non-negative number.
    struct PointPart {
        static constexpr std::uint32_t fromFarEdge = 1;
        static constexpr std::uint32_t fraction = 2;
        static constexpr std::uint32_t ofWidth = 4;
        static constexpr std::uint32_t ofHeight = 8;
        std::uint32_t flags = 0;
        float value = 0.0f;
    };
    struct Point {
        PointPart x, y;
    };
    struct Fill {
        std::int32_t kind = 1; // 0 Fixed, 1 Self, 2 Other
        float value = 1.0f;
    };
    struct Command {
        Point move;
        std::int32_t form = 0; // 0 Straight, 1 Arc, 2 Bezier
        bool hasStart = false, hasEnd = false, hasCentre = false;
        float startAngle = 0.0f, endAngle = 0.0f;
        Vec2 centre{0.0f, 0.0f};
        std::int32_t segmentMode = 1; // 0 Count, 1 Size
        float segmentValue = 5.0f;
        float resolution = 1.0f;
        Point startControl, endControl;
    };
    struct Shape {
        Colour colour{0.0f, 0.0f, 0.0f, 1.0f};
        bool open = false;
        bool orient = false;
        std::int32_t outlineKind = 0; // 0 None, 1 Fixed, 2 XRatio, 3 YRatio
        float outlineWidth = 0.0f;
        std::int32_t corner = 0;
        std::int32_t end = 1;
        Fill xFill, yFill;
        std::vector<Command> commands;
    };

    UIShape();
    ~UIShape() override;
    void setSize(Vec2 newSize) override;
    // Base attributes, Colour, the Shape children, NoGeoScale; then builds.
    void configure(const XMLNode& node) override;
    void draw(const Mat4& projection, const Mat4& world, float alpha) override;

    // Rebuilds the geometry. Takes the mutex.
    void updateShape();
    void updateGeometryScale();

    // A point written as in the layout files ("-10", "0.5Y"); the axis is
    // the default unit of a fraction (x: width, y: height).
    static PointPart parsePointPart(const std::string& text, bool isX);
    // The frame of the shape for an element size.
    static Vec2 frameOf(const Shape& shape, Vec2 elementSize);
    // The outline of the shape in its frame. A broken arc is fatal, naming
    // the element.
    std::vector<Vec2> pathOf(const Shape& shape, Vec2 frame);

    std::vector<Shape> getShapes();
    bool isSizeIndependent();
    Rect2d getBounds();
    Mat4 getGeometryScale();
    std::uint64_t getVertexCount();

private:
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};  // guarded by mutex
    std::vector<Shape> shapes;               // guarded by mutex
    bool sizeIndependent = true;             // guarded by mutex
    bool geometryScaleEnabled = true;        // guarded by mutex
    std::shared_ptr<GeometryBuffer> buffer;  // guarded by mutex
    Rect2d bounds{0.0f, 0.0f, 0.0f, 0.0f};   // guarded by mutex
    Mat4 geometryScale;                      // guarded by mutex
    std::uint64_t vertexCount = 0;           // guarded by mutex
};

} // namespace VQ

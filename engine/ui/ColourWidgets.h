// Plain coloured areas drawn through the 2-D renderer with the element's
// shader ("vq.ui.colour"): a filled rectangle and a filled ellipse the size
// of the element. The colour changes under the element's lock from any
// thread; drawing runs on the draw thread.
#pragma once

#include "engine/ui/UIElement.h"

#include <atomic>
#include <cstdint>

namespace VQ {

class UIPolygon : public UIElement {
public:
    UIPolygon();
    explicit UIPolygon(Colour initial);
    ~UIPolygon() override;
    // Base attributes, then COLOUR (absent: white).
    void configure(const XMLNode& node) override;
    void setColour(Colour newColour);
    Colour getColour();
    // A filled shape: its rectangle.
    bool showsPictureAt(Vec2 point) override;

protected:
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f}; // guarded by mutex
};

class ColourBox : public UIPolygon {
public:
    ColourBox() = default;
    explicit ColourBox(Colour initial) : UIPolygon(initial) {}
    void draw(const Mat4& projection, const Mat4& world, float alpha) override;
};

class ColourCircle : public UIPolygon {
public:
    // Segments stop doubling here, so an enormous (or infinite) size still
    // gives a finite fan.
    static constexpr std::int32_t maxSegments = 3 << 12;

    ~ColourCircle() override;
    // Stores the size and picks the segment count: 3, doubled while the
    // ellipse's perimeter per segment is above 10 units.
    void setSize(Vec2 newSize) override;
    void draw(const Mat4& projection, const Mat4& world, float alpha) override;
    std::int32_t getSegments() const { return segments.load(); }

    // The perimeter of the ellipse of that size (Ramanujan's approximation).
    static float perimeter(Vec2 ellipseSize);

private:
    std::atomic<std::int32_t> segments{3};
};

} // namespace VQ

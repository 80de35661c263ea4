// Colour boxes and colour circles.
#include "engine/ui/ColourWidgets.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/Graphics2DRenderer.h"
#include "engine/graphics/GraphicsEngine.h"
#include "engine/ui/ElementLock.h"

#include <cmath>

namespace VQ {

namespace {
// Looks the shader up on the current game; with no game this is null, and both constructors hand
// that result to setShader as it is.
std::shared_ptr<Shader> colourShader()
{
    Game* game = currentGame();
    return game ? game->getShader("vq.ui.colour") : nullptr;
}
// Given to both draw calls in the colour slot ahead of the fill, which is the one that carries the
// element's colour.
constexpr Colour transparent{0.0f, 0.0f, 0.0f, 0.0f};
} // namespace

UIPolygon::UIPolygon() { setShader(colourShader()); }

UIPolygon::UIPolygon(Colour initial) : colour(initial) { setShader(colourShader()); }

UIPolygon::~UIPolygon() = default;

void UIPolygon::configure(const XMLNode& node)
{
    UIElement::configure(node);
    setColour(node.getColourAttribute("COLOUR", Colour{1.0f, 1.0f, 1.0f, 1.0f}));
}

void UIPolygon::setColour(Colour newColour)
{
    ElementLock lock(*this);
    colour = newColour;
}

bool UIPolygon::showsPictureAt(Vec2 point)
{
    return containsPoint(point.x, point.y);
}

Colour UIPolygon::getColour()
{
    ElementLock lock(*this);
    return colour;
}

void ColourBox::draw(const Mat4& projection, const Mat4& world, float alpha)
{
    GraphicsEngine* graphics = currentGraphics();
    if (!graphics)
        return;
    // The lock spans the read of colour and the draw call, so a setColour from another thread
    // never lands half-way; alpha scales only the alpha channel, e.g. 0.5 times 0.4 draws at 0.2.
    ElementLock lock(*this);
    const Vec2 s = getSize();
    graphics->get2DRenderer().drawRectWithShader(shader, projection, world, Rect2d{0.0f, 0.0f, s.x, s.y},
        transparent, Colour{colour.r, colour.g, colour.b, colour.a * alpha});
}

ColourCircle::~ColourCircle() = default;

// For a 20 by 20 size, a = b = 10 and the result is pi times (60 minus 40), about 62.83, which is
// the circle's exact circumference.
float ColourCircle::perimeter(Vec2 s)
{
    const double a = s.x / 2.0;
    const double b = s.y / 2.0;
    const double pi = 3.14159265358979323846;
    return static_cast<float>(pi * (3.0 * (a + b) - std::sqrt((3.0 * a + b) * (a + 3.0 * b))));
}

void ColourCircle::setSize(Vec2 newSize)
{
    UIElement::setSize(newSize);
    const float p = perimeter(newSize);
    // For a 20 by 20 circle, 62.83 over 3 is 20.9 and over 6 is 10.5, both above 10, so n doubles
    // to 12, where it is 5.2 and stops.
    std::int32_t n = 3;
    // An infinite or NaN perimeter would double for ever (and overflow).
    while (n < maxSegments && !(p / static_cast<float>(n) <= 10.0f))
        n *= 2;
    segments.store(n);
}

void ColourCircle::draw(const Mat4& projection, const Mat4& world, float alpha)
{
    GraphicsEngine* graphics = currentGraphics();
    if (!graphics)
        return;
    ElementLock lock(*this);
    const Vec2 s = getSize();
    graphics->get2DRenderer().drawEllipseWithShader(shader, projection, world, Vec2{s.x / 2, s.y / 2}, s,
        transparent, Colour{colour.r, colour.g, colour.b, colour.a * alpha}, segments.load());
}

} // namespace VQ

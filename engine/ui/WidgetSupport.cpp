// Helpers shared by the toolkit's widgets.
#include "engine/ui/WidgetSupport.h"

#include "engine/core/AppServices.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/Texture.h"
#include "engine/ui/UIElement.h"

#include <sstream>

namespace VQ {

bool isLeftPointer(Input& input)
{
    return (input.getType() == 0 || input.getType() == Input::typeMouse) && input.getId() == 0;
}

bool pictureShownAt(UIElement& element, Vec2 point, bool orTakesAll)
{
    // A hidden element is tested first, so a hidden element that takes every input does not count.
    // The take-all test comes before the clip test, so such an element counts even outside itself.
    if (!element.isVisible())
        return false;
    if (orTakesAll && element.isConsumeAll())
        return true;
    if (element.clipsChildren() && !element.containsPoint(point.x, point.y))
        return false;
    if (element.showsPictureAt(point))
        return true;
    for (const auto& child : element.getChildren()) {
        if (pictureShownAt(*child, point, orTakesAll))
            return true;
    }
    return false;
}

bool onButtonFace(UIElement& button, Vec2 point)
{
    if (button.containsPoint(point.x, point.y))
        return true;
    // A clipping button draws nothing beyond its rectangle, so its children are not searched.
    // Take-all children do not count here.
    if (button.clipsChildren())
        return false;
    for (const auto& child : button.getChildren()) {
        if (pictureShownAt(*child, point))
            return true;
    }
    return false;
}

std::optional<ScrollMotion> scrollMotion(Input& input, float wheelStep)
{
    if (input.getType() == Input::typeScroll) {
        auto* scroll = dynamic_cast<ScrollInput*>(&input);
        if (!scroll)
            return std::nullopt;
        // Wheel offset (0, -1) with a step of 40 gives a movement and a threshold test of (0,
        // -40).
        const Vec2 movement{scroll->offset.x * wheelStep, scroll->offset.y * wheelStep};
        return ScrollMotion{movement, movement, true};
    }
    if (!isLeftPointer(input))
        return std::nullopt;
    auto* mouse = dynamic_cast<MouseInput*>(&input);
    if (!mouse)
        return std::nullopt;
    const float displayScale = currentDisplayScale();
    const Vec2 last = mouse->getLastMove();
    // Only the last move is divided by the display scale; the drag offset used as the test is
    // passed on as the record holds it.
    return ScrollMotion{Vec2{last.x / displayScale, last.y / displayScale}, mouse->getDragOffset(), false};
}

std::int32_t readLenientInt(const XMLNode& node, const char* key, std::int32_t fallback)
{
    const std::string* text = node.findAttribute(key);
    if (!text || text->empty())
        return fallback;
    std::istringstream in(*text);
    // A text of only spaces fails before any number is read and keeps the fallback. A failed
    // number read stores 0, which is why "px5" gives 0.
    std::int32_t value = fallback;
    in >> value;
    return value;
}

std::uint32_t preparedTextureId(BaseTexture* texture)
{
    if (!texture)
        return 0;
    if (texture->isInvalid())
        texture->prepare();
    return texture->getTextureId();
}

} // namespace VQ

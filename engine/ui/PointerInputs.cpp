// Reading pointer and wheel inputs for the toolkit's widgets.
#include "engine/ui/PointerInputs.h"

#include "engine/core/AppServices.h"

namespace VQ {

bool isLeftPointer(Input& input)
{
    // Type 0 counts as well as a mouse input, but only on pointer id 0.
    return (input.getType() == 0 || input.getType() == Input::typeMouse) && input.getId() == 0;
}

std::optional<ScrollMotion> scrollMotion(Input& input, float wheelStep)
{
    // A wheel's movement and test are both its offset times wheelStep. Example: offset (0,-1) with
    // step 40 gives (0,-40).
    if (input.getType() == Input::typeScroll) {
        auto* scroll = dynamic_cast<ScrollInput*>(&input);
        if (!scroll)
            return std::nullopt;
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
    // A drag moves by its last move divided by the display scale, while its test is the whole
    // unscaled drag offset.
    return ScrollMotion{Vec2{last.x / displayScale, last.y / displayScale}, mouse->getDragOffset(), false};
}

} // namespace VQ

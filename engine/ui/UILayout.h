// One layout rule of a UI element: whether it applies to a span (active,
// minimum spans, orientation) and, when chosen, how the element's size,
// position, rotation and pivot follow from the span. A rule is written once
// (made, then configured from a "UILayout" node) and afterwards only read,
// except its placement order, which the owning element rewrites under its
// mutex.
#pragma once

#include "engine/core/Maths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VQ {

class UIElement;
class XMLNode;

class UILayout {
public:
    // The default rule: keeps the element's position, size and rotation, and
    // gives it the relative pivot (0.5, 0.5).
    explicit UILayout(UIElement* owner);

    // Reads the 31 keys of a "UILayout" node; every member but the placement
    // order and the element is overwritten.
    void configure(const XMLNode& node);

    // The element's place and size in a span (its parent's size).
    float computeX(float spanWidth) const;
    float computeY(float spanHeight) const;
    float computeWidth(float spanWidth) const;
    float computeHeight(float spanHeight) const;

    std::vector<std::string> placementOrder; // guarded by the owner's mutex
    std::string tag;
    bool active = true;
    float minX = 0.0f;
    float minY = 0.0f;
    float minRX = 0.0f;
    float minRY = 0.0f;
    std::int32_t orientation = 0; // 1 portrait, 2 landscape, 0 any
    bool noX = true;
    bool noY = true;
    bool noXSize = true;
    bool noYSize = true;
    bool hasXSize = false;
    float xSize = 0.0f;
    bool hasYSize = false;
    float ySize = 0.0f;
    float rxSize = 0.0f;
    float rySize = 0.0f;
    float padLowX = 0.0f;
    float padHighX = 0.0f;
    float padLowY = 0.0f;
    float padHighY = 0.0f;
    float padX = 0.0f;
    float justifyX = 0.0f;
    float alignX = 0.0f;
    std::string neighbourX;
    float padY = 0.0f;
    float justifyY = 0.0f;
    float alignY = 0.0f;
    std::string neighbourY;
    bool scaleSizes = false;
    float rotation = 0.0f;
    bool hasRotation = false;
    bool pivotIsRelative = true;
    Vec2 pivot{0.5f, 0.5f};
    UIElement* element;

private:
    // One axis of computeX / computeY and of computeWidth / computeHeight.
    struct Axis {
        bool noPosition, noSize, hasSize;
        float sizeValue, padLow, padHigh, pad, justify, align;
        const std::string* neighbour;
        bool horizontal;
    };
    Axis axis(bool horizontal) const;
    float computePlace(const Axis& a, float span) const;
    float computeExtent(const Axis& a, float span) const;
};

} // namespace VQ

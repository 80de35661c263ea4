// The record every text operation takes: size, colours, outline, an explicit
// line height and whether wrapped lines lose their edge spaces. Plain value.
#pragma once

#include "engine/core/Maths.h"

#include <cstdint>

namespace VQ {

struct TextSettings {
    // Logical points; also the key of a font's per-size glyph cache.
    int32_t fontSize = 1;
    Colour colour {0.0f, 0.0f, 0.0f, 1.0f};
    // Device pixels; 0 draws no outline.
    int32_t outlineWidth = 0;
    Colour outlineColour {1.0f, 1.0f, 1.0f, 1.0f};
    // When present, the line height (device pixels) instead of the font's.
    bool hasLineHeight = false;
    int32_t lineHeight = 0;
    bool trimSpaces = true;
};

} // namespace VQ

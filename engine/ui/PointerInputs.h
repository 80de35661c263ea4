// How the toolkit's widgets read the inputs they are offered: which one is
// the left pointer, and how far a wheel turn or a left-pointer drag moves
// scrolled content. Main thread only, as input handling is.
#pragma once

#include "engine/core/Input.h"
#include "engine/core/Maths.h"

#include <optional>

namespace VQ {

// The left mouse button (or an input of no particular kind) on pointer 0.
bool isLeftPointer(Input& input);

// What one move of a scrolling input does to scrolled content.
struct ScrollMotion {
    // How far the content moves, in display-independent units.
    Vec2 movement;
    // What is held against the drag threshold: the wheel's step itself, or
    // the pointer's whole drag since it went down.
    Vec2 test;
    // A wheel turn rather than a drag.
    bool wheel = false;
};

// The motion of a wheel input (`wheelStep` units a notch) or of a left-pointer
// drag; nullopt for any other input.
std::optional<ScrollMotion> scrollMotion(Input& input, float wheelStep);

} // namespace VQ

// What several of the toolkit's widgets share and the toolkit does not
// offer outside: reading the inputs they are offered (main thread only, as
// input handling is), the lenient whole numbers of their layout attributes,
// and getting a texture ready to draw (draw thread only).
#pragma once

#include "engine/core/Input.h"
#include "engine/core/Maths.h"

#include <cstdint>
#include <optional>

namespace VQ {

class BaseTexture;
class UIElement;
class XMLNode;

// --- Inputs ---------------------------------------------------------------------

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

// --- Pictures -------------------------------------------------------------------

// Whether the element or a shown descendant draws a picture at the point (UI
// units from the bottom-left corner; UIElement::showsPictureAt). A hidden
// element shows nothing, a clipping one nothing outside itself. With
// `orTakesAll`, a shown element that takes every input counts wherever the
// point is: what the UI stack's screens cover. Main thread.
bool pictureShownAt(UIElement& element, Vec2 point, bool orTakesAll = false);

// Whether the point lies on the face a button draws: its own rectangle, or a
// picture of its shown background (an edge or a face image that a layout
// lets reach beyond the button). Main thread.
bool onButtonFace(UIElement& button, Vec2 point);

// --- Attributes -----------------------------------------------------------------

// A whole-number attribute read leniently, as a stream reads it: the number
// its text starts with after any spaces ("5px" is 5, "1.9" is 1), the nearest
// end of the range when it is too large; `fallback` when the attribute is
// absent or holds nothing but spaces; 0 when it starts with anything else.
// The widgets check the ranges they need afterwards.
std::int32_t readLenientInt(const XMLNode& node, const char* key, std::int32_t fallback);

// --- Textures -------------------------------------------------------------------

// The texture's GL name, prepared again first when its GL object was
// dropped; 0 when there is nothing to draw yet (no texture, or one still
// loading). Draw thread only.
std::uint32_t preparedTextureId(BaseTexture* texture);

} // namespace VQ

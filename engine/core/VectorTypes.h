// The 2-D and 3-D float vectors that input records and event records carry.
// They are the graphics maths types; until those are part of the build, a
// minimal stand-in with the same names and fields is used.
#pragma once

#if __has_include("engine/graphics/Maths.h")
#include "engine/graphics/Maths.h"
#else
namespace VQ {
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    bool operator==(const Vec2&) const = default;
};
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Vec3&) const = default;
};
} // namespace VQ
#endif

// Maths value types: float vectors, colours, rectangles, 3x3 and 4x4 matrices,
// the double-precision rotation quaternion and the ray. Plain values with
// public fields; right-handed, column-major matrices applied as M x v.
#pragma once

#include <cmath>

namespace VQ {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    bool operator==(const Vec2&) const = default;

    float dot(Vec2 o) const { return x * o.x + y * o.y; }
    float length() const { return std::sqrt(dot(*this)); }
    // In place; a zero vector stays zero.
    void normalise() {
        float len = length();
        if (len != 0.0f) { x /= len; y /= len; } else { x = y = 0.0f; }
    }
    Vec2 normalised() const { Vec2 v = *this; v.normalise(); return v; }
};

inline Vec2 operator*(float s, Vec2 v) { return v * s; }
inline float dot(Vec2 a, Vec2 b) { return a.dot(b); }

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const Vec3&) const = default;

    float dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(Vec3 b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
    float length() const { return std::sqrt(dot(*this)); }
    // In place; when the length is exactly 0 the vector becomes (0, 0, 0).
    void normalise() {
        float len = length();
        if (len != 0.0f) { x /= len; y /= len; z /= len; } else { x = y = z = 0.0f; }
    }
    Vec3 normalised() const { Vec3 v = *this; v.normalise(); return v; }
};

inline Vec3 operator*(float s, Vec3 v) { return v * s; }
inline float dot(Vec3 a, Vec3 b) { return a.dot(b); }
inline Vec3 cross(Vec3 a, Vec3 b) { return a.cross(b); }

struct Vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    Vec4 operator+(Vec4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    Vec4 operator-(Vec4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    Vec4 operator-() const { return {-x, -y, -z, -w}; }
    Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    bool operator==(const Vec4&) const = default;

    float dot(Vec4 o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    float length() const { return std::sqrt(dot(*this)); }
    // In place; a zero vector stays zero.
    void normalise() {
        float len = length();
        if (len != 0.0f) { x /= len; y /= len; z /= len; w /= len; } else { x = y = z = w = 0.0f; }
    }
    Vec3 xyz() const { return {x, y, z}; }
};

inline Vec4 operator*(float s, Vec4 v) { return v * s; }
inline float dot(Vec4 a, Vec4 b) { return a.dot(b); }

// Linear colour, each channel nominally 0 to 1.
struct Colour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const Colour&) const = default;
};

// Hue, saturation and value (hue 0 to 1, clamped) to a colour; alpha is kept.
Colour hsvToColour(float h, float s, float v, float a);

// As bounds: minimum x, minimum y, maximum x, maximum y.
struct Rect2d {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;

    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool contains(Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    bool operator==(const Rect2d&) const = default;
};

// 2-D affine transform, column-major: columns 0 and 1 are the linear part,
// column 2 the translation. The third row is not used on points.
struct Mat3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    static Mat3 identity() { return {}; }
    static Mat3 translation(Vec2 t);
    static Mat3 scaling(Vec2 s);
    // Counter-clockwise by `angle` radians (y up).
    static Mat3 rotation(float angle);
    // a x b: b acts first.
    static Mat3 multiply(const Mat3& a, const Mat3& b);

    Mat3 operator*(const Mat3& b) const { return multiply(*this, b); }
    // (m0 x + m3 y + m6, m1 x + m4 y + m7); no division.
    Vec2 transformPoint(Vec2 p) const { return {m[0] * p.x + m[3] * p.y + m[6], m[1] * p.x + m[4] * p.y + m[7]}; }
    bool operator==(const Mat3&) const = default;
};

// 3-D transform and projection, column-major: element (row r, column c) is
// m[4c + r]; m[12], m[13], m[14] hold the translation.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 identity() { return {}; }
    static Mat4 zero();
    static Mat4 translation(Vec3 t);
    static Mat4 scaling(Vec3 s);
    // About the axis (x, y, z) through the origin; the axis is used as given
    // (callers pass a unit axis). Positive angles turn counter-clockwise seen
    // from the tip of the axis.
    static Mat4 rotation(float angle, float x, float y, float z);
    static Mat4 ortho(float left, float right, float bottom, float top, float nearZ, float farZ);
    static Mat4 frustum(float left, float right, float bottom, float top, float nearZ, float farZ);
    // The classic reference formula: the side vector is not normalised, so an
    // `up` that is not perpendicular to the view direction scales eye-space x
    // and y by the sine of the angle between them.
    static Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up);
    // a x b: b acts first.
    static Mat4 multiply(const Mat4& a, const Mat4& b);

    // Adjugate over determinant; the all-zero matrix when the determinant is
    // exactly 0.
    Mat4 inverse() const;
    Mat4 transposed() const;

    float at(int row, int column) const { return m[4 * column + row]; }
    float& at(int row, int column) { return m[4 * column + row]; }

    Mat4 operator*(const Mat4& b) const { return multiply(*this, b); }
    Vec4 transform(Vec4 v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
    }
    Vec4 operator*(Vec4 v) const { return transform(v); }
    // The point (x, y, z, 1) transformed; w is dropped, no division.
    Vec3 transformPoint(Vec3 p) const { return transform({p.x, p.y, p.z, 1.0f}).xyz(); }
    // The direction (x, y, z, 0) transformed.
    Vec3 transformDirection(Vec3 d) const { return transform({d.x, d.y, d.z, 0.0f}).xyz(); }
    bool operator==(const Mat4&) const = default;
};

// Rotation quaternion in double precision; (0, 0, 0, 1) is the identity.
struct Quaternion {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;

    // From a unit axis and an angle in radians.
    static Quaternion fromAxisAngle(Vec3 axis, double angle);
    // Hamilton product a (x) b.
    static Quaternion multiply(const Quaternion& a, const Quaternion& b);
    // Normalised linear interpolation, with no shortest-path sign flip.
    static Quaternion nlerp(const Quaternion& a, const Quaternion& b, double t);

    Quaternion operator*(const Quaternion& b) const { return multiply(*this, b); }
    double length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    // q (x) v (x) q^-1; a non-unit quaternion turns like its normalised form.
    Vec3 rotate(Vec3 v) const;
    // The rotation part of a scene node's local matrix (translation zero).
    // This is the transpose of the matrix that turns vectors as rotate()
    // does: a node turns the opposite way from a rotated primitive.
    Mat4 nodeRotationMatrix() const;
    bool operator==(const Quaternion&) const = default;
};

// A half-line.
struct Ray {
    Vec3 origin;
    Vec3 direction;
};

constexpr float Pi = 3.14159265358979323846f;
constexpr double PiD = 3.14159265358979323846;

} // namespace VQ

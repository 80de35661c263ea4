// Maths value types: matrix constructions, inverse, quaternion operations and
// the HSV colour conversion. Pure functions; any thread.
#include "engine/core/Maths.h"

#include <algorithm>
#include <iterator>

namespace VQ {

// A saturation of exactly 0 returns the grey (v, v, v) before the hue is looked at, so any hue,
// NaN included, gives the same result there.
Colour hsvToColour(float h, float s, float v, float a) {
    if (s == 0.0f) {
        return {v, v, v, a};
    }
    // A NaN hue is taken as 0 rather than falling through every branch.
    float hue = std::isnan(h) ? 0.0f : std::clamp(h, 0.0f, 1.0f);
    float H = hue * 360.0f;
    float c = s * v;
    // x is the second-largest channel before m is added. Example: h = 0.5, s = 1, v = 1 gives H =
    // 180, fmod(3, 2) = 1 and x = 1; the 180 to 240 branch then yields (0, 1, 1). A hue of 1 gives
    // H = 360, which lands in the last branch with x = 0, so it is the same red as 0.
    float x = (1.0f - std::fabs(std::fmod(H / 60.0f, 2.0f) - 1.0f)) * c;
    float m = v - c;
    float r, g, b;
    if (H < 60.0f) { r = c; g = x; b = 0; }
    else if (H < 120.0f) { r = x; g = c; b = 0; }
    else if (H < 180.0f) { r = 0; g = c; b = x; }
    else if (H < 240.0f) { r = 0; g = x; b = c; }
    else if (H < 300.0f) { r = x; g = 0; b = c; }
    else { r = c; g = 0; b = x; }
    return {r + m, g + m, b + m, a};
}

// The default Mat3 is the identity, so only column 2 (m[6], m[7]) is set here.
Mat3 Mat3::translation(Vec2 t) {
    Mat3 r;
    r.m[6] = t.x;
    r.m[7] = t.y;
    return r;
}

Mat3 Mat3::scaling(Vec2 s) {
    Mat3 r;
    r.m[0] = s.x;
    r.m[4] = s.y;
    return r;
}

// Column 0 is (c, s) and column 1 is (-s, c). At angle pi/2 the point (1, 0) goes to (0, 1).
Mat3 Mat3::rotation(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Mat3 r;
    r.m[0] = c;
    r.m[1] = s;
    r.m[3] = -s;
    r.m[4] = c;
    return r;
}

// Element (row, c) is the dot product of a's row and b's column c, with element (r, c) stored at
// m[3c + r].
Mat3 Mat3::multiply(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) {
                sum += a.m[3 * k + row] * b.m[3 * c + k];
            }
            r.m[3 * c + row] = sum;
        }
    }
    return r;
}

// The default constructor gives the identity, so every element is overwritten here.
Mat4 Mat4::zero() {
    Mat4 r;
    std::fill(std::begin(r.m), std::end(r.m), 0.0f);
    return r;
}

Mat4 Mat4::translation(Vec3 t) {
    Mat4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Mat4 Mat4::scaling(Vec3 s) {
    Mat4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

// This is the axis-angle rotation matrix. With axis (0, 0, 1) it reduces to the 2-D rotation in
// the x-y block, with m[1] = s.
Mat4 Mat4::rotation(float angle, float x, float y, float z) {
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    Mat4 r;
    r.m[0] = t * x * x + c;
    r.m[1] = t * x * y + s * z;
    r.m[2] = t * x * z - s * y;
    r.m[4] = t * x * y - s * z;
    r.m[5] = t * y * y + c;
    r.m[6] = t * y * z + s * x;
    r.m[8] = t * x * z + s * y;
    r.m[9] = t * y * z - s * x;
    r.m[10] = t * z * z + c;
    return r;
}

// Maps x in [left, right] to [-1, 1]. Example: left 0 and right 800 give m[0] = 0.0025 and m[12] =
// -1. Eye-space z = -nearZ maps to -1 and z = -farZ maps to +1.
Mat4 Mat4::ortho(float left, float right, float bottom, float top, float nearZ, float farZ) {
    Mat4 r = zero();
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -2.0f / (farZ - nearZ);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(farZ + nearZ) / (farZ - nearZ);
    r.m[15] = 1.0f;
    return r;
}

// m[11] = -1 copies -z into w, so the perspective divide is left to the caller; transformPoint
// drops w without dividing.
Mat4 Mat4::frustum(float left, float right, float bottom, float top, float nearZ, float farZ) {
    Mat4 r = zero();
    r.m[0] = 2.0f * nearZ / (right - left);
    r.m[5] = 2.0f * nearZ / (top - bottom);
    r.m[8] = (right + left) / (right - left);
    r.m[9] = (top + bottom) / (top - bottom);
    r.m[10] = -(farZ + nearZ) / (farZ - nearZ);
    r.m[11] = -1.0f;
    r.m[14] = -2.0f * farZ * nearZ / (farZ - nearZ);
    return r;
}

// s, u and -f are stored as the rows of the rotation (m[0], m[4], m[8] form row 0). The
// translation by -eye acts first and moves the eye to the origin.
Mat4 Mat4::lookAt(Vec3 eye, Vec3 target, Vec3 up) {
    Vec3 f = (target - eye).normalised();
    Vec3 u0 = up.normalised();
    Vec3 s = f.cross(u0);
    Vec3 u = s.cross(f);
    Mat4 r;
    r.m[0] = s.x;
    r.m[4] = s.y;
    r.m[8] = s.z;
    r.m[1] = u.x;
    r.m[5] = u.y;
    r.m[9] = u.z;
    r.m[2] = -f.x;
    r.m[6] = -f.y;
    r.m[10] = -f.z;
    return multiply(r, translation(-eye));
}

Mat4 Mat4::multiply(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[4 * k + row] * b.m[4 * c + k];
            }
            r.m[4 * c + row] = sum;
        }
    }
    return r;
}

namespace {

// The cofactor of element (row, column): the signed determinant of the 3x3
// minor left when that row and column are struck out.
float cofactor(const Mat4& a, int row, int column) {
    // The minor is gathered column by column, skipping the struck row and column, so n ends at 9.
    // The sign is (-1)^(row + column).
    float minor[9];
    int n = 0;
    for (int c = 0; c < 4; ++c) {
        if (c == column) continue;
        for (int r = 0; r < 4; ++r) {
            if (r == row) continue;
            minor[n++] = a.m[4 * c + r];
        }
    }
    // minor is column-major 3x3.
    float det = minor[0] * (minor[4] * minor[8] - minor[7] * minor[5])
              - minor[3] * (minor[1] * minor[8] - minor[7] * minor[2])
              + minor[6] * (minor[1] * minor[5] - minor[4] * minor[2]);
    return ((row + column) % 2 == 0) ? det : -det;
}

} // namespace

Mat4 Mat4::inverse() const {
    float cof[16]; // cof[4c + r] = cofactor of (r, c)
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            cof[4 * c + r] = cofactor(*this, r, c);
        }
    }
    // m[0..3] is column 0, so this is the Laplace expansion of the determinant down the first
    // column.
    float det = m[0] * cof[0] + m[1] * cof[1] + m[2] * cof[2] + m[3] * cof[3];
    if (det == 0.0f) {
        return zero();
    }
    float invDet = 1.0f / det;
    Mat4 result;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // adjugate (r, c) = cofactor (c, r)
            result.m[4 * c + r] = cof[4 * r + c] * invDet;
        }
    }
    return result;
}

Mat4 Mat4::transposed() const {
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            r.m[4 * c + row] = m[4 * row + c];
        }
    }
    return r;
}

// Uses the half angle: angle pi about (0, 0, 1) gives (0, 0, 1, 0).
Quaternion Quaternion::fromAxisAngle(Vec3 axis, double angle) {
    double s = std::sin(angle / 2.0);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2.0)};
}

Quaternion Quaternion::multiply(const Quaternion& a, const Quaternion& b) {
    Quaternion r;
    r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    r.x = a.x * b.w + a.w * b.x + a.y * b.z - a.z * b.y;
    r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    r.z = a.x * b.y + a.w * b.z - a.y * b.x + a.z * b.w;
    return r;
}

// Example: t = 0.5 between the identity and (0, 0, 1, 0) gives (0, 0, 0.5, 0.5), normalised to
// about (0, 0, 0.707, 0.707), a quarter turn about z. The zero test is made on the length after it
// is cast to float.
Quaternion Quaternion::nlerp(const Quaternion& a, const Quaternion& b, double t) {
    Quaternion r{(1.0 - t) * a.x + t * b.x, (1.0 - t) * a.y + t * b.y,
                 (1.0 - t) * a.z + t * b.z, (1.0 - t) * a.w + t * b.w};
    float len = static_cast<float>(r.length());
    if (len == 0.0f) {
        // Opposite inputs half way: no direction to keep; give the identity.
        return {};
    }
    double k = static_cast<double>(1.0f / len);
    return {r.x * k, r.y * k, r.z * k, r.w * k};
}

// The inverse is the conjugate divided by the squared norm n, so scale cancels. The zero
// quaternion has no inverse and returns the zero vector. v is carried as a pure quaternion with w
// = 0.
Vec3 Quaternion::rotate(Vec3 v) const {
    double n = x * x + y * y + z * z + w * w;
    if (n == 0.0) {
        return {0.0f, 0.0f, 0.0f};
    }
    Quaternion inv{-x / n, -y / n, -z / n, w / n};
    Quaternion p{v.x, v.y, v.z, 0.0};
    Quaternion r = multiply(multiply(*this, p), inv);
    return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z)};
}

// Entry (row 1, column 0) is m[1] = 2(xy - zw).
Mat4 Quaternion::nodeRotationMatrix() const {
    Mat4 r;
    r.m[0] = static_cast<float>(1.0 - 2.0 * (y * y + z * z));
    r.m[1] = static_cast<float>(2.0 * (x * y - z * w));
    r.m[2] = static_cast<float>(2.0 * (x * z + y * w));
    r.m[4] = static_cast<float>(2.0 * (x * y + z * w));
    r.m[5] = static_cast<float>(1.0 - 2.0 * (x * x + z * z));
    r.m[6] = static_cast<float>(2.0 * (y * z - x * w));
    r.m[8] = static_cast<float>(2.0 * (x * z - y * w));
    r.m[9] = static_cast<float>(2.0 * (y * z + x * w));
    r.m[10] = static_cast<float>(1.0 - 2.0 * (x * x + y * y));
    return r;
}

} // namespace VQ

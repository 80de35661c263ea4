// Maths value types checked against GLM (column-major, M x v, right-handed),
// plus the cases where the engine deliberately differs from GLM: lookAt does
// not normalise its side vector, and the node rotation matrix is transposed.
#include "engine/core/Maths.h"

#include <gtest/gtest.h>

#define GLM_FORCE_RADIANS
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <vector>

namespace {

using VQ::Mat4;
using VQ::Quaternion;
using VQ::Vec3;
using VQ::Vec4;

// make_mat4 reads the sixteen floats as four columns in turn, so m[i] is compared as row i % 4 of
// column i / 4.
glm::mat4 toGlm(const Mat4& a) { return glm::make_mat4(a.m); }

// Tolerance scales with the GLM entry once it exceeds 1: with 1e-5, an entry of 200 may differ by
// 2e-3, while entries under 1 get a plain 1e-5.
void expectSame(const Mat4& ours, const glm::mat4& theirs, float tolerance = 1e-5f) {
    const float* t = glm::value_ptr(theirs);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(ours.m[i], t[i], tolerance * std::max(1.0f, std::fabs(t[i]))) << "index " << i;
    }
}

void expectVec3(Vec3 v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// A few general matrices (no structure) built from fixed numbers.
std::vector<Mat4> sampleMatrices() {
    // Five matrices: two with arbitrary entries, a move after a rotation, a perspective frustum
    // and a view matrix, so that structured and unstructured input are both tried.
    std::vector<Mat4> out;
    // Fixed pseudo-random entries (a small linear congruential sequence).
    unsigned state = 12345u;
    for (int k = 0; k < 2; ++k) {
        Mat4 a;
        for (float& v : a.m) {
            state = state * 1103515245u + 12345u;
            // (state >> 16) % 2001 lies in 0..2000, so dividing by 250 and subtracting 4 gives
            // entries from -4 to 4 in steps of 0.004, the same on every run.
            v = float((state >> 16) % 2001u) / 250.0f - 4.0f;
        }
        out.push_back(a);
    }
    // The axis (0, 0.6, 0.8) has length 1, so this is a rotation of 0.8 radians followed by a move
    // to (1, -2, 3).
    out.push_back(Mat4::multiply(Mat4::translation({1, -2, 3}), Mat4::rotation(0.8f, 0.0f, 0.6f, 0.8f)));
    out.push_back(Mat4::frustum(-1, 1, -0.75f, 0.75f, 1, 100));
    out.push_back(Mat4::lookAt({3, 4, 5}, {0, 0, 0}, {0, 1, 0}));
    return out;
}

// Zero stays zero rather than becoming NaN, while -1e-3 still becomes -1 because its squared
// length, 1e-6, is well within float range.
TEST(MathsTest, NormaliseTurnsZeroIntoZero) {
    struct Case { Vec3 in; Vec3 out; };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 0, 2}, {0, 0, 1}},
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{-1e-3f, 0, 0}, {-1, 0, 0}},
        {{-1e-30f, 0, 0}, {0, 0, 0}}, // the squared length underflows to exactly 0
    };
    for (const Case& c : cases) {
        Vec3 v = c.in;
        v.normalise();
        expectVec3(v, c.out.x, c.out.y, c.out.z);
    }
    VQ::Vec2 v2{0, 0};
    v2.normalise();
    EXPECT_EQ(v2, (VQ::Vec2{0, 0}));
}

TEST(MathsTest, VectorOperationsMatchGlm) {
    const Vec3 pairs[][2] = {{{1, 2, 3}, {4, -5, 6}}, {{0.5f, -0.25f, 2}, {-3, 1, 0.125f}}, {{1, 0, 0}, {0, 1, 0}}};
    for (const auto& p : pairs) {
        glm::vec3 a(p[0].x, p[0].y, p[0].z), b(p[1].x, p[1].y, p[1].z);
        glm::vec3 c = glm::cross(a, b);
        expectVec3(VQ::cross(p[0], p[1]), c.x, c.y, c.z);
        EXPECT_FLOAT_EQ(VQ::dot(p[0], p[1]), glm::dot(a, b));
        EXPECT_FLOAT_EQ(p[0].length(), glm::length(a));
        glm::vec3 s = a + b, d = a - b, k = a * 2.5f;
        expectVec3(p[0] + p[1], s.x, s.y, s.z);
        expectVec3(p[0] - p[1], d.x, d.y, d.z);
        expectVec3(p[0] * 2.5f, k.x, k.y, k.z);
    }
}

// All 25 ordered pairs are tried, because products do not commute and swapped operands would show
// in only some pairs.
TEST(MathsTest, MultiplyAndTransformMatchGlm) {
    auto ms = sampleMatrices();
    for (const Mat4& a : ms) {
        for (const Mat4& b : ms) {
            expectSame(Mat4::multiply(a, b), toGlm(a) * toGlm(b), 1e-4f);
        }
        // A point with w = 1 picks up the translation column, a direction with w = 0 ignores it,
        // and the origin gives that column alone.
        const Vec4 vs[] = {{1, 2, 3, 1}, {-0.5f, 4, 0, 0}, {0, 0, 0, 1}};
        for (Vec4 v : vs) {
            glm::vec4 g = toGlm(a) * glm::vec4(v.x, v.y, v.z, v.w);
            Vec4 r = a * v;
            EXPECT_NEAR(r.x, g.x, 1e-4f);
            EXPECT_NEAR(r.y, g.y, 1e-4f);
            EXPECT_NEAR(r.z, g.z, 1e-4f);
            EXPECT_NEAR(r.w, g.w, 1e-4f);
        }
    }
}

TEST(MathsTest, InverseMatchesGlm) {
    for (const Mat4& a : sampleMatrices()) {
        // Inverses are checked at 1e-3 and then multiplied back, and a times its inverse must give
        // the identity within 1e-4.
        expectSame(a.inverse(), glm::inverse(toGlm(a)), 1e-3f);
        // And it really is an inverse.
        expectSame(Mat4::multiply(a, a.inverse()), glm::mat4(1.0f), 1e-4f);
    }
}

// Singular input inverts to the all-zero matrix. Zeroing m[5] of the identity leaves row 1 empty,
// and the all-2 matrix has four equal rows. A translation must invert with no rounding, since
// EXPECT_EQ is exact.
TEST(MathsTest, InverseOfSingularIsZeroAndTranslationInvertsExactly) {
    Mat4 singular;
    singular.m[5] = 0.0f; // the identity with its second row zero
    EXPECT_EQ(singular.inverse(), Mat4::zero());
    Mat4 allSame;
    for (float& v : allSame.m) v = 2.0f;
    EXPECT_EQ(allSame.inverse(), Mat4::zero());
    EXPECT_EQ(Mat4::translation({1, 2, 3}).inverse(), Mat4::translation({-1, -2, -3}));
}

// Scaling includes a negative factor, and the boxes are an 800 by 600 screen with depth from -1 to
// 1, an off-centre box, and a 16:9 view (0.5625 is 9/16).
TEST(MathsTest, ConstructionsMatchGlm) {
    expectSame(Mat4::identity(), glm::mat4(1.0f));
    expectSame(Mat4::translation({1.5f, -2, 7}), glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, -2, 7)));
    expectSame(Mat4::scaling({2, 3, -4}), glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, -4)));
    struct Box { float l, r, b, t, n, f; };
    const Box boxes[] = {{0, 800, 0, 600, -1, 1}, {-2, 3, -1, 4, 0.5f, 50}, {-1, 1, -0.5625f, 0.5625f, 1, 1000}};
    for (const Box& x : boxes) {
        expectSame(Mat4::ortho(x.l, x.r, x.b, x.t, x.n, x.f), glm::ortho(x.l, x.r, x.b, x.t, x.n, x.f));
        expectSame(Mat4::frustum(x.l, x.r, x.b, x.t, x.n, x.f), glm::frustum(x.l, x.r, x.b, x.t, x.n, x.f));
    }
}

TEST(MathsTest, RotationAboutUnitAxesMatchesGlm) {
    const Vec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}, Vec3{1, 1, 1}.normalised(), Vec3{-2, 1, 3}.normalised()};
    const float angles[] = {0.0f, 0.3f, VQ::Pi / 2, -1.2f, 3.0f};
    for (Vec3 a : axes) {
        for (float angle : angles) {
            expectSame(Mat4::rotation(angle, a.x, a.y, a.z), glm::rotate(glm::mat4(1.0f), angle, glm::vec3(a.x, a.y, a.z)));
        }
    }
    // With M × v, a positive quarter turn about z takes +x to +y.
    expectVec3(Mat4::rotation(VQ::Pi / 2, 0, 0, 1).transformPoint({1, 0, 0}), 0, 1, 0);
}

// The screen corners land on the clip-space corners -1 and 1, and z = 0, midway between near -1
// and far 1, stays at 0.
TEST(MathsTest, OrthoMapsScreenCorners) {
    Mat4 o = Mat4::ortho(0, 800, 0, 600, -1, 1);
    expectVec3(o.transformPoint({0, 0, 0}), -1, -1, 0);
    expectVec3(o.transformPoint({800, 600, 0}), 1, 1, 0);
}

TEST(MathsTest, LookAtMatchesGlmWhenUpIsPerpendicular) {
    struct Case { Vec3 eye, target, up; };
    // Each up vector is at right angles to target - eye. The second is built by crossing twice
    // with (-2, -5, -5), and the third has length 3, which shows that up's length alone does not
    // change the result.
    const Case cases[] = {
        {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}},
        {{3, 4, 5}, {1, -1, 0}, Vec3{0, 0, 1}.cross(Vec3{-2, -5, -5}).cross(Vec3{-2, -5, -5})},
        {{1, 10, 0}, {1, 0, 0}, {0, 0, -3}},
    };
    for (const Case& c : cases) {
        expectSame(Mat4::lookAt(c.eye, c.target, c.up),
                   glm::lookAt(glm::vec3(c.eye.x, c.eye.y, c.eye.z), glm::vec3(c.target.x, c.target.y, c.target.z),
                               glm::vec3(c.up.x, c.up.y, c.up.z)),
                   1e-4f);
    }
    // From (0, 0, 5) looking at the origin with y up, the rotation part is exactly the identity,
    // leaving only a move of -5 along z.
    EXPECT_EQ(Mat4::lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0}), Mat4::translation({0, 0, -5}));
}

TEST(MathsTest, LookAtDoesNotNormaliseTheSideVector) {
    // up (0, 1, 1) is 45 degrees off the view direction: rows x and y are
    // shorter than 1 by sin 45, where GLM would normalise them.
    Mat4 m = Mat4::lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 1});
    auto rowLength = [&](int r) { return std::sqrt(m.at(r, 0) * m.at(r, 0) + m.at(r, 1) * m.at(r, 1) + m.at(r, 2) * m.at(r, 2)); };
    EXPECT_NEAR(rowLength(0), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(rowLength(1), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(rowLength(2), 1.0f, 1e-6f);
    glm::mat4 g = glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 1));
    // GLM indexes [column][row], so these three entries are its row 0, which has length 1 where
    // the engine's has about 0.7071.
    EXPECT_NEAR(glm::length(glm::vec3(g[0][0], g[1][0], g[2][0])), 1.0f, 1e-5f);
}

// The dquat constructor takes w first, while Quaternion's braces list x, y, z, w, as the half turn
// {0, 0, 1, 0} shows below.
glm::dquat toGlm(const Quaternion& q) { return glm::dquat(q.w, q.x, q.y, q.z); }

std::vector<Quaternion> sampleQuaternions() {
    // Two samples are not unit length: (0.1, -0.2, 0.3, 0.9) has length about 0.975 and (0, 0, 2,
    // 0) has length 2.
    return {
        {},
        Quaternion::fromAxisAngle({0, 0, 1}, VQ::PiD / 2),
        Quaternion::fromAxisAngle(Vec3{1, 2, 3}.normalised(), 0.7),
        Quaternion::fromAxisAngle(Vec3{-1, 0.5f, 0.25f}.normalised(), -2.5),
        {0.1, -0.2, 0.3, 0.9},
        {0, 0, 2, 0},
    };
}

TEST(MathsTest, QuaternionProductAndRotationMatchGlm) {
    const auto qs = sampleQuaternions();
    for (const Quaternion& a : qs) {
        for (const Quaternion& b : qs) {
            Quaternion r = Quaternion::multiply(a, b);
            glm::dquat g = toGlm(a) * toGlm(b);
            EXPECT_NEAR(r.x, g.x, 1e-12);
            EXPECT_NEAR(r.y, g.y, 1e-12);
            EXPECT_NEAR(r.z, g.z, 1e-12);
            EXPECT_NEAR(r.w, g.w, 1e-12);
        }
        const Vec3 vs[] = {{1, 0, 0}, {0, 1, 0}, {0.3f, -2, 5}};
        for (Vec3 v : vs) {
            // GLM is normalised first because its vector rotation is scaled by the quaternion's
            // squared length, whereas rotate is expected to ignore it.
            glm::dvec3 g = glm::normalize(toGlm(a)) * glm::dvec3(v.x, v.y, v.z);
            expectVec3(a.rotate(v), float(g.x), float(g.y), float(g.z), 1e-5f);
        }
    }
}

TEST(MathsTest, QuaternionFromAxisAngleMatchesGlm) {
    const Vec3 axes[] = {{0, 0, 1}, Vec3{1, 2, 3}.normalised()};
    for (Vec3 a : axes) {
        for (double angle : {0.0, 0.5, 2.0, -1.0}) {
            Quaternion q = Quaternion::fromAxisAngle(a, angle);
            // angleAxis gives (axis × sin(θ/2), cos(θ/2)), so angle 0 must give the identity.
            glm::dquat g = glm::angleAxis(angle, glm::dvec3(a.x, a.y, a.z));
            EXPECT_NEAR(q.x, g.x, 1e-7);
            EXPECT_NEAR(q.y, g.y, 1e-7);
            EXPECT_NEAR(q.z, g.z, 1e-7);
            EXPECT_NEAR(q.w, g.w, 1e-7);
        }
    }
}

TEST(MathsTest, RotateTurnsCounterClockwiseAndIgnoresScale) {
    Quaternion q = Quaternion::fromAxisAngle({0, 0, 1}, VQ::PiD / 2);
    expectVec3(q.rotate({1, 0, 0}), 0, 1, 0);
    // A half turn about z, scaled by 2, must match the unit one, which negates x and y: (1, 2, 3)
    // becomes (-1, -2, 3).
    Vec3 a = Quaternion{0, 0, 2, 0}.rotate({1, 2, 3});
    Vec3 b = Quaternion{0, 0, 1, 0}.rotate({1, 2, 3});
    expectVec3(a, b.x, b.y, b.z, 1e-6f);
    expectVec3(b, -1, -2, 3);
}

TEST(MathsTest, NodeRotationMatrixIsTheTransposeOfRotate) {
    Quaternion q = Quaternion::fromAxisAngle({0, 0, 1}, VQ::PiD / 2);
    // The quarter turn that rotate uses to take +x to +y sends +x to -y here.
    expectVec3(q.nodeRotationMatrix().transformPoint({1, 0, 0}), 0, -1, 0);
    for (const Quaternion& s : sampleQuaternions()) {
        // Skips the two non-unit samples, because mat4_cast gives a rotation only for unit
        // quaternions.
        if (std::fabs(s.length() - 1.0) > 1e-9) continue;
        glm::mat4 g = glm::transpose(glm::mat4_cast(glm::quat(toGlm(s))));
        expectSame(s.nodeRotationMatrix(), g, 1e-5f);
    }
}

TEST(MathsTest, NlerpHasNoSignFlip) {
    // The average of (0, 0, 0, 1) and (0, 0, 1, 0) is (0, 0, 0.5, 0.5), which normalises to (0, 0,
    // √0.5, √0.5).
    Quaternion r = Quaternion::nlerp({}, {0, 0, 1, 0}, 0.5);
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.z, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(r.w, std::sqrt(0.5), 1e-6);
    // Toward -b the path is not replaced by the one toward b.
    Quaternion q = Quaternion::nlerp({}, {0, 0, -1, 0}, 0.5);
    // The plain average (0, 0, -0.5, 0.5) keeps z negative, where flipping b would have made it
    // +√0.5.
    EXPECT_NEAR(q.z, -std::sqrt(0.5), 1e-6);
    // Matches GLM's own normalised mix where both agree (same hemisphere).
    Quaternion a = Quaternion::fromAxisAngle({0, 1, 0}, 0.3), b = Quaternion::fromAxisAngle(Vec3{1, 1, 0}.normalised(), 1.1);
    glm::dquat g = glm::normalize(toGlm(a) * 0.75 + toGlm(b) * 0.25);
    Quaternion n = Quaternion::nlerp(a, b, 0.25);
    EXPECT_NEAR(n.x, g.x, 1e-6);
    EXPECT_NEAR(n.y, g.y, 1e-6);
    EXPECT_NEAR(n.z, g.z, 1e-6);
    EXPECT_NEAR(n.w, g.w, 1e-6);
}

// Hue is in turns: 1/3 is green, 2/3 blue and 1/6 yellow. Hues 1.5 and -0.5 both give red, not the
// cyan that wrapping to 0.5 would give. Zero saturation gives grey at the value, and alpha 2
// passes through exactly. At hue 0.5 the top channel is 0.8 and the lowest is 0.8 × (1 - 0.5) =
// 0.4.
TEST(MathsTest, HsvToColour) {
    struct Case { float h, s, v, a; VQ::Colour out; };
    const Case cases[] = {
        {0, 1, 1, 1, {1, 0, 0, 1}},
        {1.0f / 3.0f, 1, 1, 1, {0, 1, 0, 1}},
        {2.0f / 3.0f, 1, 1, 0.5f, {0, 0, 1, 0.5f}},
        {1.5f, 1, 1, 1, {1, 0, 0, 1}},
        {-0.5f, 1, 1, 1, {1, 0, 0, 1}},
        {0.7f, 0, 0.4f, 2, {0.4f, 0.4f, 0.4f, 2}},
        {1.0f / 6.0f, 1, 1, 1, {1, 1, 0, 1}},
        {0.5f, 0.5f, 0.8f, 1, {0.4f, 0.8f, 0.8f, 1}},
    };
    for (const Case& c : cases) {
        VQ::Colour r = VQ::hsvToColour(c.h, c.s, c.v, c.a);
        EXPECT_NEAR(r.r, c.out.r, 1e-5f) << c.h;
        EXPECT_NEAR(r.g, c.out.g, 1e-5f) << c.h;
        EXPECT_NEAR(r.b, c.out.b, 1e-5f) << c.h;
        EXPECT_EQ(r.a, c.out.a);
    }
}

TEST(MathsTest, Mat3TransformsPointsWithoutDivision) {
    // The rotation acts first: (1, 0) turns to (0, 1), then the move adds (10, 20) to give (10,
    // 21).
    VQ::Mat3 m = VQ::Mat3::multiply(VQ::Mat3::translation({10, 20}), VQ::Mat3::rotation(VQ::Pi / 2));
    VQ::Vec2 p = m.transformPoint({1, 0});
    EXPECT_NEAR(p.x, 10, 1e-5f);
    EXPECT_NEAR(p.y, 21, 1e-5f);
    VQ::Mat3 s = VQ::Mat3::scaling({2, 3});
    // Indices 2 and 5 are the bottom entries of columns 0 and 1, yet the point still comes out as
    // (2, 3), with no division.
    s.m[2] = s.m[5] = 7.0f; // third row ignored on points
    EXPECT_EQ(s.transformPoint({1, 1}), (VQ::Vec2{2, 3}));
}

} // namespace

// The shape widget: point forms, frames, arcs, fills and outlines,
// size-independent shapes and the geometry scale, and broken layouts.
#include "UITestSupport.h"

#include "engine/ui/UIBuilder.h"
#include "engine/ui/UIShape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using VQ::Vec2;
using Part = VQ::UIShape::PointPart;

// Registers the UI node types before each test so ShapeWidget, Shape and Command load from XML;
// services stays alive for the whole test.
class UIShapeTest : public ::testing::Test {
protected:
    void SetUp() override { VQ::registerUINodeTypes(); }
    // Loads a one-shape layout from the attributes and body, expects the loaded root to be the
    // UIShape itself, and sets its size; file names join the test's name and a counter so no two
    // loads share a file.
    std::shared_ptr<VQ::UIShape> shape(const std::string& attributes, const std::string& body, Vec2 size = {100, 50})
    {
        auto root = VQ::loadUIFromXML(VQTest::writeLayout(name() + std::to_string(n++) + ".xml",
            "<l><ShapeWidget TAG=\"shape\" " + attributes + ">" + body + "</ShapeWidget></l>"));
        auto s = std::dynamic_pointer_cast<VQ::UIShape>(root);
        EXPECT_TRUE(s);
        if (s)
            s->setSize(size);
        return s;
    }
    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    VQTest::TestServices services;
    int n = 0;
};

// A unit square: 1.0 has a point, so it is a fraction of the frame, while 0 is in units; at 100 by
// 50 its corners are the frame's.
const char* square = "<Command Move=\"0,0\"/><Command Move=\"1.0,0\"/><Command Move=\"1.0,1.0\"/>"
                     "<Command Move=\"0,1.0\"/>";

TEST_F(UIShapeTest, PointForms)
{
    struct Case {
        const char* text;
        bool isX;
        std::uint32_t flags;
        float value;
    };
    // -10 on x counts 10 in from the far edge; a decimal point makes a fraction, so 7.9 is a
    // fraction and 12 is units; a trailing X or Y, in either case, measures against that side
    // instead of the axis's own; and the minus of -0.5 also counts from the far edge.
    const Case cases[] = {
        {"-10", true, Part::fromFarEdge | Part::ofWidth, 10},
        {"5", false, Part::ofHeight, 5},
        {"0.5Y", true, Part::fraction | Part::ofHeight, 0.5f},
        {"0.25x", false, Part::fraction | Part::ofWidth, 0.25f},
        {"7.9", false, Part::fraction | Part::ofHeight, 7.9f},
        {"12", true, Part::ofWidth, 12},
        {"-0.5", false, Part::fromFarEdge | Part::fraction | Part::ofHeight, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Part p = VQ::UIShape::parsePointPart(c.text, c.isX);
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_FLOAT_EQ(p.value, c.value);
    }
}

TEST_F(UIShapeTest, PointsInTheFrame)
{
    auto s = shape("", "<Shape Open=\"\"><Command Move=\"-10,5\"/><Command Move=\"0.5Y,0.5\"/></Shape>");
    const auto shapes = s->getShapes();
    ASSERT_EQ(shapes.size(), 1u);
    const std::vector<Vec2> path = s->pathOf(shapes[0], {100, 50});
    ASSERT_EQ(path.size(), 2u);
    // -10 on x is 100 - 10 = 90; 0.5Y on x is half the height, 25, and 0.5 on y is half of 50,
    // also 25.
    EXPECT_EQ(path[0], (Vec2{90, 5}));
    EXPECT_EQ(path[1], (Vec2{25, 25}));
}

TEST_F(UIShapeTest, Frames)
{
    struct Case {
        const char* fills;
        Vec2 element;
        Vec2 frame;
    };
    // Other takes the other axis's frame size times its factor and Self a share of its own:
    // Self:0.5 of 80 is 40, and Other:2 gives 80 wide; Fixed:50 with Other:0.5 is 25 high. With
    // Orient, the 30 by 80 element, taller than wide, turns the fixed 50 by 20 into 20 by 50.
    const Case cases[] = {
        {"", {100, 80}, {100, 80}},
        {"XFill=\"Other:2\" YFill=\"Self:0.5\"", {100, 80}, {80, 40}},
        {"XFill=\"Fixed:50\" YFill=\"Other:0.5\"", {100, 80}, {50, 25}},
        {"XFill=\"Fixed:50\" YFill=\"Fixed:20\" Orient=\"\"", {30, 80}, {20, 50}},
        {"XFill=\"Self:0.5\"", {100, 80}, {50, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fills);
        auto s = shape("", std::string("<Shape ") + c.fills + ">" + square + "</Shape>", c.element);
        EXPECT_EQ(VQ::UIShape::frameOf(s->getShapes()[0], c.element), c.frame);
    }
}

TEST_F(UIShapeTest, AnArcAroundAGivenCentre)
{
    auto s = shape("", "<Shape Open=\"\"><Command Move=\"10,0\" Form=\"Arc:Centre|0,0;Size|5\"/>"
                       "<Command Move=\"0,10\"/></Shape>");
    const std::vector<Vec2> path = s->pathOf(s->getShapes()[0], {100, 50});
    ASSERT_EQ(path.size(), 5u) << "radius 10, sweep a quarter turn, 4 segments";
    // An arc of 10 × pi/2 ≈ 15.7 in segments no longer than 5 needs 4, each pi/8 of turn, so the
    // inner points sit at k·pi/8 for k from 1 to 3.
    for (int k = 1; k <= 3; ++k) {
        const double a = k * 3.14159265358979 / 8.0;
        EXPECT_NEAR(path[static_cast<std::size_t>(k)].x, 10.0 * std::cos(a), 1e-4);
        EXPECT_NEAR(path[static_cast<std::size_t>(k)].y, 10.0 * std::sin(a), 1e-4);
    }
    auto counted = shape("", "<Shape Open=\"\"><Command Move=\"10,0\" Form=\"Arc:Centre|0,0;Count|3\"/>"
                             "<Command Move=\"0,10\"/></Shape>");
    // Count|3 fixes three segments: four points with both ends.
    EXPECT_EQ(counted->pathOf(counted->getShapes()[0], {100, 50}).size(), 4u);
    // Tangents given by angles: leaving (10, 0) upwards and arriving at
    // (0, 10) leftwards puts the centre at the origin.
    auto tangents = shape("", "<Shape Open=\"\"><Command Move=\"10,0\" Form=\"Arc:Start|90;End|180;Count|2\"/>"
                              "<Command Move=\"0,10\"/></Shape>");
    const std::vector<Vec2> half = tangents->pathOf(tangents->getShapes()[0], {100, 50});
    ASSERT_EQ(half.size(), 3u);
    // Two segments put the middle point at 45 degrees: 10·cos 45° ≈ 7.0711 on both axes.
    EXPECT_NEAR(half[1].x, 7.0711f, 1e-3f);
    EXPECT_NEAR(half[1].y, 7.0711f, 1e-3f);
}

TEST_F(UIShapeTest, AFilledSquareAndItsOutline)
{
    auto filled = shape("", std::string("<Shape>") + square + "</Shape>");
    // Two triangles of three vertices fill the square; its bounds are the whole 100 by 50.
    EXPECT_EQ(filled->getVertexCount(), 6u);
    EXPECT_EQ(filled->getBounds(), (VQ::Rect2d{0, 0, 100, 50}));
    auto outlined = shape("", std::string("<Shape Outline=\"Fixed:Width|2\">") + square + "</Shape>");
    EXPECT_GT(outlined->getVertexCount(), 6u);
    const VQ::Rect2d b = outlined->getBounds();
    // The 2-wide outline straddles the edge, reaching 1 outside it: x from -1 and y up to 51.
    EXPECT_NEAR(b.x0, -1.0f, 1e-4f);
    EXPECT_NEAR(b.y1, 51.0f, 1e-4f);
}

TEST_F(UIShapeTest, FixedFramesAreOnlyRescaled)
{
    const std::string body = std::string("<Shape XFill=\"Fixed:50\" YFill=\"Fixed:20\">") + square + "</Shape>";
    for (bool scaled : {true, false}) {
        SCOPED_TRACE(scaled);
        // Fixed fills on both axes make the geometry independent of the element size, so setSize
        // keeps it; getGeometryScale stretches it to the new size unless NoGeoScale is set, taking
        // the corner (50,20) to (100,40).
        auto s = shape(scaled ? "" : "NoGeoScale=\"\"", body, {50, 20});
        EXPECT_TRUE(s->isSizeIndependent());
        s->setSize({100, 40});
        EXPECT_EQ(s->getBounds(), (VQ::Rect2d{0, 0, 50, 20})) << "not rebuilt";
        const VQ::Mat4 m = s->getGeometryScale();
        const VQ::Vec4 corner = m * VQ::Vec4{50, 20, 0, 1};
        EXPECT_FLOAT_EQ(corner.x, scaled ? 100.0f : 50.0f);
        EXPECT_FLOAT_EQ(corner.y, scaled ? 40.0f : 20.0f);
    }
    // With the default fills the frame follows the element, so the geometry is rebuilt at each new
    // size.
    auto relative = shape("", std::string("<Shape>") + square + "</Shape>", {50, 20});
    EXPECT_FALSE(relative->isSizeIndependent());
    relative->setSize({100, 40});
    EXPECT_EQ(relative->getBounds(), (VQ::Rect2d{0, 0, 100, 40})) << "rebuilt";
}

TEST_F(UIShapeTest, BrokenShapesAreFatal)
{
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"<Shape Outline=\"Wobbly\"><Command Move=\"0,0\"/></Shape>", "UIShape shape: unknown Outline keyword \"Wobbly\""},
        {"<Shape XFill=\"Sideways:1\"><Command Move=\"0,0\"/></Shape>", "unknown XFill keyword \"Sideways\""},
        {"<Shape><Command Move=\"0,0\" Form=\"Spiral\"/></Shape>", "unknown Form keyword \"Spiral\""},
        {"<Shape XFill=\"Other:1\" YFill=\"Other:1\"/>", "ShapeCommands: Both fills can't be Other type."},
        {"<Shape Open=\"\"><Command Move=\"10,0\" Form=\"Arc:Centre|0,0;Count|0\"/><Command Move=\"0,10\"/></Shape>",
            "UIShape shape: arc at command 0 has a segment count below 1"},
        {"<Shape Open=\"\"><Command Move=\"10,0\" Form=\"Arc:Centre|0,0;Size|0\"/><Command Move=\"0,10\"/></Shape>",
            "UIShape shape: arc at command 0 has a segment size of 0 or less"},
        {"<Shape Open=\"\"><Command Move=\"0,0\" Form=\"Arc:Start|0;End|0\"/><Command Move=\"10,0\"/></Shape>",
            "UIShape shape: arc at command 0 has parallel tangent normals"},
        {"<Shape><Command Move=\"0\"/></Shape>", "UIShape shape: Move \"0\" must be two values"},
        // The layout's bytes are quoted escaped.
        {"<Shape Outline=\"Wob\x1B[2Jbly\"><Command Move=\"0,0\"/></Shape>",
            "UIShape shape: unknown Outline keyword \"Wob\\\\x1B\\[2Jbly\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Each body stops the program inside shape(); the messages are regular expressions, hence
        // the escaped bracket and backslash. Two Other fills would each wait on the other.
        EXPECT_DEATH(shape("", c.body), c.message);
    }
}

} // namespace

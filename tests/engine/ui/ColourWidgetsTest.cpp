// Colour circles' segment counts and colour widgets from layout files.
#include "UITestSupport.h"

#include "engine/ui/ColourWidgets.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using VQ::Vec2;

// Segments start at 3 and double while the perimeter per segment is still above 10. For example,
// 62.8 over 6 is 10.5, so it doubles to 12. An infinite or NaN size gives maxSegments.
TEST(ColourWidgets, CircleSegmentsDoubleWithThePerimeter)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vec2 size;
        std::int32_t segments;
    };
    const Case cases[] = {
        {{0, 0}, 3},
        {{9, 9}, 3},     // 28.3 / 3 = 9.4
        {{20, 20}, 12},  // 62.8: 3, 6 (10.5), 12
        {{100, 50}, 48}, // 242.2: 24 gives 10.1, still above 10
        {{inf, 10}, VQ::ColourCircle::maxSegments},
        {{std::nanf(""), 10}, VQ::ColourCircle::maxSegments},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.x) + " x " + std::to_string(c.size.y));
        VQ::ColourCircle circle;
        circle.setSize(c.size);
        EXPECT_EQ(circle.getSegments(), c.segments);
    }
    // The perimeter of a 20 x 20 size is that of a circle of diameter 20.
    EXPECT_NEAR(VQ::ColourCircle::perimeter({20, 20}), 20.0f * 3.14159265f, 1e-3f);
}

// The box takes its COLOUR attribute; a circle with no COLOUR comes out opaque white.
TEST(ColourWidgets, BuiltFromLayoutFiles)
{
    VQ::registerUINodeTypes();
    auto root = VQ::loadUIFromXML(VQTest::writeLayout("colour_widgets.xml",
        "<l><Pane><ColourBox TAG=\"box\" COLOUR=\"(0,0,1,0.5)\"/><ColourCircle TAG=\"circle\"/></Pane></l>"));
    auto box = root->findDescendantByTag<VQ::ColourBox>("box");
    auto circle = root->findDescendantByTag<VQ::ColourCircle>("circle");
    EXPECT_EQ(box->getColour(), (VQ::Colour{0, 0, 1, 0.5f}));
    EXPECT_EQ(circle->getColour(), (VQ::Colour{1, 1, 1, 1}));
}

} // namespace

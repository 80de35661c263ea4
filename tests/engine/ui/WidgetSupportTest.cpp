// The helpers the widgets share: the lenient whole-number attributes, held
// against what a standard stream reads from the same text, and the reading
// of wheel and drag inputs for scrolled content.
#include "UITestSupport.h"

#include "engine/ui/WidgetSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

namespace {

TEST(WidgetSupport, LenientWholeNumbers)
{
    struct Case {
        const char* text; // nullptr: the attribute is absent
        std::int32_t expected;
    };
    const Case cases[] = {
        {nullptr, 42},
        {"", 42},
        {"   ", 42},
        {"12", 12},
        {"  7", 7},
        {"-3", -3},
        {"5px", 5},
        {"1.9", 1},
        {"abc", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        auto node = c.text ? VQTest::node("X", {{"N", c.text}}) : VQTest::node("X");
        EXPECT_EQ(VQ::readLenientInt(*node, "N", 42), c.expected) << (c.text ? c.text : "(absent)");
        if (c.text && *c.text) {
            // The same as a standard stream makes of the text.
            std::istringstream in(c.text);
            std::int32_t streamed = 42;
            in >> streamed;
            EXPECT_EQ(VQ::readLenientInt(*node, "N", 42), streamed) << c.text;
        }
    }
}

TEST(WidgetSupport, ScrollMotionOfWheelsAndLeftPointerDrags)
{
    VQTest::TestServices services;
    services.scale = 2.0f;

    VQ::ScrollInput wheel({5, 5}, {0.0f, -1.5f});
    const auto turned = VQ::scrollMotion(wheel, 10.0f);
    ASSERT_TRUE(turned);
    EXPECT_TRUE(turned->wheel);
    EXPECT_EQ(turned->movement, (VQ::Vec2{0.0f, -15.0f}));
    EXPECT_EQ(turned->test, turned->movement);

    // A drag moves by its last step, in display-independent units, and is
    // tested by its whole offset since the press.
    auto drag = VQTest::mouseAt(10, 10);
    drag->setPosition(14, 18);
    drag->setPosition(20, 30);
    const auto dragged = VQ::scrollMotion(*drag, 10.0f);
    ASSERT_TRUE(dragged);
    EXPECT_FALSE(dragged->wheel);
    EXPECT_EQ(dragged->movement, (VQ::Vec2{3.0f, 6.0f}));
    EXPECT_EQ(dragged->test, (VQ::Vec2{5.0f, 10.0f}));

    EXPECT_FALSE(VQ::scrollMotion(*VQTest::mouseAt(10, 10, 1), 10.0f)) << "the right button scrolls nothing";
}

} // namespace

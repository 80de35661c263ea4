// Layout rules: the size and position formulas on worked spans, rule choice,
// placement order from neighbour tags, and the solver's failures.
#include "UITestSupport.h"

#include "engine/core/Log.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UIElement.h"
#include "engine/ui/UILayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using VQ::Vec2;
using VQTest::node;

using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

// A parent of the given size holding one child whose only rule is built
// from the attributes; the child is placed and its geometry returned.
struct Placed {
    Vec2 position;
    Vec2 size;
    // In radians: a ROT of 90 degrees comes back as about 1.5708.
    float rotation;
    Vec2 pivot;
    // True while the pivot is a fraction of the size; PIVOT_ABS clears it, and the pivot is then
    // in units, as (10,0) shows.
    bool pivotRelative;
};

// Each call builds a fresh parent and child, so no case sees another's state, and one
// parent->layout() in the given span applies the rule. childStart and childSize show through only
// on axes the rule leaves alone: with NOX the x of 33 survives while y is still placed at 0.
Placed place(Attributes attributes, Vec2 span, Vec2 childStart = {}, Vec2 childSize = {})
{
    auto parent = std::make_shared<VQ::Pane>();
    parent->setSize(span);
    auto child = std::make_shared<VQ::Pane>();
    child->setPosition(childStart);
    child->setSize(childSize);
    auto rule = std::make_shared<VQ::UILayout>(child.get());
    rule->configure(*node("UILayout", attributes));
    child->setLayout(rule);
    parent->addChild(child);
    parent->layout();
    return {child->getPosition(), child->getSize(), child->getRotation(), child->getPivot(), child->isPivotRelative()};
}

// One row of WorkedSpans: span is the parent's size, position and size the child's expected
// result, and what labels the row in failure output.
struct GeometryCase {
    const char* what;
    Attributes attributes;
    Vec2 span;
    Vec2 position;
    Vec2 size;
};

TEST(UILayout, WorkedSpans)
{
    // Worked values: XSIZE 0.5 of 800 is 400, centred at 400 - 200 = 200; XSIZE -100 is 800 - 100
    // = 700; a size of 1 is the whole span but PADX 1 is one unit; PADLX and PADHX 0.1 leave 800 -
    // 80 - 80 = 640; RXSIZE 2 of a 600 height is 1200; RYSIZE 0.5 of width 100 is 50; PADX 0.5 of
    // 301 is 150.5, floored to 150; ALIGN and JUSTIFY 1 give 800 - 50 and 600 - 20; XSIZE -900
    // would be -100 and is held at 0.
    const GeometryCase cases[] = {
        {"half width, fixed height, centred, padded up", {{"XSIZE", "0.5"}, {"YSIZE", "40"}, {"ALIGNX", "0.5"},
             {"JUSTIFYX", "0.5"}, {"PADY", "10"}},
            {800, 600}, {200, 10}, {400, 40}},
        {"negative size is the span minus it", {{"XSIZE", "-100"}, {"YSIZE", "1"}, {"NOX", ""}, {"NOY", ""}},
            {800, 600}, {0, 0}, {700, 600}},
        {"fractional paddings without a size", {{"PADLX", "0.1"}, {"PADHX", "0.1"}, {"YSIZE", "1"}}, {800, 600},
            {0, 0}, {640, 600}},
        {"width from the height", {{"YSIZE", "1"}, {"RXSIZE", "2"}, {"NOX", ""}, {"NOY", ""}}, {800, 600}, {0, 0},
            {1200, 600}},
        {"height from the raw width", {{"XSIZE", "100"}, {"RYSIZE", "0.5"}, {"NOX", ""}, {"NOY", ""}}, {800, 600},
            {0, 0}, {100, 50}},
        {"fractional PADX is floored", {{"PADX", "0.5"}, {"NOY", ""}, {"NOXSIZE", ""}, {"NOYSIZE", ""}}, {301, 10},
            {150, 0}, {0, 0}},
        {"PADX 1 is one unit", {{"PADX", "1"}, {"NOY", ""}, {"NOXSIZE", ""}, {"NOYSIZE", ""}}, {301, 10}, {1, 0},
            {0, 0}},
        {"top-right corner", {{"XSIZE", "50"}, {"YSIZE", "20"}, {"ALIGNX", "1"}, {"JUSTIFYX", "1"}, {"ALIGNY", "1"},
             {"JUSTIFYY", "1"}},
            {800, 600}, {750, 580}, {50, 20}},
        {"size larger than the span adds nothing", {{"XSIZE", "-900"}, {"YSIZE", "1"}}, {800, 600}, {0, 0}, {0, 600}},
    };
    for (const GeometryCase& c : cases) {
        const Placed p = place(c.attributes, c.span);
        EXPECT_EQ(p.position, c.position) << c.what;
        EXPECT_EQ(p.size, c.size) << c.what;
    }
}

// No rule is given, so layout keeps what code set, and the pivot is left at its default centre.
TEST(UILayout, DefaultRuleKeepsWhatCodeGave)
{
    auto parent = std::make_shared<VQ::Pane>();
    parent->setSize({800, 600});
    auto child = std::make_shared<VQ::Pane>();
    child->setPosition({12, 34});
    child->setSize({56, 78});
    child->setRotation(0.25f);
    parent->addChild(child);
    parent->layout();
    EXPECT_EQ(child->getPosition(), (Vec2{12, 34}));
    EXPECT_EQ(child->getSize(), (Vec2{56, 78}));
    EXPECT_FLOAT_EQ(child->getRotation(), 0.25f);
    EXPECT_EQ(child->getPivot(), (Vec2{0.5f, 0.5f}));
}

TEST(UILayout, NoxKeepsPositionButSizes)
{
    const Placed p = place({{"NOX", ""}, {"XSIZE", "0.25"}, {"YSIZE", "10"}}, {800, 600}, {33, 44});
    EXPECT_EQ(p.position, (Vec2{33, 0}));
    EXPECT_EQ(p.size, (Vec2{200, 10}));
}

TEST(UILayout, RotationAndPivot)
{
    Placed p = place({{"ROT", "90"}, {"NOX", ""}, {"NOY", ""}}, {100, 100});
    EXPECT_FLOAT_EQ(p.rotation, 1.5707964f);
    // PIVOT_ABS makes the pivot a point in units rather than a fraction; (0,0) alone would look
    // the same either way, so (10,0) follows.
    p = place({{"PIVOT", "(0,0)"}, {"PIVOT_ABS", ""}}, {100, 100});
    EXPECT_EQ(p.pivot, (Vec2{0, 0}));
    EXPECT_FALSE(p.pivotRelative);
    p = place({{"PIVOT", "(10,0)"}, {"PIVOT_ABS", ""}}, {100, 100});
    EXPECT_EQ(p.pivot, (Vec2{10, 0}));
    p = place({}, {100, 100});
    EXPECT_TRUE(p.pivotRelative);
    EXPECT_EQ(p.pivot, (Vec2{0.5f, 0.5f}));
}

TEST(UILayout, ScaledSizesUseTheDisplayScale)
{
    // The display scale comes from these services, so it is set before place(); SCALE on the rule
    // is what makes unit values use it.
    VQTest::TestServices services;
    services.scale = 2.0f;
    const Placed p = place({{"XSIZE", "40"}, {"YSIZE", "0.5"}, {"PADLX", "5"}, {"SCALE", ""}}, {800, 600});
    EXPECT_EQ(p.size, (Vec2{70, 300})) << "40 x 2 - 5 x 2; fractions ignore the scale";
}

// Rule choice.

using AttributeList = std::vector<std::pair<const char*, const char*>>;

// rules holds each rule's attributes in the order they are added; chosen is the index of the rule
// selectLayout must return for span.
struct ChoiceCase {
    const char* what;
    std::vector<AttributeList> rules;
    Vec2 span;
    int chosen;
};

TEST(UILayout, RuleChoice)
{
    // A rule is a candidate when the span meets its minimums and orientation, and a later
    // candidate replaces the choice only when its minimums are at least as large on both axes:
    // MINX 600 against 0 wins at 800 wide, equal minimums go to the later, and (500, 0) against
    // (0, 500) keeps the first. A square counts as portrait and landscape. MINRX is width per
    // height: 150 by 100 is exactly 1.5 and fits, 149 does not.
    const ChoiceCase cases[] = {
        {"the larger minimum that fits", {{}, {{"MINX", "600"}}}, {800, 600}, 1},
        {"the smaller when the larger does not fit", {{}, {{"MINX", "600"}}}, {500, 600}, 0},
        {"equal minimums: the later", {{{"TAG", "a"}}, {{"TAG", "b"}}}, {10, 10}, 1},
        {"larger in one, smaller in the other: no swap", {{{"MINX", "500"}}, {{"MINY", "500"}}}, {800, 800}, 0},
        {"portrait applies to a square", {{{"MINX", "1"}}, {{"Orientation", "Portrait"}, {"MINX", "1"}}},
            {100, 100}, 1},
        {"landscape applies to a square", {{{"MINX", "1"}}, {{"Orientation", "Landscape"}, {"MINX", "1"}}},
            {100, 100}, 1},
        {"portrait skipped when wide", {{}, {{"Orientation", "Portrait"}}}, {200, 100}, 0},
        {"inactive never chosen", {{}, {{"INACTIVE", ""}}}, {200, 100}, 0},
        {"MINRX 1.5 applies at 1.5 times the height", {{}, {{"MINRX", "1.5"}}}, {150, 100}, 1},
        {"MINRX 1.5 skipped below", {{}, {{"MINRX", "1.5"}}}, {149, 100}, 0},
    };
    for (const ChoiceCase& c : cases) {
        auto element = std::make_shared<VQ::Pane>();
        std::vector<std::shared_ptr<VQ::UILayout>> made;
        // Clears the element's rule first, so only the rules added below compete and made[i] is
        // the i-th of them.
        element->setLayout(nullptr);
        for (const AttributeList& a : c.rules) {
            auto rule = std::make_shared<VQ::UILayout>(element.get());
            auto n = node("UILayout");
            for (const auto& [key, value] : a)
                n->attributes[key] = value;
            rule->configure(*n);
            element->addLayout(rule);
            made.push_back(rule);
        }
        EXPECT_EQ(element->selectLayout(c.span), made[static_cast<size_t>(c.chosen)]) << c.what;
    }
}

TEST(UILayoutDeath, NoRuleFitsStops)
{
    auto element = std::make_shared<VQ::Pane>();
    auto rule = std::make_shared<VQ::UILayout>(element.get());
    rule->configure(*node("UILayout", {{"MINX", "1000"}}));
    element->setLayout(rule);
    EXPECT_DEATH(element->selectLayout({500, 500}), "Invalid layout for UI. None exists for span");
    // A negative width is refused with a message of its own rather than as a span no rule fits.
    EXPECT_DEATH(element->selectLayout({-1, 500}), "Attempting to layout for a negative sizes on");
}

TEST(UILayoutDeath, OwnRulesMustFitOwnSize)
{
    // Placed in a span 1200 wide but sized 300: its own layout stops.
    auto parent = std::make_shared<VQ::Pane>();
    parent->setSize({1200, 100});
    auto child = std::make_shared<VQ::Pane>();
    auto rule = std::make_shared<VQ::UILayout>(child.get());
    rule->configure(*node("UILayout", {{"MINX", "1000"}, {"XSIZE", "300"}, {"YSIZE", "10"}}));
    child->setLayout(rule);
    parent->addChild(child);
    // The span reported is the child's own size, 300 by 10, which no longer meets MINX 1000; the
    // parentheses are escaped and 0+ allows any trailing zeros.
    EXPECT_DEATH(parent->layout(), "Invalid layout for UI. None exists for span \\(300.0+, 10.0+\\)");
}

// Placement order.

std::shared_ptr<VQ::Pane> childWith(const char* tag, Attributes rule)
{
    auto child = std::make_shared<VQ::Pane>();
    // The rule is a child node of the Pane node, so configureUINode sets the tag and attaches the
    // rule as a loaded file would.
    auto n = node("Pane", {{"TAG", tag}});
    n->children.push_back(node("UILayout", rule));
    VQ::configureUINode(child, *n);
    return child;
}

TEST(UILayout, NeighbourPlacedFirstAndUsed)
{
    auto parent = std::make_shared<VQ::Pane>();
    parent->setSize({800, 600});
    // "b" stands first but aligns to "a", which stands later.
    parent->addChild(childWith("b", {{"NEIGHBOURX", "a"}, {"ALIGNX", "1"}, {"XSIZE", "10"}, {"YSIZE", "10"}}));
    parent->addChild(childWith("a", {{"PADX", "100"}, {"XSIZE", "50"}, {"YSIZE", "10"}}));
    parent->addChild(childWith("c", {{"XSIZE", "5"}, {"YSIZE", "5"}}));
    // b names a as its x neighbour, so it is moved after a; a and c keep the order they were added
    // in.
    EXPECT_EQ(parent->getLayouts()[0]->placementOrder, (std::vector<std::string>{"a", "c", "b"}));
    parent->layout();
    // ALIGNX 1 against a puts b at a's far edge: PADX 100 plus width 50 is 150.
    EXPECT_EQ(parent->findChildByTag("b")->getPosition(), (Vec2{150, 0}));
}

TEST(UILayout, NeighbourSizeUsesTheRemainingSpan)
{
    auto parent = std::make_shared<VQ::Pane>();
    parent->setSize({800, 600});
    parent->addChild(childWith("a", {{"PADX", "100"}, {"XSIZE", "50"}, {"YSIZE", "10"}}));
    parent->addChild(childWith("right", {{"NEIGHBOURX", "a"}, {"ALIGNX", "1"}, {"YSIZE", "10"}}));
    parent->addChild(childWith("left", {{"NEIGHBOURX", "a"}, {"ALIGNX", "0"}, {"YSIZE", "10"}}));
    parent->layout();
    EXPECT_FLOAT_EQ(parent->findChildByTag("right")->getSize().x, 650.0f) << "800 - (100 + 50)";
    EXPECT_FLOAT_EQ(parent->findChildByTag("left")->getSize().x, 100.0f) << "the neighbour's left edge";
}

TEST(UILayout, UnknownNeighbourLogsAndIgnores)
{
    // Static so the lambda can use it without a capture; cleared because it outlives the test
    // body.
    static std::vector<std::string> lines;
    lines.clear();
    VQ::setLogObserver([](int, const char* line) { lines.emplace_back(line); });
    auto parent = std::make_shared<VQ::Pane>();
    parent->setSize({800, 600});
    parent->addChild(childWith("x", {{"NEIGHBOURX", "ghost"}, {"PADX", "7"}, {"XSIZE", "10"}, {"YSIZE", "10"}}));
    parent->layout();
    VQ::setLogObserver(nullptr);
    // The unknown neighbour is dropped and the child is placed against the span instead: PADX 7
    // puts it at 7.
    EXPECT_EQ(parent->findChildByTag("x")->getPosition(), (Vec2{7, 0}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "UILayout: x layout has unknown neighbour (ghost) on x.");
}

TEST(UILayoutDeath, CyclicNeighboursStop)
{
    auto parent = std::make_shared<VQ::Pane>();
    parent->addChild(childWith("a", {{"NEIGHBOURX", "b"}}));
    // The cycle is caught when the second child joins, not at layout; it may cross axes, a waiting
    // on x and b on y, and a child naming itself is one too.
    EXPECT_DEATH(parent->addChild(childWith("b", {{"NEIGHBOURY", "a"}})), "Invalid UILayout: cyclic dependency");
    EXPECT_DEATH(parent->addChild(childWith("self", {{"NEIGHBOURX", "self"}})), "Invalid UILayout: cyclic dependency");
}

TEST(UILayout, RenamedChildIsStillPlacedAndSoAreLaterOnes)
{
    auto parent = std::make_shared<VQ::Pane>();
    parent->setSize({800, 600});
    auto first = childWith("first", {{"XSIZE", "10"}, {"YSIZE", "10"}});
    parent->addChild(first);
    parent->addChild(childWith("second", {{"XSIZE", "20"}, {"YSIZE", "20"}}));
    // Loading a file into an element that already is a child changes its tag.
    VQ::loadUIFromXML(VQTest::writeLayout("renamed.xml", "<r><Pane TAG=\"renamed\"/></r>"), first);
    parent->layout();
    EXPECT_EQ(parent->findChildByTag("renamed")->getSize(), (Vec2{10, 10})) << "it keeps its own rules";
    EXPECT_EQ(parent->findChildByTag("second")->getSize(), (Vec2{20, 20})) << "later children are still placed";
}

TEST(UILayout, LayoutChildPlacesOnlyOwnChildren)
{
    auto parent = std::make_shared<VQ::Pane>();
    parent->setSize({100, 100});
    auto child = childWith("c", {{"XSIZE", "0.5"}, {"YSIZE", "0.5"}});
    auto stranger = childWith("s", {{"XSIZE", "0.5"}, {"YSIZE", "0.5"}});
    parent->addChild(child);
    parent->layoutChildByTag("c");
    // The stranger is not among the parent's children, so nothing is placed and it keeps the 0 by
    // 0 it was built with.
    parent->layoutChild(stranger);
    EXPECT_EQ(child->getSize(), (Vec2{50, 50}));
    EXPECT_EQ(stranger->getSize(), (Vec2{0, 0}));
}

} // namespace

namespace {

TEST(UILayout, OverflowingRulesGiveZeroNotUndefinedSizes)
{
    // Infinite size minus infinite paddings is undefined; the child's own
    // layout would then find no rule for its span and stop the program.
    const Placed p = place({{"XSIZE", "1e999"}, {"PADLX", "1e999"}, {"YSIZE", "1e999"}, {"PADX", "1e999"}},
        {800, 600});
    // The XSIZE with PADLX axis and the YSIZE with PADX axis both end at zero, in position as well
    // as size.
    EXPECT_EQ(p.size, (Vec2{0, 0}));
    EXPECT_EQ(p.position, (Vec2{0, 0}));
}

} // namespace

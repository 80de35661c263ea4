// Sliding tab panes: the four states' offsets and visibility, slides that
// run over 0.4 s (after an optional delay) and are dropped where they stand
// when a new one starts, layout snapping a slide to its end, "page_turn" on
// opening, and toggling one pane of a group.
#include "ScreenTestSupport.h"

#include "engine/ui/UIBuilder.h"
#include "game/screens/HUDTabPane.h"

#include <gtest/gtest.h>

namespace {

using Game::HUDTabPane;

// A root 800 x 600 with three panes along the bottom edge: page 200 x 100,
// handle 64 x 40 each.
std::string threePanes() {
    // The markup is written to a file by the fixture and loaded from there, so the three panes
    // differ only by their tags "A", "B" and "C".
    std::string s = "<UI><Pane TAG=\"Root\">";
    for (const char* tag : {"A", "B", "C"}) {
        s += std::string("<HUDTabPane TAG=\"") + tag + R"("><UILayout XSIZE="200" YSIZE="100" PADX="10"/>
            <Pane TAG="Page"><UILayout XSIZE="1" YSIZE="100" NOY="1"/></Pane>
            <Pane TAG="Tab"><UILayout XSIZE="64" YSIZE="40" PADX="20" NOY="1"/></Pane>
          </HUDTabPane>)";
    }
    return s + "</Pane></UI>";
}

class TabPanes : public testing::Test {
protected:
    void SetUp() override {
        const std::string path = fixture.writeLayout(ScreenTest::uniqueName("tabs"), threePanes());
        // The factory map makes the loader build a HUDTabPane for each HUDTabPane element; without
        // it the tag-lookups below would not find HUDTabPane objects.
        root = VQ::loadUIFromXML(path, nullptr, {{"HUDTabPane", HUDTabPane::create}});
        ASSERT_TRUE(root);
        root->setSize({800, 600});
        // Laying out once here places every pane at its starting state's offsets before any test
        // changes a state.
        root->layout();
        a = root->findDescendantByTag<HUDTabPane>("A");
        b = root->findDescendantByTag<HUDTabPane>("B");
        c = root->findDescendantByTag<HUDTabPane>("C");
    }
    // Advances the tree in small frames.
    void run(double seconds) {
        // Stepping in fixed 0.05 s frames, the 1e-9 margin keeps the summed double from adding one
        // more frame: run(0.45) runs nine frames, not ten.
        for (double t = 0; t < seconds - 1e-9; t += 0.05)
            root->updateTree(0.05);
    }
    static std::shared_ptr<VQ::UIElement> page(const std::shared_ptr<HUDTabPane>& p) {
        return p->findDescendantByTag("Page", true);
    }
    static std::shared_ptr<VQ::UIElement> tab(const std::shared_ptr<HUDTabPane>& p) {
        return p->findDescendantByTag("Tab", true);
    }

    ScreenTest::ScreenFixture fixture;
    std::shared_ptr<VQ::UIElement> root;
    std::shared_ptr<HUDTabPane> a, b, c;
};

// The cases show the offsets: states 1 and 2 lift page and tab by the page's 100 (page 0 to -100,
// tab 80 to -20), and state 0 lifts both 20 more, so the 40-high tab spans -40 to 0, wholly above
// the pane's top.
TEST_F(TabPanes, LayoutPutsEachStateAtItsOffsets) {
    const struct {
        std::int32_t state;
        float pageY, tabY;
        bool pageShown, tabShown;
    } cases[] = {{0, -120, -40, false, false}, {1, -100, -20, false, false}, {2, -100, -20, false, true},
                 {3, 0, 80, true, true}};
    for (const auto& k : cases) {
        // With a delay of 0 and layout called at once, each state lands at its offsets without
        // sliding.
        a->setState(k.state, 0);
        a->layout();
        SCOPED_TRACE(k.state);
        EXPECT_FLOAT_EQ(page(a)->getPosition().y, k.pageY);
        EXPECT_FLOAT_EQ(tab(a)->getPosition().y, k.tabY);
        EXPECT_FLOAT_EQ(page(a)->getPosition().x, 0) << "x is kept";
        EXPECT_FLOAT_EQ(tab(a)->getPosition().x, 20);
        EXPECT_EQ(page(a)->isVisible(), k.pageShown);
        EXPECT_EQ(tab(a)->isVisible(), k.tabShown);
    }
}

TEST_F(TabPanes, OpeningShowsAtOnceSlidesAndPlaysPageTurn) {
    a->setState(2, 0);
    a->layout();
    fixture.services();
    a->setState(3, 0);
    EXPECT_EQ(fixture.services().soundsPlayed(), std::vector<std::string>{"page_turn"});
    root->updateTree(0.01);
    EXPECT_TRUE(page(a)->isVisible());
    EXPECT_TRUE(tab(a)->isVisible());
    EXPECT_LT(page(a)->getPosition().y, 0) << "still sliding";
    // 0.45 s is past the 0.4 s slide, so the page has reached its open offset.
    run(0.45);
    EXPECT_FLOAT_EQ(page(a)->getPosition().y, 0);
    EXPECT_FLOAT_EQ(tab(a)->getPosition().y, 80);
    EXPECT_EQ(a->getState(), 3);
}

TEST_F(TabPanes, ClosingSlidesThePageBackAndOnlyThenHidesIt) {
    a->setState(3, 0);
    a->layout();
    a->setState(2, 0);
    // After 0.2 s the page is still mid-slide and shown; after 0.5 s in all the slide has ended
    // and only then is it hidden.
    run(0.2);
    EXPECT_TRUE(page(a)->isVisible());
    run(0.3);
    EXPECT_FALSE(page(a)->isVisible());
    EXPECT_FLOAT_EQ(page(a)->getPosition().y, -100);
    EXPECT_TRUE(tab(a)->isVisible());
    EXPECT_FLOAT_EQ(tab(a)->getPosition().y, -20);
    // The one "page_turn" is the one played by the opening at the start of this test.
    EXPECT_EQ(fixture.services().soundsPlayed(), std::vector<std::string>{"page_turn"}) << "closing is silent";
}

TEST_F(TabPanes, ClosedInvisibleHidesWhereTheyStand) {
    a->setState(3, 0);
    a->layout();
    // State 1 hides page and tab at once where they stand; only the next layout moves them to
    // state 1's offsets.
    a->setState(1, 0);
    run(0.5);
    EXPECT_FALSE(page(a)->isVisible());
    EXPECT_FALSE(tab(a)->isVisible());
    EXPECT_FLOAT_EQ(page(a)->getPosition().y, 0) << "not moved";
    a->layout();
    EXPECT_FLOAT_EQ(page(a)->getPosition().y, -100);
    EXPECT_FLOAT_EQ(tab(a)->getPosition().y, -20);
}

TEST_F(TabPanes, DelayStartsTheSlideLaterButTheSoundAtOnce) {
    a->setState(2, 0);
    a->layout();
    // The delay of 0.5 s postpones only the slide: after 0.45 s the page has not moved, and by
    // 0.95 s it has finished (0.5 + 0.4 = 0.9).
    a->setState(3, 0.5f);
    EXPECT_EQ(fixture.services().soundsPlayed().size(), 1u);
    run(0.45);
    EXPECT_FLOAT_EQ(page(a)->getPosition().y, -100) << "waiting";
    run(0.5);
    EXPECT_FLOAT_EQ(page(a)->getPosition().y, 0);
}

TEST_F(TabPanes, LayoutDuringASlideSnapsToItsEnd) {
    a->setState(2, 0);
    a->layout();
    a->setState(3, 0);
    run(0.1);
    // Layout after 0.1 s of a 0.4 s slide puts the page at its end and drops the slide, so later
    // frames leave it there.
    root->layout();
    EXPECT_FLOAT_EQ(page(a)->getPosition().y, 0);
    EXPECT_FLOAT_EQ(tab(a)->getPosition().y, 80);
    run(0.5);
    EXPECT_FLOAT_EQ(page(a)->getPosition().y, 0) << "the dropped slide does not come back";
}

TEST_F(TabPanes, ANewSlideStartsWhereTheElementsStand) {
    a->setState(2, 0);
    a->layout();
    a->setState(3, 0);
    run(0.2);
    const float midway = page(a)->getPosition().y;
    EXPECT_GT(midway, -100);
    EXPECT_LT(midway, 0);
    // Reversing from the midway point starts the closing slide from where the page stands rather
    // than from an end.
    a->setState(2, 0);
    root->updateTree(0.01);
    EXPECT_LE(page(a)->getPosition().y, midway);
    EXPECT_GT(page(a)->getPosition().y, -100) << "no jump to either end";
    run(0.5);
    EXPECT_FLOAT_EQ(page(a)->getPosition().y, -100);
    EXPECT_FALSE(page(a)->isVisible());
}

TEST_F(TabPanes, TogglingOpensOneAndHidesTheOthersClosedHandles) {
    for (auto& p : {a, b, c}) {
        p->setState(2, 0);
        p->layout();
    }
    // From all closed, toggling opens "a", hides the handles of the closed "b" and "c", and moves
    // "a" to the end of the root's children.
    HUDTabPane::toggle(a, {b, c});
    EXPECT_EQ(a->getState(), 3);
    EXPECT_EQ(b->getState(), 0);
    EXPECT_EQ(c->getState(), 0);
    EXPECT_EQ(root->getChildren().back(), a) << "brought to the front";
    HUDTabPane::toggle(a, {b, c});
    EXPECT_EQ(a->getState(), 2);
    EXPECT_EQ(b->getState(), 2);
    EXPECT_EQ(c->getState(), 2);
}

TEST_F(TabPanes, TogglingAHiddenPaneLeavesAnOpenOneOpen) {
    a->setState(0, 0);
    b->setState(3, 0);
    c->setState(2, 0);
    // Only closed panes (state 2) are hidden: "b", already open, stays at 3, while a hidden "a"
    // opens.
    HUDTabPane::toggle(a, {b, c});
    EXPECT_EQ(a->getState(), 3);
    EXPECT_EQ(b->getState(), 3);
    EXPECT_EQ(c->getState(), 0);
}

} // namespace

// Every shipped layout builds with the toolkit's builder and widgets and lays
// out without a fatal error at the smallest window the program allows and at
// common full-screen sizes; the panes stay on the screen and apart.
#include "LayoutFiles.h"
#include "ScreenTestSupport.h"

#include "engine/app/WindowSettings.h"
#include "engine/ui/UIBuilder.h"
#include "game/screens/HUDTabPane.h"
#include "game/screens/HUDTabPanes.h"
#include "game/screens/MapScreen.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Game::HUDTabPane;

// The smallest window, common sizes above it, and a wide, low one.
const VQ::Vec2 screenSizes[] = {{VQ::smallestWindowWidth, VQ::smallestWindowHeight},
                                {800, 600},
                                {1024, 768},
                                {1280, 1024},
                                {1920, 1080},
                                {1920, VQ::smallestWindowHeight}};

// Formats a size for trace messages, truncating each coordinate to an int, so {1920, 1080} reads
// "1920 x 1080".
std::string sizeName(VQ::Vec2 size) {
    return std::to_string(static_cast<int>(size.x)) + " x " + std::to_string(static_cast<int>(size.y));
}

// Edges of an element in absolute coordinates: (x0, y0) is its absolute position and (x1, y1) that
// position plus its size, so a 100 × 40 element at (10, 20) gives {10, 20, 110, 60}.
struct Rect {
    float x0, y0, x1, y1;
};

// Uses the absolute position, so the offsets of every enclosing element are already included and
// rects from different panes can be compared directly.
Rect absoluteRect(const std::shared_ptr<VQ::UIElement>& e) {
    const VQ::Vec2 p = e->getAbsolutePosition();
    const VQ::Vec2 s = e->getSize();
    return {p.x, p.y, p.x + s.x, p.y + s.y};
}

// All four comparisons are strict, so rects that only share an edge do not overlap: {0, 0, 10, 10}
// and {10, 0, 20, 10} fail at 10 < 10.
bool overlap(const Rect& a, const Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Each edge may pass the screen by up to 0.01, so float rounding in layout does not count as off
// the screen; an edge at 800.005 on an 800-wide screen passes, one at 800.02 fails.
bool inside(const Rect& r, VQ::Vec2 screen) {
    return r.x0 >= -0.01f && r.y0 >= -0.01f && r.x1 <= screen.x + 0.01f && r.y1 <= screen.y + 0.01f;
}

// Every test builds its trees fresh through build(); the fixture member lives for the whole of
// each test, so whatever it sets up outlives those trees.
class LayoutBuild : public testing::Test {
protected:
    // The screens' own node types.
    static VQ::UINodeTypes screenTypes() {
        // Maps each of the five game node names to its factory. build() hands this map to the
        // builder so those nodes can be made, and the first test uses it as the set of names the
        // toolkit need not know.
        return {{"HUDTabPane", HUDTabPane::create},
                {"SettingsHUDTabPane", Game::SettingsHUDTabPane::create},
                {"MapHUDTabPane", Game::MapHUDTabPane::create},
                {"CollectionHUDTabPane", Game::CollectionHUDTabPane::create},
                {"InfoHUDTabPane", Game::InfoHUDTabPane::create}};
    }

    // A failed load adds a non-fatal failure naming the file and returns the null root without
    // sizing it; a loaded root is sized to the screen and laid out once before it is returned.
    std::shared_ptr<VQ::UIElement> build(const std::string& path, VQ::Vec2 size) {
        auto root = VQ::loadUIFromXML(path, nullptr, screenTypes());
        EXPECT_TRUE(root) << path;
        if (root) {
            root->setSize(size);
            root->layout();
        }
        return root;
    }

    ScreenTest::ScreenFixture fixture;
};

// Reads each shipped layout as a raw tree rather than building it, so an unknown type is reported
// by name instead of as a failed build; a file that does not read at all ends the test.
TEST_F(LayoutBuild, EveryNodeTypeIsTheToolkitsOrTheScreensOwn) {
    const auto own = screenTypes();
    for (const auto& path : LayoutTest::shippedLayouts()) {
        std::vector<std::string> problems;
        auto tree = LayoutTest::readLayout(path, problems);
        ASSERT_TRUE(tree) << path;
        LayoutTest::forEachElement(*tree, [&](const LayoutTest::Element& e) {
            EXPECT_TRUE(VQ::hasUINodeType(e.type) || own.count(e.type)) << path << ": " << e.type;
        });
    }
}

TEST_F(LayoutBuild, EveryLayoutBuildsAndLaysOutAtEveryScreenSize) {
    for (const auto& path : LayoutTest::shippedLayouts()) {
        for (VQ::Vec2 size : screenSizes) {
            // The trace prints the floats in full, e.g. "800.000000 x 600.000000", together with
            // the file, so a failure shows which pair broke.
            SCOPED_TRACE(path + " at " + std::to_string(size.x) + " x " + std::to_string(size.y));
            auto root = build(path, size);
            ASSERT_TRUE(root);
            // Laying out twice changes nothing.
            const Rect before = absoluteRect(root->getChildren().empty() ? root : root->getChildren().front());
            root->layout();
            const Rect after = absoluteRect(root->getChildren().empty() ? root : root->getChildren().front());
            EXPECT_FLOAT_EQ(before.x0, after.x0);
            EXPECT_FLOAT_EQ(before.y1, after.y1);
        }
    }
}

// Where the panes of a screen stand when they are all open: the pages and
// handles stay on the screen, and the two groups (left and right) never
// overlap, so the controls can stay open while a right-hand tab opens. The
// answer lists what is wrong.
struct TabGroups {
    // Layout file whose panes are checked.
    std::string path;
    // Tags of the tab panes in each group; only panes in opposite groups are tested against each
    // other.
    std::vector<std::string> left, right;
};

// The HUD sets one left pane against three right ones, the map one against two.
const TabGroups tabScreens[] = {
    {"xml/ui/hud.xml", {"ControlsTab"}, {"SettingsTab", "MapTab", "CollectionsTab"}},
    {"xml/ui/map.xml", {"InfoTab"}, {"SettingsTab", "CollectionsTab"}},
};

// Uses std::to_string, so each coordinate carries six decimals, e.g. "(0.000000, 0.000000) to
// (800.000000, 600.000000)".
std::string describe(const Rect& r) {
    return "(" + std::to_string(r.x0) + ", " + std::to_string(r.y0) + ") to (" + std::to_string(r.x1) + ", " +
           std::to_string(r.y1) + ")";
}

// Each named pane is found by tag, its Page and Tab descendants are taken, and the pane is set to
// state 3 and laid out before both are measured. A pane's page and handle are recorded under
// separate labels so an overlap message names which part collided.
std::vector<std::string> openTabProblems(const std::shared_ptr<VQ::UIElement>& root, const TabGroups& s,
                                         VQ::Vec2 size) {
    std::vector<std::string> problems;
    std::vector<std::pair<std::string, Rect>> left, right;
    // Each pair points a name list at the rect list it fills, so one loop body serves both groups.
    for (auto [names, group] : {std::pair{&s.left, &left}, std::pair{&s.right, &right}}) {
        for (const auto& name : *names) {
            auto pane = root->findDescendantByTag<HUDTabPane>(name);
            auto page = pane->findDescendantByTag("Page", true);
            auto tab = pane->findDescendantByTag("Tab", true);
            // The collections page takes its height from its list.
            if (page->getSize().y <= 0)
                page->setSize({page->getSize().x, 303});
            // The pane is laid out again after the state change so the rects read next belong to
            // that state.
            pane->setState(3, 0);
            pane->layout();
            const Rect p = absoluteRect(page), t = absoluteRect(tab);
            if (!inside(p, size))
                problems.push_back(name + " page off the screen: " + describe(p));
            if (!inside(t, size))
                problems.push_back(name + " handle off the screen: " + describe(t));
            // Only the horizontal span is checked: the handle may stand above or below its page
            // but not past either side of it.
            if (t.x0 < p.x0 || t.x1 > p.x1)
                problems.push_back(name + ": the handle stands over its page's edge");
            group->push_back({name + " page", p});
            group->push_back({name + " handle", t});
        }
    }
    // Every left entry meets every right entry and entries within a group are never compared; on
    // the HUD one left pane gives 2 rects and three right panes 6, so 12 pairs are tested.
    for (const auto& [l, lr] : left)
        for (const auto& [r, rr] : right)
            if (overlap(lr, rr))
                problems.push_back(l + " overlaps " + r);
    return problems;
}

// Closed, the handles of a group sit side by side along the bottom edge.
std::vector<std::string> closedHandleProblems(const std::shared_ptr<VQ::UIElement>& root) {
    // Names missing from a layout are skipped, so one list serves both the HUD and the map; a
    // found element that is no HUDTabPane is reported and left out of the comparison.
    std::vector<std::string> problems;
    std::vector<std::pair<std::string, Rect>> handles;
    for (const char* name : {"ControlsTab", "InfoTab", "SettingsTab", "MapTab", "CollectionsTab"}) {
        auto e = root->findDescendantByTag(name, false);
        if (!e)
            continue;
        auto pane = std::dynamic_pointer_cast<HUDTabPane>(e);
        if (!pane) {
            problems.push_back(std::string(name) + " is no tab pane");
            continue;
        }
        // Each pane is put in state 2 and laid out before its Tab handle is measured.
        pane->setState(2, 0);
        pane->layout();
        handles.push_back({name, absoluteRect(pane->findDescendantByTag("Tab", true))});
    }
    // Each unordered pair is compared once (j starts past i), so five handles give at most 10
    // comparisons and a clash is reported once.
    for (std::size_t i = 0; i < handles.size(); ++i)
        for (std::size_t j = i + 1; j < handles.size(); ++j)
            if (overlap(handles[i].second, handles[j].second))
                problems.push_back(handles[i].first + " and " + handles[j].first + " handles overlap");
    return problems;
}

// The dialogs' panels stand fully on the screen.
const std::pair<std::string, std::string> dialogPanels[] = {
    {"xml/ui/level_complete.xml", "Panel"}, {"xml/ui/level_failed.xml", "Panel"},
    {"xml/ui/collected.xml", "Panel"},      {"xml/ui/story_complete.xml", "Panel"},
    {"xml/ui/about.xml", "MessageBox"},     {"xml/ui/screen.xml", "MessageBox"},
};

// Measures the element with the given tag; it must lie on the screen and be more than 100 units
// wide, so a width of exactly 100 is already reported as too narrow.
std::vector<std::string> dialogProblems(const std::shared_ptr<VQ::UIElement>& root, const std::string& tag,
                                        VQ::Vec2 size) {
    std::vector<std::string> problems;
    const Rect r = absoluteRect(root->findDescendantByTag(tag, true));
    if (!inside(r, size))
        problems.push_back(tag + " off the screen: " + describe(r));
    if (r.x1 - r.x0 <= 100)
        problems.push_back(tag + " is too narrow: " + describe(r));
    return problems;
}

// Every problem becomes its own non-fatal failure, so one run lists all of them for both screens
// at all six sizes.
TEST_F(LayoutBuild, OpenTabsFitTheScreenAndKeepApart) {
    for (const auto& s : tabScreens) {
        for (VQ::Vec2 size : screenSizes) {
            SCOPED_TRACE(s.path + " at " + sizeName(size));
            for (const auto& problem : openTabProblems(build(s.path, size), s, size))
                ADD_FAILURE() << problem;
        }
    }
}

// Builds each screen anew per size, so states set on panes in another test or at another size
// never carry over.
TEST_F(LayoutBuild, ClosedHandlesDoNotOverlap) {
    for (const std::string path : {"xml/ui/hud.xml", "xml/ui/map.xml"}) {
        for (VQ::Vec2 size : screenSizes) {
            SCOPED_TRACE(path + " at " + sizeName(size));
            for (const auto& problem : closedHandleProblems(build(path, size)))
                ADD_FAILURE() << problem;
        }
    }
}

TEST_F(LayoutBuild, DialogPanelsFitTheScreen) {
    for (const auto& [path, tag] : dialogPanels) {
        for (VQ::Vec2 size : screenSizes) {
            SCOPED_TRACE(path + " at " + sizeName(size));
            for (const auto& problem : dialogProblems(build(path, size), tag, size))
                ADD_FAILURE() << problem;
        }
    }
}

// The HUD's fixed pieces: Restart top left, the controls bottom left, and the
// jerk score resting just above the top edge until play starts.
TEST_F(LayoutBuild, HUDPiecesStandWhereTheyShould) {
    // One fixed 800 × 600 build; every number below is in that screen's units.
    auto root = build("xml/ui/hud.xml", {800, 600});
    const Rect reset = absoluteRect(root->findDescendantByTag("Reset", true));
    EXPECT_TRUE(inside(reset, {800, 600}));
    // With y0 above 500 and x1 under 200, the whole Reset button lies within x < 200 and y > 500.
    EXPECT_GT(reset.y0, 500);
    EXPECT_LT(reset.x1, 200);
    // Compares the relative position from getPosition, not the absolute one, with the screen
    // height 600.
    EXPECT_FLOAT_EQ(root->findDescendantByTag("JerkPane", true)->getPosition().y, 600);
    // Each holder must be a direct child of the root, span the full width from 0 to 800 and reach
    // the edge at 600.
    for (const char* holder : {"Floaters", "PlayerOverlays", "Tooltips"}) {
        const Rect r = absoluteRect(root->findChildByTag(holder));
        EXPECT_FLOAT_EQ(r.x0, 0) << holder;
        EXPECT_FLOAT_EQ(r.x1, 800) << holder;
        EXPECT_FLOAT_EQ(r.y1, 600) << holder;
    }
}

} // namespace

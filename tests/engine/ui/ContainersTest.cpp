// Tables, lists, clips and scroll panes: cell grids and their tags, table
// and list sizes, clip rectangles, scroll bounds, clamped scrolling, the
// wheel and the drag threshold.
#include "UITestSupport.h"

#include "engine/core/Input.h"
#include "engine/ui/Containers.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace VQ;

// Each build writes a differently named file, so layouts within one run never overwrite each
// other; the atomic counter keeps names distinct across threads too.
std::string unique(const std::string& stem) {
    static std::atomic<int> n{0};
    return stem + std::to_string(n++) + ".xml";
}

// Registers node types once per process, wraps the markup in a UI element, and loads it. It then
// sizes and lays out the root so children have their final sizes.
std::shared_ptr<UIElement> build(const std::string& xml, Vec2 size) {
    static std::once_flag once;
    std::call_once(once, [] { registerUINodeTypes(); });
    auto root = loadUIFromXML(VQTest::writeLayout(unique("containers"), "<UI>" + xml + "</UI>"));
    root->setSize(size);
    root->layout();
    return root;
}

std::shared_ptr<UIElement> cellContent() {
    return std::make_shared<Pane>();
}

// Seven cells in three columns need three rows of 10, hence height 30.
TEST(UITable, FillsColumnByColumnWhenOnlyColumnsAreSet) {
    auto root = build(R"(<Pane><Table TAG="T" Columns="3" CellXSize="10" CellYSize="10"><UILayout NOXSIZE="1" NOYSIZE="1"/></Table></Pane>)", {200, 200});
    auto table = root->findDescendantByTag<UITable>("T");
    std::vector<std::shared_ptr<UIElement>> contents;
    for (int i = 0; i < 7; ++i) {
        contents.push_back(cellContent());
        table->addCell(contents.back());
    }
    table->arrangeCells();
    EXPECT_EQ(contents[4]->getParent()->getTag(), "Cell_1_1");
    EXPECT_EQ(contents[6]->getParent()->getTag(), "Cell_0_2");
    EXPECT_FLOAT_EQ(table->getSize().y, 30) << "three rows";
}

// Five cells in two rows need three columns of 10, hence width 30.
TEST(UITable, FillsRowByRowWhenOnlyRowsAreSet) {
    auto root = build(R"(<Pane><Table TAG="T" Rows="2" CellXSize="10" CellYSize="10"/></Pane>)", {200, 200});
    auto table = root->findDescendantByTag<UITable>("T");
    std::vector<std::shared_ptr<UIElement>> contents;
    for (int i = 0; i < 5; ++i) {
        contents.push_back(cellContent());
        table->addCell(contents.back());
    }
    table->arrangeCells();
    EXPECT_EQ(contents[4]->getParent()->getTag(), "Cell_1_1");
    EXPECT_FLOAT_EQ(table->getSize().x, 30) << "three columns";
}

// A 2 x 2 table holds four cells; the fifth addCell is dropped.
TEST(UITable, AFullTableIgnoresMoreCells) {
    auto root = build(R"(<Pane><Table TAG="T" Columns="2" Rows="2" CellXSize="10" CellYSize="10"/></Pane>)", {100, 100});
    auto table = root->findDescendantByTag<UITable>("T");
    for (int i = 0; i < 5; ++i)
        table->addCell(cellContent());
    EXPECT_EQ(table->getCellCount(), 4u);
}

// Cells of 64 x 32 in 2 columns and 3 rows make 128 x 96, unaffected by the pads. y grows upward:
// cell 0, in the top row, sits at y 64 above two rows of 32, and cell 3 (row 1, column 1) sits at
// (64, 32).
TEST(UITable, AbsoluteCellsSizeTheTableAndHangFromItsTopLeft) {
    auto root = build(R"(<Pane><Table TAG="T" Columns="2" Rows="3" CellXSize="64" CellYSize="32"><UILayout NOXSIZE="1" NOYSIZE="1" PADX="5" PADY="7"/></Table></Pane>)", {400, 400});
    auto table = root->findDescendantByTag<UITable>("T");
    std::vector<std::shared_ptr<UIElement>> contents;
    for (int i = 0; i < 6; ++i) {
        contents.push_back(cellContent());
        table->addCell(contents.back());
    }
    // Laid out again after adding the cells, so the table's size reflects them.
    root->layout();
    EXPECT_FLOAT_EQ(table->getSize().x, 128);
    EXPECT_FLOAT_EQ(table->getSize().y, 96);
    // Cell 0 at the top-left, cell 3 (row 1, column 1) beside and below.
    const auto c0 = contents[0]->getParent();
    const auto c3 = contents[3]->getParent();
    EXPECT_FLOAT_EQ(c0->getPosition().x, 0);
    EXPECT_FLOAT_EQ(c0->getPosition().y, 64);
    EXPECT_FLOAT_EQ(c3->getPosition().x, 64);
    EXPECT_FLOAT_EQ(c3->getPosition().y, 32);
    EXPECT_FLOAT_EQ(c3->getSize().x, 64);
    // Each cell is detached from the table, as seen through the content's parent.
    table->clearCells();
    EXPECT_EQ(table->getCellCount(), 0u);
    EXPECT_FALSE(contents[3]->getParent()->getParent()) << "the cell left the table";
}

// Children of 20, 30 and 50 stack to 100, and with NOYSIZE the list takes that length as its
// height.
TEST(UIList, IsAsTallAsItsChildren) {
    auto root = build(R"(<Pane><List TAG="L"><UILayout XSIZE="1" NOYSIZE="1"/>
        <Pane TAG="a"><UILayout XSIZE="1" YSIZE="20"/></Pane>
        <Pane TAG="b"><UILayout XSIZE="1" YSIZE="30"/></Pane>
        <Pane TAG="c"><UILayout XSIZE="1" YSIZE="50"/></Pane></List></Pane>)", {100, 300});
    auto list = root->findDescendantByTag<UIList>("L");
    EXPECT_FLOAT_EQ(list->getContentLength(), 100);
    EXPECT_FLOAT_EQ(list->getSize().y, 100);
}

TEST(UIClip, ClipsToItsBounds) {
    auto root = build(R"X(<Pane>
        <Clip TAG="R" RBounds="(10,10,90,40)"><UILayout XSIZE="200" YSIZE="100"/></Clip>
        <Clip TAG="A" ABounds="0,0,0.5,1"><UILayout XSIZE="200" YSIZE="100"/></Clip>
        <Clip TAG="W"><UILayout XSIZE="200" YSIZE="100"/></Clip></Pane>)X", {400, 400});
    const Rect2d r = root->findDescendantByTag<UIClip>("R")->getClipRect();
    EXPECT_FLOAT_EQ(r.x0, 10);
    EXPECT_FLOAT_EQ(r.y1, 40);
    const Rect2d a = root->findDescendantByTag<UIClip>("A")->getClipRect();
    EXPECT_FLOAT_EQ(a.x1, 100);
    EXPECT_FLOAT_EQ(a.y1, 100);
    const Rect2d w = root->findDescendantByTag<UIClip>("W")->getClipRect();
    EXPECT_FLOAT_EQ(w.x1, 200);
    EXPECT_FLOAT_EQ(w.y1, 100);
    EXPECT_TRUE(root->findDescendantByTag<UIClip>("W")->clipsChildren());
}

// A 100 x 100 vertical scroll pane around content of the given height; anchorHigh adds
// ANCHOR_Y_HIGH.
std::string scrollPane(int contentHeight, bool anchorHigh) {
    return std::string(R"(<Pane><Scrollable TAG="S" CONTENT="C" VERTICAL_SCROLL="1")") +
           (anchorHigh ? " ANCHOR_Y_HIGH=\"1\"" : "") + R"(><UILayout XSIZE="100" YSIZE="100"/>
        <Pane TAG="C"><UILayout XSIZE="100" YSIZE=")" + std::to_string(contentHeight) + R"("/></Pane></Scrollable></Pane>)";
}

// Content 300 tall in a view 100 tall gives offsets from -200 to 0. scrollBy clamps into that
// range and ignores x, since only vertical scrolling is on.
TEST(Scrollable, TallContentScrollsWithinItsBounds) {
    auto root = build(scrollPane(300, false), {400, 400});
    auto scroll = root->findDescendantByTag<Scrollable>("S");
    auto content = root->findDescendantByTag("C", true);
    EXPECT_FLOAT_EQ(scroll->getMinOffset().y, -200);
    EXPECT_FLOAT_EQ(scroll->getMaxOffset().y, 0);
    EXPECT_FLOAT_EQ(content->getPosition().y, 0);
    scroll->scrollBy({50, -120});
    EXPECT_FLOAT_EQ(content->getPosition().x, 0) << "horizontal scrolling is off";
    EXPECT_FLOAT_EQ(content->getPosition().y, -120);
    scroll->scrollBy({0, -500});
    EXPECT_FLOAT_EQ(content->getPosition().y, -200);
    scroll->scrollBy({0, 999});
    EXPECT_FLOAT_EQ(content->getPosition().y, 0);
}

// One wheel notch of -1 moves the offset by -10.
TEST(Scrollable, AWheelNotchScrollsTenUnitsAtOnce) {
    auto root = build(scrollPane(300, false), {400, 400});
    auto scroll = root->findDescendantByTag<Scrollable>("S");
    ScrollInput wheel({50, 50}, {0, -1});
    EXPECT_TRUE(scroll->acceptsInput(wheel));
    scroll->onInputBegan(wheel);
    scroll->onInputMoved(wheel);
    EXPECT_FLOAT_EQ(scroll->getScrollOffset().y, -10);
}

// A move of 3 (50 to 47) stays under the threshold. At 44 the drag is captured but scrolls only by
// that move's own -3, not the 6 since the press. Later moves scroll by their delta: -4 more gives
// -7.
TEST(Scrollable, ADragScrollsOnlyPastItsThreshold) {
    auto root = build(scrollPane(300, false), {400, 400});
    auto scroll = root->findDescendantByTag<Scrollable>("S");
    MouseInput mouse(0, {50, 50});
    scroll->onInputBegan(mouse);
    mouse.setPosition(50, 47);
    scroll->onInputMoved(mouse);
    EXPECT_FLOAT_EQ(scroll->getScrollOffset().y, 0) << "3 units is below the threshold";
    mouse.setPosition(50, 44);
    scroll->onInputMoved(mouse);
    EXPECT_FLOAT_EQ(scroll->getScrollOffset().y, -3) << "the capturing move scrolls by its own delta";
    mouse.setPosition(50, 40);
    scroll->onInputMoved(mouse);
    EXPECT_FLOAT_EQ(scroll->getScrollOffset().y, -7);
}

// Content 50 tall in a 100 view has no range to scroll, so the pane refuses the wheel. With
// ANCHOR_Y_HIGH the content sits at y 50, 100 minus 50, its top against the view's top.
TEST(Scrollable, ShortContentStaysPutAndTakesNoInput) {
    auto root = build(scrollPane(50, false), {400, 400});
    auto scroll = root->findDescendantByTag<Scrollable>("S");
    EXPECT_FLOAT_EQ(scroll->getMinOffset().y, 0);
    EXPECT_FLOAT_EQ(scroll->getMaxOffset().y, 0);
    ScrollInput wheel({50, 50}, {0, 1});
    EXPECT_FALSE(scroll->acceptsInput(wheel));

    auto high = build(scrollPane(50, true), {400, 400});
    auto anchored = high->findDescendantByTag<Scrollable>("S");
    EXPECT_FLOAT_EQ(high->findDescendantByTag("C", true)->getPosition().y, 50) << "top-aligned";
    EXPECT_FALSE(anchored->acceptsInput(wheel));
}

} // namespace

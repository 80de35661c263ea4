// Tables (cell names in both fill orders, fixed grids, absolute sizes, the
// hanging grid), lists and clips, in code and through layout files.
#include "UITestSupport.h"

#include "engine/ui/UIBuilder.h"
#include "engine/ui/UILayout.h"
#include "engine/ui/UITable.h"

#include <gtest/gtest.h>

namespace {

using VQ::Rect2d;
using VQ::Vec2;

class UITableTest : public ::testing::Test {
protected:
    void SetUp() override { VQ::registerUINodeTypes(); }
    std::shared_ptr<VQ::UIElement> build(const std::string& xml)
    {
        return VQ::loadUIFromXML(VQTest::writeLayout(name() + ".xml", xml));
    }
    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
};

std::shared_ptr<VQ::UIElement> paneOf(Vec2 size)
{
    auto p = std::make_shared<VQ::Pane>();
    p->setSize(size);
    return p;
}

struct GridCase {
    const char* columns;
    const char* rows;
    int cells;
    // The expected tag of each cell in the order added.
    std::vector<std::string> tags;
};

// Each case's tags give the fill order. With 3 columns and 7 cells, cell i is named Cell_(i %
// 3)_(i / 3), so the seventh is Cell_0_2. With 2 rows and 5 cells the second index runs up to 2,
// which is 3 columns.
TEST_F(UITableTest, CellNamesInBothFillOrders)
{
    const GridCase cases[] = {
        // Columns only: rows derived, cells fill column by column.
        {"3", "0", 7, {"Cell_0_0", "Cell_1_0", "Cell_2_0", "Cell_0_1", "Cell_1_1", "Cell_2_1", "Cell_0_2"}},
        // Rows only: columns derived, cells fill row by row.
        {"0", "2", 5, {"Cell_0_0", "Cell_0_1", "Cell_0_2", "Cell_1_0", "Cell_1_1"}},
        // Neither: one row.
        {"0", "0", 3, {"Cell_0_0", "Cell_0_1", "Cell_0_2"}},
        // Both: row by row.
        {"2", "2", 3, {"Cell_0_0", "Cell_0_1", "Cell_1_0"}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(std::string(c.columns) + " x " + c.rows);
        auto table = std::make_shared<VQ::UITable>();
        table->configure(*VQTest::node("Table", {{"Columns", c.columns}, {"Rows", c.rows}}));
        for (int i = 0; i < c.cells; ++i)
            table->addCell(paneOf({5, 5}));
        // The tags are read only after arrangeCells, so the expectations cover the names that
        // arrangement leaves on the children.
        table->arrangeCells();
        std::vector<std::string> tags;
        for (auto& cell : table->getChildren())
            tags.push_back(cell->getTag());
        EXPECT_EQ(tags, c.tags);
    }
}

// A grid with both counts fixed holds exactly 2 x 2 = 4 cells, so the fifth addCell changes
// neither the cell count nor the children. clearCells then empties both.
TEST_F(UITableTest, AFullFixedGridIgnoresMoreCells)
{
    auto table = std::make_shared<VQ::UITable>();
    table->configure(*VQTest::node("Table", {{"Columns", "2"}, {"Rows", "2"}}));
    for (int i = 0; i < 5; ++i)
        table->addCell(paneOf({1, 1}));
    EXPECT_EQ(table->getCellCount(), 4u);
    EXPECT_EQ(table->getChildren().size(), 4u);
    table->clearCells();
    EXPECT_EQ(table->getCellCount(), 0u);
    EXPECT_TRUE(table->getChildren().empty());
}

// Absolute cell sizes set the table's size whatever its parent gives it: 2 columns of 64 and 3
// rows of 32 make 128 x 96 inside the 500 x 400 root. Rows hang from the top, so row r stands at y
// = 96 - 32 * (r + 1) and column c at x = 64 * c. Cell_2_1 lands at (64, 0).
TEST_F(UITableTest, AbsoluteCellsSizeTheTableAndHangFromItsTop)
{
    auto root = build("<l><Pane TAG=\"root\"><Table TAG=\"t\" Columns=\"2\" Rows=\"3\" CellXSize=\"64\" "
                      "CellYSize=\"32\"/></Pane></l>");
    auto table = root->findDescendantByTag<VQ::UITable>("t");
    for (int i = 0; i < 6; ++i)
        table->addCell(paneOf({1, 1}));
    root->setSize({500, 400});
    root->layout();
    EXPECT_EQ(table->getSize(), (Vec2{128, 96}));
    struct Expect {
        const char* tag;
        Vec2 position;
    };
    const Expect expects[] = {{"Cell_0_0", {0, 64}}, {"Cell_0_1", {64, 64}}, {"Cell_1_0", {0, 32}},
        {"Cell_2_1", {64, 0}}};
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.tag);
        auto cell = table->findChildByTag(e.tag);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->getSize(), (Vec2{64, 32}));
        EXPECT_EQ(cell->getPosition(), e.position);
    }
}

// Relative sizes are fractions of the table's own 200 x 100: cells are 0.5 * 200 = 100 wide and
// 0.25 * 100 = 25 tall. Four cells in 2 columns make 2 rows, hung from the top, so row 1 sits at y
// = 100 - 25 * 2 = 50.
TEST_F(UITableTest, RelativeCellsShareTheTablesOwnSize)
{
    auto table = std::make_shared<VQ::UITable>();
    table->configure(*VQTest::node("Table", {{"Columns", "2"}, {"CellXSize", "0.5"}, {"CellYSize", "0.25"}}));
    for (int i = 0; i < 4; ++i)
        table->addCell(paneOf({1, 1}));
    table->setSize({200, 100});
    table->layout();
    EXPECT_EQ(table->getSize(), (Vec2{200, 100})) << "relative cells keep the table's own size";
    EXPECT_EQ(table->findChildByTag("Cell_1_1")->getPosition(), (Vec2{100, 50}));
    EXPECT_EQ(table->findChildByTag("Cell_1_1")->getSize(), (Vec2{100, 25}));
}

// Each bad value ends the process inside configure. EXPECT_DEATH matches the message as a regular
// expression against what the dying child writes.
TEST_F(UITableTest, BrokenAttributesAreFatal)
{
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {{"Columns", "-1", "UITable: Invalid cells x: -1"}, {"Rows", "-2", "UITable: Invalid cells y: -2"},
        {"CellXSize", "0", "UITable: Invalid cell xsize"}, {"CellYSize", "-3", "UITable: Invalid cell ysize"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto table = std::make_shared<VQ::UITable>();
        EXPECT_DEATH(table->configure(*VQTest::node("Table", {{c.key, c.value}})), c.message);
    }
}

// A list's height comes from its children, 20 + 30 + 50 = 100, and the 7 it was given is
// overwritten. The width of 80 stays.
TEST_F(UITableTest, ListIsAsTallAsItsChildren)
{
    auto root = build("<l><List TAG=\"list\"><Pane TAG=\"a\"><UILayout YSIZE=\"20\"/></Pane>"
                      "<Pane TAG=\"b\"><UILayout YSIZE=\"30\"/></Pane><Pane TAG=\"c\"><UILayout YSIZE=\"50\"/></Pane>"
                      "</List></l>");
    auto list = std::dynamic_pointer_cast<VQ::UIList>(root);
    ASSERT_TRUE(list);
    list->setSize({80, 7});
    list->layout();
    EXPECT_EQ(list->getSize(), (Vec2{80, 100}));
    EXPECT_EQ(list->getContentLength(), 100.0f);
}

// The expected rectangles assume the 200 x 100 size set after loading. RBounds is taken as given;
// ABounds fractions scale by that size, so 0.5 gives 100 and 1 gives 100. The third case expects
// -1 and 2 to come out as 0 and 200. With no bounds the clip is the whole element.
TEST_F(UITableTest, ClipRectangles)
{
    struct Case {
        const char* xml;
        Rect2d expected;
    };
    const Case cases[] = {
        {"<l><Clip RBounds=\"10,10,90,40\"/></l>", {10, 10, 90, 40}},
        {"<l><Clip ABounds=\"0,0,0.5,1\"/></l>", {0, 0, 100, 100}},
        {"<l><Clip ABounds=\"-1,0.5,2,1\"/></l>", {0, 50, 200, 100}},
        {"<l><Clip/></l>", {0, 0, 200, 100}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // The counter gives every case its own layout file, since all cases run within one test.
        auto root = VQ::loadUIFromXML(VQTest::writeLayout("clip" + std::to_string(n++) + ".xml", c.xml));
        auto clip = std::dynamic_pointer_cast<VQ::UIClip>(root);
        ASSERT_TRUE(clip);
        EXPECT_TRUE(clip->clipsChildren());
        clip->setSize({200, 100});
        EXPECT_EQ(clip->getClipRect(), c.expected);
    }
}

} // namespace

// Nine-slice and tiled images: grid lines, vertex and index counts, the
// slice list, fill columns and the cut-short column, and broken layouts.
#include "UITestSupport.h"

#include "engine/graphics/TextureLibrary.h"
#include "engine/ui/SlicedImage.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

namespace {

using VQ::Vec2;

class SlicedImageTest : public ::testing::Test {
protected:
    // Writes the plain textures the tests load: 64 x 64, 64 x 32 and 30 x 10. It also writes a 2 x
    // 2 image and registers it as the bad-texture path.
    void SetUp() override
    {
        VQ::registerUINodeTypes();
        VQTest::writePNG("tile/t64.png", 64, 64, {255, 255, 255, 255});
        VQTest::writePNG("tile/t64x32.png", 64, 32, {255, 255, 255, 255});
        VQTest::writePNG("tile/t30x10.png", 30, 10, {255, 255, 255, 255});
        VQTest::writePNG("engine/images/bad.png", 2, 2, {255, 0, 255, 255});
        services.textures.setBadTexturePath("engine/images/bad.png");
    }
    // Builds one element inside an l wrapper and casts the root to T; EXPECT_TRUE records a
    // failure when the cast gives null.
    template <class T>
    std::shared_ptr<T> build(const std::string& element)
    {
        auto root = VQ::loadUIFromXML(VQTest::writeLayout(name() + std::to_string(n++) + ".xml",
            "<l>" + element + "</l>"));
        auto typed = std::dynamic_pointer_cast<T>(root);
        EXPECT_TRUE(typed);
        return typed;
    }
    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    int n = 0;
    VQTest::TestServices services;
};

TEST_F(SlicedImageTest, NineSliceCounts)
{
    struct Case {
        const char* borders;
        std::size_t vertices;
        std::size_t indices;
    };
    // Each border adds a grid line. No border gives 2 x 2 vertices and one quad. LX gives 3 x 2
    // vertices and 2 quads. LX and HX give 4 x 2 and 3. Adding LY gives 4 x 3 and 6. All four give
    // 4 x 4 and 9. Each quad has 6 indices.
    const Case cases[] = {
        {"", 4, 6},
        {"LX=\"0.25\"", 6, 12},
        {"LX=\"0.25\" HX=\"0.75\"", 8, 18},
        {"LX=\"0.25\" HX=\"0.75\" LY=\"0.25\"", 12, 36},
        {"LX=\"0.25\" HX=\"0.75\" LY=\"0.25\" HY=\"0.5\"", 16, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.borders);
        auto image = build<VQ::NineSlicedImage>(std::string("<NineSlice FILE=\"tile/t64.png\" ") + c.borders + "/>");
        image->setSize({200, 100});
        // Positions hold 3 floats per vertex and texture coordinates 2.
        EXPECT_EQ(image->getPositions().size(), c.vertices * 3);
        EXPECT_EQ(image->getTexCoords().size(), c.vertices * 2);
        EXPECT_EQ(image->getIndices().size(), c.indices);
    }
}

TEST_F(SlicedImageTest, NineSliceLinesAndCoordinates)
{
    auto image = build<VQ::NineSlicedImage>(
        "<NineSlice FILE=\"tile/t64.png\" LX=\"0.25\" HX=\"0.75\" LY=\"0.125\" HY=\"0.5\"/>");
    image->setSize({200, 100});
    const std::vector<float> p = image->getPositions();
    const std::vector<float> t = image->getTexCoords();
    ASSERT_EQ(p.size(), 48u);
    // Borders are fractions of the 64-pixel texture. LX 0.25 gives 16, and HX 0.75 leaves a right
    // border of 16, so the line is at 200 - 16 = 184. LY 0.125 gives 8, and HY 0.5 leaves 32, so
    // the line is at 100 - 32 = 68.
    const float xs[4] = {0, 16, 184, 200};
    const float us[4] = {0, 0.25f, 0.75f, 1};
    const float ys[4] = {0, 8, 68, 100};
    // v runs opposite to y: the row at y 0 has v 1.
    const float vs[4] = {1, 0.875f, 0.5f, 0};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            // Vertices are stored row by row, four per row.
            const std::size_t k = static_cast<std::size_t>(r * 4 + c);
            EXPECT_FLOAT_EQ(p[k * 3], xs[c]);
            EXPECT_FLOAT_EQ(p[k * 3 + 1], ys[r]);
            EXPECT_FLOAT_EQ(t[k * 2], us[c]);
            EXPECT_FLOAT_EQ(t[k * 2 + 1], vs[r]);
        }
    }
    // The first quad joins vertices 0, 1, 5 and 4 as two triangles; the last quad uses the same
    // pattern on 10, 11, 15 and 14.
    const std::vector<std::uint16_t> first{0, 1, 4, 1, 5, 4};
    const std::vector<std::uint16_t> i = image->getIndices();
    EXPECT_EQ(std::vector<std::uint16_t>(i.begin(), i.begin() + 6), first);
    EXPECT_EQ(std::vector<std::uint16_t>(i.end() - 6, i.end()), (std::vector<std::uint16_t>{10, 11, 14, 11, 15, 14}));
}

TEST_F(SlicedImageTest, SlicesRunDownEachColumnFromTheTop)
{
    // A 64 x 32 texture cut into 16 x 16 slices gives 4 columns of 2, that is 8 slices, numbered
    // down each column.
    auto image = build<VQ::TiledImage>("<Tiled FILE=\"tile/t64x32.png\" TileSlice=\"16,16\"/>");
    const auto slices = image->getSlices();
    ASSERT_EQ(slices.size(), 8u);
    // Slice 1 is the lower slice of column 0: u 0 to 0.25, v 0.5 to 1.
    const VQ::TiledImage::Slice& s = slices[1];
    EXPECT_FLOAT_EQ(s.x, 0);
    EXPECT_FLOAT_EQ(s.y, 16);
    EXPECT_FLOAT_EQ(s.uLeft, 0);
    EXPECT_FLOAT_EQ(s.uRight, 0.25f);
    EXPECT_FLOAT_EQ(s.vTop, 0.5f);
    EXPECT_FLOAT_EQ(s.vBottom, 1.0f);
    EXPECT_FLOAT_EQ(slices[2].uLeft, 0.25f);
    image->setSize({100, 100});
    EXPECT_TRUE(image->getIndices().empty()) << "no PATSIZE: nothing is drawn";
}

// The x span and u span of one cell in a single-row tiled image.
struct TiledCell {
    float x0, x1;
    float uLeft, uRight;
};

// Cells of a one-row tiled image, from its vertices.
std::vector<TiledCell> cellsOf(VQ::TiledImage& image)
{
    const std::vector<float> p = image.getPositions();
    const std::vector<float> t = image.getTexCoords();
    std::vector<TiledCell> out;
    // Each cell has six vertices of its own; the first two give its left and right edges. The loop
    // stops when fewer than six vertices remain.
    for (std::size_t v = 0; v + 5 < p.size() / 3; v += 6)
        out.push_back({p[v * 3], p[(v + 1) * 3], t[v * 2], t[(v + 1) * 2]});
    return out;
}

TEST_F(SlicedImageTest, FillColumnsAndTheCutShortColumn)
{
    const float third = 1.0f / 3.0f;
    struct Case {
        const char* extra;
        float width;
        std::vector<TiledCell> cells;
    };
    // At width 75 the row needs 7.5 cells of 10, rounded up to 8. Slices 0 and 2 keep one cell
    // each, column 1 takes the other six, and one cell is cut to 5 units.
    const Case cases[] = {
        // Free cells 5 all go to pattern column 1; cell 7 is cut to 5 units
        // and shows the left half of slice 2.
        {"", 75,
            {{0, 10, 0, third}, {10, 20, third, 2 * third}, {20, 30, third, 2 * third}, {30, 40, third, 2 * third},
                {40, 50, third, 2 * third}, {50, 60, third, 2 * third}, {60, 70, third, 2 * third},
                {70, 75, 2 * third, 2 * third + third / 2}}},
        // Cut from the other side at the first cell of pattern column 1: the
        // right half of slice 1, the rest shifted left by 5.
        {"XPART=\"1\" XPARTINV=\"\"", 75,
            {{0, 10, 0, third}, {10, 15, third + third / 2, 2 * third}, {15, 25, third, 2 * third},
                {25, 35, third, 2 * third}, {35, 45, third, 2 * third}, {45, 55, third, 2 * third},
                {55, 65, third, 2 * third}, {65, 75, 2 * third, 1}}},
        // A whole number of slices: nothing is cut.
        {"", 50,
            {{0, 10, 0, third}, {10, 20, third, 2 * third}, {20, 30, third, 2 * third}, {30, 40, third, 2 * third},
                {40, 50, 2 * third, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extra) + " " + std::to_string(c.width));
        // A 30 x 10 texture cut 10 x 10 gives three slices side by side, so slice k spans u k/3 to
        // (k+1)/3. PAT 0,1,2 with XREP 1,1,1 shows each slice once, and XFILL 1 names the column
        // that takes the extra cells.
        auto image = build<VQ::TiledImage>(std::string("<Tiled FILE=\"tile/t30x10.png\" TileSlice=\"10,10\" "
                                                       "PATSIZE=\"3,1\" PAT=\"0,1,2\" XREP=\"1,1,1\" XFILL=\"1\" ") +
            c.extra + "/>");
        image->setSize({c.width, 10});
        const std::vector<TiledCell> cells = cellsOf(*image);
        ASSERT_EQ(cells.size(), c.cells.size());
        for (std::size_t k = 0; k < cells.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_FLOAT_EQ(cells[k].x0, c.cells[k].x0);
            EXPECT_FLOAT_EQ(cells[k].x1, c.cells[k].x1);
            EXPECT_NEAR(cells[k].uLeft, c.cells[k].uLeft, 1e-6f);
            EXPECT_NEAR(cells[k].uRight, c.cells[k].uRight, 1e-6f);
        }
    }
}

TEST_F(SlicedImageTest, ThePartialRowShowsTheBottomOrTopOfItsSlice)
{
    struct Case {
        const char* extra;
        float vBottom, vTop;
    };
    // One slice of a 64 x 32 texture cut 16 x 16: slice 0 spans v 0 (top) to 0.5.
    const Case cases[] = {{"", 0.5f, 0.25f}, {"YPARTINV=\"\"", 0.25f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        auto image = build<VQ::TiledImage>(
            std::string("<Tiled FILE=\"tile/t64x32.png\" TileSlice=\"16,16\" PATSIZE=\"1,1\" YFILL=\"0\" ") + c.extra + "/>");
        image->setSize({16, 24});
        const std::vector<float> p = image->getPositions();
        const std::vector<float> t = image->getTexCoords();
        // Two cells, each of six vertices with three floats.
        ASSERT_EQ(p.size(), 2u * 18u);
        // The second cell of the column is the cut row, 8 high.
        EXPECT_FLOAT_EQ(p[18 + 1], 16);
        EXPECT_FLOAT_EQ(p[18 + 7], 24);
        // Texture coordinates of the second cell start at float 12; +1 and +5 are the v of its
        // first and third vertices.
        EXPECT_FLOAT_EQ(t[12 + 1], c.vBottom);
        EXPECT_FLOAT_EQ(t[12 + 5], c.vTop);
    }
}

TEST_F(SlicedImageTest, LargeGridsKeepDistinctIndices)
{
    // 200 x 100 cells: 120,000 vertices, far past what 16-bit indices hold.
    auto image = build<VQ::TiledImage>("<Tiled FILE=\"tile/t64.png\" TileSlice=\"1,1\" PATSIZE=\"1,1\"/>");
    image->setSize({200, 100});
    const std::vector<std::uint32_t> indices = image->getIndices();
    ASSERT_EQ(indices.size(), 120000u);
    // Each vertex has its own index in order, so index 70000, past 65535, keeps its full value.
    EXPECT_EQ(indices.back(), 119999u);
    EXPECT_EQ(indices[70000], 70000u);
}

TEST_F(SlicedImageTest, BrokenLayoutsAreFatal)
{
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<NineSlice TAG=\"n\"/>", "Nine slice w/o texture: n"},
        {"<Tiled TAG=\"t\"/>", "Tiled image w/o texture: t"},
        {"<Tiled TAG=\"t\" FILE=\"tile/t64.png\" TileSlice=\"0,16\"/>", "TiledImage t: Invalid tile slice size"},
        {"<Tiled TAG=\"t\" FILE=\"tile/t64.png\" TileSlice=\"16,-1\"/>", "TiledImage t: Invalid tile slice size"},
        {"<Tiled FILE=\"tile/t64.png\" PATSIZE=\"0,1\"/>", "TiledImage: Invalid pattern size."},
        {"<Tiled FILE=\"tile/t64.png\" PATSIZE=\"2,1\" PAT=\"0\"/>", "TiledImage: Invalid pattern"},
        {"<Tiled FILE=\"tile/t64.png\" PATSIZE=\"2,1\" XREP=\"1\"/>", "TiledImage: Invalid xrepeats"},
        {"<Tiled FILE=\"tile/t64.png\" PATSIZE=\"2,1\" YREP=\"1,1\"/>", "TiledImage: Invalid yrepeats"},
        {"<Tiled TAG=\"t\" FILE=\"tile/t30x10.png\" TileSlice=\"10,10\" PATSIZE=\"2,1\" PAT=\"0,3\"/>",
            "TiledImage t: PAT entry 1 names slice 3 but tile/t30x10.png gives 3 slices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // The message is matched against the stderr of the dying child process.
        EXPECT_DEATH(build<VQ::UIElement>(c.xml), c.message);
    }
}

} // namespace

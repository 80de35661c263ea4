// Widgets drawn for real into a 128 x 128 framebuffer: the nine-slice and
// tiled images' texture coordinates are checked by reading pixels back where
// each border, slice and cut-short cell must land; colour boxes and circles
// by their filled areas.
#include "UIGLTest.h"

#include <functional>

#include "engine/ui/Particles.h"

namespace {

using namespace VQTest;
using RGBA = std::array<unsigned char, 4>;

const Pixel yellow{255, 255, 0, 255};

class WidgetsGLTest : public UIGLTest {
protected:
    void SetUp() override
    {
        UIGLTest::SetUp();
        // 32 x 32: the top 8 rows of the file white; below them red on the
        // left 8 columns, green on the right 8, blue between.
        writePNG("gl/nine.png", 32, 32, [](int x, int y) -> RGBA {
            if (y < 8)
                return {255, 255, 255, 255};
            if (x < 8)
                return {255, 0, 0, 255};
            return x >= 24 ? RGBA{0, 255, 0, 255} : RGBA{0, 0, 255, 255};
        });
        // 20 x 10 cut in two 10 x 10 slices: slice 0 red; slice 1 green on
        // its left half, yellow on its right half.
        writePNG("gl/tiles.png", 20, 10, [](int x, int) -> RGBA {
            if (x < 10)
                return {255, 0, 0, 255};
            return x < 15 ? RGBA{0, 255, 0, 255} : RGBA{255, 255, 0, 255};
        });
    }
    // Lays the layout out over the framebuffer, lets `before` change the
    // tree, and draws it.
    void draw(const std::string& xml, const std::function<void(VQ::UIElement&)>& before = {})
    {
        auto root = build(xml);
        root->setSize({128, 128});
        root->layout();
        if (before)
            before(*root);
        drawTree(root);
    }
};

struct Probe {
    int x, y;
    Pixel expected;
};

void expectProbes(const std::vector<Probe>& probes, const std::string& what)
{
    for (const Probe& p : probes) {
        const Pixel got = readPixel(p.x, p.y);
        EXPECT_TRUE(near(got, p.expected)) << what << " at " << p.x << "," << p.y << ": " << show(got);
    }
}

TEST_F(WidgetsGLTest, NineSliceKeepsItsBordersAtTheirNaturalSize)
{
    // The element covers 10..110; the borders are 8 units each.
    draw("<l><Pane><NineSlice FILE=\"gl/nine.png\" LX=\"0.25\" HX=\"0.75\" LY=\"0.25\" HY=\"0.75\">"
         "<UILayout XSIZE=\"100\" YSIZE=\"100\" PADX=\"10\" PADY=\"10\"/></NineSlice></Pane></l>");
    expectProbes({{13, 50, red}, {106, 50, green}, {60, 50, blue}, {19, 50, blue}, {100, 50, blue},
                     {60, 106, white}, {13, 106, white}, {60, 99, blue}, {60, 14, blue}, {5, 5, black},
                     {115, 115, black}},
        "nine-slice");
}

TEST_F(WidgetsGLTest, TiledCellsAndTheCutShortColumn)
{
    struct Case {
        const char* extra;
        std::vector<Probe> probes;
    };
    // The element covers x 10..85 and y 10..30: seven red cells from pattern
    // column 0 (it takes the free cells), then pattern column 1's one cell
    // cut to 5 units at x 80..85.
    const Case cases[] = {
        {"", {{15, 20, red}, {75, 20, red}, {82, 20, green}, {88, 20, black}, {50, 28, red}, {50, 33, black}}},
        {"XPART=\"1\" XPARTINV=\"\"", {{75, 20, red}, {82, 20, yellow}, {88, 20, black}}},
        {"XPART=\"0\" XPARTINV=\"\"", {{12, 20, red}, {72, 20, red}, {77, 20, green}, {83, 20, yellow}}},
    };
    for (const Case& c : cases) {
        draw(std::string("<l><Pane><Tiled FILE=\"gl/tiles.png\" TileSlice=\"10,10\" PATSIZE=\"2,1\" PAT=\"0,1\" "
                         "XFILL=\"0\" YFILL=\"0\" ") +
            c.extra + "><UILayout XSIZE=\"75\" YSIZE=\"20\" PADX=\"10\" PADY=\"10\"/></Tiled></Pane></l>");
        expectProbes(c.probes, c.extra);
    }
}

TEST_F(WidgetsGLTest, ColourBoxesAndCircles)
{
    draw("<l><Pane><ColourBox COLOUR=\"(0,0,1)\"><UILayout XSIZE=\"40\" YSIZE=\"20\" PADX=\"10\" PADY=\"10\"/>"
         "</ColourBox><ColourCircle COLOUR=\"(1,0,0)\"><UILayout XSIZE=\"40\" YSIZE=\"40\" PADX=\"60\" "
         "PADY=\"60\"/></ColourCircle></Pane></l>");
    expectProbes({{12, 12, blue}, {48, 28, blue}, {52, 12, black}, {30, 33, black}, {80, 80, red}, {62, 80, red},
                     {80, 98, red}, {63, 63, black}, {97, 97, black}},
        "colour widgets");
}

TEST_F(WidgetsGLTest, ShapesFillAndStroke)
{
    // A green triangle filling the lower-right half of a 40 x 40 element at
    // (10, 10), and a blue square outline 4 wide around a 40 x 40 element at
    // (70, 70).
    draw("<l><Pane><ShapeWidget><UILayout XSIZE=\"40\" YSIZE=\"40\" PADX=\"10\" PADY=\"10\"/>"
         "<Shape Colour=\"(0,1,0)\"><Command Move=\"0,0\"/><Command Move=\"1.0,0\"/><Command Move=\"1.0,1.0\"/>"
         "</Shape></ShapeWidget>"
         "<ShapeWidget NoGeoScale=\"\"><UILayout XSIZE=\"40\" YSIZE=\"40\" PADX=\"70\" PADY=\"70\"/>"
         "<Shape Colour=\"(0,0,1)\" Outline=\"Fixed:Width|4\"><Command Move=\"0,0\"/><Command Move=\"1.0,0\"/>"
         "<Command Move=\"1.0,1.0\"/><Command Move=\"0,1.0\"/></Shape></ShapeWidget></Pane></l>");
    expectProbes({{45, 15, green}, {30, 20, green}, {15, 45, black}, {20, 30, black}, {71, 90, blue}, {90, 109, blue},
                     {90, 90, black}, {76, 90, black}, {115, 90, black}},
        "shapes");
}

TEST_F(WidgetsGLTest, ParticlesAreFilledPolygonsAtTheirPlaces)
{
    // An emitter of no size spawns at its own corner, (60, 40).
    draw("<l><Pane><Particles TAG=\"p\" ShapeSides=\"32\" ShapeRadius=\"10\" ShapeColour=\"(1,0,0)\">"
         "<UILayout XSIZE=\"1\" YSIZE=\"1\" PADX=\"60\" PADY=\"40\"/></Particles></Pane></l>",
        [](VQ::UIElement& root) {
            auto p = root.findDescendantByTag("p", true);
            p->setSize({0, 0});
            p->updateTree(0.0);
        });
    expectProbes({{60, 40, red}, {67, 40, red}, {60, 33, red}, {72, 40, black}, {60, 52, black}, {5, 5, black}},
        "particles");
}

} // namespace

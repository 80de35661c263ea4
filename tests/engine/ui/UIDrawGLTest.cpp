// The UI drawn for real into a 128 x 128 framebuffer: clipping, flips,
// colour filters, sprites and a screen on the UI stack, checked by reading
// pixels back at points worked out from the geometry.
#include "UIGLTest.h"

#include "engine/ui/Image.h"
#include "engine/ui/UIStack.h"

namespace {

using namespace VQTest;

// The base SetUp provides the engine and the 128 x 128 framebuffer. Each test then starts from a
// cleared target and three small PNGs written afresh.
class UIDrawGLTest : public UIGLTest {
protected:
    void SetUp() override
    {
        UIGLTest::SetUp();
        engine->clear();
        // Quadrants of the file: red top-left, green top-right, blue
        // bottom-left, white bottom-right.
        writePNG("gl/quadrants.png", 2, 2, [](int x, int y) -> std::array<unsigned char, 4> {
            if (y == 0)
                return x == 0 ? std::array<unsigned char, 4>{255, 0, 0, 255} : std::array<unsigned char, 4>{0, 255, 0, 255};
            return x == 0 ? std::array<unsigned char, 4>{0, 0, 255, 255} : std::array<unsigned char, 4>{255, 255, 255, 255};
        });
        writePNG("gl/white.png", 4, 4, {255, 255, 255, 255});
        writePNG("gl/green.png", 4, 4, {0, 255, 0, 255});
    }
};

TEST_F(UIDrawGLTest, FlipsMirrorTheQuadrants)
{
    struct Case {
        const char* flips;
        Pixel topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {"", red, green, blue, white},
        {"FLIPX=\"\"", green, red, white, blue},
        {"FLIPY=\"\"", blue, white, red, green},
        {"FLIPX=\"\" FLIPY=\"\"", white, blue, green, red},
    };
    for (const Case& c : cases) {
        // A 100 x 100 image padded by 10 covers 10..110. The red top-left quadrant is probed at y
        // 102, so readPixel's y counts up from the bottom. FLIPX swaps left and right, and FLIPY
        // swaps top and bottom.
        auto root = build(std::string("<l><Pane><Image FILE=\"gl/quadrants.png\" ") + c.flips +
            "><UILayout XSIZE=\"100\" YSIZE=\"100\" PADX=\"10\" PADY=\"10\"/></Image></Pane></l>");
        root->setSize({128, 128});
        root->layout();
        drawTree(root);
        // The image covers 10..110; probe 8 units inside each corner.
        EXPECT_TRUE(near(readPixel(18, 102), c.topLeft)) << c.flips << " " << show(readPixel(18, 102));
        EXPECT_TRUE(near(readPixel(102, 102), c.topRight)) << c.flips << " " << show(readPixel(102, 102));
        EXPECT_TRUE(near(readPixel(18, 18), c.bottomLeft)) << c.flips << " " << show(readPixel(18, 18));
        EXPECT_TRUE(near(readPixel(102, 18), c.bottomRight)) << c.flips << " " << show(readPixel(102, 18));
        // Points outside the image must stay the cleared black.
        EXPECT_EQ(readPixel(5, 5), black) << c.flips;
        EXPECT_EQ(readPixel(115, 115), black) << c.flips;
    }
}

TEST_F(UIDrawGLTest, ColourFiltersAndAlpha)
{
    struct Case {
        const char* colour;
        float alpha;
        Pixel expected;
    };
    // The third case gives 128 of 255 as its alpha, so white over black comes out near 128. In the
    // fourth, red's 1 is scaled by the colour alpha 0.5 and the draw alpha 0.5, giving 0.25 of
    // 255, about 64.
    const Case cases[] = {
        {"(1,0,0)", 1.0f, red},
        {"(0,0,1,1)", 1.0f, blue},
        {"(255,255,255,128)", 1.0f, {128, 128, 128, 255}},
        {"(1,0,0,0.5)", 0.5f, {64, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        // The image covers 20..60 on both axes. (40, 40) is inside it and (70, 70) is outside.
        auto root = build(std::string("<l><Pane><Image FILE=\"gl/white.png\" COLOUR=\"") + c.colour +
            "\"><UILayout XSIZE=\"40\" YSIZE=\"40\" PADX=\"20\" PADY=\"20\"/></Image></Pane></l>");
        root->setSize({128, 128});
        root->layout();
        drawTree(root, c.alpha);
        // A tolerance of 3 absorbs rounding in the blended values.
        EXPECT_TRUE(near(readPixel(40, 40), c.expected, 3)) << c.colour << " " << show(readPixel(40, 40));
        EXPECT_EQ(readPixel(70, 70), black) << c.colour;
    }
}

TEST_F(UIDrawGLTest, ClippingKeepsChildrenInsideNestedRectangles)
{
    // The clip is 60 x 60 at 20..80. Inner sits at x 20 + 30 = 50 with width 20, and at y 20 - 20
    // = 0 with height 100. The image spans x -50..150 and y -100..100, covering the whole
    // framebuffer.
    auto root = build("<l><Pane><Pane TAG=\"clip\"><UILayout XSIZE=\"60\" YSIZE=\"60\" PADX=\"20\" PADY=\"20\"/>"
                      "<Pane TAG=\"inner\"><UILayout XSIZE=\"20\" YSIZE=\"100\" PADX=\"30\" PADY=\"-20\"/>"
                      "<Image FILE=\"gl/green.png\"><UILayout XSIZE=\"200\" YSIZE=\"200\" PADX=\"-100\" PADY=\"-100\"/>"
                      "</Image></Pane></Pane></Pane></l>");
    root->setSize({128, 128});
    root->layout();
    auto clip = root->findDescendantByTag("clip", true);
    auto inner = root->findDescendantByTag("inner", true);
    clip->setClipsChildren(true);
    drawTree(root);
    // Without clipping the image covers the whole framebuffer.
    EXPECT_EQ(readPixel(30, 30), green);
    EXPECT_EQ(readPixel(79, 79), green);
    EXPECT_EQ(readPixel(10, 50), black);
    EXPECT_EQ(readPixel(81, 50), black);
    EXPECT_EQ(readPixel(50, 85), black);

    inner->setClipsChildren(true); // x 50..70 inside the clip, y 0..100 cut to 20..80
    drawTree(root);
    EXPECT_EQ(readPixel(60, 50), green);
    EXPECT_EQ(readPixel(45, 50), black);
    EXPECT_EQ(readPixel(75, 50), black);
    EXPECT_EQ(readPixel(60, 85), black);
    EXPECT_EQ(readPixel(60, 15), black);

    // After the zero-width draw, every scissor rectangle pushed during the draw has been popped.
    inner->setSize({0, 100});
    drawTree(root);
    EXPECT_EQ(readPixel(60, 50), black) << "a clip of zero width draws nothing of its subtree";
    EXPECT_TRUE(engine->getScissorStack().empty());
}

TEST_F(UIDrawGLTest, RotationAndScaleAboutThePivot)
{
    // The image covers 44..84, centred on the framebuffer's middle (64, 64).
    auto root = build("<l><Pane><Image TAG=\"i\" FILE=\"gl/quadrants.png\"><UILayout XSIZE=\"40\" YSIZE=\"40\" "
                      "PADX=\"44\" PADY=\"44\" ROT=\"90\"/></Image></Pane></l>");
    root->setSize({128, 128});
    root->layout();
    drawTree(root);
    // A quarter turn counter-clockwise about the centre (64, 64): the file's
    // top-left (red) moves to the bottom-left.
    EXPECT_TRUE(near(readPixel(50, 50), red)) << show(readPixel(50, 50));
    EXPECT_TRUE(near(readPixel(78, 78), white)) << show(readPixel(78, 78));
    auto image = root->findDescendantByTag("i", true);
    image->setRotation(0);
    // Halved about the centre, the image covers 54..74. (56, 72) lies in its upper-left quadrant,
    // where the file's red is.
    image->setScale({0.5f, 0.5f});
    drawTree(root);
    EXPECT_EQ(readPixel(47, 64), black) << "halved about the centre: 54..74";
    EXPECT_TRUE(near(readPixel(56, 72), red)) << show(readPixel(56, 72));
}

TEST_F(UIDrawGLTest, SpriteDrawsItsCurrentFrameAtItsOffset)
{
    // The first frame is offset by (10, 20) from the sprite at (30, 30), so green starts at (40,
    // 50) and (31, 31) is still black. After 0.15 s the 0.1 s frame has passed. The white frame
    // has no offset and shows at (31, 31).
    auto root = build("<l><Pane><Sprite TAG=\"s\"><UILayout NOX=\"\" NOY=\"\" PADX=\"0\"/>"
                      "<Frame Texture=\"gl/green.png\" Time=\"0.1\" OffsetX=\"10\" OffsetY=\"20\"/>"
                      "<Frame Texture=\"gl/white.png\" Time=\"0.1\"/></Sprite></Pane></l>");
    auto sprite = root->findDescendantByTag("s", true);
    sprite->setPosition({30, 30});
    drawTree(root);
    EXPECT_EQ(readPixel(41, 51), green);
    EXPECT_EQ(readPixel(31, 31), black);
    root->updateTree(0.15);
    drawTree(root);
    EXPECT_EQ(readPixel(31, 31), white);
    EXPECT_EQ(readPixel(41, 51), black);
}

TEST_F(UIDrawGLTest, ScreensOnTheStackDrawBottomUp)
{
    // The lower screen fills the framebuffer with green. The upper one is a half-size white image
    // tinted red, aligned right. It covers the bottom-right quadrant in readPixel's coordinates
    // and is drawn over the lower one. Popping it by name shows the green again.
    auto stack = game->views.getUIStack();
    const std::string lower = VQTest::writeLayout("lower.xml",
        "<l><Pane><Image FILE=\"gl/green.png\"><UILayout XSIZE=\"1\" YSIZE=\"1\"/></Image></Pane></l>");
    const std::string upper = VQTest::writeLayout("upper.xml",
        "<l><Pane><Image FILE=\"gl/white.png\" COLOUR=\"(1,0,0)\"><UILayout XSIZE=\"0.5\" YSIZE=\"0.5\" "
        "ALIGNX=\"1\" JUSTIFYX=\"1\"/></Image></Pane></l>");
    stack->push(std::make_shared<VQ::UIController>("lower", lower));
    stack->push(std::make_shared<VQ::UIController>("upper", upper));
    engine->clear();
    stack->update(0.016);
    stack->draw();
    EXPECT_EQ(readPixel(10, 10), green);
    EXPECT_EQ(readPixel(100, 10), red);
    EXPECT_EQ(readPixel(100, 100), green);
    stack->pop("upper");
    engine->clear();
    stack->draw();
    EXPECT_EQ(readPixel(100, 10), green);
}

} // namespace

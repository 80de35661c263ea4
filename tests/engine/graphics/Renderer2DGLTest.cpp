// The 2-D renderer and the engine's scissor stack, probed by reading pixels
// back at known points of a 128 x 128 framebuffer.
#include "GLTestContext.h"

#include "engine/graphics/GeometryBuilders.h"
#include "engine/graphics/Graphics2DRenderer.h"
#include "engine/graphics/GraphicsEngineGL.h"

namespace {

using VQTest::readPixel;
using Pixel = std::array<uint8_t, 4>;

// Expected framebuffer colours as RGBA bytes; the clear colour is opaque black.
const Pixel black {0, 0, 0, 255};
const Pixel red {255, 0, 0, 255};
const Pixel green {0, 255, 0, 255};
const Pixel blue {0, 0, 255, 255};

class Renderer2DGLTest : public VQTest::GLTest {
protected:
    // Each test starts from a 128 x 128 viewport cleared to black. Depth testing and face culling
    // are off, so draw order and triangle winding cannot hide shapes.
    void SetUp() override
    {
        GLTest::SetUp();
        engine = std::make_unique<VQ::GraphicsEngineGL>();
        engine->initialise();
        engine->installHandOff();
        engine->initialiseGL();
        engine->setViewportAndPixelSize({0, 0, 128, 128}, 128, 128);
        engine->setClearColour(0, 0, 0, 1);
        engine->applyViewport();
        engine->clear();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        // One unit per pixel on both axes, so draw coordinates are the pixel coordinates that are
        // read back.
        projection = VQ::Mat4::ortho(0, 128, 0, 128, -1, 1);
    }
    void TearDown() override
    {
        // The shader binding is cleared before the engine that made the shaders is destroyed.
        VQ::Shader::bind(nullptr);
        engine.reset();
        GLTest::TearDown();
    }
    VQ::Graphics2DRenderer& r() { return engine->get2DRenderer(); }
    std::unique_ptr<VQ::GraphicsEngineGL> engine;
    VQ::Mat4 projection;
};

TEST_F(Renderer2DGLTest, FilledAndOutlinedShapes)
{
    // After the projection come the shape, its outline colour and its fill colour; an outline with
    // zero alpha adds nothing.
    r().drawRect(projection, {10, 10, 50, 50}, {0, 0, 0, 0}, {1, 0, 0, 1});
    r().drawCircle(projection, {90, 30, 15}, {0, 0, 0, 0}, {0, 1, 0, 1});
    r().drawTriangle(projection, {10, 70, 50, 70, 10, 110}, {0, 0, 0, 0}, {0, 0, 1, 1});
    EXPECT_EQ(readPixel(30, 30), red);
    EXPECT_EQ(readPixel(5, 5), black);
    EXPECT_EQ(readPixel(90, 30), green);
    // This point is 18 units above the circle's centre, beyond its radius of 15.
    EXPECT_EQ(readPixel(90, 48), black);
    EXPECT_EQ(readPixel(15, 75), blue);
    // The hypotenuse runs from (50, 70) to (10, 110), the line x + y = 120. The point (45, 105)
    // sums to 150 and lies past it, while (15, 75) sums to 90 and lies inside.
    EXPECT_EQ(readPixel(45, 105), black) << "outside the hypotenuse";
}

TEST_F(Renderer2DGLTest, OutlineOnlyLeavesTheInsideAlone)
{
    // Half-unit coordinates put the one-pixel outline on pixel column 20, and the fill has zero
    // alpha.
    r().drawRect(projection, {20.5f, 20.5f, 100.5f, 100.5f}, {1, 1, 1, 1}, {1, 0, 0, 0});
    EXPECT_EQ(readPixel(60, 60), black);
    EXPECT_EQ(readPixel(20, 60), (Pixel {255, 255, 255, 255}));
    r().drawCircle(projection, {60, 60, 0}, {1, 1, 1, 1}, {1, 1, 1, 1});
    EXPECT_EQ(readPixel(60, 60), black) << "radius 0 draws nothing";
}

TEST_F(Renderer2DGLTest, MeshesLinesAndCrosses)
{
    VQ::GBPolygon square({{70, 70}, {120, 70}, {120, 120}, {70, 120}});
    r().drawTriangles(projection, square, {0, 0, 0, 0}, {0, 1, 0, 1});
    EXPECT_EQ(readPixel(95, 95), green);
    r().drawLine(projection, {0.5f, 5.5f, 127.5f, 5.5f}, {1, 0, 0, 1});
    EXPECT_EQ(readPixel(64, 5), red);
    r().drawCross(projection, {30.5f, 100.5f}, {0, 0, 1, 1});
    EXPECT_EQ(readPixel(38, 100), blue);
    EXPECT_EQ(readPixel(30, 92), blue);
    // The cross is centred at (30.5, 100.5) with arms reaching 40.5. So (38, 100) and (30, 92) lie
    // on its arms, and (42, 100) does not.
    EXPECT_EQ(readPixel(42, 100), black) << "the cross arms are 10 units";
    VQ::GBMesh2 empty;
    // An empty mesh must be drawable without raising a GL error.
    r().drawTriangles(projection, empty, {1, 1, 1, 1}, {1, 1, 1, 1});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Renderer2DGLTest, NestedScissorsClipAndPopRestores)
{
    const VQ::Rect2d everything {0, 0, 128, 128};
    // Scissor rectangles are given as their minimum and maximum corners.
    engine->pushScissor({0, 0, 64, 64});
    engine->pushScissor({32, 32, 128, 128}); // intersected: 32..64
    r().drawRect(projection, everything, {0, 0, 0, 0}, {1, 0, 0, 1});
    EXPECT_EQ(readPixel(48, 48), red);
    EXPECT_EQ(readPixel(16, 16), black);
    EXPECT_EQ(readPixel(80, 80), black);
    engine->popScissor(); // back to 0..64
    r().drawRect(projection, everything, {0, 0, 0, 0}, {0, 1, 0, 1});
    EXPECT_EQ(readPixel(16, 16), green);
    EXPECT_EQ(readPixel(80, 80), black);
    engine->popScissor();
    // Popping the last rectangle turns scissoring off entirely.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // A rectangle outside the current clip clips everything.
    engine->pushScissor({0, 0, 10, 10});
    engine->pushScissor({50, 50, 60, 60});
    r().drawRect(projection, everything, {0, 0, 0, 0}, {0, 0, 1, 1});
    // The empty intersection drew no blue, so the green left by the earlier fill of 0 to 64
    // remains.
    EXPECT_EQ(readPixel(55, 55), green);
    EXPECT_EQ(readPixel(5, 5), green);
    engine->popScissor();
    engine->popScissor();
    EXPECT_TRUE(engine->getScissorStack().empty());
}

} // namespace

// The OpenGL engine on a real context: initialisation state, restore and
// invalidate of its libraries, posted work, and screen capture row order.
#include "GLTestContext.h"

#include "engine/core/EngineEvents.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/TextureLibrary.h"

#include <thread>

namespace {

using VQTest::readPixel;

// Draws a red top half over the cleared frame, so capture row order shows.
class TopHalfEngine : public VQ::GraphicsEngineGL {
public:
    // The base frame clears to blue. The red rect covers y 16..32 of a 0..32 ortho, which is the
    // top half. Depth testing is switched off for the rect and back on afterwards, so the engine's
    // state after the frame stays as it was.
    void renderFrame() override
    {
        GraphicsEngineGL::renderFrame();
        glDisable(GL_DEPTH_TEST);
        get2DRenderer().drawRect(VQ::Mat4::ortho(0, 64, 0, 32, -1, 1), {0, 16, 64, 32}, {0, 0, 0, 0}, {1, 0, 0, 1});
        glEnable(GL_DEPTH_TEST);
    }
};

class EngineGLTest : public VQTest::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        engine = std::make_unique<TopHalfEngine>();
        engine->initialise();
        engine->installHandOff();
        engine->initialiseGL();
        // A 64x32 viewport and pixel size, which the capture test expects back as its width and
        // height.
        engine->setViewportAndPixelSize({0, 0, 64, 32}, 64, 32);
        engine->setClearColour(0, 0, 1, 1);
        engine->saveDefaultFramebuffer();
    }
    void TearDown() override
    {
        VQ::Shader::bind(nullptr);
        engine.reset();
        GLTest::TearDown();
    }
    std::unique_ptr<TopHalfEngine> engine;
};

TEST_F(EngineGLTest, StartingStateAfterInitialisation)
{
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    EXPECT_GT(engine->getCapabilities().getMaxTextureSize(), 0);
    EXPECT_TRUE(engine->isInitialised());
}

// The capture returns rows top first. Byte 0 is red from the top half. The last row starts at (31
// × 64) × 4 = 7936 bytes and is blue. Afterwards the default framebuffer (binding 0) is bound
// again.
TEST_F(EngineGLTest, CaptureRowsTopFirst)
{
    std::vector<uint8_t> captured;
    int32_t width = 0, height = 0;
    VQ::ScreenShotCaptureEvent event;
    event.callback = [&](const VQ::ScreenShotCapture& c) {
        width = c.width;
        height = c.height;
        if (c.pixels != nullptr) {
            // The pixels hold RGBA bytes, four per pixel.
            captured.assign(c.pixels, c.pixels + c.width * c.height * 4);
        }
    };
    engine->captureScreenShot(event);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 32);
    ASSERT_EQ(captured.size(), 64u * 32u * 4u);
    EXPECT_EQ(captured[0], 255) << "first row: the red top of the screen";
    EXPECT_EQ(captured[2], 0);
    const size_t last = (31 * 64) * 4;
    EXPECT_EQ(captured[last], 0) << "last row: the blue bottom";
    EXPECT_EQ(captured[last + 2], 255);
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);

    engine->setViewportAndPixelSize({0, 0, 0, 0}, 0, 0);
    width = -1;
    engine->captureScreenShot(event);
    // With a zero viewport the callback still runs, with width 0.
    EXPECT_EQ(width, 0) << "nothing to capture: no pixels, 0 x 0";
}

// The texture library is installed for this test only, and the earlier one is put back at the end.
// The shader and texture start invalid. restoreGraphics builds both, invalidateGraphics marks both
// invalid, and a second restore rebuilds them.
TEST_F(EngineGLTest, RestoreBuildsShadersAndPreparesLibraryTextures)
{
    auto shader = engine->getShaders().get("vq.ui.texture");
    // The library the engine object would install.
    VQ::TextureLibrary library;
    VQ::TextureLibrary* replaced = VQ::installTextureLibrary(&library);
    auto texture = library.get("engine/images/bad.png");
    ASSERT_TRUE(texture);
    EXPECT_TRUE(shader->isInvalid());
    EXPECT_TRUE(texture->isInvalid());
    engine->restoreGraphics();
    EXPECT_FALSE(shader->isInvalid());
    EXPECT_FALSE(texture->isInvalid());
    EXPECT_NE(texture->getTextureId(), 0u);
    engine->invalidateGraphics();
    EXPECT_TRUE(shader->isInvalid());
    EXPECT_TRUE(texture->isInvalid());
    engine->restoreGraphics();
    EXPECT_FALSE(texture->isInvalid());
    VQ::installTextureLibrary(replaced);
}

TEST_F(EngineGLTest, WorkFromAnotherThreadWaitsForTheFrame)
{
    // Records the test thread as the render thread, so work posted from the worker thread is
    // queued and not run at once.
    engine->recordRenderThread();
    std::vector<int> order;
    std::thread([&] {
        engine->runOnRenderThread([&] { order.push_back(1); });
        VQ::postToRenderThread([&] { order.push_back(2); }); // the graphics objects' hand-off
    }).join();
    EXPECT_TRUE(order.empty());
    engine->runOnRenderThread([&] { order.push_back(0); }); // on the draw thread: at once
    engine->getDrawList().flush();
    engine->getDrawList().run();
    // Work run on the draw thread comes first (0). The queued work runs in posting order (1, 2)
    // once the draw list is flushed and run.
    EXPECT_EQ(order, (std::vector<int> {0, 1, 2}));
}

TEST_F(EngineGLTest, ReinitialisingIsFatal)
{
    // A second initialiseGL exits with code 1 and exactly this message.
    EXPECT_EXIT(engine->initialiseGL(), ::testing::ExitedWithCode(1), "^Attempting to reinitialise graphics engine\\.\n$");
}

} // namespace

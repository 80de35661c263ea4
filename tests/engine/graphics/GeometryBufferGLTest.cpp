// Geometry buffers on a real context: drawing, staged uploads from another
// thread, clears, attribute masks, and buffers dropped before their posted
// work runs.
#include "GLTestContext.h"

#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/ShaderLibrary.h"

#include <functional>
#include <thread>

namespace {

using VQTest::GLTest;
using VQTest::readPixel;

// A triangle in clip space covering the lower-left half of the screen, in one colour.
std::shared_ptr<VQ::Geometry<VQ::GeometryVertex_PNC>> triangle(VQ::Colour c, int repeat = 1)
{
    // The vertices (-1,-1), (1,-1) and (-1,1) cover the half of the screen below the x = -y
    // diagonal. Repeats stack copies in the same place, giving 3 × repeat vertices.
    auto g = std::make_shared<VQ::Geometry<VQ::GeometryVertex_PNC>>();
    g->setVertexCount(3 * repeat);
    for (int r = 0; r < repeat; ++r) {
        g->vertices[3 * r + 0] = {{-1, -1, 0}, {0, 0, 1}, c};
        g->vertices[3 * r + 1] = {{1, -1, 0}, {0, 0, 1}, c};
        g->vertices[3 * r + 2] = {{-1, 1, 0}, {0, 0, 1}, c};
    }
    return g;
}

class GeometryGLTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // The viewport matches the context size (128 by default), so pixel (10,10) lies inside the
        // triangle and (120,120) lies outside it.
        glViewport(0, 0, context->width(), context->height());
        shader = library.get("vq.dbg.solid");
        // Identity matrices pass the clip-space positions to the screen unchanged.
        const VQ::Mat4 identity;
        shader->setMat4(VQ::UniformRole::Projection, identity);
        shader->setMat4(VQ::UniformRole::View, identity);
        shader->setMat4(VQ::UniformRole::World, identity);
        // Culling and depth testing are off, so winding order and depth cannot hide the triangle.
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }
    void TearDown() override
    {
        VQ::Shader::bind(nullptr);
        GLTest::TearDown();
    }
    // Clears to opaque black and then draws, so any pixel the buffer did not cover reads as black.
    void frame(VQ::GeometryBuffer& buffer)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        VQ::Shader::bind(shader);
        buffer.draw(shader);
    }
    VQ::Shaders library;
    std::shared_ptr<VQ::Shader> shader;
};

TEST_F(GeometryGLTest, DrawsTheUploadedTriangle)
{
    VQ::GeometryBuffer buffer;
    buffer.setGeometry(triangle({1, 0, 0, 1}));
    frame(buffer);
    EXPECT_EQ(readPixel(10, 10), (std::array<uint8_t, 4> {255, 0, 0, 255}));
    EXPECT_EQ(readPixel(120, 120), (std::array<uint8_t, 4> {0, 0, 0, 255}));
    // Three vertices fit 16-bit indices, giving one index per vertex.
    EXPECT_EQ(buffer.getBuffers()->getIndexType(), VQ::GLTypeUnsignedShort);
    EXPECT_EQ(buffer.getBuffers()->getIndexCount(), 3u);
}

TEST_F(GeometryGLTest, UploadsFromAnotherThreadCollapseIntoTheLatest)
{
    std::unique_ptr<VQ::GeometryBuffer> buffer;
    std::thread([&] {
        buffer = std::make_unique<VQ::GeometryBuffer>();
        buffer->setGeometry(triangle({1, 0, 0, 1}));
        buffer->setGeometry(triangle({0, 1, 0, 1}, 2));
        buffer->setGeometry(triangle({0, 0, 1, 1}));
    }).join();
    // setGeometry from another thread only stages the work, so the buffers stay invalid until the
    // draw thread runs the queue.
    EXPECT_FALSE(buffer->getBuffers()->isValid());
    frame(*buffer);
    EXPECT_EQ(readPixel(10, 10), (std::array<uint8_t, 4> {0, 0, 0, 255})) << "nothing before the frame's work";
    VQ::runLocalRenderQueue();
    // The three staged geometries collapse into one upload of the last one. That is 3 indices, not
    // the 6 of the doubled green triangle, and the result is blue.
    EXPECT_EQ(buffer->getBuffers()->getUploadCount(), 1u);
    EXPECT_EQ(buffer->getBuffers()->getIndexCount(), 3u);
    frame(*buffer);
    EXPECT_EQ(readPixel(10, 10), (std::array<uint8_t, 4> {0, 0, 255, 255}));
}

// Buffers made and filled on another thread (the tick thread loading the
// meshes) meet work on the draw thread before their posted creation and
// upload have run there (a resize restoring the graphics before the first
// frame): what the draw thread uploaded must still be drawn once the posted
// work has run after it.
TEST_F(GeometryGLTest, DrawThreadWorkBeforeThePostedCreationKeepsItsUpload)
{
    // The two pieces of draw-thread work tested here are a reload and new geometry.
    struct Case {
        const char* name;
        std::function<void(VQ::GeometryBuffer&)> onDrawThread;
    };
    const Case cases[] = {
        {"reloaded", [](VQ::GeometryBuffer& b) { b.reload(); }},
        {"given new geometry", [](VQ::GeometryBuffer& b) { b.setGeometry(triangle({1, 0, 0, 1})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VQ::GeometryBuffer> buffer;
        std::thread([&] {
            buffer = std::make_unique<VQ::GeometryBuffer>();
            buffer->setGeometry(triangle({1, 0, 0, 1}));
        }).join();
        // Runs on the draw thread before the buffer's posted creation and upload. The check that
        // follows shows the red triangle is still drawn after the queue runs.
        c.onDrawThread(*buffer);
        VQ::runLocalRenderQueue();
        frame(*buffer);
        EXPECT_EQ(readPixel(10, 10), (std::array<uint8_t, 4> {255, 0, 0, 255}));
        EXPECT_TRUE(buffer->getBuffers()->isValid());
    }
}

TEST_F(GeometryGLTest, AnEmptyGeometryClearsAndALaterUploadWins)
{
    VQ::GeometryBuffer buffer;
    auto g = triangle({1, 1, 1, 1});
    buffer.setGeometry(g);
    // The same geometry object is emptied and set again; zero vertices clears the buffers.
    g->setVertexCount(0);
    buffer.setGeometry(g);
    EXPECT_FALSE(buffer.getBuffers()->isValid());
    frame(buffer);
    EXPECT_EQ(readPixel(10, 10), (std::array<uint8_t, 4> {0, 0, 0, 255}));

    // From another thread: clear then upload within one frame keeps the upload.
    std::thread([&] {
        buffer.setGeometry(triangle({0, 0, 0, 1}));
        auto empty = std::make_shared<VQ::Geometry<VQ::GeometryVertex_PNC>>();
        buffer.setGeometry(empty);
        buffer.setGeometry(triangle({0, 1, 0, 1}));
    }).join();
    VQ::runLocalRenderQueue();
    frame(buffer);
    EXPECT_EQ(readPixel(10, 10), (std::array<uint8_t, 4> {0, 255, 0, 255}));
}

TEST_F(GeometryGLTest, LargeGeometriesUseThirtyTwoBitIndices)
{
    VQ::GeometryBuffer buffer;
    // 21846 × 3 = 65538 vertices, which is past the 16-bit index range of 65535, so 32-bit indices
    // are used.
    buffer.setGeometry(triangle({1, 0, 1, 1}, 21846)); // 65,538 vertices
    EXPECT_EQ(buffer.getBuffers()->getIndexType(), VQ::GLTypeUnsignedInt);
    frame(buffer);
    EXPECT_EQ(readPixel(10, 10), (std::array<uint8_t, 4> {255, 0, 255, 255}));
}

TEST_F(GeometryGLTest, ABufferDroppedBeforeItsWorkRunsIsSafe)
{
    // The buffer is destroyed on the worker thread, so its creation, upload and deletion are all
    // left in the queue.
    std::thread([] {
        VQ::GeometryBuffer buffer;
        buffer.setGeometry(triangle({1, 0, 0, 1}));
    }).join();
    EXPECT_GE(VQ::localRenderQueueSize(), 2u);
    VQ::runLocalRenderQueue(); // creation, upload, then the deletion of both names
    EXPECT_EQ(VQ::localRenderQueueSize(), 0u);
    // Running the queue empties it without a GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each bit of the mask follows the geometry's own attribute order and is set when the shader has
// that attribute. For PNCT, position is bit 0 and texture coordinate is bit 3; for P2T, texture
// coordinate is bit 1. The shadowed shader uses PNCT's first three attributes.
TEST_F(GeometryGLTest, AttributeMasksFollowTheShader)
{
    VQ::Shader uv("a", "b");
    uv.bindAttribute("position", 0);
    uv.bindAttribute("uv", 3);
    VQ::Geometry<VQ::GeometryVertex_PNC> pnc;
    VQ::Geometry<VQ::GeometryVertex_P2T> p2t;
    VQ::Geometry<VQ::GeometryVertex_PNCT> pnct;
    EXPECT_EQ(VQ::GeometryBuffer::attributeMask(pnc, uv), 0b1u);
    EXPECT_EQ(VQ::GeometryBuffer::attributeMask(p2t, uv), 0b11u);
    EXPECT_EQ(VQ::GeometryBuffer::attributeMask(pnct, uv), 0b1001u);
    EXPECT_EQ(VQ::GeometryBuffer::attributeMask(pnct, *library.get("vq.pers.shadowed")), 0b0111u);
    // One call adds one cached mask for that shader, and asking again for the same shader adds
    // nothing.
    EXPECT_EQ(pnc.attributeMasks.size(), 1u) << "cached per shader";
    VQ::GeometryBuffer::attributeMask(pnc, uv);
    EXPECT_EQ(pnc.attributeMasks.size(), 1u);
}

TEST(GeometryBufferDeathTest, SwitchingLayoutIsFatal)
{
    // Giving a buffer a geometry of another vertex layout exits with code 1 and this message.
    EXPECT_EXIT(
        {
            VQ::GeometryBuffer buffer;
            buffer.setGeometry(std::make_shared<VQ::Geometry<VQ::GeometryVertex_PNC>>());
            buffer.setGeometry(std::make_shared<VQ::Geometry<VQ::GeometryVertex_P2T>>());
        },
        ::testing::ExitedWithCode(1), "^GeometryBuffer: Switching geometry layout is not allowed\\.\n$");
}

} // namespace

// Texture creation, upload parameters and posted deletion on a real context.
#include "GLTestContext.h"

#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Texture.h"

#include <thread>

namespace {

using VQTest::GLTest;

// Binds the texture to read one parameter, then leaves GL_TEXTURE_2D unbound so later checks start
// from nothing bound.
GLint parameter(GLuint texture, GLenum name)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// The same as parameter, but reads level 0 values such as width and height.
GLint level0(GLuint texture, GLenum name)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

TEST_F(GLTest, UploadFlagsSetWrapAndFilters)
{
    const struct {
        uint32_t flags;
        GLint wrapS, wrapT, minFilter, magFilter;
    } cases[] = {
        {0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR},
        {15, GL_REPEAT, GL_REPEAT, GL_NEAREST, GL_NEAREST},
        {1, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR},
        {2, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR, GL_LINEAR},
        {4, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_LINEAR},
        {8, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_NEAREST},
    };
    // Bits 1 and 2 switch wrap S and T to repeat, and bits 4 and 8 switch the min and mag filters
    // to nearest. 15 sets all four and 0 sets none.
    for (const auto& c : cases) {
        // A 4 by 2 generated texture. prepare creates and uploads it, and every row also checks
        // its level 0 size.
        VQ::GenTexture t(4, 2, c.flags);
        t.prepare();
        const GLuint id = t.getTextureId();
        ASSERT_NE(id, 0u);
        EXPECT_EQ(parameter(id, GL_TEXTURE_WRAP_S), c.wrapS) << c.flags;
        EXPECT_EQ(parameter(id, GL_TEXTURE_WRAP_T), c.wrapT) << c.flags;
        EXPECT_EQ(parameter(id, GL_TEXTURE_MIN_FILTER), c.minFilter) << c.flags;
        EXPECT_EQ(parameter(id, GL_TEXTURE_MAG_FILTER), c.magFilter) << c.flags;
        EXPECT_EQ(level0(id, GL_TEXTURE_WIDTH), 4);
        EXPECT_EQ(level0(id, GL_TEXTURE_HEIGHT), 2);
    }
}

TEST_F(GLTest, PNGTexturesUploadTheirPixelsTopRowFirst)
{
    // The bad texture is 64 by 64. It is decoded at create but has no GL name until prepare.
    auto t = VQ::PNGTexture::create("engine/images/bad.png", "engine/images/bad.png", 1.0f);
    ASSERT_FALSE(t->hasDecodeFailed());
    EXPECT_TRUE(t->isInvalid());
    t->prepare();
    EXPECT_FALSE(t->isInvalid());
    EXPECT_EQ(level0(t->getTextureId(), GL_TEXTURE_WIDTH), 64);
    std::vector<uint8_t> back(64 * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, t->getTextureId());
    // Pack alignment 1 makes the read-back tightly packed, so it compares byte for byte with the
    // stored pixels, row 0 first.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(back, t->getPixels());
    // A second prepare does nothing until invalidated.
    const GLuint id = t->getTextureId();
    t->prepare();
    EXPECT_EQ(t->getTextureId(), id);
}

TEST_F(GLTest, ATextureWithoutPixelsUploadsOneClearPixel)
{
    // A file that fails to load still prepares: a 1 by 1 texture is uploaded with no GL error.
    auto t = VQ::PNGTexture::create("x", "engine/images/missing.png", 1.0f);
    EXPECT_TRUE(t->hasDecodeFailed());
    t->prepare();
    EXPECT_EQ(level0(t->getTextureId(), GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTest, GenTextureUploadsItsZeroBuffer)
{
    VQ::GenTexture t(16, 16, 0);
    // 16 by 16 RGBA is 1024 bytes, all zero. A byte changed before prepare is what gets uploaded.
    EXPECT_EQ(t.getPixels().size(), 1024u);
    t.getPixels()[0] = 255;
    t.prepare();
    uint8_t back[16 * 16 * 4];
    glBindTexture(GL_TEXTURE_2D, t.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(back[1023], 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(GLTest, DeletionIsPostedOnceAndTheNameForgotten)
{
    auto t = std::make_shared<VQ::GenTexture>(2, 2, 0);
    t->prepare();
    const GLuint id = t->getTextureId();
    ASSERT_TRUE(glIsTexture(id));
    // Released from another thread: queued for the draw thread, name gone.
    std::thread([&] { t->release(); }).join();
    EXPECT_EQ(t->getTextureId(), 0u);
    EXPECT_TRUE(t->isInvalid());
    // Exactly one deletion waits in the queue until the draw thread runs it.
    EXPECT_EQ(VQ::localRenderQueueSize(), 1u);
    std::thread([&] { t->release(); t.reset(); }).join();
    EXPECT_EQ(VQ::localRenderQueueSize(), 1u) << "nothing more to delete";
    VQ::runLocalRenderQueue();
    EXPECT_FALSE(glIsTexture(id));

    // Invalidate (context lost) forgets the name without deleting it and
    // the next prepare makes a new texture.
    VQ::GenTexture u(2, 2, 0);
    u.prepare();
    const GLuint first = u.getTextureId();
    EXPECT_FALSE(u.invalidate());
    EXPECT_EQ(u.getTextureId(), 0u);
    u.prepare();
    EXPECT_NE(u.getTextureId(), 0u);
    EXPECT_TRUE(glIsTexture(first)) << "not deleted by invalidate";
    // invalidate left the old name alive, so the test deletes it itself.
    glDeleteTextures(1, &first);
}

} // namespace

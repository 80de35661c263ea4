// The entry-point table against a real context (Mesa under Xvfb).
#include "GLTestContext.h"

#include "engine/graphics/GLFunctions.h"

namespace {

using VQTest::GLTest;

TEST_F(GLTest, EveryEntryPointIsLoadedAndTheContextIsFit)
{
    int loaded = 0;
// VQ_GL_FUNCTIONS expands this macro once per entry point, counting each one whose pointer is not
// null.
#define VQ_GL_COUNT_LOADED(name, type) loaded += VQ::gl::name != nullptr ? 1 : 0;
    VQ_GL_FUNCTIONS(VQ_GL_COUNT_LOADED)
#undef VQ_GL_COUNT_LOADED
    EXPECT_EQ(loaded, 40);
    // An empty message from checkGLContext means the context is fit.
    EXPECT_EQ(VQ::checkGLContext(VQ::glString(GL_VERSION), VQ::glString(GL_EXTENSIONS)), "");
    EXPECT_FALSE(VQ::glString(GL_SHADING_LANGUAGE_VERSION).empty());
}

TEST_F(GLTest, ANullStringReadsAsEmpty)
{
    // An invalid name makes glGetString return null.
    EXPECT_EQ(VQ::glString(0x1234), "");
    // Drains the error flags that the invalid name raised, so they do not show up in later GL
    // checks.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(GLTest, ClearDepthfWorks)
{
    VQ::gl::glClearDepthf(0.25f);
    float value = 0.0f;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &value);
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace

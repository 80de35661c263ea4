// Every built-in program compiles and links under Mesa, finds every declared
// uniform and sampler, binds its attributes at the shared indices; binding
// uploads stored values; dropped programs are deleted on the draw thread.
#include "GLTestContext.h"

#include "engine/graphics/GraphicsFiles.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/ShaderLibrary.h"

#include <GLFW/glfw3.h>

#include <thread>

namespace {

using VQTest::GLTest;

// GL queries the engine itself never needs, looked up for the tests.
struct TestGL {
    PFNGLGETATTRIBLOCATIONPROC getAttribLocation;
    PFNGLGETUNIFORMFVPROC getUniformfv;
    PFNGLISPROGRAMPROC isProgram;
    TestGL()
    {
        getAttribLocation = reinterpret_cast<PFNGLGETATTRIBLOCATIONPROC>(glfwGetProcAddress("glGetAttribLocation"));
        getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(glfwGetProcAddress("glGetUniformfv"));
        isProgram = reinterpret_cast<PFNGLISPROGRAMPROC>(glfwGetProcAddress("glIsProgram"));
    }
};

TEST_F(GLTest, EveryBuiltInProgramBuildsAndFindsEveryDeclaration)
{
    TestGL t;
    VQ::Shaders library;
    for (const VQ::BuiltInShader& b : VQ::builtInShaders()) {
        SCOPED_TRACE(b.key);
        // The sources carry no #version line: the engine prepends it.
        for (const char* file : {b.vertexFile, b.fragmentFile}) {
            std::vector<uint8_t> bytes;
            ASSERT_EQ(VQ::readGraphicsFile(std::string("engine/shaders/") + file, bytes), VQ::GraphicsFileResult::Read);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("#version"), std::string::npos) << file;
        }
        auto shader = library.get(b.key);
        shader->build();
        EXPECT_FALSE(shader->isInvalid());
        ASSERT_NE(shader->getProgram(), 0u);
        for (const auto& u : shader->getUniforms()) {
            EXPECT_GE(u.location, 0) << u.name;
        }
        for (const auto& s : shader->getSamplers()) {
            EXPECT_GE(s.location, 0) << s.name;
        }
        for (const auto& a : b.attributes) {
            EXPECT_EQ(t.getAttribLocation(shader->getProgram(), a.name), static_cast<GLint>(a.index)) << a.name;
        }
    }
    VQ::Shader::bind(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTest, BindUploadsStoredValuesAndSettersUploadWhenCurrent)
{
    TestGL t;
    VQ::Shaders library;
    auto shader = library.get("vq.ui.particle");
    shader->setColour(VQ::UniformRole::Colour, {0.25f, 0.5f, 0.75f, 1.0f}); // stored before the build
    VQ::Shader::bind(shader);
    EXPECT_TRUE(shader->isCurrent());
    float value[16] = {};
    t.getUniformfv(shader->getProgram(), shader->getUniformLocation("colour"), value);
    EXPECT_FLOAT_EQ(value[2], 0.75f);
    // Now current: a by-location setter uploads at once.
    shader->setFloat(shader->getUniformLocation("scale"), 3.5f);
    shader->setVec2(shader->getUniformLocation("offset"), {4.0f, 5.0f});
    t.getUniformfv(shader->getProgram(), shader->getUniformLocation("scale"), value);
    EXPECT_FLOAT_EQ(value[0], 3.5f);
    t.getUniformfv(shader->getProgram(), shader->getUniformLocation("offset"), value);
    EXPECT_FLOAT_EQ(value[1], 5.0f);
    VQ::Shader::bind(nullptr);
    EXPECT_FALSE(shader->isCurrent());
}

TEST_F(GLTest, ADroppedProgramIsDeletedOnTheDrawThreadOnce)
{
    TestGL t;
    auto library = std::make_unique<VQ::Shaders>();
    auto shader = library->get("vq.dbg.solid");
    shader->build();
    const GLuint program = shader->getProgram();
    ASSERT_TRUE(t.isProgram(program));
    library.reset();
    // The last reference goes away on another thread: the deletion waits
    // for the draw thread.
    std::thread([s = std::move(shader)]() mutable { s.reset(); }).join();
    EXPECT_TRUE(t.isProgram(program));
    EXPECT_EQ(VQ::localRenderQueueSize(), 1u);
    VQ::runLocalRenderQueue();
    EXPECT_FALSE(t.isProgram(program));

    // release posts the deletion and forgets the name, so a later release or
    // destruction posts nothing more.
    auto again = std::make_shared<VQ::Shader>("engine/shaders/flat_vshader.glsl", "engine/shaders/flat_fshader.glsl");
    again->bindAttribute("vertex_position", 0);
    again->build();
    const GLuint second = again->getProgram();
    again->release();
    EXPECT_FALSE(t.isProgram(second)) << "on the draw thread the deletion runs at once";
    EXPECT_EQ(again->getProgram(), 0u);
    EXPECT_TRUE(again->isInvalid());
    again->release();
    again.reset();
    EXPECT_EQ(VQ::localRenderQueueSize(), 0u);
}

TEST_F(GLTest, InvalidateRebuildsFromTheKeptSources)
{
    VQ::Shaders library;
    auto shader = library.get("vq.ui.colour");
    shader->build();
    EXPECT_FALSE(shader->invalidate());
    EXPECT_TRUE(shader->invalidate());
    shader->build();
    EXPECT_FALSE(shader->isInvalid());
    EXPECT_NE(shader->getProgram(), 0u);
}

} // namespace

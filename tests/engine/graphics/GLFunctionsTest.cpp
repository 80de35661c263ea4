// The OpenGL context check and the capability record, without a display.
#include "engine/graphics/GLCapabilities.h"
#include "engine/graphics/GLFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ContextCase {
    const char* version;
    const char* extensions;
    const char* expectInMessage; // empty: the context is fit
};

// OpenGL 4.1 and above needs nothing more. 3.0 also needs GL_ARB_ES2_compatibility for
// glClearDepthf. 2.1 also needs GL_ARB_framebuffer_object by its exact whole name; the EXT form or
// a longer name does not count. 2.0 and below are refused. A version string that cannot be read is
// quoted in the message. The ES string ends up asking for glClearDepthf.
TEST(GLContextCheck, JudgesVersionAndExtensions)
{
    const ContextCase cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "", ""},
        {"4.1 Vendor", "", ""},
        {"3.0 Mesa", "GL_ARB_ES2_compatibility", ""},
        {"3.0 Mesa", "", "glClearDepthf"},
        {"2.1 Mesa", "GL_ARB_framebuffer_object GL_ARB_ES2_compatibility", ""},
        {"2.1 Mesa", "GL_ARB_ES2_compatibility", "framebuffer objects"},
        {"2.1 Mesa", "GL_EXT_framebuffer_object GL_ARB_ES2_compatibility", "framebuffer objects"},
        {"2.1 Mesa", "GL_ARB_framebuffer_object_extra GL_ARB_ES2_compatibility", "framebuffer objects"},
        {"2.1", "", "framebuffer objects (OpenGL 3.0 or GL_ARB_framebuffer_object) glClearDepthf"},
        {"2.0 Old", "GL_ARB_framebuffer_object GL_ARB_ES2_compatibility", "OpenGL 2.0 found"},
        {"1.4", "", "OpenGL 1.4 found"},
        {"", "", "Cannot read the OpenGL version ''"},
        {"garbage", "", "Cannot read the OpenGL version 'garbage'"},
        {"OpenGL ES 3.2 Mesa", "", "glClearDepthf"},
    };
    for (const ContextCase& c : cases) {
        const std::string message = VQ::checkGLContext(c.version, c.extensions);
        SCOPED_TRACE(std::string(c.version) + " / " + c.extensions);
        if (c.expectInMessage[0] == '\0') {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.expectInMessage), std::string::npos) << message;
            // rfind with position 0 checks that every failure message begins with the prefix.
            EXPECT_EQ(message.rfind("GLFunctions: ", 0), 0u) << message;
        }
    }
}

TEST(GLContextCheck, MissingEntryPointsAreNamed)
{
    // A lookup that knows every name but two.
    const std::string message = VQ::loadGLFunctionsWith([](const char* name) -> void* {
        // The address of this static gives a non-null pointer for every name that is found.
        static int dummy;
        if (std::strcmp(name, "glClearDepthf") == 0 || std::strcmp(name, "glGenRenderbuffers") == 0) {
            return nullptr;
        }
        return &dummy;
    });
    EXPECT_NE(message.find("Missing OpenGL entry points"), std::string::npos) << message;
    EXPECT_NE(message.find("glGenRenderbuffers"), std::string::npos) << message;
    EXPECT_NE(message.find("glClearDepthf"), std::string::npos) << message;
    // The message names only the missing entry points.
    EXPECT_EQ(message.find("glCreateShader"), std::string::npos) << message;
}

TEST(GLContextCheck, LooksUpExactlyTheFortyNames)
{
    // count is static so the lambda can reach it without a capture. It is reset here so that a
    // repeated run starts again from zero.
    static int count;
    count = 0;
    VQ::loadGLFunctionsWith([](const char*) -> void* {
        ++count;
        return nullptr;
    });
    // The loader looks up each entry point exactly once, even when every lookup fails.
    EXPECT_EQ(count, VQ::gl::FunctionCount);
    EXPECT_EQ(VQ::gl::FunctionCount, 40);
}

struct ExtensionCase {
    const char* extensions;
    const char* name;
    bool expected;
};

// Lookups match whole space-separated names. A trailing space adds an empty entry, so the name ""
// matches. An empty list has no entries at all, so "" does not match it. hasDepthTexture is the
// same lookup for GL_ARB_depth_texture.
TEST(GLCapabilities, WholeNameLookups)
{
    const ExtensionCase cases[] = {
        {"GL_ARB_depth_texture GL_ARB_shadow", "GL_ARB_depth_texture", true},
        {"GL_ARB_shadow GL_ARB_depth_texture", "GL_ARB_depth_texture", true},
        {"GL_ARB_depth_texture_extended", "GL_ARB_depth_texture", false},
        {"GL_ARB_depth_texture ", "GL_ARB_depth_texture", true},
        {"GL_ARB_depth_texture ", "", true}, // the empty trailing entry exists but matches only ""
        {"", "GL_ARB_depth_texture", false},
        {"", "", false},
        {"GL_ARB_depth", "GL_ARB_depth_texture", false},
    };
    for (const ExtensionCase& c : cases) {
        VQ::GLCapabilities caps;
        caps.fill(c.extensions, 4096);
        EXPECT_EQ(caps.hasExtension(c.name), c.expected) << c.extensions << " / " << c.name;
        EXPECT_EQ(caps.hasDepthTexture(), caps.hasExtension("GL_ARB_depth_texture")) << c.extensions;
        EXPECT_EQ(caps.getMaxTextureSize(), 4096);
    }
}

TEST(GLCapabilities, SplitsAtEverySpace)
{
    VQ::GLCapabilities caps;
    // Every space splits: the double space yields one empty entry and the trailing space another,
    // giving five entries.
    caps.fill("A  B C ", 1);
    const std::vector<std::string> expected = {"A", "", "B", "C", ""};
    EXPECT_EQ(caps.getExtensions(), expected);
}

TEST(GLCapabilities, CompressionKindsFromTheTable)
{
    VQ::GLCapabilities caps;
    // Each compression kind is found through the extension table. The NV name listed here grants
    // S3TC and the KHR name grants ASTC LDR. None of the listed names grants DXT1 or ETC1.
    caps.fill("GL_NV_texture_compression_s3tc_update GL_KHR_texture_compression_astc_ldr", 1);
    EXPECT_TRUE(caps.supportsCompression(VQ::TextureCompression::S3TC));
    EXPECT_TRUE(caps.supportsCompression(VQ::TextureCompression::ASTCLDR));
    EXPECT_FALSE(caps.supportsCompression(VQ::TextureCompression::DXT1));
    EXPECT_FALSE(caps.supportsCompression(VQ::TextureCompression::ETC1RGB8));
    EXPECT_EQ(VQ::textureCompressionExtensions().size(), 9u);
}

} // namespace

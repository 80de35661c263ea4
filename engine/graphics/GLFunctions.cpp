// The OpenGL entry-point table and the check that the context can serve it.
// The one place in the graphics back end that asks GLFW for anything.
#include "engine/graphics/GLFunctions.h"

#include "engine/core/Log.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace VQ {

namespace gl {
#define VQ_GL_DEFINE(name, type) type name = nullptr;
VQ_GL_FUNCTIONS(VQ_GL_DEFINE)
#undef VQ_GL_DEFINE
} // namespace gl

namespace {

#define VQ_GL_COUNT(name, type) +1
static_assert(0 VQ_GL_FUNCTIONS(VQ_GL_COUNT) == gl::FunctionCount, "the table keeps 40 entry points");
#undef VQ_GL_COUNT

void* glfwLookup(const char* name)
{
    return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

bool hasName(const std::string& extensions, const char* name)
{
    std::istringstream in(extensions);
    std::string word;
    while (in >> word) {
        if (word == name) {
            return true;
        }
    }
    return false;
}

// Reads "major.minor" from the start of a version string ("4.5 (Compatibility
// Profile) Mesa 22.3.6", "OpenGL ES 3.2 ..."); false when there is none.
bool parseVersion(const std::string& version, int& major, int& minor)
{
    const char* text = version.c_str();
    while (*text != '\0' && (*text < '0' || *text > '9')) {
        ++text;
    }
    return std::sscanf(text, "%d.%d", &major, &minor) == 2;
}

} // namespace

std::string checkGLContext(const std::string& version, const std::string& extensions)
{
    int major = 0;
    int minor = 0;
    if (!parseVersion(version, major, minor)) {
        return "GLFunctions: Cannot read the OpenGL version '" + version + "'; OpenGL 2.1 is needed.";
    }
    const int v = major * 10 + minor;
    if (v < 21) {
        return "GLFunctions: OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
               " found; OpenGL 2.1 is needed.";
    }
    std::string missing;
    if (v < 30 && !hasName(extensions, "GL_ARB_framebuffer_object")) {
        missing += " framebuffer objects (OpenGL 3.0 or GL_ARB_framebuffer_object)";
    }
    if (v < 41 && !hasName(extensions, "GL_ARB_ES2_compatibility")) {
        missing += " glClearDepthf (OpenGL 4.1 or GL_ARB_ES2_compatibility)";
    }
    if (!missing.empty()) {
        return "GLFunctions: The OpenGL context lacks" + missing + ".";
    }
    return {};
}

std::string glString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::string loadGLFunctionsWith(GLProcLookup lookup)
{
    std::string missing;
#define VQ_GL_LOAD(name, type)                                      \
    gl::name = reinterpret_cast<type>(lookup(#name));               \
    if (gl::name == nullptr) {                                      \
        missing += (missing.empty() ? "" : ", ") + std::string(#name); \
    }
    VQ_GL_FUNCTIONS(VQ_GL_LOAD)
#undef VQ_GL_LOAD
    if (!missing.empty()) {
        return "GLFunctions: Missing OpenGL entry points: " + missing;
    }
    // On GLX an unknown name still yields a pointer, so the table alone does
    // not prove that the context can serve it: ask the context itself.
    return checkGLContext(glString(GL_VERSION), glString(GL_EXTENSIONS));
}

void loadGLFunctions()
{
    const std::string problem = loadGLFunctionsWith(&glfwLookup);
    if (!problem.empty()) {
        fatalError("%s", problem.c_str());
    }
}

} // namespace VQ

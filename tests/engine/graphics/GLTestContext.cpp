// Test helpers of the graphics tests: hidden GLFW window and context.
#include "GLTestContext.h"

#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/graphics/DrawThreadWork.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <string>
#include <thread>

namespace VQTest {

namespace {

// GLFW's last complaint, for the failure message.
std::string lastGlfwError;

void keepGlfwError(int code, const char* description)
{
    lastGlfwError = "GLFW error " + std::to_string(code) + ": " + (description ? description : "");
}

// The virtual X server of a loaded test run now and then refuses a
// connection for a moment; a few tries tell that apart from no display.
bool initialiseGlfw()
{
    glfwSetErrorCallback(keepGlfwError);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (glfwInit())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

} // namespace

void useTestAssets()
{
    VQ::preferencesFolder = VQ_TEST_BINARY_DIR "/no-preferences";
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
}

GLContext::GLContext(int width, int height) : width_(width), height_(height)
{
    if (!initialiseGlfw()) {
        problem_ = "glfwInit failed (no display? run under xvfb-run -a): " + lastGlfwError;
        return;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    window_ = glfwCreateWindow(width, height, "vq-test", nullptr, nullptr);
    if (window_ == nullptr) {
        problem_ = "glfwCreateWindow failed: " + lastGlfwError;
        return;
    }
    glfwMakeContextCurrent(window_);
    const std::string missing = VQ::loadGLFunctionsWith([](const char* name) {
        return reinterpret_cast<void*>(glfwGetProcAddress(name));
    });
    if (!missing.empty()) {
        problem_ = missing;
        glfwDestroyWindow(window_);
        window_ = nullptr;
    }
}

GLContext::~GLContext()
{
    if (window_ != nullptr) {
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window_);
    }
}

std::array<uint8_t, 4> readPixel(int x, int y)
{
    std::array<uint8_t, 4> p {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

void GLTest::SetUp()
{
    useTestAssets();
    // The engine object routes the graphics objects' GPU work to its own
    // graphics engine; these tests run it through the local queue (or their
    // own engine) instead.
    VQ::Engine::instance();
    VQ::clearRenderThreadTarget();
    VQ::setLocalRenderThread();
    context = new GLContext();
    ASSERT_TRUE(context->ok()) << context->problem();
}

void GLTest::TearDown()
{
    VQ::runLocalRenderQueue();
    delete context;
    context = nullptr;
}

} // namespace VQTest

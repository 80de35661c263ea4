// Test helpers of the graphics tests: a hidden GLFW window with a current
// OpenGL context and loaded entry points (needs a display: Xvfb in CI), pixel
// read-back, and the test assets folder.
#pragma once

#include "engine/graphics/GLFunctions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

struct GLFWwindow;

namespace VQTest {

// Points the graphics file reads at the build's assets folder.
void useTestAssets();

// A hidden window of the given size whose context is current on the calling
// thread, with the entry points loaded. Skips nothing: a missing display is a
// test failure, reported by ok() and the message.
class GLContext {
public:
    GLContext(int width = 128, int height = 128);
    ~GLContext();
    bool ok() const { return window_ != nullptr; }
    const std::string& problem() const { return problem_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    GLFWwindow* window_ = nullptr;
    std::string problem_;
    int width_;
    int height_;
};

// The RGBA bytes of one pixel of the bound framebuffer (x, y from the bottom left).
std::array<uint8_t, 4> readPixel(int x, int y);

// A gtest fixture owning one context per test, with the draw thread being
// the test thread and work posted to the draw thread run at once.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    GLContext* context = nullptr;
};

} // namespace VQTest

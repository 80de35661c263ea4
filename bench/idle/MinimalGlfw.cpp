// The floor the program is measured against: the least a GLFW program does to
// show a window at 60 frames a second. It opens an 800 x 600 window with
// GLFW's defaults, then clears colour and depth and swaps once every 1/60 s,
// sleeping until each frame is due and polling window events between frames.
// It writes
// "first frame drawn." to stderr after its first swap, and ends on a close
// request or after the number of seconds given as its first argument.
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    const double runSeconds = argc > 1 ? std::atof(argv[1]) : 3600.0;
    if (!glfwInit())
        return 1;
    GLFWwindow* window = glfwCreateWindow(800, 600, "minimal", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    const auto started = Clock::now();
    auto due = started;
    bool first = true;
    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        // Colour and depth, as any program that draws in 3-D clears them.
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glfwSwapBuffers(window);
        if (first) {
            std::fputs("first frame drawn.\n", stderr);
            first = false;
        }
        if (std::chrono::duration<double>(Clock::now() - started).count() > runSeconds)
            break;
        due += interval;
        std::this_thread::sleep_until(due);
    }
    glfwTerminate();
    return 0;
}

// The floor the program's start-up is measured against: the least a program
// can do to show the same window, open it and draw one frame. Prints
// "drawn" on standard error after the first buffer swap, then waits for
// SIGTERM (or ends after ten seconds).
#include <GLFW/glfw3.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main()
{
    if (!glfwInit())
        return 1;
    GLFWwindow* window = glfwCreateWindow(800, 600, "Trambeo", nullptr, nullptr);
    if (!window)
        return 1;
    glfwMakeContextCurrent(window);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    std::fprintf(stderr, "drawn\n");
    std::fflush(stderr);
    for (int i = 0; i < 1000; ++i) {
        glfwWaitEventsTimeout(0.01);
    }
    glfwTerminate();
    return 0;
}

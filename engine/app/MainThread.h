// The main thread: owns the window (through GLFW), starts the draw thread and
// the game, runs the main loop, and turns window events into calls on the
// game, the threads and the engines and input events into input records.
// Every operation and callback runs on the main thread.
#pragma once

#include "engine/app/RenderThread.h"
#include "engine/app/ShutdownWatch.h"
#include "engine/app/WindowSettings.h"

#include <memory>

struct GLFWwindow;

namespace VQ {

class MainThread : public RenderSurface {
public:
    MainThread() = default;
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;
    ~MainThread() override;

    // Opens the window from the settings; true when it is open. A GLFW that
    // cannot start is fatal, and so is a limit on the user's threads that
    // leaves no room for the GL driver's and the game's (ThreadHeadroom.h).
    bool initialise();
    // Starts the draw thread and the game, runs the main loop until the quit
    // flag is set or the game grants a close, shuts the engine down and
    // terminates GLFW. Fatal without a window.
    void run();

    // The GLFW callbacks.
    static void onGlfwError(int code, const char* description);
    static void onWindowClose(GLFWwindow* window);
    static void onWindowSize(GLFWwindow* window, int width, int height);
    static void onFramebufferSize(GLFWwindow* window, int width, int height);
    static void onWindowIconify(GLFWwindow* window, int iconified);
    static void onWindowFocus(GLFWwindow* window, int focused);
    static void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void onMouseButton(GLFWwindow* window, int button, int action, int mods);
    static void onCursorEnter(GLFWwindow* window, int entered);
    static void onCursorPos(GLFWwindow* window, double x, double y);
    static void onScroll(GLFWwindow* window, double offsetX, double offsetY);

    // RenderSurface, called on the draw thread.
    void makeContextCurrent() override;
    void loadGLEntryPoints() override;
    void releaseContext() override;
    void swapBuffers() override;

private:
    void switchWindowMode();
    void setIcon();
    // The stored windowed size, made safe for the primary monitor.
    WindowSize windowedSize();
    // Stops the draw thread and waits for it, under the watch when one runs.
    void stopDrawThread();

    GLFWwindow* window = nullptr;
    // The draw thread's view of the window, read by the draw thread while it
    // runs; set before it starts and cleared after it stopped.
    GLFWwindow* drawWindow = nullptr;
    // Made at start-up with the other threads, idle until a quit or a close
    // is decided (it counts only the waits it is told of); dropped when the
    // run is over. A close the game refuses makes it forget its waits.
    std::unique_ptr<ShutdownWatch> shutdownWatch;
};

// The draw thread object, its only owner. Main thread only: clearing it stops
// the draw thread and waits until it has stopped.
extern std::shared_ptr<RenderThread> currentRenderThread;

// The window icon's pixels as GLFW wants them: 8-bit RGBA. RGB input (three
// bytes a pixel) is expanded with opaque alpha; other channel counts give
// nothing. Exposed for tests.
std::vector<unsigned char> iconPixelsRGBA(const std::vector<unsigned char>& pixels, int width, int height, int channels);

} // namespace VQ

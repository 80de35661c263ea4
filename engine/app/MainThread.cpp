// The window, its callbacks and the main loop (GLFW 3.3). The only file of
// the core that calls GLFW; its X connection's loss is XDisplayLoss.cpp's.
#include "engine/app/MainThread.h"

#include "engine/app/Engine.h"
#include "engine/app/ThreadHeadroom.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/StartThread.h"
#include "engine/app/WindowSettings.h"
#include "engine/app/XDisplayLoss.h"
#include "engine/audio/SoundEngine.h"
#include "engine/platform/QuitSignals.h"
#include "engine/platform/UserThreads.h"

#include <GLFW/glfw3.h>

#include <mutex>
#include <optional>
#include <thread>

namespace VQ {
// The OpenGL entry-point loader of the graphics back end (declared here so
// that no OpenGL header enters the core).
void loadGLFunctions();
} // namespace VQ

namespace VQ {

std::shared_ptr<RenderThread> currentRenderThread;

namespace {
constexpr double frameInterval = 1.0 / 60.0;

// Whether a main loop is waiting for events, so that a wake-up may be posted.
// GLFW must not be asked before it starts or after it terminated; the mutex
// keeps a wake-up from another thread out of the termination.
std::mutex mainLoopMutex;
bool mainLoopRunning = false; // guarded by mainLoopMutex

void setMainLoopRunning(bool running)
{
    std::lock_guard lock(mainLoopMutex);
    mainLoopRunning = running;
}
} // namespace

void wakeMainLoop()
{
    std::lock_guard lock(mainLoopMutex);
    if (mainLoopRunning)
        glfwPostEmptyEvent();
}

MainThread::~MainThread() = default;

std::vector<unsigned char> iconPixelsRGBA(const std::vector<unsigned char>& pixels, int width, int height, int channels)
{
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (channels == 4 && pixels.size() >= count * 4)
        return std::vector<unsigned char>(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(count * 4));
    if (channels != 3 || pixels.size() < count * 3)
        return {};
    std::vector<unsigned char> rgba(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        rgba[i * 4 + 0] = pixels[i * 3 + 0];
        rgba[i * 4 + 1] = pixels[i * 3 + 1];
        rgba[i * 4 + 2] = pixels[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    return rgba;
}

bool MainThread::initialise()
{
    // A limit too tight for the GL driver's threads would hang the window's
    // creation without a word (ThreadHeadroom.h). Main thread: the renderer
    // counts the cores by this thread's affinity.
    const std::optional<std::string> rendererThreads = Platform::rendererThreadSetting();
    const std::string shortage = threadRoomShortage(Platform::userThreads(), Platform::usableCores(),
        rendererThreads ? rendererThreads->c_str() : nullptr);
    if (!shortage.empty())
        fatalError("%s", shortage.c_str());
    glfwSetErrorCallback(onGlfwError);
    // Before GLFW opens the display, so that no loss goes unhandled.
    installXDisplayLossHandler();
    if (!glfwInit())
        fatalError("GLFW failed to initialise.");
    // No window hints: the window and its context take GLFW's defaults.
    const std::string title = readWindowTitle();
    if (fullScreen.load()) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (mode)
            window = glfwCreateWindow(mode->width, mode->height, title.c_str(), monitor, nullptr);
    } else {
        const WindowSize size = windowedSize();
        window = glfwCreateWindow(size.width, size.height, title.c_str(), nullptr, nullptr);
    }
    if (!window) {
        logMessage(LogProblem, "GLFW: Failed to open window.");
        glfwTerminate();
        return false;
    }
    int openedWidth = 0;
    int openedHeight = 0;
    glfwGetWindowSize(window, &openedWidth, &openedHeight);
    logMessage(LogInfo, "MainThread: window open at %dx%d, %s.", openedWidth, openedHeight,
               fullScreen.load() ? "full screen" : "windowed");
    // Smaller, the layouts overlap; window managers keep to these limits.
    glfwSetWindowSizeLimits(window, smallestWindowWidth, smallestWindowHeight, GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwSetWindowUserPointer(window, this);
    setIcon();
    glfwSetWindowCloseCallback(window, onWindowClose);
    glfwSetWindowSizeCallback(window, onWindowSize);
    glfwSetFramebufferSizeCallback(window, onFramebufferSize);
    glfwSetWindowIconifyCallback(window, onWindowIconify);
    glfwSetWindowFocusCallback(window, onWindowFocus);
    glfwSetKeyCallback(window, onKey);
    glfwSetMouseButtonCallback(window, onMouseButton);
    glfwSetCursorEnterCallback(window, onCursorEnter);
    glfwSetCursorPosCallback(window, onCursorPos);
    glfwSetScrollCallback(window, onScroll);
    if (Game* game = Engine::instance().game.get())
        game->windowCreated(window);
    return true;
}

WindowSize MainThread::windowedSize()
{
    // GLFW asserts on negative sizes and the X server ends the program on
    // huge ones, so the stored size is checked against the primary monitor.
    int monitorWidth = 0;
    int monitorHeight = 0;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            monitorWidth = mode->width;
            monitorHeight = mode->height;
        }
    }
    return saneWindowSize(readWindowWidth(), readWindowHeight(), monitorWidth, monitorHeight);
}

void MainThread::setIcon()
{
    const std::string path = readWindowIconPath();
    if (path.empty())
        return;
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!decodeWindowIcon(path, pixels, width, height, channels))
        return;
    std::vector<unsigned char> rgba = iconPixelsRGBA(pixels, width, height, channels);
    if (rgba.empty())
        return;
    GLFWimage image{width, height, rgba.data()};
    glfwSetWindowIcon(window, 1, &image);
}

void MainThread::run()
{
    if (!window)
        fatalError("MainThread not initialised.");
    Engine& engine = Engine::instance();

    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    drawWindow = window;
    // The draw thread takes the context; this thread must not hold it.
    glfwMakeContextCurrent(nullptr);
    auto renderThread = std::make_shared<RenderThread>(*this, frameInterval, width, height);
    renderThread->start();
    currentRenderThread = std::move(renderThread);

    setMainLoopRunning(true);
    // A signal handler cannot wake the loop's wait; this thread can.
    std::thread signalWatch = startThread("the quit-signal watcher", [] {
        if (Platform::waitForQuitSignal())
            wakeMainLoop();
    });
    // Made now, idle until a quit, so that no thread is made after start-up.
    shutdownWatch = std::make_unique<ShutdownWatch>();
    engine.startGame();
    // From here on the loop below hears SIGTERM, SIGINT and SIGHUP; until now
    // they ended the start-up at once.
    Platform::setQuitSignalPhase(Platform::QuitSignalPhase::MainLoop);

    bool closeDecided = false;
    for (;;) {
        if (quitRequested.load()) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
            stopDrawThread();
            break;
        }
        if (fullScreenChangeRequested.exchange(false))
            switchWindowMode();
        // Blocks until a window event comes or another thread raises one of
        // the loop's flags (which posts an empty event).
        glfwWaitEvents();
        // SIGTERM, SIGINT and SIGHUP close the window, so the run ends the
        // way a close by the user ends it (the game is asked, then shutdown
        // runs).
        if (!closeDecided && Platform::quitSignalReceived() && !glfwWindowShouldClose(window)) {
            logMessage(LogInfo, "MainThread: quit signal %d received; closing the window.",
                       Platform::quitSignalNumber());
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        if (!closeDecided && glfwWindowShouldClose(window)) {
            closeDecided = true;
            Game* game = engine.game.get();
            if (!game || game->windowCloseRequested())
                break;
            shutdownWatch->forgetWaits();
            logMessage(LogProblem, "MainThread: the game refused to close; the window stays open until quit.");
        }
    }
    // From here on no wait for another thread may hold the end of the run:
    // the watch bounds them.
    Platform::cancelQuitSignalWait();
    signalWatch.join();
    setMainLoopRunning(false);
    // A close made without the close callback (the flag set directly) still
    // stops the draw thread before the engine shuts down.
    stopDrawThread();
    // The draw thread has ended and let its GL context go: the main thread
    // takes it over, so that what the shutdown releases (views, textures,
    // buffers) is torn down with a context, as on the draw thread.
    if (drawWindow) {
        glfwMakeContextCurrent(drawWindow);
        engine.takeOverDrawThread();
    }
    drawWindow = nullptr;
    window = nullptr;
    engine.shutdown(shutdownWatch.get());
    glfwTerminate();
    shutdownWatch.reset();
}

void MainThread::stopDrawThread()
{
    if (!shutdownWatch || !currentRenderThread) {
        currentRenderThread.reset();
        return;
    }
    shutdownWatch->waitingFor("the draw thread", currentRenderThread->getThreadId(), "a frame");
    currentRenderThread.reset();
    shutdownWatch->doneWaiting();
}

void MainThread::switchWindowMode()
{
    const bool wanted = fullScreen.load();
    const bool present = glfwGetWindowMonitor(window) != nullptr;
    if (wanted == present)
        return;
    if (wanted) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) {
            logMessage(LogProblem, "MainThread: no monitor to go full screen on; the window stays as it is.");
            return;
        }
        logMessage(LogInfo, "MainThread: switching to full screen at %dx%d.", mode->width, mode->height);
        glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, GLFW_DONT_CARE);
    } else {
        const WindowSize size = windowedSize();
        logMessage(LogInfo, "MainThread: switching to a %dx%d window.", size.width, size.height);
        glfwSetWindowMonitor(window, nullptr, 200, 200, size.width, size.height, GLFW_DONT_CARE);
    }
}

void MainThread::makeContextCurrent()
{
    glfwMakeContextCurrent(drawWindow);
}

void MainThread::loadGLEntryPoints()
{
    loadGLFunctions();
}

void MainThread::releaseContext()
{
    glfwMakeContextCurrent(nullptr);
}

void MainThread::swapBuffers()
{
    glfwSwapBuffers(drawWindow);
}

void MainThread::onGlfwError(int code, const char* description)
{
    logMessage(LogProblem, "GLFW Error (%d): %s", code, description ? description : "");
}

void MainThread::onWindowClose(GLFWwindow* closing)
{
    // The game is asked after this (and grants the close but for a refusal,
    // which makes the watch forget this wait).
    auto* self = static_cast<MainThread*>(glfwGetWindowUserPointer(closing));
    if (self != nullptr) {
        self->stopDrawThread();
    } else {
        currentRenderThread.reset();
    }
}

void MainThread::onWindowSize(GLFWwindow* window, int, int)
{
    // The draw thread resizes to the framebuffer size, read here because only
    // the main thread may ask GLFW for it.
    if (!currentRenderThread)
        return;
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    currentRenderThread->setFramebufferSize(width, height);
}

void MainThread::onFramebufferSize(GLFWwindow*, int width, int height)
{
    if (currentRenderThread)
        currentRenderThread->setFramebufferSize(width, height);
}

void MainThread::onWindowIconify(GLFWwindow*, int iconified)
{
    Engine& engine = Engine::instance();
    if (iconified) {
        if (engine.tickThread)
            engine.tickThread->pause();
        if (engine.game)
            engine.game->windowIconified();
        if (engine.soundEngine)
            engine.soundEngine->suspend();
        if (engine.graphicsEngine)
            engine.graphicsEngine->pause();
        logMessage(LogInfo, "MainThread: the window is minimised; the game is paused.");
    } else {
        if (engine.graphicsEngine)
            engine.graphicsEngine->resume();
        if (engine.soundEngine)
            engine.soundEngine->resume();
        if (engine.game)
            engine.game->windowRestored();
        if (engine.tickThread)
            engine.tickThread->resume();
        logMessage(LogInfo, "MainThread: the window is restored; the game goes on.");
    }
}

void MainThread::onWindowFocus(GLFWwindow*, int focused)
{
    if (Game* game = Engine::instance().game.get()) {
        if (focused)
            game->windowFocusGained();
        else
            game->windowFocusLost();
    }
}

void MainThread::onKey(GLFWwindow*, int key, int, int action, int)
{
    int state;
    switch (action) {
    case GLFW_PRESS: state = InputManager::keyPress; break;
    case GLFW_RELEASE: state = InputManager::keyRelease; break;
    case GLFW_REPEAT: state = InputManager::keyRepeat; break;
    default: return;
    }
    Engine::instance().inputManager.onKeyEvent(key, state);
}

void MainThread::onMouseButton(GLFWwindow* window, int button, int action, int)
{
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    const int pointer = pointerOfMouseButton(button);
    if (pointer < 0 || (action != GLFW_PRESS && action != GLFW_RELEASE))
        return;
    const int state = action == GLFW_PRESS ? InputManager::pointerPress : InputManager::pointerRelease;
    Engine::instance().inputManager.onPointerEvent(pointer, state, static_cast<float>(x), static_cast<float>(y));
}

void MainThread::onCursorEnter(GLFWwindow* window, int entered)
{
    if (!entered)
        return;
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    Engine::instance().inputManager.onPointerEvent(
        InputManager::pointerHover, InputManager::pointerMove, static_cast<float>(x), static_cast<float>(y));
}

void MainThread::onCursorPos(GLFWwindow*, double x, double y)
{
    Engine::instance().inputManager.onPointerEvent(
        InputManager::pointerHover, InputManager::pointerMove, static_cast<float>(x), static_cast<float>(y));
}

void MainThread::onScroll(GLFWwindow* window, double offsetX, double offsetY)
{
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    Engine::instance().inputManager.onScrollEvent(
        static_cast<float>(x), static_cast<float>(y), static_cast<float>(offsetX), static_cast<float>(offsetY));
}

} // namespace VQ

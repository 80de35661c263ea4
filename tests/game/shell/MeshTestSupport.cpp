// Helpers of the mesh, shader and sprite tests.
#include "MeshTestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/graphics/GLFunctions.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace MeshTest {
namespace {

// Guards problemLines, which observe appends to and lines() and the LoggedProblems constructor
// read or clear; each of the three takes this lock.
std::mutex linesMutex;
std::vector<std::string> problemLines;

// Keeps only lines logged at the VQ::LogProblem level and drops every other level without locking.
void observe(int level, const char* line)
{
    if (level != VQ::LogProblem) {
        return;
    }
    std::lock_guard<std::mutex> lock(linesMutex);
    problemLines.emplace_back(line);
}

// Holds only the latest GLFW error text, overwritten by each callback, so HiddenWindow can add it
// to its own problem message.
std::string glfwProblem;

void keepGlfwError(int code, const char* description)
{
    // A null description becomes an empty text, giving for example "GLFW error 65544: ".
    glfwProblem = "GLFW error " + std::to_string(code) + ": " + (description ? description : "");
}

} // namespace

void useBuiltAssets()
{
    VQ::preferencesFolder = VQ_TEST_BINARY_DIR "/no-preferences";
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
}

void useEmptyAssets()
{
    const std::string folder = VQ_TEST_BINARY_DIR "/empty-assets";
    // create_directories does not fail when the folder already exists, so repeated runs reuse it.
    std::filesystem::create_directories(folder);
    VQ::preferencesFolder = VQ_TEST_BINARY_DIR "/no-preferences";
    VQ::assetsFolder = folder;
}

// The list is cleared before observe is installed, so each watcher starts empty; all instances
// share one list and one observer slot.
LoggedProblems::LoggedProblems()
{
    {
        std::lock_guard<std::mutex> lock(linesMutex);
        problemLines.clear();
    }
    VQ::setLogObserver(observe);
}

LoggedProblems::~LoggedProblems() { VQ::setLogObserver(nullptr); }

// Returns a copy taken under the lock, so callers can iterate without holding it.
std::vector<std::string> LoggedProblems::lines() const
{
    std::lock_guard<std::mutex> lock(linesMutex);
    return problemLines;
}

// Matches substrings, so an empty text counts every line.
int LoggedProblems::count(const std::string& text) const
{
    int n = 0;
    for (const std::string& line : lines()) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

HiddenWindow::HiddenWindow(int width, int height)
{
    // Set before glfwInit so that an init failure's reason reaches glfwProblem.
    glfwSetErrorCallback(keepGlfwError);
    bool started = false;
    // The virtual display of a busy test run may refuse a connection briefly.
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        // At most 5 tries, each failure followed by a 200 ms sleep, so about one second of waiting
        // before giving up.
        started = glfwInit() == GLFW_TRUE;
        if (!started) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (!started) {
        problem = "glfwInit failed (no display? run under xvfb-run -a): " + glfwProblem;
        return;
    }
    // Resets hints left by earlier windows, then asks for a hidden window with a 24-bit depth
    // buffer for the depth-tested drawing.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    window = glfwCreateWindow(width, height, "meshes", nullptr, nullptr);
    if (window == nullptr) {
        problem = "glfwCreateWindow failed: " + glfwProblem;
        return;
    }
    // The context must be current before the lookups, since glfwGetProcAddress resolves entry
    // points for the current context.
    glfwMakeContextCurrent(window);
    const std::string missing = VQ::loadGLFunctionsWith(
        [](const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); });
    // A non-empty result becomes the problem, and the window is destroyed so ok() reports false.
    if (!missing.empty()) {
        problem = missing;
        glfwDestroyWindow(window);
        window = nullptr;
    }
}

HiddenWindow::~HiddenWindow()
{
    if (window != nullptr) {
        // Releases the context from this thread before its window goes; GLFW itself is not
        // terminated.
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window);
    }
}

} // namespace MeshTest

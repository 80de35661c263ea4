// Shared helpers of the mesh, shader and sprite tests: the build's assets
// folder, a watcher of logged problems, and a hidden window with a current
// OpenGL context for the tests that draw.
#pragma once

#include <string>
#include <vector>

struct GLFWwindow;

namespace MeshTest {

// Points file reads at the build's assets folder (no preferences folder).
void useBuiltAssets();
// Points file reads at an empty folder of the test's own.
void useEmptyAssets();

// Collects the level-3 lines logged while it lives.
class LoggedProblems {
public:
    LoggedProblems();
    ~LoggedProblems();
    LoggedProblems(const LoggedProblems&) = delete;
    LoggedProblems& operator=(const LoggedProblems&) = delete;
    std::vector<std::string> lines() const;
    // How many lines contain the text.
    int count(const std::string& text) const;
};

// A hidden window whose context is current on the calling thread, with the
// GL entry points loaded; `problem` says why when ok() is false.
class HiddenWindow {
public:
    HiddenWindow(int width, int height);
    ~HiddenWindow();
    bool ok() const { return window != nullptr; }
    std::string problem;

private:
    GLFWwindow* window = nullptr;
};

} // namespace MeshTest

// Helpers of the UI tests: XML nodes and layout rules built in code, mouse
// inputs, the tests' own layout files, and application services that tests
// can point at a game and a graphics engine of their own.
#pragma once

#include "engine/core/AppServices.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Game.h"
#include "engine/core/Input.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/TextureLibrary.h"

#include "engine/ui/UIStack.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace VQ {
class GraphicsEngine;
}

namespace VQTest {

// A node with attributes (an attribute given as nullptr text is present and empty).
std::shared_ptr<VQ::XMLNode> node(
    const std::string& name, std::initializer_list<std::pair<const char*, const char*>> attributes = {});

// Makes the assets folder the tests' data folder (tests/engine/ui/data) and
// the preferences folder one that does not exist.
void useUITestData();
// Writes a layout file into a fresh folder under the build tree and makes it
// the preferences folder (looked in before the assets folder); returns the
// file's relative path.
std::string writeLayout(const std::string& name, const std::string& text);

// Writes an RGBA PNG of w x h pixels, every pixel the given colour, into the
// folder writeLayout uses; returns the relative path.
std::string writePNG(const std::string& name, int w, int h, std::array<unsigned char, 4> rgba);
// The same with a pixel function (x, y from the top-left of the file).
std::string writePNG(const std::string& name, int w, int h,
    const std::function<std::array<unsigned char, 4>(int, int)>& pixel);

// A left-button (or other) mouse input at (x, y) in pixels.
std::shared_ptr<VQ::MouseInput> mouseAt(float x, float y, int button = 0);

// Services with a settable scale, game and graphics engine, and a texture
// library of their own, installed while they live as the engine installs its.
class TestServices : public VQ::AppServices {
public:
    TestServices();
    ~TestServices() override;
    VQ::Game* runningGame() override { return game; }
    VQ::EventDispatcher& eventQueues() override { return dispatcher; }
    float displayScale() override { return scale; }
    float framebufferHeight() override { return 0.0f; }
    VQ::GraphicsEngine* graphics() override { return graphicsEngine; }

    VQ::Game* game = nullptr;
    VQ::GraphicsEngine* graphicsEngine = nullptr;
    float scale = 1.0f;
    VQ::EventDispatcher dispatcher;
    VQ::TextureLibrary textures;

private:
    VQ::TextureLibrary* replacedTextures = nullptr;
};

// A view manager that only runs the UI stack.
class StackOnlyViewManager : public VQ::ViewManager {
public:
    void update(double dt) override { uiStack->update(dt); }
    void draw() override { uiStack->draw(); }
    void handleInput(VQ::Input& input) override { uiStack->handleInput(input); }
};

// A game with a view manager and a shader look-up of the test's choosing.
class TestGame : public VQ::Game {
public:
    void initialise() override {}
    void update(double dt) override { views.update(dt); }
    void draw() override { views.draw(); }
    void tick(double) override {}
    VQ::ViewManager* getViewManager() override { return &views; }
    std::shared_ptr<VQ::Shader> getShader(const std::string& key) override { return shaders ? shaders(key) : nullptr; }

    StackOnlyViewManager views;
    std::function<std::shared_ptr<VQ::Shader>(const std::string&)> shaders;
};

} // namespace VQTest

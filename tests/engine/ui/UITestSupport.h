// Helpers of the UI tests: XML nodes and layout rules built in code, mouse
// inputs, the tests' own layout files, and application services that tests
// can point at a game and a graphics engine of their own.
#pragma once

#include "engine/core/AppServices.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Input.h"
#include "engine/core/XMLNode.h"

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
// Writes a layout file into a fresh folder under the build tree and points
// the assets folder at it; returns the file's relative path.
std::string writeLayout(const std::string& name, const std::string& text);

// A left-button (or other) mouse input at (x, y) in pixels.
std::shared_ptr<VQ::MouseInput> mouseAt(float x, float y, int button = 0);

// Services with a settable scale, game and graphics engine.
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
};

} // namespace VQTest

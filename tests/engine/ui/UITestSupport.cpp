// Helpers of the UI tests.
#include "UITestSupport.h"

#include "engine/core/Files.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>

namespace VQTest {

std::shared_ptr<VQ::XMLNode> node(
    const std::string& name, std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    auto n = std::make_shared<VQ::XMLNode>();
    n->name = name;
    for (const auto& [key, value] : attributes)
        n->attributes[key] = value ? value : "";
    return n;
}

void useUITestData()
{
    VQ::assetsFolder = VQ_TEST_SOURCE_DIR "/tests/engine/ui/data";
    VQ::preferencesFolder = VQ_TEST_BINARY_DIR "/no-preferences";
}

std::string writeLayout(const std::string& name, const std::string& text)
{
    static const std::string folder = [] {
        std::string f = VQ_TEST_BINARY_DIR "/ui-test-layouts/" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        std::filesystem::create_directories(f);
        return f;
    }();
    VQ::assetsFolder = folder;
    VQ::preferencesFolder = VQ_TEST_BINARY_DIR "/no-preferences";
    std::ofstream(folder + "/" + name) << text;
    return name;
}

std::shared_ptr<VQ::MouseInput> mouseAt(float x, float y, int button)
{
    auto input = std::make_shared<VQ::MouseInput>(button, VQ::Vec2{x, y});
    input->setPosition(x, y);
    return input;
}

TestServices::TestServices() { VQ::installAppServices(this); }

TestServices::~TestServices() { VQ::installAppServices(nullptr); }

} // namespace VQTest

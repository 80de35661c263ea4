// Helpers of the UI tests.
#include "UITestSupport.h"

#include "engine/core/Files.h"

#include <png.h>

#include <atomic>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <chrono>

namespace VQTest {

// Each call builds a new node, so tests can change one without touching another. An attribute
// given as nullptr is stored as an empty string, so it still counts as present.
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
    // The paths are joined from the build macros at compile time. The preferences folder is never
    // created, so every look-up falls through to the assets folder.
    VQ::assetsFolder = VQ_TEST_SOURCE_DIR "/tests/engine/ui/data";
    VQ::preferencesFolder = VQ_TEST_BINARY_DIR "/no-preferences";
}

namespace {
const std::string& layoutFolder()
{
    // The lambda runs once per process. Every layout and PNG of a run lands in the same folder.
    // The steady-clock tick count in its name gives each run a new folder, so files from an
    // earlier run are never read.
    static const std::string folder = [] {
        std::string f = VQ_TEST_BINARY_DIR "/ui-test-layouts/" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}
} // namespace

std::string writeLayout(const std::string& name, const std::string& text)
{
    const std::string& folder = layoutFolder();
    // Each write points the preferences folder here again. A later useUITestData call would point
    // it away from these files.
    VQ::preferencesFolder = folder;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the name is returned.
    std::ofstream(folder + "/" + name) << text;
    return name;
}

std::string writePNG(const std::string& name, int w, int h, std::array<unsigned char, 4> rgba)
{
    return writePNG(name, w, h, [rgba](int, int) { return rgba; });
}

std::string writePNG(
    const std::string& name, int w, int h, const std::function<std::array<unsigned char, 4>(int, int)>& pixel)
{
    const std::string& folder = layoutFolder();
    VQ::preferencesFolder = folder;
    // The name may include subfolders, as in "gl/nine.png", and they must exist before libpng
    // opens the file.
    std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
    png_image image;
    // The simplified libpng API needs the structure zeroed, with only the version and the image
    // fields set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    // The pixels are stored row by row from the top, four bytes each. For example, at w = 32,
    // pixel (3, 1) starts at byte (1 * 32 + 3) * 4 = 140.
    std::vector<unsigned char> pixels(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto p = pixel(x, y);
            std::memcpy(&pixels[static_cast<size_t>((y * w + x) * 4)], p.data(), 4);
        }
    }
    // A row stride of 0 lets libpng work out the stride from the width and the RGBA format.
    png_image_write_to_file(&image, (folder + "/" + name).c_str(), 0, pixels.data(), 0, nullptr);
    return name;
}

std::shared_ptr<VQ::MouseInput> mouseAt(float x, float y, int button)
{
    auto input = std::make_shared<VQ::MouseInput>(button, VQ::Vec2{x, y});
    input->setPosition(x, y);
    return input;
}

// Members are built in the order they are declared, so textures exists before its address is
// installed. The library it replaces is kept so the destructor can put it back.
TestServices::TestServices() : replacedTextures(VQ::installTextureLibrary(&textures))
{
    VQ::installAppServices(this);
}

TestServices::~TestServices()
{
    // Services are cleared rather than restored, so a TestServices object should not outlive
    // another one created after it.
    VQ::installAppServices(nullptr);
    VQ::installTextureLibrary(replacedTextures);
}

} // namespace VQTest

// Shared set-up of the text tests: a font library with FreeType started and
// its own IO engine, the build's assets folder, and a display scale override.
#pragma once

#include "engine/core/AppServices.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/IOEngine.h"
#include "engine/text/Font.h"
#include "engine/text/FontLibrary.h"

#include <memory>
#include <string>

namespace TextTest {

constexpr const char* sansPath = "fonts/LibraSans/LibraSans.otf";
constexpr const char* slabPath = "fonts/Slapa/Slapa.otf";

// The font library of the tests, made once per process: FreeType started,
// the shipped fonts loaded by the IO engine and waited for.
struct Fonts {
    std::shared_ptr<VQ::IOEngine> io;
    std::unique_ptr<VQ::FontLibrary> library;
    std::shared_ptr<VQ::Font> sans;
    std::shared_ptr<VQ::Font> slab;
};
Fonts& fonts();

// The file of a shipped font in the build's assets folder.
std::string assetPath(const char* relative);

// Answers the display scale the test asks for while it lives.
class ScaleOverride final : public VQ::AppServices {
public:
    explicit ScaleOverride(float scale);
    ~ScaleOverride() override;
    VQ::Game* runningGame() override { return nullptr; }
    VQ::EventDispatcher& eventQueues() override { return dispatcher; }
    float displayScale() override { return scale; }
    float framebufferHeight() override { return 0.0f; }

private:
    float scale;
    VQ::EventDispatcher dispatcher;
    VQ::AppServices* previous;
};

// Code points of a UTF-8 text.
std::vector<uint32_t> u32(const std::string& utf8);

} // namespace TextTest

// Shared set-up of the text tests; see TextTestSupport.h.
#include "TextTestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/IOEngine.h"
#include "engine/core/Unicode.h"

#include <gtest/gtest.h>

#include <chrono>

namespace TextTest {

Fonts& fonts()
{
    static Fonts* made = [] {
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        auto* f = new Fonts;
        f->io = std::make_shared<VQ::IOEngine>();
        f->library = std::make_unique<VQ::FontLibrary>();
        f->library->initialiseFreeType();
        f->library->setIOEngine(f->io);
        f->sans = f->library->load("LibraSans", sansPath);
        f->slab = f->library->load("Slapa", slabPath);
        // Both loads end before any test does: a process that exits while
        // the IO thread still reads the assets folder's path races its exit.
        for (const auto& font : {f->sans, f->slab})
            if (auto loading = std::dynamic_pointer_cast<VQ::IOObject>(font))
                loading->waitUntilDone(std::chrono::seconds(30));
        return f;
    }();
    return *made;
}

std::string assetPath(const char* relative)
{
    return std::string(VQ_TEST_ASSETS_DIR) + "/" + relative;
}

ScaleOverride::ScaleOverride(float s) : scale(s), previous(VQ::appServices())
{
    VQ::installAppServices(this);
}

ScaleOverride::~ScaleOverride()
{
    VQ::installAppServices(previous);
}

std::vector<uint32_t> u32(const std::string& utf8)
{
    return VQ::Unicode::utf8ToUtf32(utf8);
}

} // namespace TextTest

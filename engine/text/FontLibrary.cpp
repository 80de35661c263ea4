// The font library: FreeType's start and end and the fonts by name.
#include "engine/text/FontLibrary.h"

#include "engine/core/Log.h"
#include "engine/text/FreeTypeLibrary.h"
#include "engine/text/OTFFont.h"

#include <atomic>

namespace VQ {

namespace {
// Holds the pointer without owning it, so whoever installs a library must keep it alive while any
// thread may still call currentFontLibrary.
std::atomic<FontLibrary*> installed {nullptr};
} // namespace

FontLibrary* currentFontLibrary()
{
    return installed.load();
}

void installFontLibrary(FontLibrary* library)
{
    installed.store(library);
}

FontLibrary::FontLibrary() = default;

FontLibrary::~FontLibrary()
{
    release();
}

void FontLibrary::initialiseFreeType()
{
    // Checked first so a second call cannot swap the handle that loaded faces share.
    if (freeType)
        fatalError("Already initialised");
    auto ft = std::make_shared<FreeTypeLibrary>();
    const FT_Error error = FT_Init_FreeType(&ft->library);
    if (error != 0)
        fatalError("FontLibrary: FreeType failed to start (error %d)", static_cast<int>(error));
    // Stored only after FT_Init_FreeType succeeded, so getFreeType never hands out an unstarted
    // handle.
    freeType = std::move(ft);
}

void FontLibrary::setIOEngine(const std::weak_ptr<IOEngine>& io)
{
    ioEngine = io;
}

std::shared_ptr<Font> FontLibrary::load(const std::string& name, const std::string& path)
{
    std::shared_ptr<OTFFont> font = OTFFont::create(path, *this);
    if (!font)
        return nullptr;
    // Assigning through operator[] replaces a font of the same name; the old one lives on wherever
    // else it is held.
    fonts[name] = font;
    return font;
}

std::shared_ptr<Font> FontLibrary::find(const std::string& name) const
{
    auto found = fonts.find(name);
    return found == fonts.end() ? nullptr : found->second;
}

void FontLibrary::release()
{
    // Fonts go first, so their references drop before this one; FT_Done_FreeType runs when the
    // last holder lets go.
    fonts.clear();
    freeType.reset();
}

} // namespace VQ

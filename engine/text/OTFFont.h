// A font file (OpenType or TrueType) read whole into memory, opened with
// FreeType, shaped with HarfBuzz and rasterised with FreeType, optionally
// stroked. Loaded on the IO thread; every operation first waits for the load
// (up to loadTimeout) and stops with a message naming the file when it failed.
#pragma once

#include "engine/core/IOEngine.h"
#include "engine/text/Font.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

struct FT_FaceRec_;
struct hb_font_t;
struct hb_buffer_t;

namespace VQ {

class FontLibrary;
struct FreeTypeLibrary;

class OTFFont final : public Font, public IOObject {
public:
    // How long an operation waits for the IO thread to load the font.
    static constexpr std::chrono::milliseconds loadTimeout {10000};

    // Makes the font (not loaded) and queues it on the library's IO engine,
    // which holds it weakly. Empty (with a logged message) when the library
    // has no FreeType or no IO engine. The first form uses the installed
    // library. Any thread.
    static std::shared_ptr<OTFFont> create(const std::string& path);
    static std::shared_ptr<OTFFont> create(const std::string& path, FontLibrary& library);

    OTFFont(std::string path, std::shared_ptr<FreeTypeLibrary> freeType);
    // Frees the HarfBuzz objects and the face (under the FreeType mutex).
    ~OTFFont() override;

    // IO thread: reads the file and opens the face, the HarfBuzz font and
    // buffer, under the render mutex. False when the file cannot be opened or
    // is not a font.
    bool load() override;

    float getLineHeight(const TextSettings& settings, bool logical) override;
    std::vector<ShapedGlyph> shape(const uint32_t* codepoints, int64_t count, const TextSettings& settings) override;
    GlyphImage renderGlyph(uint32_t glyph, const TextSettings& settings) override;
    OutlineAtlas renderGlyphs(const std::vector<ShapedGlyph>& glyphs, const TextSettings& settings) override;
    std::vector<std::shared_ptr<const GlyphImage>> outlineImages(const std::vector<ShapedGlyph>& glyphs,
        const TextSettings& settings) override;

    const std::string& getPath() const { return path; }
    // How many glyphs were stroked so far (tests). Any thread.
    uint64_t getStrokeCount() const { return strokeCount.load(); }

    // The pixel size of a logical size at a display scale: floor(size x scale).
    static int32_t pixelSize(int32_t size, float displayScale);

private:
    // Waits for the load; fatal when it failed or did not finish in time.
    void waitLoaded();
    // Caller holds renderMutex. Sets the HarfBuzz scale and the FreeType size
    // for floor(size x display scale) pixels; false when FreeType refused.
    bool setPixelSizeLocked(int32_t size);
    // Caller holds renderMutex (and the FreeType mutex when stroking).
    GlyphImage rasteriseLocked(uint32_t glyph, void* stroker);

    std::string path;
    std::shared_ptr<FreeTypeLibrary> freeType;
    std::vector<uint8_t> bytes; // the face reads from it while it lives
    FT_FaceRec_* face = nullptr;
    hb_font_t* hbFont = nullptr;
    hb_buffer_t* hbBuffer = nullptr;
    int32_t currentPixelSize = -1;
    std::mutex renderMutex; // guards face, hbFont, hbBuffer, currentPixelSize, outlineCache
    // Stroked images by (font size, outline width, glyph): measuring outlined
    // text again does not stroke again.
    std::map<std::tuple<int32_t, int32_t, uint32_t>, std::shared_ptr<const GlyphImage>> outlineCache;
    std::atomic<uint64_t> strokeCount {0};
};

} // namespace VQ

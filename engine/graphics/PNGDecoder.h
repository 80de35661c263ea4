// PNG decoding with libpng into 8-bit RGB or RGBA rows, top row first.
// Decodes on the calling thread; no GL. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VQ {

// Largest image decodePNG accepts, per side and in bytes of decoded pixels.
constexpr uint32_t MaxPNGSide = 16384;
constexpr uint64_t MaxPNGBytes = 128ull * 1024 * 1024;
// Largest allocation libpng may make for one chunk (palettes, profiles, text).
constexpr uint64_t MaxPNGChunkBytes = 8ull * 1024 * 1024;

// A byte source for the decoder: read(buffer, count) returns the bytes read.
class PNGByteSource {
public:
    virtual ~PNGByteSource() = default;
    virtual size_t read(void* buffer, size_t count) = 0;
};

// Decodes a PNG from a byte source. 16-bit channels are stripped to 8 bits,
// grey is expanded to RGB, palettes to RGB with transparency as alpha.
// Outputs the width, height and colour type as far as the header was read and
// channels 3 or 4. On any failure (bad signature, libpng error, short data,
// image above the size caps) the pixels are cleared, false is returned and
// `problem` (when given) says what is wrong.
bool decodePNG(PNGByteSource& source, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
    uint32_t& colourType, uint32_t& channels, std::string* problem = nullptr);

// The same over bytes in memory; data whose chunk headers claim more bytes
// than there are fails before libpng sees it.
bool decodePNG(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, uint32_t& width,
    uint32_t& height, uint32_t& colourType, uint32_t& channels, std::string* problem = nullptr);

// The same over an asset or preferences file, opened with the engine's file
// access; a file that does not open fails like bad data.
bool decodePNG(const std::string& path, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
    uint32_t& colourType, uint32_t& channels, std::string* problem = nullptr);

} // namespace VQ

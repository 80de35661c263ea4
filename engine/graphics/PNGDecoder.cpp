// PNG decoding through libpng with a custom read function. libpng reports
// errors by longjmp back into decodeWithLibpng, so that function keeps no
// object with a destructor alive across the png calls.
#include "engine/graphics/PNGDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace VQ {

namespace {

void readCallback(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PNGByteSource*>(png_get_io_ptr(png));
    if (source->read(out, count) < count) {
        png_error(png, "the file ends early");
    }
}

// libpng's message goes to the error pointer (a char buffer) when there is one.
constexpr size_t ErrorTextSize = 128;

void errorCallback(png_structp png, png_const_charp message)
{
    if (auto* text = static_cast<char*>(png_get_error_ptr(png))) {
        std::strncpy(text, message != nullptr ? message : "", ErrorTextSize - 1);
        text[ErrorTextSize - 1] = '\0';
    }
    png_longjmp(png, 1);
}

void warningCallback(png_structp, png_const_charp) {}

// Everything between png_create_read_struct and png_destroy_read_struct.
// Returns false on any libpng error; `pixels` may then hold partial data,
// which the caller clears.
bool decodeWithLibpng(PNGByteSource& source, std::vector<uint8_t>& pixels, uint32_t& width,
    uint32_t& height, uint32_t& colourType, uint32_t& channels, char* errorText)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, errorText, errorCallback, warningCallback);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Row pointers are kept in plain memory owned here, freed on both paths.
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_free(png, rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, MaxPNGSide, MaxPNGSide);
    // Ancillary chunks are never needed: unknown ones are skipped without
    // being cached, and no single chunk may make libpng allocate much, so a
    // chunk header claiming hundreds of megabytes cannot exhaust memory.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_chunk_malloc_max(png, MaxPNGChunkBytes);
#ifdef VQ_FUZZING
    // A fuzzer's mutations would almost all fail the checksums and never
    // reach the decoder behind them; in fuzz builds the checksums are ignored.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
    png_set_read_fn(png, &source, readCallback);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    int type = png_get_color_type(png, info);
    colourType = static_cast<uint32_t>(type);

    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        colourType = PNG_COLOR_TYPE_RGB;
    }
    if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const uint64_t rowBytes = png_get_rowbytes(png, info);
    if (width == 0 || height == 0 || rowBytes % width != 0) {
        png_error(png, "unexpected row size");
    }
    channels = static_cast<uint32_t>(rowBytes / width);
    if (channels != 3 && channels != 4) {
        png_error(png, "unexpected channel count");
    }
    const uint64_t total = rowBytes * static_cast<uint64_t>(height);
    if (total > MaxPNGBytes) {
        png_error(png, "image too large");
    }
    pixels.resize(static_cast<size_t>(total));
    rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * height));
    for (uint32_t i = 0; i < height; ++i) {
        rows[i] = pixels.data() + static_cast<size_t>(i) * rowBytes;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_free(png, rows);
    rows = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

class MemorySource : public PNGByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t read(void* buffer, size_t count) override
    {
        const size_t n = count < size_ - offset_ ? count : size_ - offset_;
        if (n > 0) {
            std::memcpy(buffer, data_ + offset_, n);
        }
        offset_ += n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

} // namespace

bool decodePNG(PNGByteSource& source, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
    uint32_t& colourType, uint32_t& channels, std::string* problem)
{
    pixels.clear();
    width = 0;
    height = 0;
    colourType = 0;
    channels = 0;
    uint8_t signature[8];
    if (source.read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        if (problem != nullptr)
            *problem = "not a PNG file (no PNG signature)";
        return false;
    }
    char errorText[ErrorTextSize] = "libpng could not start";
    if (!decodeWithLibpng(source, pixels, width, height, colourType, channels, errorText)) {
        pixels.clear();
        pixels.shrink_to_fit();
        if (problem != nullptr)
            *problem = std::string("damaged PNG: ") + errorText;
        return false;
    }
    return true;
}

namespace {

// Whether every chunk header claims no more bytes than the data holds. libpng
// allocates some chunks' buffers by their claimed length before reading
// them, so a few bytes claiming gigabytes would otherwise cost gigabytes.
bool chunkLengthsFit(const uint8_t* data, size_t size)
{
    size_t offset = 8;
    while (offset + 8 <= size) {
        const uint64_t length = (uint64_t(data[offset]) << 24) | (uint64_t(data[offset + 1]) << 16) |
                                (uint64_t(data[offset + 2]) << 8) | uint64_t(data[offset + 3]);
        if (length + 12 > size - offset) {
            return false;
        }
        if (std::memcmp(data + offset + 4, "IEND", 4) == 0) {
            return true;
        }
        offset += static_cast<size_t>(length) + 12;
    }
    return true; // a truncated tail fails inside libpng as short data
}

} // namespace

bool decodePNG(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, uint32_t& width,
    uint32_t& height, uint32_t& colourType, uint32_t& channels, std::string* problem)
{
    if (data != nullptr && size >= 8 && !chunkLengthsFit(data, size)) {
        pixels.clear();
        width = height = colourType = channels = 0;
        if (problem != nullptr)
            *problem = "damaged PNG: a chunk claims more bytes than the file holds";
        return false;
    }
    MemorySource source(data, data == nullptr ? 0 : size);
    return decodePNG(source, pixels, width, height, colourType, channels, problem);
}

} // namespace VQ

#include "engine/graphics/GraphicsFiles.h"

namespace VQ {

bool decodePNG(const std::string& path, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
    uint32_t& colourType, uint32_t& channels, std::string* problem)
{
    std::vector<uint8_t> bytes;
    if (readGraphicsFile(path, bytes) == GraphicsFileResult::NotOpened) {
        pixels.clear();
        width = height = colourType = channels = 0;
        if (problem != nullptr)
            *problem = "the file does not open";
        return false;
    }
    // A short read leaves fewer bytes than the file claims; libpng then
    // meets the end of the data and the decode fails cleanly.
    return decodePNG(bytes.data(), bytes.size(), pixels, width, height, colourType, channels, problem);
}

} // namespace VQ

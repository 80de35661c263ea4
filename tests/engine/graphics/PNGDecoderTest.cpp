// PNG decoding checked against libpng's own simplified reader, over images
// that libpng's simplified writer made; and the failure paths.
#include "engine/graphics/PNGDecoder.h"

#include "GLTestContext.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

// Encodes `pixels` (in the layout of `format`) with libpng.
std::vector<uint8_t> encode(uint32_t width, uint32_t height, uint32_t format, const void* pixels,
    const void* colourmap = nullptr)
{
    // Every field not set below, including the opaque pointer and the flags, starts at zero.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    // Palette cases pass a four-entry map, and their sources hold only the indices 0 to 3.
    if (colourmap != nullptr) {
        image.colormap_entries = 4;
    }
    png_alloc_size_t size = 0;
    // The first call has no buffer, so it only reports the needed size; the second call writes
    // into a buffer of that size and may report fewer bytes, which is why the vector is resized
    // afterwards. A zero row stride means the rows are packed.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colourmap));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colourmap));
    bytes.resize(size);
    return bytes;
}

// libpng's simplified reader: the pixels as 8-bit RGB or RGBA.
std::vector<uint8_t> oracle(const std::vector<uint8_t>& bytes, bool alpha)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // The header is read first so that the output format can be chosen before the pixels are
    // decoded.
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE uses the format just set, so the buffer holds width x height x 3 or 4 bytes.
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr));
    return out;
}

// One kind of image: the libpng write format, whether it needs a palette, and the channel count
// the decoder must report.
struct DecodeCase {
    const char* name;
    uint32_t format;
    bool colourmap;
    uint32_t channels;
};

TEST(DecodePNG, MatchesLibpngForEveryKindOfImage)
{
    // Grey is expected with three channels and grey-alpha with four, so the decoder must widen
    // grey to RGB.
    const DecodeCase cases[] = {
        {"rgb", PNG_FORMAT_RGB, false, 3},
        {"rgba", PNG_FORMAT_RGBA, false, 4},
        {"grey", PNG_FORMAT_GRAY, false, 3},
        {"grey-alpha", PNG_FORMAT_GA, false, 4},
        {"16-bit rgb", PNG_FORMAT_LINEAR_RGB, false, 3},
        {"palette without transparency", PNG_FORMAT_RGB_COLORMAP, true, 3},
        {"palette with transparency", PNG_FORMAT_RGBA_COLORMAP, true, 4},
    };
    const uint32_t w = 7;
    const uint32_t h = 5;
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Linear formats hold 16-bit components of two bytes each, and palette images hold one
        // index byte per pixel.
        const uint32_t componentBytes = (c.format & PNG_FORMAT_FLAG_LINEAR) ? 2 : 1;
        const uint32_t components = c.colourmap ? 1 : PNG_IMAGE_SAMPLE_CHANNELS(c.format);
        std::vector<uint8_t> source(w * h * components * componentBytes);
        for (size_t i = 0; i < source.size(); ++i) {
            // Palette sources cycle through the indices 0 to 3. The other sources get i * 37 + 11
            // wrapped to 8 bits (11, 48, 85, ...), so neighbouring samples differ.
            source[i] = static_cast<uint8_t>(c.colourmap ? (i % 4) : (i * 37 + 11));
        }
        const uint8_t map[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255};
        const std::vector<uint8_t> png = encode(w, h, c.format, source.data(), c.colourmap ? map : nullptr);

        std::vector<uint8_t> pixels;
        uint32_t width = 0, height = 0, type = 0, channels = 0;
        // The type output is filled but not checked here.
        ASSERT_TRUE(VQ::decodePNG(png.data(), png.size(), pixels, width, height, type, channels));
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        EXPECT_EQ(channels, c.channels);
        if (c.format & PNG_FORMAT_FLAG_LINEAR) {
            // libpng's simplified reader converts linear 16-bit data to sRGB;
            // the decoder strips the low byte. Compare with the high bytes.
            ASSERT_EQ(pixels.size(), size_t(w * h * 3));
            for (size_t i = 0; i < pixels.size(); ++i) {
                // The 16-bit samples are read in the machine's byte order, the same way libpng
                // took them from this buffer.
                const uint16_t v = reinterpret_cast<const uint16_t*>(source.data())[i];
                EXPECT_NEAR(pixels[i], v >> 8, 1) << i;
            }
        } else {
            // The oracle is asked for RGBA exactly when the decoder should report four channels.
            EXPECT_EQ(pixels, oracle(png, c.channels == 4));
        }
    }
}

TEST(DecodePNG, RowZeroIsTheTopOfTheImage)
{
    const uint8_t rgb[2 * 3] = {10, 20, 30, 200, 210, 220}; // 1 x 2: top, then bottom
    const std::vector<uint8_t> png = encode(1, 2, PNG_FORMAT_RGB, rgb);
    std::vector<uint8_t> pixels;
    uint32_t width, height, type, channels;
    ASSERT_TRUE(VQ::decodePNG(png.data(), png.size(), pixels, width, height, type, channels));
    // Equality with the source order shows that the first output row is the first row stored in
    // the file, with no flip.
    EXPECT_EQ(pixels, std::vector<uint8_t>(rgb, rgb + 6));
}

TEST(DecodePNG, FailuresLeaveNoPixels)
{
    const uint8_t rgba[4 * 4 * 4] = {};
    // An all-zero 4 x 4 RGBA image; each broken input below is a cut or patched copy of it.
    const std::vector<uint8_t> good = encode(4, 4, PNG_FORMAT_RGBA, rgba);
    struct Broken {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Broken> cases;
    cases.push_back({"empty", {}});
    // Exactly the 8 signature bytes, with no IHDR chunk after them.
    cases.push_back({"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
    // This input has the same length as the good file, but every byte is 0x89.
    cases.push_back({"wrong signature", std::vector<uint8_t>(good.size(), 0x89)});
    // The file is laid out as a signature (bytes 0-7), the IHDR length (8-11), its type (12-15),
    // its data (16-28) and its CRC (29-32). So a cut at 16 ends just after the chunk type, and a
    // cut at 33 ends just after the IHDR CRC.
    for (size_t cut : {16ul, 33ul, good.size() / 2, good.size() - 13}) {
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    }
    std::vector<uint8_t> badCrc = good;
    // Offset 29 is the first byte of the IHDR CRC.
    badCrc[29] ^= 0xFF; // inside the IHDR chunk's CRC
    cases.push_back({"corrupt header", badCrc});
    std::vector<uint8_t> huge = good;
    // Claim 20000 x 20000 in the header (and fix its CRC so only the cap rejects it).
    const uint8_t side[4] = {0, 0, 0x4E, 0x20};
    std::memcpy(&huge[16], side, 4);
    std::memcpy(&huge[20], side, 4);
    // The CRC covers the chunk type and data, 4 + 13 = 17 bytes from offset 12, and is stored
    // big-endian.
    const uint32_t crc = crc32(crc32(0, nullptr, 0), &huge[12], 17);
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(&huge[29], crcBytes, 4);
    cases.push_back({"above the size cap", huge});
    std::vector<uint8_t> claims = good;
    const uint8_t twoGigabytes[4] = {0x7C, 0, 0, 0};
    // Offset 33 is the length field of the chunk that follows IHDR.
    std::memcpy(&claims[33], twoGigabytes, 4); // the chunk after IHDR claims 2 GB
    cases.push_back({"a chunk longer than the data", claims});

    for (const Broken& c : cases) {
        // The output is pre-filled with 99 bytes so the check below shows that a failure clears it
        // rather than leaving it untouched.
        std::vector<uint8_t> pixels(99, 1);
        uint32_t width, height, type, channels;
        EXPECT_FALSE(VQ::decodePNG(c.bytes.data(), c.bytes.size(), pixels, width, height, type, channels))
            << c.name << " " << c.bytes.size();
        EXPECT_TRUE(pixels.empty()) << c.name;
    }
}

TEST(DecodePNG, FromAFile)
{
    VQTest::useTestAssets();
    std::vector<uint8_t> pixels;
    uint32_t width, height, type, channels;
    // The relative path is resolved against the test assets selected above.
    ASSERT_TRUE(VQ::decodePNG(std::string("engine/images/bad.png"), pixels, width, height, type, channels));
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 64u);
    EXPECT_EQ(channels, 4u);
    EXPECT_EQ(pixels.size(), 64u * 64u * 4u);
    // pixels still holds the 64 x 64 image from the previous call, so finding it empty shows the
    // failed load cleared it.
    EXPECT_FALSE(VQ::decodePNG(std::string("engine/images/missing.png"), pixels, width, height, type, channels));
    EXPECT_TRUE(pixels.empty());
}

} // namespace

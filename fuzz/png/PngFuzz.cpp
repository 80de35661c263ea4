// Fuzz target: decodePNG over arbitrary bytes in memory. A decode either
// fails with no pixels or yields exactly width x height x channels bytes.
#include "engine/graphics/PNGDecoder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0, colourType = 0, channels = 0;
    const bool ok = VQ::decodePNG(data, size, pixels, width, height, colourType, channels);
    if (!ok && !pixels.empty()) {
        std::abort();
    }
    if (ok && (pixels.size() != static_cast<size_t>(width) * height * channels || (channels != 3 && channels != 4))) {
        std::abort();
    }
    return 0;
}

// Fuzzes the WAV reader over arbitrary bytes, through both the in-memory
// parser and the engine's memory reader, and checks what an accepted file
// promises: a sample array of the stated size that reads back in bounds.
#include "engine/audio/AudioFile.h"
#include "engine/core/Files.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto file = VQ::readWavData(data, size);
    VQ::MemoryReader reader(data, size);
    auto viaReader = VQ::readWavFile(reader);
    if (static_cast<bool>(file) != static_cast<bool>(viaReader))
        std::abort();
    if (!file)
        return 0;
    // Every sample comes from the input, two bytes or one each.
    if (file->getSampleCount() > size || (file->getBitsPerSample() != 8 && file->getBitsPerSample() != 16))
        std::abort();
    if (file->getSampleCount() != viaReader->getSampleCount())
        std::abort();
    int64_t sum = 0;
    for (uint64_t i = 0; i < file->getSampleCount(); ++i) {
        if (file->getSamples()[i] != viaReader->getSamples()[i])
            std::abort();
        sum += file->getSamples()[i];
    }
    std::vector<int16_t> block(64);
    for (uint64_t position : {uint64_t{0}, uint64_t{3}, file->getSampleCount(), UINT64_MAX})
        file->readSamples(position, block.data(), block.size());
    sum += file->getSample(1, 1) + file->getSample(UINT64_MAX, 0);
    return sum == INT64_MIN ? 1 : 0;
}

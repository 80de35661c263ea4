// The source of samples behind a streamed sound: anything that can hand out
// signed 16-bit mono samples at 22050 Hz from a position. No generator ships
// with the engine; the streamed sound path is ready for one.
#pragma once

#include <cstdint>

namespace VQ {

// Sample rate of every generator's output, mono.
constexpr int AudioGeneratorSampleRate = 22050;

class AudioGenerator {
public:
    virtual ~AudioGenerator() = default;

    // Copies up to `count` samples starting at sample `position` into
    // `destination`; returns how many were copied, 0 at the end.
    // Called by the sound engine under its mutex.
    virtual uint64_t read(uint64_t position, int16_t* destination, uint64_t count) = 0;

    // Total length in samples; a looping sound goes back to 0 here.
    virtual uint64_t getLength() const = 0;
};

} // namespace VQ

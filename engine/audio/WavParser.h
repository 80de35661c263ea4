// The WAV parser behind readWavFile and readWavData, over any byte source that
// knows how many bytes it has left. Private to engine/audio.
#pragma once

#include "engine/audio/AudioFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace VQ {

// A forward-only stream of bytes.
class WavByteSource {
public:
    virtual ~WavByteSource() = default;
    // Reads up to `size` bytes; returns how many were read (0 at the end).
    virtual std::size_t read(void* buffer, std::size_t size) = 0;
    // Bytes that remain to be read; bounds every allocation of the parser.
    virtual uint64_t bytesLeft() const = 0;
};

class WavParser {
public:
    // The whole file, or empty: not RIFF/WAVE, a format other than 8- or
    // 16-bit PCM, a malformed or repeated "fmt " chunk, no "data" chunk, or
    // any chunk cut short by the end of the stream; `problem` (when given)
    // then says which. Exceptions are logged and give empty.
    static std::shared_ptr<WavFile> parse(WavByteSource& source, std::string* problem = nullptr);

private:
    explicit WavParser(WavByteSource& source) : source_(source) {}
    std::shared_ptr<WavFile> run();
    bool readExact(void* buffer, std::size_t size);
    bool skip(uint64_t size);
    bool readFormat(WavFile& file, uint32_t size);
    bool readData(WavFile& file, uint32_t size);
    // Notes what is wrong (the first reason stands); gives false.
    bool fail(const char* why);

    WavByteSource& source_;
    const char* problem_ = nullptr;
};

} // namespace VQ

// Sound files decoded whole into memory as signed 16-bit samples, and the WAV
// (RIFF/WAVE, uncompressed 8- or 16-bit PCM) reader. Loading runs on the
// calling thread; a loaded file is only read afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace VQ {

class FileReader;

class AudioFile {
public:
    AudioFile() = default;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;
    virtual ~AudioFile() = default;

    // Copies up to `count` samples starting at frame `position` (sample index
    // channels × position) into `destination`; returns how many were copied,
    // 0 when the start lies at or past the end.
    virtual uint64_t readSamples(uint64_t position, int16_t* destination, uint64_t count) const;
    // The sample of `channel` in `frame`, 0 past the end.
    virtual int16_t getSample(uint64_t frame, int32_t channel) const;

    int32_t getChannels() const { return channels_; }
    uint32_t getSampleRate() const { return sampleRate_; }
    // Bits per sample of the source file (8 or 16); the samples are 16-bit.
    int32_t getBitsPerSample() const { return bitsPerSample_; }
    const int16_t* getSamples() const { return samples_.get(); }
    // Number of int16 values, all channels together.
    uint64_t getSampleCount() const { return sampleCount_; }

protected:
    int32_t channels_ = 0;
    uint32_t sampleRate_ = 0;
    int32_t bitsPerSample_ = 0;
    std::unique_ptr<int16_t[]> samples_;
    uint64_t sampleCount_ = 0;
};

class WavFile : public AudioFile {
public:
    uint32_t getByteRate() const { return byteRate_; }
    uint16_t getBlockAlign() const { return blockAlign_; }

private:
    friend class WavParser;
    uint32_t byteRate_ = 0;
    uint16_t blockAlign_ = 0;
};

// Reads a RIFF/WAVE stream of 8- or 16-bit PCM from an open reader. Empty when
// the stream is not such a file or is cut short: a file is either read whole
// or not at all. Fatal when the reader is not open.
std::shared_ptr<WavFile> readWavFile(FileReader& reader);

// The same over bytes already in memory (caller keeps ownership).
std::shared_ptr<WavFile> readWavData(const void* data, std::size_t size);

// Opens `path` (preferences folder first, then assets) and decodes it with the
// reader for its extension (only "wav", case-sensitive). Empty when there is
// no reader for the extension, no such file, or the file does not decode.
std::shared_ptr<AudioFile> loadAudioFile(const std::string& path);

} // namespace VQ

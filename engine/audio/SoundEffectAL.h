// The OpenAL sound effects: one source each, fed either by one static buffer
// decoded from a sound file or by four queued buffers refilled from a sample
// generator. Private to engine/audio; only the sound engine, under its mutex,
// creates and drives them, with the engine's context current.
#pragma once

#include "engine/audio/SoundEffect.h"

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VQ {

class AudioGenerator;

class SoundEffectAL : public SoundEffect {
public:
    // Generates the source; check hasSource().
    SoundEffectAL();
    ~SoundEffectAL() override;

    void play() override;
    void pause() override;
    void stop() override;
    // Clamps to [0, 1], stores it and sets the source's gain.
    void setVolume(float volume) override;
    void update(double) override {}
    bool isStopped() override;

    bool hasSource() const { return hasSource_; }
    ALuint getSource() const { return source_; }

protected:
    ALuint source_ = 0;
    bool hasSource_ = false;
};

class AssetSoundEffectAL : public SoundEffectAL {
public:
    // The sound file at `path` in one static buffer, ready to play; null when
    // the file is missing or unplayable (bits other than 8 or 16, channels
    // other than 1 or 2, no sample rate) or OpenAL cannot make the source or
    // buffer. Whatever was made for a refused effect is freed.
    static std::unique_ptr<AssetSoundEffectAL> create(const std::string& path);
    ~AssetSoundEffectAL() override;

    void setLoop(bool loop) override;
    void play() override;
    void stop() override;

private:
    AssetSoundEffectAL() = default;

    ALuint buffer_ = 0;
    bool hasBuffer_ = false;
};

class SynSoundEffectAL : public SoundEffectAL {
public:
    // Samples per buffer and the rate they play at (mono, 16-bit).
    static constexpr int BlockSamples = 8192;
    static constexpr int BufferCount = 4;

    // A stream from the generator; null when OpenAL cannot make the source
    // or buffers.
    static std::unique_ptr<SynSoundEffectAL> create(std::shared_ptr<AudioGenerator> generator);
    ~SynSoundEffectAL() override;

    // The first play fills and queues the four buffers as far as the
    // generator goes. Filling waits for it because the engine sets the loop
    // flag between create and play, and a short looping stream must already
    // wrap around in its first buffers.
    void play() override;

    // Refills and requeues every buffer the source has finished.
    void update(double dt) override;

private:
    explicit SynSoundEffectAL(std::shared_ptr<AudioGenerator> generator);
    void fillBuffer(ALuint buffer);

    ALuint buffers_[BufferCount] = {};
    bool hasBuffers_ = false;
    bool primed_ = false;
    int16_t block_[BlockSamples] = {};
    uint64_t position_ = 0;
    std::shared_ptr<AudioGenerator> generator_;
};

} // namespace VQ

// The OpenAL sound effects. Every call here runs under the sound engine's
// mutex with its context current. Object creation is checked so that a sound
// OpenAL could not make is refused instead of playing from name 0.
#include "engine/audio/SoundEffectAL.h"

#include "engine/audio/AudioFile.h"
#include "engine/audio/AudioGenerator.h"

#include <algorithm>

namespace VQ {

SoundEffectAL::SoundEffectAL()
{
    alGetError(); // start from a clean error state
    alGenSources(1, &source_);
    hasSource_ = alGetError() == AL_NO_ERROR && source_ != 0;
}

SoundEffectAL::~SoundEffectAL()
{
    if (hasSource_)
        alDeleteSources(1, &source_);
}

void SoundEffectAL::play()
{
    alSourcePlay(source_);
}

void SoundEffectAL::pause()
{
    alSourcePause(source_);
}

void SoundEffectAL::stop()
{
    alSourceStop(source_);
}

void SoundEffectAL::setVolume(float volume)
{
    float clamped = volume > 1.0f ? 1.0f : (volume > 0.0f ? volume : 0.0f);
    SoundEffect::setVolume(clamped);
    alSourcef(source_, AL_GAIN, clamped);
}

bool SoundEffectAL::isStopped()
{
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
}

std::unique_ptr<AssetSoundEffectAL> AssetSoundEffectAL::create(const std::string& path)
{
    std::shared_ptr<AudioFile> file = loadAudioFile(path);
    if (!file)
        return nullptr;
    const int32_t channels = file->getChannels();
    const int32_t bits = file->getBitsPerSample();
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || file->getSampleRate() == 0
        || file->getSampleRate() > INT32_MAX)
        return nullptr;
    // OpenAL takes whole frames only: a stereo file with an odd sample count
    // loses its last half frame.
    const uint64_t samples = file->getSampleCount() - file->getSampleCount() % static_cast<uint64_t>(channels);
    if (samples * 2 > static_cast<uint64_t>(INT32_MAX))
        return nullptr;

    std::unique_ptr<AssetSoundEffectAL> effect(new AssetSoundEffectAL());
    if (!effect->hasSource_)
        return nullptr;
    alGenBuffers(1, &effect->buffer_);
    effect->hasBuffer_ = alGetError() == AL_NO_ERROR && effect->buffer_ != 0;
    if (!effect->hasBuffer_)
        return nullptr; // the destructor frees the source

    alBufferData(effect->buffer_, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, file->getSamples(),
        static_cast<ALsizei>(samples * 2), static_cast<ALsizei>(file->getSampleRate()));
    if (alGetError() != AL_NO_ERROR)
        return nullptr; // the destructor frees the source and the buffer
    alSourcef(effect->source_, AL_PITCH, 1.0f);
    alSourcef(effect->source_, AL_GAIN, 1.0f);
    alSourcei(effect->source_, AL_BUFFER, static_cast<ALint>(effect->buffer_));
    return effect;
}

AssetSoundEffectAL::~AssetSoundEffectAL()
{
    if (hasSource_) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
    }
    // The buffer must be detached before it can be deleted; the base class
    // deletes the source afterwards.
    if (hasBuffer_)
        alDeleteBuffers(1, &buffer_);
}

void AssetSoundEffectAL::setLoop(bool loop)
{
    SoundEffect::setLoop(loop);
    alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void AssetSoundEffectAL::play()
{
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_));
    alSourcePlay(source_);
}

void AssetSoundEffectAL::stop()
{
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
}

SynSoundEffectAL::SynSoundEffectAL(std::shared_ptr<AudioGenerator> generator) : generator_(std::move(generator)) {}

std::unique_ptr<SynSoundEffectAL> SynSoundEffectAL::create(std::shared_ptr<AudioGenerator> generator)
{
    std::unique_ptr<SynSoundEffectAL> effect(new SynSoundEffectAL(std::move(generator)));
    if (!effect->hasSource_ || !effect->generator_)
        return nullptr;
    alGenBuffers(BufferCount, effect->buffers_);
    effect->hasBuffers_ = alGetError() == AL_NO_ERROR;
    if (!effect->hasBuffers_)
        return nullptr;
    alSourcef(effect->source_, AL_PITCH, 1.0f);
    alSourcef(effect->source_, AL_GAIN, 1.0f);
    return effect;
}

void SynSoundEffectAL::play()
{
    if (!primed_) {
        primed_ = true;
        for (ALuint buffer : buffers_)
            fillBuffer(buffer);
    }
    alSourcePlay(source_);
}

SynSoundEffectAL::~SynSoundEffectAL()
{
    // Queued buffers cannot be deleted: stopping the source and clearing its
    // buffer releases the whole queue first.
    if (hasSource_) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
    }
    if (hasBuffers_)
        alDeleteBuffers(BufferCount, buffers_);
}

void SynSoundEffectAL::fillBuffer(ALuint buffer)
{
    const uint64_t length = generator_->getLength();
    uint64_t n = 0;
    while (n < BlockSamples) {
        uint64_t want = BlockSamples - n;
        uint64_t got = std::min(generator_->read(position_, block_ + n, want), want);
        position_ += got;
        n += got;
        // A looping stream starts again at its end. A generator that gives
        // nothing from the start then ends the fill below, so this cannot spin.
        if (loop_ && length > 0 && position_ >= length) {
            position_ = 0;
            continue;
        }
        if (got == 0)
            break;
    }
    if (n == 0)
        return;
    alBufferData(buffer, AL_FORMAT_MONO16, block_, static_cast<ALsizei>(n * 2), AudioGeneratorSampleRate);
    alSourceQueueBuffers(source_, 1, &buffer);
}

void SynSoundEffectAL::update(double)
{
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source_, 1, &buffer);
        fillBuffer(buffer);
    }
}

} // namespace VQ

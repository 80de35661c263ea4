// How the game starts one of its named sounds: from a sound file, or from a
// generator template. Definitions are made by the sound library when it loads
// and only read afterwards; any thread may play them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace VQ {
class AudioGenerator;
class SoundEngine;
class XMLNode;
}

namespace Game {

class SoundDefinition {
public:
    virtual ~SoundDefinition() = default;
    // Starts the sound once or looping; returns the sound engine's id, or
    // VQ::SoundEngine::NoSound when the engine refuses (or is gone).
    virtual int32_t play(bool loop) = 0;
    // As play, at a playback rate where the definition supports one.
    virtual int32_t playAtRate(bool loop, float rate) = 0;
    virtual bool isLooping() const = 0;
    // The volume the sound is meant to have. play does not apply it: a caller
    // that wants it passes it to VQ::SoundEngine::setVolume.
    virtual float getVolume() const { return 1.0f; }
};

// A sound played from a file ("Path" in "xml/sound.xml").
class AssetSoundDefinition : public SoundDefinition {
public:
    AssetSoundDefinition(std::weak_ptr<VQ::SoundEngine> engine, std::string path, float volume);
    int32_t play(bool loop) override;
    // The rate is not used: file sounds always play at their own rate.
    int32_t playAtRate(bool loop, float rate) override;
    bool isLooping() const override { return false; }
    float getVolume() const override { return volume_; }
    const std::string& getPath() const { return path_; }

private:
    std::weak_ptr<VQ::SoundEngine> engine_;
    std::string path_;
    float volume_;
};

// Makes the sample generators of one kind of synthesised sound. No template
// ships with the game; "Generator" sounds exist only once one is registered.
class AudioGeneratorTemplate {
public:
    virtual ~AudioGeneratorTemplate() = default;
    virtual std::shared_ptr<VQ::AudioGenerator> makeGenerator() = 0;
    // A generator playing at `rate`; empty when the template has no melody
    // whose rate could be set.
    virtual std::shared_ptr<VQ::AudioGenerator> makeGeneratorAtRate(float) { return nullptr; }
    bool loop = false;
};

class GeneratorSoundDefinition : public SoundDefinition {
public:
    GeneratorSoundDefinition(std::weak_ptr<VQ::SoundEngine> engine, std::shared_ptr<AudioGeneratorTemplate> generatorTemplate);
    int32_t play(bool loop) override;
    // Fatal when the template has no melody to set the rate of.
    int32_t playAtRate(bool loop, float rate) override;
    bool isLooping() const override { return generatorTemplate_->loop; }

private:
    std::weak_ptr<VQ::SoundEngine> engine_;
    std::shared_ptr<AudioGeneratorTemplate> generatorTemplate_;
};

// An "Ambient" entry of "xml/sound.xml": a sound repeated with random pauses.
struct Ambient {
    std::string id;
    std::string soundId;
    double minDelay = 0.0; // seconds
    double maxDelay = 0.0;
    bool loop = false;

    // "ID", "SoundId", "DelayMin", "DelayMax"; "Loop" counts by presence.
    void load(const VQ::XMLNode& node);
};

} // namespace Game

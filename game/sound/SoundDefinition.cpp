// Sound definitions: each starts its sound on the sound engine, which may
// already be gone at shutdown (then nothing plays).
#include "game/sound/SoundDefinition.h"

#include "engine/audio/SoundEngine.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"

namespace Game {

AssetSoundDefinition::AssetSoundDefinition(std::weak_ptr<VQ::SoundEngine> engine, std::string path, float volume)
    : engine_(std::move(engine)), path_(std::move(path)), volume_(volume)
{
}

int32_t AssetSoundDefinition::play(bool loop)
{
    // The engine is held weakly, so a definition never keeps the sound engine alive. Locking it on
    // each play makes a definition that outlives the engine return NoSound.
    std::shared_ptr<VQ::SoundEngine> engine = engine_.lock();
    return engine ? engine->playAsset(path_, loop) : VQ::SoundEngine::NoSound;
}

int32_t AssetSoundDefinition::playAtRate(bool loop, float)
{
    return play(loop);
}

GeneratorSoundDefinition::GeneratorSoundDefinition(
    std::weak_ptr<VQ::SoundEngine> engine, std::shared_ptr<AudioGeneratorTemplate> generatorTemplate)
    : engine_(std::move(engine)), generatorTemplate_(std::move(generatorTemplate))
{
}

int32_t GeneratorSoundDefinition::play(bool loop)
{
    std::shared_ptr<VQ::SoundEngine> engine = engine_.lock();
    // Every play asks the template for a new generator, so overlapping plays of one definition
    // each have their own generator.
    return engine ? engine->playSynth(generatorTemplate_->makeGenerator(), loop) : VQ::SoundEngine::NoSound;
}

int32_t GeneratorSoundDefinition::playAtRate(bool loop, float rate)
{
    // The generator is made before the engine is checked, so a template without a melody is fatal
    // even when the engine is already gone.
    std::shared_ptr<VQ::AudioGenerator> generator = generatorTemplate_->makeGeneratorAtRate(rate);
    if (!generator)
        VQ::fatalError("AudioGenerator: Can't set rate before melody set.");
    std::shared_ptr<VQ::SoundEngine> engine = engine_.lock();
    return engine ? engine->playSynth(std::move(generator), loop) : VQ::SoundEngine::NoSound;
}

void Ambient::load(const VQ::XMLNode& node)
{
    id = node.getStringAttribute("ID");
    soundId = node.getStringAttribute("SoundId");
    minDelay = node.getDoubleAttribute("DelayMin", 0.0);
    maxDelay = node.getDoubleAttribute("DelayMax", 0.0);
    // Any "Loop" attribute sets looping, whatever its value. The delays default to 0 when absent,
    // and nothing here checks that the minimum is at most the maximum.
    loop = node.attributes.count("Loop") != 0;
}

} // namespace Game

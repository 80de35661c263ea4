// The back-end-independent part of the sound engine: ids, the live-sound map,
// the master volume and reaping. Every operation takes the recursive mutex.
#include "engine/audio/SoundEngine.h"

#include "engine/audio/AudioGenerator.h"
#include "engine/core/Log.h"

#include <cmath>

namespace VQ {

SoundEngine::~SoundEngine()
{
    // Fatal rather than cleaning up: when this base destructor runs, the back end's part is
    // already destroyed, so its uninitialise (which closes the device) can no longer be reached
    // through the virtual call.
    if (initialised_)
        fatalError("Destroying sound engine before uninitialising.");
}

void SoundEngine::uninitialise()
{
    std::lock_guard lock(mutex_);
    // A second call, or one after a failed initialise, returns here and does nothing.
    if (!initialised_)
        return;
    // Sounds are deleted while initialised_ is still true; the mutex is recursive, so stopAll can
    // lock it again.
    stopAll();
    initialised_ = false;
}

bool SoundEngine::isInitialised()
{
    std::lock_guard lock(mutex_);
    return initialised_;
}

void SoundEngine::suspend()
{
    // Virtual calls, so the back end's device handling runs.
    uninitialise();
}

void SoundEngine::resume()
{
    initialise();
}

void SoundEngine::stopAll()
{
    std::lock_guard lock(mutex_);
    for (auto& [id, effect] : sounds_)
        effect->stop();
    sounds_.clear();
}

void SoundEngine::update(double dt)
{
    std::lock_guard lock(mutex_);
    if (!initialised_)
        return;
    for (auto it = sounds_.begin(); it != sounds_.end();) {
        // Each sound updates before the stopped check, so a streamed sound refills its buffers
        // first; erase hands back the next iterator.
        it->second->update(dt);
        if (it->second->isStopped())
            it = sounds_.erase(it);
        else
            ++it;
    }
}

int32_t SoundEngine::startEffectLocked(std::unique_ptr<SoundEffect> effect, bool loop)
{
    // A failed factory consumes no id.
    if (!effect)
        return NoSound;
    // nextId_ wraps as unsigned: after 0xFFFFFFFF (id -1) come 0 and the positive ids, then
    // 0x80000000.
    int32_t id = static_cast<int32_t>(nextId_++);
    // After 2^32 sounds the counter would reach the refusal value: skip it.
    if (static_cast<int32_t>(nextId_) == NoSound)
        ++nextId_;
    // effect is empty after the move; this reference keeps reaching the sound that the map now
    // owns.
    SoundEffect& sound = *effect;
    sounds_[id] = std::move(effect);
    // Loop and volume are set before play, since a streamed sound fills its first buffers in play.
    if (loop)
        sound.setLoop(true);
    sound.setVolume(masterVolume_);
    sound.play();
    return id;
}

int32_t SoundEngine::playAsset(const std::string& path, bool loop)
{
    std::lock_guard lock(mutex_);
    // Stopped sounds still count toward the limit until the next update reaps them.
    if (!initialised_ || sounds_.size() >= MaxLiveSounds)
        return NoSound;
    return startEffectLocked(createAssetEffect(path), loop);
}

int32_t SoundEngine::playSynth(std::shared_ptr<AudioGenerator> generator, bool loop)
{
    std::lock_guard lock(mutex_);
    if (!initialised_ || sounds_.size() >= MaxLiveSounds || !generator)
        return NoSound;
    return startEffectLocked(createSynthEffect(std::move(generator)), loop);
}

void SoundEngine::pause(int32_t id)
{
    std::lock_guard lock(mutex_);
    if (auto it = sounds_.find(id); it != sounds_.end())
        it->second->pause();
}

void SoundEngine::stop(int32_t id)
{
    std::lock_guard lock(mutex_);
    if (auto it = sounds_.find(id); it != sounds_.end())
        it->second->stop();
}

bool SoundEngine::hasSound(int32_t id)
{
    std::lock_guard lock(mutex_);
    return sounds_.count(id) != 0;
}

void SoundEngine::setVolume(int32_t id, float volume)
{
    std::lock_guard lock(mutex_);
    if (auto it = sounds_.find(id); it != sounds_.end())
        it->second->setVolume(volume * masterVolume_);
}

void SoundEngine::setSystemVolume(float volume)
{
    // NaN fails both comparisons and becomes 0; e.g. 1.5 gives 1 and -0.2 gives 0.
    float clamped = volume > 1.0f ? 1.0f : (volume > 0.0f ? volume : 0.0f);
    std::lock_guard lock(mutex_);
    if (clamped == masterVolume_)
        return;
    // Rescaling reads the old master, so it runs before the new one is stored.
    rescaleVolumes(masterVolume_, clamped);
    masterVolume_ = clamped;
}

float SoundEngine::getSystemVolume()
{
    std::lock_guard lock(mutex_);
    return masterVolume_;
}

void SoundEngine::rescaleVolumes(float oldMaster, float newMaster)
{
    std::lock_guard lock(mutex_);
    for (auto& [id, effect] : sounds_) {
        // e.g. old 0.5, a sound at 0.25 (its own 0.5), new 1: factor 0.5, volume 0.5. With old 0,
        // every sound is set to 0.
        float factor = oldMaster != 0.0f ? effect->getVolume() / oldMaster : 0.0f;
        effect->setVolume(newMaster * factor);
    }
}

std::size_t SoundEngine::getLiveSoundCount()
{
    std::lock_guard lock(mutex_);
    return sounds_.size();
}

} // namespace VQ

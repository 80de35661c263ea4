// The sound engine: every live sound under an integer id, the master (system)
// volume, and the reaping of sounds that have ended. The device side and the
// effect factories belong to a back end (SoundEngineAL on OpenAL).
// Any thread may call any operation; each takes the engine's recursive mutex.
#pragma once

#include "engine/audio/SoundEffect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VQ {

class AudioGenerator;

class SoundEngine {
public:
    // Returned by the play operations when they refuse; never a sound's id.
    static constexpr int32_t NoSound = INT32_MIN; // 0x80000000
    // The first id handed out; each started sound takes the next one.
    static constexpr int32_t FirstSoundId = INT32_MIN + 1; // 0x80000001
    // A play is refused while this many sounds are live.
    static constexpr std::size_t MaxLiveSounds = 11;

    SoundEngine() = default;
    SoundEngine(const SoundEngine&) = delete;
    SoundEngine& operator=(const SoundEngine&) = delete;
    // Fatal when the engine is still initialised: uninitialise it first.
    virtual ~SoundEngine();

    // Opens the audio device. When no device can be opened the engine stays
    // uninitialised and every play is refused. Main thread.
    virtual void initialise() = 0;
    // Stops and deletes every sound, then closes the device. Main thread.
    virtual void uninitialise();
    virtual bool isInitialised();
    // Closes the device around an iconified window: every sound ends.
    virtual void suspend();
    // Reopens the device after suspend.
    virtual void resume();
    // Stops and deletes every live sound at once.
    virtual void stopAll();
    // Lets each sound update itself, then drops the ones that have stopped.
    // Tick thread, after every tick.
    virtual void update(double dt);

    // Effect factories of the back end; null when the sound cannot be made.
    // Called under the engine's mutex.
    virtual std::unique_ptr<SoundEffect> createAssetEffect(const std::string& path) = 0;
    virtual std::unique_ptr<SoundEffect> createSynthEffect(std::shared_ptr<AudioGenerator> generator) = 0;

    // Starts the sound file at `path` (looked up like every asset), under the
    // master volume; returns its id, or NoSound when refused (not initialised,
    // MaxLiveSounds live, no such file or an unplayable one).
    int32_t playAsset(const std::string& path, bool loop);
    // Starts a streamed sound from the generator; same results as playAsset.
    int32_t playSynth(std::shared_ptr<AudioGenerator> generator, bool loop);

    // Operations by id do nothing for an id that is not live.
    void pause(int32_t id);
    // The sound stays mapped until the next update drops it.
    void stop(int32_t id);
    bool hasSound(int32_t id);
    // Sets the sound's volume to volume × master volume.
    void setVolume(int32_t id, float volume);

    // Clamps to [0, 1] (NaN gives 0) and rescales every live sound.
    void setSystemVolume(float volume);
    float getSystemVolume();
    // Gives every live sound the volume new × (its volume / old), 0 when old is 0.
    void rescaleVolumes(float oldMaster, float newMaster);

    // Number of live sounds (for the soundscape's and the tests' checks).
    std::size_t getLiveSoundCount();

protected:
    // Marks the device open or closed; the back end calls it from its
    // initialise and uninitialise under the mutex.
    void setInitialised(bool initialised) { initialised_ = initialised; }
    std::recursive_mutex& mutex() { return mutex_; }

private:
    int32_t startEffectLocked(std::unique_ptr<SoundEffect> effect, bool loop);

    uint32_t nextId_ = 0x80000001u;
    bool initialised_ = false;
    float masterVolume_ = 1.0f;
    std::map<int32_t, std::unique_ptr<SoundEffect>> sounds_;
    std::recursive_mutex mutex_;
};

} // namespace VQ

// The OpenAL device side of the sound engine. The context is made current for
// the whole process; sounds are always deleted while it still exists.
#include "engine/audio/SoundEngineAL.h"

#include "engine/audio/SoundEffectAL.h"
#include "engine/core/Log.h"

#include <AL/alc.h>

namespace VQ {

struct SoundEngineAL::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};

SoundEngineAL::SoundEngineAL() : device_(std::make_unique<Device>()) {}

SoundEngineAL::~SoundEngineAL() = default;

void SoundEngineAL::initialise()
{
    std::lock_guard lock(mutex());
    if (isInitialised())
        return;
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (context)
            alcDestroyContext(context);
        if (device)
            alcCloseDevice(device);
        // A machine without sound (a server, a container) runs silently; say
        // so once rather than on every restore of the window.
        if (!reportedNoDevice_) {
            logMessage(LogProblem, "SoundEngineAL: %s; the game runs without sound.",
                device ? "Cannot create an audio context" : "Cannot open an audio device");
            reportedNoDevice_ = true;
        }
        return;
    }
    device_->device = device;
    device_->context = context;
    setInitialised(true);
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    logMessage(LogInfo, "SoundEngineAL: playing through %s.", name && *name ? name : "the default device");
}

void SoundEngineAL::uninitialise()
{
    std::lock_guard lock(mutex());
    if (!isInitialised())
        return;
    // Sources and buffers belong to the context: delete every sound first.
    SoundEngine::uninitialise();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(device_->context);
    alcCloseDevice(device_->device);
    device_->context = nullptr;
    device_->device = nullptr;
}

std::unique_ptr<SoundEffect> SoundEngineAL::createAssetEffect(const std::string& path)
{
    return AssetSoundEffectAL::create(path);
}

std::unique_ptr<SoundEffect> SoundEngineAL::createSynthEffect(std::shared_ptr<AudioGenerator> generator)
{
    return SynSoundEffectAL::create(std::move(generator));
}

} // namespace VQ

// The sound engine on OpenAL (OpenAL Soft on Linux): the default device with
// one context, made current for the whole process, and the effect factories.
// Without an audio device the engine stays uninitialised and plays nothing.
#pragma once

#include "engine/audio/SoundEngine.h"

namespace VQ {

class SoundEngineAL : public SoundEngine {
public:
    SoundEngineAL();
    ~SoundEngineAL() override;

    // Opens the default device, creates a context and makes it current. When
    // either fails, whatever was made is released, the engine stays
    // uninitialised and the first such failure is logged. Main thread.
    void initialise() override;
    // Stops and deletes every sound first, then releases the context and
    // closes the device. Main thread.
    void uninitialise() override;

    std::unique_ptr<SoundEffect> createAssetEffect(const std::string& path) override;
    std::unique_ptr<SoundEffect> createSynthEffect(std::shared_ptr<AudioGenerator> generator) override;

private:
    // The device and context handles; OpenAL's types stay in the .cpp file.
    struct Device;
    std::unique_ptr<Device> device_;
    bool reportedNoDevice_ = false;
};

} // namespace VQ

// A sound engine without a device: it opens and closes like the real one but
// makes no sounds, so every play is refused. Used where no audio back end is
// wanted (tests, or a build without one).
#pragma once

#include "engine/audio/SoundEngine.h"

#include <mutex>

namespace VQ {

class NullSoundEngine : public SoundEngine {
public:
    void initialise() override
    {
        std::lock_guard lock(mutex());
        setInitialised(true);
    }
    std::unique_ptr<SoundEffect> createAssetEffect(const std::string&) override { return nullptr; }
    std::unique_ptr<SoundEffect> createSynthEffect(std::shared_ptr<AudioGenerator>) override { return nullptr; }
};

} // namespace VQ

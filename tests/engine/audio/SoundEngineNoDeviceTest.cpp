// A machine without any audio device (a server, a container): OpenAL Soft is
// told to use a back end that does not exist, so no device opens. The engine
// must stay uninitialised, say so once, refuse every play and never crash.
#include "AudioTestSupport.h"

#include "engine/audio/AudioGenerator.h"
#include "engine/audio/SoundEngineAL.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace AudioTest;

namespace {

std::vector<std::string> problems;

class SilentGenerator : public VQ::AudioGenerator {
public:
    uint64_t read(uint64_t, int16_t*, uint64_t) override { return 0; }
    uint64_t getLength() const override { return 100; }
};

TEST(SoundEngineWithoutDevice, StaysSilentLogsOnceAndRefusesEveryPlay)
{
    // Read by OpenAL Soft when it first starts, which is below.
    setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
    ScratchFolder folder("al-nodevice");
    writeFile(folder / "tone.wav", toneWav(22050, 0.05, 440, 0.5));
    AssetsFolderOverride assets(folder.path());
    VQ::setLogObserver([](int level, const char* line) {
        if (level == VQ::LogProblem)
            problems.emplace_back(line);
    });

    {
        VQ::SoundEngineAL engine;
        engine.initialise();
        EXPECT_FALSE(engine.isInitialised());
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(engine.playAsset("tone.wav", false), VQ::SoundEngine::NoSound);
            EXPECT_EQ(engine.playAsset("tone.wav", true), VQ::SoundEngine::NoSound);
            EXPECT_EQ(engine.playSynth(std::make_shared<SilentGenerator>(), true), VQ::SoundEngine::NoSound);
            engine.pause(VQ::SoundEngine::FirstSoundId);
            engine.stop(VQ::SoundEngine::FirstSoundId);
            engine.setVolume(VQ::SoundEngine::FirstSoundId, 0.5f);
            engine.setSystemVolume(0.3f);
            engine.update(0.02);
            engine.stopAll();
            // Iconify and restore: still no device, nothing more to say.
            engine.suspend();
            engine.resume();
            EXPECT_FALSE(engine.isInitialised());
            EXPECT_EQ(engine.getLiveSoundCount(), 0u);
        }
        engine.uninitialise();
    } // destroying an engine that never opened a device is fine

    VQ::setLogObserver(nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "SoundEngineAL: Cannot open an audio device; the game runs without sound.");
}

} // namespace

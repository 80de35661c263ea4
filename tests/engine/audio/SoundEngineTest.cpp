// The sound engine's own rules over effects that only record their calls:
// ids, the live-sound limit, reaping, the master volume and the lifecycle.
#include "FakeSoundEngine.h"

#include "engine/audio/AudioGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace AudioTest;
using VQ::SoundEngine;

namespace {

// No TearDown is needed: FakeSoundEngine's destructor uninitialises an engine that is still
// initialised.
class SoundEngineRules : public testing::Test {
protected:
    void SetUp() override { engine.initialise(); }
    FakeSoundEngine engine;
};

TEST_F(SoundEngineRules, IdsStartAtTheFirstIdAndAreNeverReused)
{
    // NoSound is the lowest int32_t value and FirstSoundId the one just above it.
    EXPECT_EQ(SoundEngine::NoSound, static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(SoundEngine::FirstSoundId, static_cast<int32_t>(0x80000001u));
    // Each sound is stopped and reaped before the next starts, yet the ids keep climbing from
    // FirstSoundId to FirstSoundId + 29.
    for (int32_t i = 0; i < 30; ++i) {
        int32_t id = engine.playAsset("a.wav", false);
        EXPECT_EQ(id, SoundEngine::FirstSoundId + i);
        engine.stop(id);
        engine.update(0.02);
    }
    // A refused start does not use up an id.
    EXPECT_EQ(engine.playAsset("missing.wav", false), SoundEngine::NoSound);
    // The refused start above used no id, so this play gets +30; suspend and resume keep the
    // counter, giving +31.
    EXPECT_EQ(engine.playAsset("a.wav", false), SoundEngine::FirstSoundId + 30);
    engine.suspend();
    engine.resume();
    EXPECT_EQ(engine.playAsset("a.wav", false), SoundEngine::FirstSoundId + 31);
}

TEST_F(SoundEngineRules, AtMostElevenSoundsLiveAndAReapedOneMakesRoom)
{
    std::vector<int32_t> ids;
    for (std::size_t i = 0; i < SoundEngine::MaxLiveSounds; ++i)
        ids.push_back(engine.playAsset("a.wav", false));
    EXPECT_EQ(engine.getLiveSoundCount(), 11u);
    int creates = engine.createCalls;
    EXPECT_EQ(engine.playAsset("a.wav", false), SoundEngine::NoSound);
    // An unchanged count shows the limit is checked before createAssetEffect is called.
    EXPECT_EQ(engine.createCalls, creates) << "a refused start must not even make the effect";

    engine.stop(ids[4]);
    // Stopping only ends the effect; the engine frees its place and destroys the effect at the
    // next update, as the destroyed flag in the shared log shows.
    EXPECT_EQ(engine.playAsset("a.wav", false), SoundEngine::NoSound) << "stopped but not yet reaped";
    EXPECT_TRUE(engine.hasSound(ids[4]));
    engine.update(0.02);
    EXPECT_FALSE(engine.hasSound(ids[4]));
    EXPECT_TRUE(engine.effects[4]->destroyed);
    // The new id is FirstSoundId + 11, after the last of the eleven.
    EXPECT_EQ(engine.playAsset("a.wav", false), ids.back() + 1);
}

// Until the game sets it, the system volume is full, and sounds start at it.
TEST_F(SoundEngineRules, AFreshEnginePlaysAtTheFullSystemVolume)
{
    // A separate engine, since the fixture's engine is already initialised and so cannot show the
    // volume before initialising.
    FakeSoundEngine fresh;
    EXPECT_EQ(fresh.getSystemVolume(), 1.0f);
    fresh.initialise();
    EXPECT_EQ(fresh.getSystemVolume(), 1.0f);
    ASSERT_NE(fresh.playAsset("a.wav", false), SoundEngine::NoSound);
    ASSERT_EQ(fresh.effects.size(), 1u);
    EXPECT_EQ(fresh.effects[0]->volume, 1.0f);
    // The volume is set even when it is 1, before play.
    EXPECT_EQ(fresh.effects[0]->calls, (std::vector<std::string>{"volume", "play"})) << "the volume is set, to 1";
}

TEST_F(SoundEngineRules, StartingSetsLoopOnlyWhenAskedThenVolumeThenPlays)
{
    engine.setSystemVolume(0.5f);
    engine.playAsset("a.wav", false);
    engine.playAsset("a.wav", true);
    ASSERT_EQ(engine.effects.size(), 2u);
    EXPECT_EQ(engine.effects[0]->calls, (std::vector<std::string>{"volume", "play"}));
    // A one-shot sound gets no loop call at all, not "noloop"; a looping one gets "loop" before
    // the volume.
    EXPECT_EQ(engine.effects[1]->calls, (std::vector<std::string>{"loop", "volume", "play"}));
    EXPECT_FLOAT_EQ(engine.effects[0]->volume, 0.5f);
}

TEST_F(SoundEngineRules, OperationsOnUnknownIdsDoNothing)
{
    int32_t id = engine.playAsset("a.wav", false);
    // NoSound, the next unused id, and values no sound holds.
    const int32_t unknown[] = {SoundEngine::NoSound, id + 1, 0, -1, std::numeric_limits<int32_t>::max()};
    for (int32_t other : unknown) {
        engine.pause(other);
        engine.stop(other);
        engine.setVolume(other, 0.2f);
        EXPECT_FALSE(engine.hasSound(other));
    }
    // The live sound saw none of those calls.
    EXPECT_EQ(engine.effects[0]->calls, (std::vector<std::string>{"volume", "play"}));
}

TEST_F(SoundEngineRules, PauseKeepsTheSoundAndUpdateReapsOnlyStoppedOnes)
{
    int32_t a = engine.playAsset("a.wav", false);
    int32_t b = engine.playAsset("b.wav", true);
    engine.pause(a);
    engine.update(0.02);
    EXPECT_TRUE(engine.hasSound(a));
    EXPECT_TRUE(engine.hasSound(b));
    // Update reaches every live effect, paused ones included.
    EXPECT_EQ(engine.effects[0]->calls.back(), "update");
    engine.effects[1]->stopped = true; // as when a one-shot sound reaches its end
    engine.update(0.02);
    EXPECT_TRUE(engine.hasSound(a));
    EXPECT_FALSE(engine.hasSound(b));
}

TEST_F(SoundEngineRules, SystemVolumeIsClampedAndRescalesLiveSounds)
{
    struct Case {
        float set;
        float master;
    };
    // The master is clamped into 0 to 1: NaN and minus infinity give 0, plus infinity gives 1.
    const Case cases[] = {
        {1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f}, {-std::numeric_limits<float>::infinity(), 0.0f}, {0.8f, 0.8f},
    };
    for (const Case& c : cases) {
        engine.setSystemVolume(c.set);
        EXPECT_EQ(engine.getSystemVolume(), c.master) << c.set;
    }

    int32_t id = engine.playAsset("a.wav", false);
    // The effect gets the sound's own volume times the master: 0.5 × 0.8 = 0.4; at a master of 0.4
    // it becomes 0.5 × 0.4 = 0.2.
    engine.setVolume(id, 0.5f);
    EXPECT_FLOAT_EQ(engine.effects[0]->volume, 0.4f);
    engine.setSystemVolume(0.4f);
    EXPECT_FLOAT_EQ(engine.effects[0]->volume, 0.2f);
    std::size_t calls = engine.effects[0]->calls.size();
    // Setting the master to its current value must not touch live effects.
    engine.setSystemVolume(0.4f);
    EXPECT_EQ(engine.effects[0]->calls.size(), calls) << "the same master volume changes nothing";

    // Down to 0 and back up: the sound stays silent, new sounds get the new master.
    engine.setSystemVolume(0.0f);
    EXPECT_EQ(engine.effects[0]->volume, 0.0f);
    engine.setSystemVolume(1.0f);
    // After the master went to 0, a return to 1 leaves the effect at 0 rather than 0.5 × 1.
    EXPECT_EQ(engine.effects[0]->volume, 0.0f);
    engine.playAsset("a.wav", false);
    // A new sound has its own volume at 1, so it gets the master of 1 unchanged.
    EXPECT_EQ(engine.effects[1]->volume, 1.0f);
}

TEST_F(SoundEngineRules, UninitialiseStopsAndDeletesEverySound)
{
    for (int i = 0; i < 3; ++i)
        engine.playAsset("a.wav", i == 1);
    engine.uninitialise();
    EXPECT_FALSE(engine.isInitialised());
    EXPECT_EQ(engine.getLiveSoundCount(), 0u);
    for (const auto& log : engine.effects) {
        // Each effect is stopped last and then destroyed.
        EXPECT_EQ(log->calls.back(), "stop");
        EXPECT_TRUE(log->destroyed);
    }
    EXPECT_EQ(engine.playAsset("a.wav", false), SoundEngine::NoSound);
}

TEST_F(SoundEngineRules, SuspendEndsEverySoundAndResumeAllowsNewOnes)
{
    int32_t a = engine.playAsset("a.wav", true);
    engine.suspend();
    EXPECT_FALSE(engine.isInitialised());
    EXPECT_FALSE(engine.hasSound(a));
    EXPECT_EQ(engine.playAsset("a.wav", false), SoundEngine::NoSound);
    engine.update(0.02); // nothing to do, nothing breaks
    engine.resume();
    EXPECT_TRUE(engine.isInitialised());
    // Resume opens the way for new sounds but does not bring back old ones.
    EXPECT_FALSE(engine.hasSound(a));
    EXPECT_NE(engine.playAsset("a.wav", false), SoundEngine::NoSound);
}

TEST(SoundEngineWithoutDevice, RefusesEveryPlay)
{
    FakeSoundEngine engine;
    engine.deviceAvailable = false;
    engine.initialise();
    EXPECT_FALSE(engine.isInitialised());
    EXPECT_EQ(engine.playAsset("a.wav", false), SoundEngine::NoSound);
    EXPECT_EQ(engine.playSynth(nullptr, false), SoundEngine::NoSound);
    // No effect was even made, not even for the null generator.
    EXPECT_EQ(engine.createCalls, 0);
    engine.update(0.02);
    engine.stopAll();
    engine.suspend();
    engine.resume();
    // One call from initialise and one from resume, both without a device.
    EXPECT_EQ(engine.initialiseCalls, 2);
    EXPECT_FALSE(engine.isInitialised());
}

// Initialises without a device and makes no effects, so destroying it while initialised shows only
// the engine's own check.
class NullEngine : public VQ::SoundEngine {
public:
    void initialise() override { setInitialised(true); }
    std::unique_ptr<VQ::SoundEffect> createAssetEffect(const std::string&) override { return nullptr; }
    std::unique_ptr<VQ::SoundEffect> createSynthEffect(std::shared_ptr<VQ::AudioGenerator>) override { return nullptr; }
};

TEST(SoundEngineDeathTest, DestroyingAnInitialisedEngineIsFatal)
{
    // Runs in a child process: destroying the initialised engine must exit with code 1 and print
    // exactly this line.
    EXPECT_EXIT(
        {
            NullEngine engine;
            engine.initialise();
        },
        testing::ExitedWithCode(1), "^Destroying sound engine before uninitialising.\n$");
}

} // namespace

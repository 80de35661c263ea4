// The OpenAL engine on OpenAL Soft's null back end: real sources and buffers,
// real mixing time, no speakers. Sounds are small files written for each test
// into a scratch assets folder.
#include "AudioTestSupport.h"

#include "engine/audio/AudioGenerator.h"
#include "engine/audio/SoundEffectAL.h"
#include "engine/audio/SoundEngineAL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

using namespace AudioTest;
using VQ::SoundEngine;

namespace {

using Clock = std::chrono::steady_clock;

class SoundEngineAL : public testing::Test {
protected:
    // Runs once before the first test's SetUp, so the variable is set before OpenAL Soft first
    // starts and picks its back end.
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 1); }

    void SetUp() override
    {
        // short.wav (30 ms) ends quickly, long.wav (2 s) stays playing; the others break one rule
        // each: an odd count of 16-bit samples for stereo, an empty data chunk, 24 bits, three
        // channels, a rate of 0.
        writeFile(folder / "short.wav", toneWav(22050, 0.03, 440, 0.5));
        writeFile(folder / "long.wav", toneWav(22050, 2.0, 440, 0.5));
        writeFile(folder / "stereo8.wav", pcmWav(2, 11025, 8, Bytes(2000, 200)));
        writeFile(folder / "oddstereo.wav", pcmWav(2, 11025, 16, le16Samples({1, 2, 3, 4, 5})));
        writeFile(folder / "nosamples.wav", pcmWav(1, 11025, 16, Bytes{}));
        writeFile(folder / "deep.wav", riff({chunk("fmt ", formatBody(1, 1, 8000, 24)), chunk("data", Bytes(30, 1))}));
        writeFile(folder / "three.wav", pcmWav(3, 8000, 16, le16Samples({1, 2, 3, 4, 5, 6})));
        writeFile(folder / "norate.wav", pcmWav(1, 0, 16, le16Samples({1, 2})));
        // Members are built in declaration order, so the folder and the assets override exist
        // before the engine opens the device.
        engine.initialise();
        ASSERT_TRUE(engine.isInitialised()) << "OpenAL Soft's null back end should always open";
    }
    // The engine must be uninitialised before it is destroyed: SoundEngineTest shows that
    // destroying an initialised engine exits the process.
    void TearDown() override { engine.uninitialise(); }

    // Updates like the tick thread until `done` holds or `seconds` pass.
    bool updateUntil(const std::function<bool()>& done, double seconds)
    {
        // Each pass updates first and then checks, so a sound reaped by this update counts at
        // once; it returns false only when the time runs out.
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            engine.update(0.02);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void updateFor(double seconds)
    {
        // The predicate never holds, so this always runs for the whole time.
        updateUntil([] { return false; }, seconds);
    }

    // The declaration order matters: the override points at the folder before the engine exists,
    // and both outlive the engine on destruction.
    ScratchFolder folder{"al-engine"};
    AssetsFolderOverride assets{folder.path()};
    VQ::SoundEngineAL engine;
};

TEST_F(SoundEngineAL, PlaysWhatItCanDecodeAndRefusesTheRest)
{
    struct Case {
        const char* path;
        bool plays;
    };
    // Ids are used up only by plays that start, so `expectedId` advances only on those cases;
    // "short.WAV" shows the extension check is case-sensitive, and "" names no file.
    const Case cases[] = {
        {"short.wav", true}, {"stereo8.wav", true}, {"oddstereo.wav", true}, {"nosamples.wav", true},
        {"deep.wav", false}, {"three.wav", false}, {"norate.wav", false}, {"missing.wav", false},
        {"short.WAV", false}, {"", false},
    };
    int32_t expectedId = SoundEngine::FirstSoundId;
    for (const Case& c : cases) {
        int32_t id = engine.playAsset(c.path, false);
        if (c.plays) {
            EXPECT_EQ(id, expectedId++) << c.path;
            EXPECT_TRUE(engine.hasSound(id)) << c.path;
        } else {
            EXPECT_EQ(id, SoundEngine::NoSound) << c.path;
        }
        // Frees every sound before the next case, so the live-sound limit never refuses a case
        // that should play.
        engine.stopAll();
    }
}

// Eleven 2-second sounds are still playing when the twelfth is tried, so the limit alone refuses
// it; stopping one frees its place only at the next update, and the next id is the one after the
// last, never a reused one.
TEST_F(SoundEngineAL, ElevenSoundsAtMostThenRoomAfterReaping)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 11; ++i)
        ids.push_back(engine.playAsset("long.wav", false));
    for (int32_t id : ids)
        EXPECT_NE(id, SoundEngine::NoSound);
    EXPECT_EQ(engine.playAsset("short.wav", false), SoundEngine::NoSound);
    engine.stop(ids[0]);
    engine.update(0.02);
    EXPECT_FALSE(engine.hasSound(ids[0]));
    EXPECT_EQ(engine.playAsset("short.wav", false), ids.back() + 1);
}

TEST_F(SoundEngineAL, AOneShotSoundIsReapedAfterItEnds)
{
    int32_t id = engine.playAsset("short.wav", false);
    ASSERT_NE(id, SoundEngine::NoSound);
    // An update with no time passed must not reap a 30 ms sound that has just started.
    engine.update(0.0);
    EXPECT_TRUE(engine.hasSound(id)) << "30 ms of sound cannot have ended yet";
    EXPECT_TRUE(updateUntil([&] { return !engine.hasSound(id); }, 3.0));
    // A file with no samples does play, and it must still be reaped rather than linger.
    int32_t empty = engine.playAsset("nosamples.wav", false);
    EXPECT_TRUE(updateUntil([&] { return !engine.hasSound(empty); }, 3.0));
}

TEST_F(SoundEngineAL, ALoopingSoundPlaysUntilStopped)
{
    int32_t id = engine.playAsset("short.wav", true);
    // A looping source never reports that it has ended, so it stays through several of its own
    // lengths.
    updateFor(0.3); // ten times its length
    EXPECT_TRUE(engine.hasSound(id));
    engine.stop(id);
    engine.update(0.02);
    EXPECT_FALSE(engine.hasSound(id));
}

TEST_F(SoundEngineAL, APausedSoundStaysUntilStopped)
{
    // A paused sound is not counted as ended, so updates keep it until it is stopped.
    int32_t id = engine.playAsset("short.wav", false);
    engine.pause(id);
    updateFor(0.3);
    EXPECT_TRUE(engine.hasSound(id));
    engine.stop(id);
    engine.update(0.02);
    EXPECT_FALSE(engine.hasSound(id));
}

TEST_F(SoundEngineAL, SuspendEndsEverySoundAndResumeReopensTheDevice)
{
    int32_t looping = engine.playAsset("short.wav", true);
    int32_t oneShot = engine.playAsset("long.wav", false);
    // Suspend closes the device: the engine reports not initialised, every sound is gone, and any
    // play is refused until resume.
    engine.suspend();
    EXPECT_FALSE(engine.isInitialised());
    EXPECT_FALSE(engine.hasSound(looping));
    EXPECT_FALSE(engine.hasSound(oneShot));
    EXPECT_EQ(engine.playAsset("short.wav", false), SoundEngine::NoSound);
    engine.resume();
    ASSERT_TRUE(engine.isInitialised());
    int32_t again = engine.playAsset("short.wav", true);
    // The id counter survives suspend: the next id follows the last one given before it.
    EXPECT_EQ(again, oneShot + 1);
    updateFor(0.1);
    EXPECT_TRUE(engine.hasSound(again)) << "the reopened context plays";
    // Repeated closes and reopens must leave the engine initialised.
    for (int cycle = 0; cycle < 3; ++cycle) {
        engine.suspend();
        engine.resume();
    }
    EXPECT_TRUE(engine.isInitialised());
}

TEST_F(SoundEngineAL, RefusedEffectsLeaveNoSourcesBehind)
{
    // More refusals than OpenAL Soft has sources: a leak would make the
    // later plays fail.
    for (int i = 0; i < 600; ++i) {
        // Alternates two files that open but are refused, 300 of each; a source kept by each
        // refusal would run OpenAL Soft out before the plays below.
        ASSERT_EQ(engine.playAsset(i % 2 ? "three.wav" : "norate.wav", false), SoundEngine::NoSound);
    }
    // stopAll frees the places at once, without an update, so each round can start eleven new long
    // sounds straight away.
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 11; ++i)
            ASSERT_NE(engine.playAsset("long.wav", false), SoundEngine::NoSound) << round;
        engine.stopAll();
    }
}

TEST_F(SoundEngineAL, EffectVolumeIsClampedIntoTheSourceGain)
{
    // Made outside the engine, but it needs the OpenAL context that SetUp opened.
    auto effect = VQ::AssetSoundEffectAL::create("short.wav");
    ASSERT_TRUE(effect);
    struct Case {
        float set;
        float gain;
    };
    // The set volume is clamped into 0 to 1: 1.7 gives 1, -0.5 gives 0, NaN gives 0 and infinity
    // gives 1. The getter and the source's AL_GAIN must agree.
    const Case cases[] = {
        {0.4f, 0.4f}, {1.7f, 1.0f}, {-0.5f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const Case& c : cases) {
        effect->setVolume(c.set);
        EXPECT_EQ(effect->getVolume(), c.gain) << c.set;
        // Starts at -1, a value no clamped gain can take, so a failed read shows up as a mismatch.
        float gain = -1.0f;
        alGetSourcef(effect->getSource(), AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, c.gain) << c.set;
    }
}

// A generator of a fixed length that counts the samples it hands out.
class CountingGenerator : public VQ::AudioGenerator {
public:
    // `silent` makes every read return nothing even though the length is non-zero.
    explicit CountingGenerator(uint64_t length, bool silent = false) : length_(length), silent_(silent) {}
    uint64_t read(uint64_t position, int16_t* destination, uint64_t count) override
    {
        if (silent_ || position >= length_)
            return 0;
        // Copies what remains up to `count`: at length 2000, position 1800 and count 512 it gives
        // 200; at or past the end it gives 0.
        uint64_t n = std::min(count, length_ - position);
        for (uint64_t i = 0; i < n; ++i)
            destination[i] = static_cast<int16_t>(((position + i) % 50) * 200 - 5000);
        // The running total over all reads, including refills and loops.
        handedOut += n;
        return n;
    }
    uint64_t getLength() const override { return length_; }
    uint64_t handedOut = 0;

private:
    uint64_t length_;
    bool silent_;
};

TEST_F(SoundEngineAL, AStreamedSoundEndsWithItsGenerator)
{
    auto generator = std::make_shared<CountingGenerator>(2000);
    int32_t id = engine.playSynth(generator, false);
    ASSERT_NE(id, SoundEngine::NoSound);
    // Starting the sound already reads all 2000 samples, and once the sound ends nothing more is
    // read.
    EXPECT_EQ(generator->handedOut, 2000u);
    EXPECT_TRUE(updateUntil([&] { return !engine.hasSound(id); }, 3.0));
    EXPECT_EQ(generator->handedOut, 2000u);
}

TEST_F(SoundEngineAL, ALoopingStreamIsRefilledUntilStopped)
{
    auto generator = std::make_shared<CountingGenerator>(3000);
    int32_t id = engine.playSynth(generator, true);
    ASSERT_NE(id, SoundEngine::NoSound);
    // Starting reads exactly four blocks; a total above that later can only come from a buffer
    // refilled while looping.
    EXPECT_EQ(generator->handedOut, 4u * VQ::SynSoundEffectAL::BlockSamples) << "four full buffers, looping";
    // 0.5 s at 22050 Hz uses at least one whole buffer, which is then refilled.
    EXPECT_TRUE(updateUntil([&] { return generator->handedOut > 4u * VQ::SynSoundEffectAL::BlockSamples; }, 3.0));
    EXPECT_TRUE(engine.hasSound(id));
    engine.stop(id);
    engine.update(0.02);
    EXPECT_FALSE(engine.hasSound(id));
}

TEST_F(SoundEngineAL, EmptyGeneratorsNeitherHangNorLinger)
{
    // Two kinds of empty: a length of 0, and a length of 5000 whose reads give nothing. Each,
    // looping or not, must end and be reaped rather than spin or stay live.
    const std::shared_ptr<CountingGenerator> generators[] = {
        std::make_shared<CountingGenerator>(0), std::make_shared<CountingGenerator>(5000, true)};
    for (const auto& generator : generators) {
        for (bool loop : {false, true}) {
            int32_t id = engine.playSynth(generator, loop);
            ASSERT_NE(id, SoundEngine::NoSound);
            EXPECT_TRUE(updateUntil([&] { return !engine.hasSound(id); }, 3.0));
        }
    }
    // A null generator is refused outright.
    EXPECT_EQ(engine.playSynth(nullptr, false), SoundEngine::NoSound);
}

} // namespace

// The OpenAL engine used as the game uses it, on OpenAL Soft's null device:
// the tick thread updates and starts rule sounds, the draw thread starts UI
// sounds, the main thread changes the volume and iconifies and restores.
#include "AudioTestSupport.h"

#include "engine/audio/SoundEngineAL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <thread>

using namespace AudioTest;

TEST(SoundEngineALThreads, PlaysUpdatesAndSuspendsFromThreeThreads)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    ScratchFolder folder("al-threads");
    writeFile(folder / "click.wav", toneWav(22050, 0.01, 1000, 0.5));
    writeFile(folder / "hum.wav", toneWav(22050, 0.2, 200, 0.5));
    AssetsFolderOverride assets(folder.path());
    VQ::SoundEngineAL engine;
    engine.initialise();
    ASSERT_TRUE(engine.isInitialised());

    // The three threads take their turns in rounds, so that each round's
    // calls come from all three at once.
    constexpr int rounds = 200;
    std::barrier round(3);
    std::atomic<int> started{0};
    std::thread tick([&] {
        for (int i = 0; i < rounds; ++i) {
            if (engine.playAsset("hum.wav", i % 7 == 0) != VQ::SoundEngine::NoSound)
                ++started;
            engine.update(0.002);
            round.arrive_and_wait();
        }
    });
    std::thread draw([&] {
        for (int i = 0; i < rounds; ++i) {
            int32_t id = engine.playAsset("click.wav", false);
            if (id != VQ::SoundEngine::NoSound)
                ++started;
            engine.setVolume(id, 0.7f);
            if (i % 3 == 0)
                engine.stop(id);
            round.arrive_and_wait();
        }
    });
    for (int i = 0; i < rounds; ++i) {
        if (i % 5 == 0)
            engine.setSystemVolume(static_cast<float>(i / 5 % 5) / 4.0f);
        if (i % 50 == 25) {
            engine.suspend();
            engine.resume();
        }
        round.arrive_and_wait();
    }
    tick.join();
    draw.join();
    EXPECT_GT(started.load(), 0);
    EXPECT_LE(engine.getLiveSoundCount(), VQ::SoundEngine::MaxLiveSounds);
    engine.uninitialise();
}

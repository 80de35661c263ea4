// The OpenAL engine used as the game uses it, on OpenAL Soft's null device:
// the tick thread updates and starts rule sounds, the draw thread starts UI
// sounds, the main thread changes the volume and iconifies and restores.
#include "AudioTestSupport.h"

#include "engine/audio/SoundEngineAL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

    std::atomic<int> started{0};
    std::thread tick([&] {
        for (int i = 0; i < 200; ++i) {
            if (engine.playAsset("hum.wav", i % 7 == 0) != VQ::SoundEngine::NoSound)
                ++started;
            engine.update(0.002);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread draw([&] {
        for (int i = 0; i < 200; ++i) {
            int32_t id = engine.playAsset("click.wav", false);
            if (id != VQ::SoundEngine::NoSound)
                ++started;
            engine.setVolume(id, 0.7f);
            if (i % 3 == 0)
                engine.stop(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int i = 0; i < 40; ++i) {
        engine.setSystemVolume(static_cast<float>(i % 5) / 4.0f);
        if (i % 10 == 5) {
            engine.suspend();
            engine.resume();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    tick.join();
    draw.join();
    EXPECT_GT(started.load(), 0);
    EXPECT_LE(engine.getLiveSoundCount(), VQ::SoundEngine::MaxLiveSounds);
    engine.uninitialise();
}

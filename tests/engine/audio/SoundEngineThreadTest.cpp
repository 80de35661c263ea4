// The sound engine driven from the three threads that use it: the tick thread
// updates and starts rule sounds, the draw thread starts UI sounds, the main
// thread changes the volume and suspends and resumes around iconifying.
#include "FakeSoundEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace AudioTest;

TEST(SoundEngineThreads, PlaysUpdatesAndSuspendsFromSeveralThreads)
{
    FakeSoundEngine engine;
    engine.initialise();
    std::atomic<std::size_t> mostLive{0};

    std::thread tick([&] {
        for (int i = 0; i < 3000; ++i) {
            int32_t id = engine.playAsset("rule.wav", false);
            engine.update(0.02);
            engine.stop(id);
            std::size_t live = engine.getLiveSoundCount();
            if (live > mostLive)
                mostLive = live;
        }
    });
    std::thread draw([&] {
        for (int i = 0; i < 3000; ++i) {
            int32_t id = engine.playAsset("button.wav", true);
            engine.setVolume(id, 0.5f);
            engine.pause(id);
            engine.hasSound(id);
        }
    });
    for (int i = 0; i < 300; ++i) {
        engine.setSystemVolume(static_cast<float>(i % 10) / 10.0f);
        if (i % 50 == 0) {
            engine.suspend();
            engine.resume();
        }
        std::this_thread::yield();
    }
    tick.join();
    draw.join();
    EXPECT_LE(mostLive.load(), VQ::SoundEngine::MaxLiveSounds);
    engine.uninitialise();
    EXPECT_EQ(engine.getLiveSoundCount(), 0u);
}

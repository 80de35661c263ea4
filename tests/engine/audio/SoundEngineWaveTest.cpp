// What the engine really plays: OpenAL Soft's wave-writer back end records the
// mix to a file, which sox decodes. A tone played at two master volumes must
// come out for its own length at the expected peak levels.
#include "AudioTestSupport.h"

#include "engine/audio/SoundEngineAL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace AudioTest;

namespace {

constexpr uint32_t Rate = 22050;
constexpr double ToneSeconds = 0.25;
constexpr double ToneAmplitude = 0.5; // of full scale

struct Burst {
    std::size_t first = 0; // first and last sample above the threshold
    std::size_t last = 0;
    int peak = 0;
};

// Runs of sound separated by at least 20 ms of near silence.
std::vector<Burst> findBursts(const std::vector<int16_t>& samples, int threshold)
{
    std::vector<Burst> bursts;
    const std::size_t gap = Rate / 50;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        int level = std::abs(static_cast<int>(samples[i]));
        if (level < threshold)
            continue;
        if (bursts.empty() || i - bursts.back().last > gap)
            bursts.push_back({i, i, 0});
        bursts.back().last = i;
        bursts.back().peak = std::max(bursts.back().peak, level);
    }
    return bursts;
}

TEST(SoundEngineWaveOutput, AToneComesOutAtItsLengthAndAtTheMasterVolume)
{
    ScratchFolder folder("al-wave");
    const auto mix = folder / "mix.wav";
    const auto config = folder / "alsoft.conf";
    {
        std::ofstream out(config);
        out << "[general]\nchannels = mono\nfrequency = " << Rate << "\nsample-type = int16\n"
            << "[wave]\nfile = " << mix.string() << "\n";
    }
    // OpenAL Soft reads both when it first starts, which is below.
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", config.c_str(), 1);

    writeFile(folder / "tone.wav", toneWav(Rate, ToneSeconds, 500, ToneAmplitude));
    AssetsFolderOverride assets(folder.path());
    VQ::SoundEngineAL engine;
    engine.initialise();
    ASSERT_TRUE(engine.isInitialised());

    const float volumes[] = {1.0f, 0.5f};
    for (float volume : volumes) {
        engine.setSystemVolume(volume);
        int32_t id = engine.playAsset("tone.wav", false);
        ASSERT_NE(id, VQ::SoundEngine::NoSound);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (engine.hasSound(id) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            engine.update(0.01);
        }
        ASSERT_FALSE(engine.hasSound(id));
        // A gap of silence: the device writes the mix in real time, so
        // wait until the file has grown by a fifth of a second of samples.
        const auto size = [&] {
            std::error_code error;
            const auto bytes = std::filesystem::file_size(mix, error);
            return error ? std::uintmax_t{0} : bytes;
        };
        const std::uintmax_t gapBytes = Rate / 5 * sizeof(int16_t);
        const std::uintmax_t mark = size();
        end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (size() < mark + gapBytes && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(size(), mark + gapBytes) << "the device stopped writing the mix";
    }
    engine.uninitialise(); // closing the device completes the file

    std::vector<int16_t> samples = soxDecode(mix);
    const int fullPeak = static_cast<int>(ToneAmplitude * 32767);
    std::vector<Burst> bursts = findBursts(samples, fullPeak / 10);
    ASSERT_EQ(bursts.size(), 2u) << "one burst per play, in " << samples.size() << " samples";
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        double seconds = static_cast<double>(bursts[i].last - bursts[i].first + 1) / Rate;
        EXPECT_NEAR(seconds, ToneSeconds, 0.01) << "burst " << i;
        EXPECT_NEAR(bursts[i].peak, fullPeak * volumes[i], fullPeak * 0.03) << "burst " << i;
    }
}

} // namespace

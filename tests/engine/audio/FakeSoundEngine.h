// A sound engine whose effects only record what is done to them, for tests
// of the engine's own rules (ids, limits, volumes, reaping) without a device.
#pragma once

#include "engine/audio/SoundEngine.h"

#include <memory>
#include <string>
#include <vector>

namespace AudioTest {

// What happened to one fake effect; outlives the effect.
struct FakeEffectLog {
    // Names of the calls made on the effect, in order ("loop" or "noloop", "play", "pause",
    // "stop", "volume", "update"); tests compare whole sequences, so each override appends exactly
    // one entry.
    std::vector<std::string> calls;
    bool stopped = false;
    bool destroyed = false;
    float volume = 1.0f;
};

// Keeps a shared log rather than its own state, so a test can still read the log after the engine
// has destroyed the effect; the destructor marks that moment.
class FakeEffect : public VQ::SoundEffect {
public:
    explicit FakeEffect(std::shared_ptr<FakeEffectLog> log) : log_(std::move(log)) {}
    ~FakeEffect() override { log_->destroyed = true; }
    void setLoop(bool loop) override
    {
        SoundEffect::setLoop(loop);
        log_->calls.push_back(loop ? "loop" : "noloop");
    }
    void play() override { log_->calls.push_back("play"); }
    void pause() override { log_->calls.push_back("pause"); }
    void stop() override
    {
        log_->calls.push_back("stop");
        log_->stopped = true;
    }
    void setVolume(float volume) override
    {
        SoundEffect::setVolume(volume);
        log_->volume = volume;
        log_->calls.push_back("volume");
    }
    void update(double) override { log_->calls.push_back("update"); }
    // Reports only the log's flag, so a test can set `stopped` itself to act like an effect that
    // reached its end on its own.
    bool isStopped() override { return log_->stopped; }

private:
    std::shared_ptr<FakeEffectLog> log_;
};

class FakeSoundEngine : public VQ::SoundEngine {
public:
    ~FakeSoundEngine() override
    {
        if (isInitialised())
            uninitialise();
    }
    // Counts every call, even when no device is available, so a test can see that resume tries to
    // initialise again.
    void initialise() override
    {
        std::lock_guard lock(mutex());
        ++initialiseCalls;
        if (deviceAvailable)
            setInitialised(true);
    }
    // "missing.wav" yields no effect, modelling a load that fails; every other path succeeds.
    // `createCalls` counts both kinds, while `effects` gains a log only on success, so
    // `effects[i]` belongs to the i-th effect made.
    std::unique_ptr<VQ::SoundEffect> createAssetEffect(const std::string& path) override
    {
        ++createCalls;
        if (path == "missing.wav")
            return nullptr;
        auto log = std::make_shared<FakeEffectLog>();
        effects.push_back(log);
        return std::make_unique<FakeEffect>(log);
    }
    // Synth effects go through the asset path as "synth", so they are counted and logged like
    // assets.
    std::unique_ptr<VQ::SoundEffect> createSynthEffect(std::shared_ptr<VQ::AudioGenerator>) override
    {
        return createAssetEffect("synth");
    }

    bool deviceAvailable = true;
    int initialiseCalls = 0;
    int createCalls = 0;
    std::vector<std::shared_ptr<FakeEffectLog>> effects;
};

} // namespace AudioTest

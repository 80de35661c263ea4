// One live sound of the sound engine. Effects are created, driven and deleted
// only by the sound engine, under its mutex; nothing else holds one.
#pragma once

namespace VQ {

class SoundEffect {
public:
    SoundEffect() = default;
    SoundEffect(const SoundEffect&) = delete;
    SoundEffect& operator=(const SoundEffect&) = delete;
    virtual ~SoundEffect() = default;

    virtual void setLoop(bool loop) { loop_ = loop; }
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Stores the volume (the OpenAL forms clamp it to [0, 1] first).
    virtual void setVolume(float volume) { volume_ = volume; }
    // Called once per tick; streamed sounds refill their buffers here.
    virtual void update(double dt) = 0;
    // True once the sound has ended or was stopped; the engine then drops it.
    virtual bool isStopped() = 0;

    bool isLooping() const { return loop_; }
    float getVolume() const { return volume_; }

protected:
    bool loop_ = false;
    float volume_ = 1.0f;
};

} // namespace VQ

// Timed changes to scene nodes: delays, moves, scalings, visibility, removal,
// key-framed tweens and the sequence and repeat containers. Each update
// returns the part of the step it used, so containers pass the rest on.
// Draw thread only; no locks.
#pragma once

#include "engine/core/Maths.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VQ::Scene {

class Node;

class Animation {
public:
    virtual ~Animation() = default;
    virtual void start(Node* node);
    virtual double update(double dt) = 0;
    // Base rule: finished without a target, or when instant and started.
    virtual bool isFinished() const;
    virtual bool removesTarget() const { return false; }
    // An unstarted copy of the configuration.
    virtual Animation* clone() const = 0;
    virtual bool isInstant() const = 0;

    Node* getTarget() const { return target; }
    bool isStarted() const { return started; }

protected:
    Node* target = nullptr;
    bool started = false;
};

class Delay : public Animation {
public:
    explicit Delay(double seconds) : duration(seconds) {}
    double update(double dt) override;
    bool isFinished() const override;
    Animation* clone() const override { return new Delay(duration); }
    bool isInstant() const override { return duration <= 0.0; }

private:
    double elapsed = 0.0;
    double duration;
};

class MoveTo : public Animation {
public:
    MoveTo(Vec3 end, double seconds) : duration(seconds), endPosition(end) {}
    void start(Node* node) override;
    double update(double dt) override;
    bool isFinished() const override;
    Animation* clone() const override { return new MoveTo(endPosition, duration); }
    bool isInstant() const override { return duration <= 0.0; }

private:
    double elapsed = 0.0;
    double duration;
    Vec3 startPosition;
    Vec3 endPosition;
};

class ScaleTo : public Animation {
public:
    ScaleTo(Vec3 end, double seconds) : endScale(end), duration(seconds) {}
    void start(Node* node) override;
    double update(double dt) override;
    bool isFinished() const override;
    Animation* clone() const override { return new ScaleTo(endScale, duration); }
    bool isInstant() const override { return duration <= 0.0; }

private:
    Vec3 startScale;
    Vec3 endScale;
    double duration;
    double elapsed = 0.0;
    Vec3 difference;
};

class Visible : public Animation {
public:
    explicit Visible(bool show) : visible(show) {}
    double update(double dt) override;
    Animation* clone() const override { return new Visible(visible); }
    bool isInstant() const override { return true; }

private:
    bool visible;
};

class Remove : public Animation {
public:
    double update(double dt) override { return dt; }
    bool isFinished() const override;
    bool removesTarget() const override { return isFinished(); }
    Animation* clone() const override { return new Remove(); }
    bool isInstant() const override { return true; }
};

class Sequence : public Animation {
public:
    Sequence() = default;
    ~Sequence() override;
    // Takes ownership; fatal once the sequence has started.
    void add(Animation* animation);
    void start(Node* node) override;
    double update(double dt) override;
    bool isFinished() const override;
    bool removesTarget() const override;
    Animation* clone() const override;
    bool isInstant() const override;

private:
    std::vector<Animation*> animations;
    int32_t current = 0;
};

class Repeat : public Animation {
public:
    // Runs `inner` count + 1 times; an instant inner animation is fatal.
    // Takes ownership.
    static Repeat* create(Animation* inner, int32_t count);
    ~Repeat() override;
    void start(Node* node) override;
    double update(double dt) override;
    bool isFinished() const override;
    Animation* clone() const override;
    bool isInstant() const override;

private:
    Repeat(Animation* animation, int32_t times) : inner(animation), count(times) {}
    Animation* inner;
    int32_t count;
    int32_t done = 0;
};

class Tween : public Animation {
public:
    static Tween* create() { return new Tween(); }
    // Each inserts before the first key of a later time; fatal once started.
    void addVisible(double time, bool visible);
    void addTranslation(double time, Vec3 position);
    void addRotation(double time, Quaternion rotation);
    void addScale(double time, Vec3 scale);

    void start(Node* node) override;
    double update(double dt) override;
    bool isFinished() const override;
    Animation* clone() const override;
    bool isInstant() const override;

    template <class T>
    struct Key {
        double time;
        T value;
    };
    // The key value at time T (vectors blended, rotations nlerped, visibility stepped).
    static Vec3 interpolateVec3(const std::vector<Key<Vec3>>& keys, double t);
    static Quaternion interpolateRotation(const std::vector<Key<Quaternion>>& keys, double t);
    static bool interpolateVisible(const std::vector<Key<bool>>& keys, double t);

private:
    Tween() = default;
    double lastKeyTime() const;

    std::vector<Key<bool>> visibility;
    std::vector<Key<Vec3>> translation;
    std::vector<Key<Quaternion>> rotation;
    std::vector<Key<Vec3>> scale;
    double elapsed = 0.0;
};

} // namespace VQ::Scene

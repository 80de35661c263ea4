// A small 2-D particle emitter for screen decoration: batches of particles
// spawned at random places inside the element at regular or random
// intervals, each moving at a constant velocity and scaling from a start to
// an end value over its life, drawn as one shared filled regular polygon
// (one draw per live particle) with the "vq.ui.particle" shader. Update,
// prepare and draw run on the draw thread; configuration under the element's
// lock. The random engine starts from the same seed in every widget, so a
// layout's particles are reproducible.
#pragma once

#include "engine/ui/UIElement.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

namespace VQ {

class ParticlesWidget : public UIElement {
public:
    struct Particle {
        double remaining = 0.0;
        double lifeSpan = 0.0;
        float x = 0.0f, y = 0.0f;
        float scale = 0.0f, startScale = 0.0f, endScale = 0.0f;
        float velocityX = 0.0f, velocityY = 0.0f;
    };

    static constexpr std::uint32_t seed = 5489;
    // The centre, the corners and the closing vertex must fit 16-bit indices.
    static constexpr std::int32_t maxSides = 65534;

    ParticlesWidget();
    ~ParticlesWidget() override;
    bool isInvalid() const override;
    void release() override;
    void prepare() override;
    // SpawnDisabled, Shape, ShapeSides, ShapeRadius, ShapeColour, SDeltaMin,
    // SDeltaMax, SCount, the scales, Velocity and the life spans.
    void configure(const XMLNode& node) override;
    void draw(const Mat4& projection, const Mat4& world, float alpha) override;
    void update(double dt) override;

    // Copies of the particle records. Any thread; takes the mutex.
    std::vector<Particle> getParticles();
    std::size_t getLiveCount();
    // The shape's vertices (x, y, 0 per vertex) as the buffers get them.
    std::vector<float> buildShapeVertices();
    void setSpawning(bool on);

private:
    double between(double low, double high);
    void spawn();
    void buildShape();

    std::int32_t shape = 0;                // guarded by mutex
    std::int32_t sides = 3;                // guarded by mutex
    std::int32_t radius = 10;              // guarded by mutex
    Colour shapeColour{0.0f, 0.0f, 0.0f, 1.0f}; // guarded by mutex
    std::atomic<bool> spawning{true};
    std::atomic<double> spawnCountdown{0.0};
    std::atomic<double> spawnInterval{0.0};
    double spawnDeltaMin = 1.0, spawnDeltaMax = 1.0; // guarded by mutex
    std::int32_t spawnCount = 1;                     // guarded by mutex
    float startScaleMin = 1.0f, startScaleMax = 1.0f; // guarded by mutex
    float endScaleMin = 1.0f, endScaleMax = 1.0f;     // guarded by mutex
    Vec2 velocity{0.0f, 0.0f};                        // guarded by mutex
    double lifeSpanMin = 1.0, lifeSpanMax = 1.0;      // guarded by mutex
    std::uint32_t vertexBuffer = 0;                   // draw thread
    std::uint32_t indexBuffer = 0;                    // draw thread
    std::int32_t indexCount = 0;                      // draw thread
    std::atomic<bool> shapeDirty{true};
    std::vector<Particle> particles;                  // guarded by mutex
    std::mt19937 random{seed};                        // guarded by mutex
    std::uniform_real_distribution<float> unit{0.0f, 1.0f};
};

} // namespace VQ

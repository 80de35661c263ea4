// The particle emitter: spawning, motion, the shared shape and its draws.
#include "engine/ui/Particles.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/GraphicsEngine.h"
#include "engine/graphics/Shader.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/WidgetSupport.h"

#include <cmath>

namespace VQ {

namespace {

// Looks up the shared particle shader through the current game. With no game there is no shader,
// and draw then returns before drawing anything.
std::shared_ptr<Shader> particleShader()
{
    Game* game = currentGame();
    return game ? game->getShader("vq.ui.particle") : nullptr;
}

} // namespace

ParticlesWidget::ParticlesWidget() { setShader(particleShader()); }

// release hands the buffer names to the render thread for deletion, so destruction needs no GL
// context on the calling thread.
ParticlesWidget::~ParticlesWidget() { release(); }

// A redraw needs prepare when the buffers are gone or the shape changed since its last upload.
bool ParticlesWidget::isInvalid() const { return invalid.load() || shapeDirty.load(); }

void ParticlesWidget::release()
{
    // The names are copied and the members zeroed before deletion is queued, so only the closure
    // still holds them. With no graphics engine the names are dropped without a delete call.
    const std::uint32_t names[2] = {vertexBuffer, indexBuffer};
    vertexBuffer = 0;
    indexBuffer = 0;
    if (names[0] || names[1]) {
        if (GraphicsEngine* graphics = currentGraphics()) {
            graphics->runOnRenderThread([a = names[0], b = names[1]] {
                const GLuint doomed[2] = {a, b};
                gl::glDeleteBuffers(2, doomed);
            });
        }
    }
    // Marks the buffers gone so the next draw generates fresh ones.
    invalid.store(true);
}

void ParticlesWidget::prepare()
{
    // Fresh buffers are empty, so generating them always forces a shape upload as well.
    if (invalid.load()) {
        GLuint names[2] = {0, 0};
        gl::glGenBuffers(2, names);
        vertexBuffer = names[0];
        indexBuffer = names[1];
        invalid.store(false);
        shapeDirty.store(true);
    }
    if (shapeDirty.load())
        buildShape();
}

std::vector<float> ParticlesWidget::buildShapeVertices()
{
    ElementLock lock(*this);
    // The fan starts at the centre, then `sides` corners from angle 0 going round, then the first
    // corner repeated to close it. Example: sides 3, radius 10 gives 5 vertices: (0,0), (10,0),
    // (-5,8.66), (-5,-8.66), (10,0), so 15 floats.
    std::vector<float> v{0.0f, 0.0f, 0.0f};
    const double pi = 3.14159265358979323846;
    for (std::int32_t i = 0; i < sides; ++i) {
        const double a = static_cast<double>(i) / sides * 2.0 * pi;
        v.insert(v.end(), {static_cast<float>(std::cos(a) * radius), static_cast<float>(std::sin(a) * radius), 0.0f});
    }
    v.insert(v.end(), {static_cast<float>(radius), 0.0f, 0.0f});
    return v;
}

void ParticlesWidget::buildShape()
{
    ElementLock lock(*this);
    const std::vector<float> vertices = buildShapeVertices();
    // One index per vertex, in order (sides + 2 of them). With maxSides 65534 the highest index is
    // 65535, which still fits 16 bits.
    std::vector<std::uint16_t> indices(vertices.size() / 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint16_t>(i);
    // The upload is skipped when a buffer is missing, but the count is still stored and the shape
    // marked clean; draw checks the buffers itself.
    if (indices.size() >= 2 && vertexBuffer && indexBuffer) {
        gl::glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        gl::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
            GL_STATIC_DRAW);
        gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        gl::glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
            indices.data(), GL_STATIC_DRAW);
        gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    indexCount = static_cast<std::int32_t>(indices.size());
    shapeDirty.store(false);
}

void ParticlesWidget::configure(const XMLNode& node)
{
    UIElement::configure(node);
    ElementLock lock(*this);
    // The attribute only needs to be present: any SpawnDisabled value turns spawning off.
    spawning.store(node.findAttribute("SpawnDisabled") == nullptr);
    shape = 0;
    const std::int32_t newSides = readLenientInt(node, "ShapeSides", 3);
    if (newSides < 3)
        fatalError("ParticlesWidget: Invalid number of sides.");
    if (newSides > maxSides)
        fatalError("ParticlesWidget %s: %d sides do not fit 16-bit indices (at most %d).", getTag().c_str(), newSides,
            maxSides);
    sides = newSides;
    // ShapeRadius is read as an integer, so fractional radii are not kept.
    radius = readLenientInt(node, "ShapeRadius", 10);
    if (radius < 1)
        fatalError("ParticlesWidget: Invalid radius.");
    shapeColour = node.getColourAttribute("ShapeColour", Colour{0.0f, 0.0f, 0.0f, 1.0f});
    spawnDeltaMin = node.getDoubleAttribute("SDeltaMin", 1.0);
    // Each maximum defaults to its minimum as just read, so giving only the minimum yields a fixed
    // value. Example: SDeltaMin 0.5 alone spawns a batch every 0.5 s.
    spawnDeltaMax = node.getDoubleAttribute("SDeltaMax", spawnDeltaMin);
    spawnCount = readLenientInt(node, "SCount", 1);
    startScaleMin = node.getFloatAttribute("StartScaleMin", 1.0f);
    startScaleMax = node.getFloatAttribute("StartScaleMax", startScaleMin);
    endScaleMin = node.getFloatAttribute("EndScaleMin", 1.0f);
    endScaleMax = node.getFloatAttribute("EndScaleMax", endScaleMin);
    velocity = node.getVec2Attribute("Velocity", Vec2{0.0f, 0.0f});
    lifeSpanMin = static_cast<double>(readLenientInt(node, "LifeSpanMin", 1));
    lifeSpanMax = node.getDoubleAttribute("LifeSpanMax", lifeSpanMin);
    // The shape is re-uploaded on the next draw, on the draw thread.
    shapeDirty.store(true);
}

double ParticlesWidget::between(double low, double high)
{
    // Equal bounds return at once without drawing from the engine, so they also change which
    // random numbers later values receive.
    if (low == high)
        return low;
    // unit yields [0, 1), so the result lies in [low, high).
    return low + (high - low) * static_cast<double>(unit(random));
}

void ParticlesWidget::spawn()
{
    const Vec2 s = getSize();
    std::size_t slot = 0;
    // Dead slots (remaining <= 0) are reused first, scanning on from the last one filled;
    // otherwise a record is appended, so the vector never shrinks.
    for (std::int32_t k = 0; k < spawnCount; ++k) {
        while (slot < particles.size() && particles[slot].remaining > 0.0)
            ++slot;
        if (slot == particles.size())
            particles.push_back(Particle{});
        Particle& p = particles[slot];
        p.lifeSpan = between(lifeSpanMin, lifeSpanMax);
        p.remaining = p.lifeSpan;
        // Positions are uniform over the element's current size, in its own coordinates.
        p.x = unit(random) * s.x;
        p.y = unit(random) * s.y;
        p.velocityX = velocity.x;
        p.velocityY = velocity.y;
        p.startScale = static_cast<float>(between(startScaleMin, startScaleMax));
        p.endScale = static_cast<float>(between(endScaleMin, endScaleMax));
        p.scale = p.startScale;
    }
    // Each batch draws the wait until the next one; the countdown restarts from that full
    // interval.
    const double interval = between(spawnDeltaMin, spawnDeltaMax);
    spawnInterval.store(interval);
    spawnCountdown.store(interval);
}

void ParticlesWidget::update(double dt)
{
    ElementLock lock(*this);
    if (spawning.load()) {
        // An interval of 0, the state before any spawn, spawns a batch on every update; the first
        // update therefore always spawns.
        if (spawnInterval.load() == 0.0) {
            spawn();
        } else if (spawnCountdown.load() > 0.0) {
            // Any overshoot past zero is dropped. Example: interval 1.0 and dt 0.4 go 0.6, 0.2,
            // -0.2, so the third update spawns and the countdown restarts from a new interval.
            const double left = spawnCountdown.load() - dt;
            spawnCountdown.store(left);
            if (left <= 0.0)
                spawn();
        }
    }
    for (Particle& p : particles) {
        if (p.remaining > 0.0)
            p.remaining -= dt;
        // Every record moves, live or dead; only the remaining time is limited to live ones.
        p.x += p.velocityX * static_cast<float>(dt);
        p.y += p.velocityY * static_cast<float>(dt);
        // f runs from 1 at birth to 0 at death, so scale goes from startScale to endScale.
        // Example: start 1, end 3, half the life left gives f 0.5 and scale 2.
        const float f = p.lifeSpan > 0.0 ? static_cast<float>(p.remaining / p.lifeSpan) : 0.0f;
        p.scale = (1.0f - f) * (p.endScale - p.startScale) + p.startScale;
    }
}

void ParticlesWidget::draw(const Mat4& projection, const Mat4& world, float alpha)
{
    ElementLock lock(*this);
    // Buffers are made lazily here, on the draw thread, where GL calls are made.
    if (isInvalid())
        prepare();
    if (indexCount <= 0 || !vertexBuffer || !indexBuffer || !shader)
        return;
    Shader::bind(shader);
    shader->setMat4(UniformRole::Projection, projection);
    shader->setMat4(UniformRole::World, world);
    const Colour c{shapeColour.r, shapeColour.g, shapeColour.b, shapeColour.a * alpha};
    const std::int32_t colourAt = shader->getUniformLocation("colour");
    // The colour goes to the "colour" uniform when the shader has one, otherwise to
    // "colour_filter"; the element's alpha multiplies the shape's alpha.
    shader->setColour(colourAt >= 0 ? colourAt : shader->getUniformLocation("colour_filter"), c);
    gl::glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    gl::glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    const std::int32_t offsetAt = shader->getUniformLocation("offset");
    const std::int32_t scaleAt = shader->getUniformLocation("scale");
    // Dead particles are skipped; each live one is one fan draw with its own offset and scale
    // uniforms.
    for (const Particle& p : particles) {
        if (p.remaining <= 0.0)
            continue;
        shader->setVec2(offsetAt, Vec2{p.x, p.y});
        shader->setFloat(scaleAt, p.scale);
        glDrawElements(GL_TRIANGLE_FAN, indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

std::vector<ParticlesWidget::Particle> ParticlesWidget::getParticles()
{
    ElementLock lock(*this);
    return particles;
}

// Counts the particles whose remaining time is above zero.
std::size_t ParticlesWidget::getLiveCount()
{
    ElementLock lock(*this);
    std::size_t n = 0;
    for (const Particle& p : particles)
        n += p.remaining > 0.0 ? 1 : 0;
    return n;
}

// Atomic store without the lock; update sees it on its next call.
void ParticlesWidget::setSpawning(bool on) { spawning.store(on); }

} // namespace VQ

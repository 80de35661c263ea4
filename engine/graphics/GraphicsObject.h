// The base of every object that owns GPU resources (shaders, textures,
// shadow maps, UI elements): an atomic invalid flag, true at construction,
// meaning the GPU side must be (re)created on the draw thread.
#pragma once

#include <atomic>

namespace VQ {

class GraphicsObject {
public:
    GraphicsObject() = default;
    GraphicsObject(const GraphicsObject&) = delete;
    GraphicsObject& operator=(const GraphicsObject&) = delete;
    virtual ~GraphicsObject() { invalid.store(true); }

    // GPU resources were lost: sets the flag; returns its previous value. Any thread.
    virtual bool invalidate() { return invalid.exchange(true); }
    // Any thread.
    virtual bool isInvalid() const { return invalid.load(); }
    // Sets the flag; subclasses also free their GPU objects. Any thread.
    virtual void release() { invalid.store(true); }

protected:
    std::atomic<bool> invalid {true};
};

} // namespace VQ

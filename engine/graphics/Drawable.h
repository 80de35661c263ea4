// The base of the things drawn through a camera that also take input: the UI
// stack and the hex views. Every operation is called on the draw thread,
// except the input-owner ones, which the main thread calls.
#pragma once

#include "engine/core/Input.h"
#include "engine/graphics/Camera.h"

#include <memory>

namespace VQ {

class Drawable : public InputOwner {
public:
    explicit Drawable(std::shared_ptr<Camera> drawCamera) : camera(std::move(drawCamera)) {}
    ~Drawable() override = default;

    // GPU resources were lost / may be created again. Nothing here.
    virtual void invalidateGraphics() {}
    virtual void restoreGraphics() {}
    virtual void update(double dt) = 0;
    virtual void draw() = 0;

    const std::shared_ptr<Camera>& getCamera() const { return camera; }

protected:
    std::shared_ptr<Camera> camera;
};

} // namespace VQ

// What the GPU can do, as the shader library and the shadow code ask it.
// Filled once on the draw thread; its queries only read and may be called
// from any thread afterwards.
#pragma once

#include <cstdint>

namespace VQ {

class GraphicsCapabilities {
public:
    // Event: the capabilities are known (triggered once by the GL
    // initialisation on the draw thread). No fields.
    struct Initialised {};

    virtual ~GraphicsCapabilities() = default;
    virtual bool hasDepthTexture() const = 0;
    virtual int32_t getMaxTextureSize() const = 0;
};

} // namespace VQ

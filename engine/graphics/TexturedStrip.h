// One textured triangle strip drawn at once from client-side arrays with a
// UI shader (projection, world, colour filter, one sampler): the quads of
// images, sprite frames and other textured widgets. Draw thread only.
#pragma once

#include "engine/core/Maths.h"

#include <cstdint>
#include <memory>

namespace VQ {

class Shader;

struct TexturedStrip {
    const float* positions = nullptr; // x, y, z per vertex
    const float* texCoords = nullptr; // u, v per vertex
    const std::uint16_t* indices = nullptr;
    std::int32_t count = 0;
};

// Sets the shader's projection and world matrices, gives its first sampler
// the texture on unit 0 and its colour filter the colour (r, g, b for a
// three-component uniform), binds it and draws the strip (attribute 0 the
// positions, attribute 3 the texture coordinates). Draw thread only.
void drawTexturedStrip(const std::shared_ptr<Shader>& shader, const Mat4& projection, const Mat4& world,
    std::uint32_t texture, Colour filter, const TexturedStrip& strip);

} // namespace VQ

// The base of a light that casts shadows: it owns a shadow map and prepares
// the shadow pass that draws the scene's casters. Draw thread only.
#pragma once

#include "engine/core/Maths.h"
#include "engine/graphics/ShadowMap.h"

#include <memory>

namespace VQ {

class Shader;

class Light {
public:
    virtual ~Light();
    // The strength the scene shader receives as its shadow value.
    virtual float getShadowValue() = 0;
    virtual Mat4 getProjection() = 0;
    virtual Mat4 getView() = 0;

    // Makes a 2048 x 2048 map once (depth texture or colour-packed depth);
    // a second call keeps the first map.
    void createShadowMap(bool depthTexture);
    const std::shared_ptr<ShadowMap>& getShadowMap() const { return shadowMap; }

    // Creates the map's GL objects when needed, binds and clears its
    // framebuffer, sets the viewport to it, turns culling and blending off
    // and writes the light's projection and view into the shader. Returns
    // false (nothing bound, no state changed) when there is no map or its
    // framebuffer cannot be completed: the caller skips the shadow pass.
    bool beginShadowPass(const std::shared_ptr<Shader>& shader);

protected:
    std::shared_ptr<ShadowMap> shadowMap;
};

} // namespace VQ

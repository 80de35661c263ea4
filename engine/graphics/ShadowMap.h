// The render targets of a directional light's shadow pass: a depth texture
// (ShadowMap) or, on GPUs without depth textures, a colour texture holding
// packed depth with a depth renderbuffer (ShadowMapNoDepth). GL work on the
// draw thread; deletion may be asked from any thread and is posted there.
#pragma once

#include "engine/graphics/GraphicsObject.h"

#include <cstdint>
#include <memory>

namespace VQ {

class GenTexture;

class ShadowMap : public GraphicsObject {
public:
    ShadowMap(uint32_t width, uint32_t height);
    ~ShadowMap() override;

    // GPU resources lost: the names are forgotten (not deleted). Any thread.
    bool invalidate() override;
    // Posts the deletion of the GL objects (names taken out first, so they
    // are never deleted twice) and becomes invalid. Any thread.
    void release() override;
    // A copy of the bound framebuffer's contents (depth floats here). Draw thread only.
    virtual std::shared_ptr<GenTexture> toTexture();
    // Gives the bound framebuffer its targets. Draw thread only.
    virtual void attachTargets();
    // Per-pass state: colour writes off for the depth-only map. Draw thread only.
    virtual void beginRender();

    // When invalid, makes the framebuffer and texture and attaches the
    // targets. An incomplete framebuffer is deleted at once and the map stays
    // invalid: returns false, and the caller skips shadows this frame. The
    // framebuffer bound before is bound again in both cases. Draw thread only.
    bool createTargets();

    uint32_t getTexture() const { return texture; }
    uint32_t getFramebuffer() const { return framebuffer; }
    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }

protected:
    // Deletes (posting off the draw thread) every name and forgets them.
    virtual void deleteObjects();

    uint32_t texture = 0;
    uint32_t width;
    uint32_t height;
    uint32_t framebuffer = 0;
};

class ShadowMapNoDepth : public ShadowMap {
public:
    ShadowMapNoDepth(uint32_t width, uint32_t height);
    ~ShadowMapNoDepth() override;
    bool invalidate() override;
    std::shared_ptr<GenTexture> toTexture() override;
    void attachTargets() override;
    void beginRender() override;
    uint32_t getDepthRenderbuffer() const { return depthRenderbuffer; }

protected:
    void deleteObjects() override;

private:
    uint32_t depthRenderbuffer = 0;
};

} // namespace VQ

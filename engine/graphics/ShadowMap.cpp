// Shadow-map render targets: creation with a completeness check, per-pass
// state, copies for debugging, and posted deletion.
#include "engine/graphics/ShadowMap.h"

#include "engine/core/Log.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Texture.h"

#include <cstring>

namespace VQ {

ShadowMap::ShadowMap(uint32_t w, uint32_t h) : width(w), height(h) {}

ShadowMap::~ShadowMap()
{
    // For a ShadowMapNoDepth this runs after the derived destructor has already zeroed and posted
    // every name, so it finds zeros and posts nothing.
    ShadowMap::deleteObjects();
}

void ShadowMap::deleteObjects()
{
    // The names are copied and zeroed before posting, and the lambda captures the copies, so the
    // posted work never reads this object, which may already be destroyed when it runs.
    const uint32_t t = texture;
    const uint32_t f = framebuffer;
    texture = 0;
    framebuffer = 0;
    // Nothing is posted when both names are zero, as after invalidate or a repeated call.
    if (t != 0 || f != 0) {
        postToRenderThread([t, f] {
            if (t != 0) {
                glDeleteTextures(1, &t);
            }
            if (f != 0) {
                gl::glDeleteFramebuffers(1, &f);
            }
        });
    }
}

bool ShadowMap::invalidate()
{
    // The names belonged to a lost context, so they are dropped without any delete call;
    // createTargets makes new ones while isInvalid reports true.
    texture = 0;
    framebuffer = 0;
    return GraphicsObject::invalidate();
}

void ShadowMap::release()
{
    deleteObjects();
    // Set after the deletion is posted, so the next createTargets builds fresh targets.
    invalid.store(true);
}

std::shared_ptr<GenTexture> ShadowMap::toTexture()
{
    // 8 is TextureFlags::NearestMag. The buffer holds width x height x 4 bytes and each GL_FLOAT
    // depth is 4 bytes, so a 512 x 512 map reads 262,144 floats into exactly 1,048,576 bytes.
    auto copy = std::make_shared<GenTexture>(static_cast<int32_t>(width), static_cast<int32_t>(height), 8);
    // One float per pixel fills the RGBA byte buffer exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_DEPTH_COMPONENT, GL_FLOAT,
        copy->getPixels().data());
    // The pixels changed outside the texture's own upload path, so the copy is flagged to be sent
    // on its next prepare.
    copy->markDirty();
    return copy;
}

void ShadowMap::attachTargets()
{
    // Null data only allocates storage for the pass to fill. Needs the framebuffer and texture
    // bound, as createTargets does just before calling this.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
        GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
}

void ShadowMap::beginRender()
{
    // The depth-only map has no colour attachment, so colour writes are switched off for the pass.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

bool ShadowMap::createTargets()
{
    // Already built and valid: nothing to do.
    if (!isInvalid()) {
        return true;
    }
    GLint saved = 0;
    // The current binding is saved so it is restored below whatever the outcome.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
    GLuint f = 0;
    GLuint t = 0;
    gl::glGenFramebuffers(1, &f);
    glGenTextures(1, &t);
    framebuffer = f;
    texture = t;
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Clamp-to-edge makes lookups outside the map take the edge texel; nearest filtering returns
    // single texels unblended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    attachTargets();
    // Checked while the new framebuffer is still bound; both bindings are restored before the
    // result is acted on.
    const GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Delete what was made now (this is the draw thread), so a GPU that
        // never completes the framebuffer does not leak one per frame.
        logMessage(LogProblem, "ShadowMap: Incomplete shadow framebuffer (status 0x%x); shadows skipped.", status);
        deleteObjects();
        return false;
    }
    // Only a complete framebuffer clears the invalid flag; on failure it stays set and the next
    // call tries again.
    invalid.store(false);
    return true;
}

ShadowMapNoDepth::ShadowMapNoDepth(uint32_t w, uint32_t h) : ShadowMap(w, h) {}

ShadowMapNoDepth::~ShadowMapNoDepth()
{
    ShadowMapNoDepth::deleteObjects();
}

void ShadowMapNoDepth::deleteObjects()
{
    // The renderbuffer is taken out and its deletion posted first, then the base posts the texture
    // and framebuffer.
    const uint32_t r = depthRenderbuffer;
    depthRenderbuffer = 0;
    if (r != 0) {
        postToRenderThread([r] { gl::glDeleteRenderbuffers(1, &r); });
    }
    ShadowMap::deleteObjects();
}

bool ShadowMapNoDepth::invalidate()
{
    // Forgotten with the other names, without any delete call.
    depthRenderbuffer = 0;
    return ShadowMap::invalidate();
}

std::shared_ptr<GenTexture> ShadowMapNoDepth::toTexture()
{
    auto copy = std::make_shared<GenTexture>(static_cast<int32_t>(width), static_cast<int32_t>(height), 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // RGBA bytes fill the GenTexture buffer one for one, 4 bytes per pixel.
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
        copy->getPixels().data());
    copy->markDirty();
    return copy;
}

void ShadowMapNoDepth::attachTargets()
{
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
        GL_UNSIGNED_BYTE, nullptr);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // A new renderbuffer name is generated on each call and replaces the stored one.
    GLuint r = 0;
    gl::glGenRenderbuffers(1, &r);
    depthRenderbuffer = r;
    gl::glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
    // Depth storage sized like the colour texture, so both attachments of the framebuffer match.
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, static_cast<GLsizei>(width),
        static_cast<GLsizei>(height));
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    // Only the renderbuffer is unbound here; createTargets restores the framebuffer and texture
    // bindings.
    gl::glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// Colour writes stay on, since this map renders into its colour texture.
void ShadowMapNoDepth::beginRender() {}

} // namespace VQ

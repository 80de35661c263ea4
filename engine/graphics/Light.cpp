// The shadow-casting light: shadow-map creation and the shadow pass set-up.
#include "engine/graphics/Light.h"

#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/Shader.h"

namespace VQ {

Light::~Light()
{
    if (shadowMap) {
        shadowMap->release();
    }
}

void Light::createShadowMap(bool depthTexture)
{
    if (shadowMap) {
        return;
    }
    if (depthTexture) {
        shadowMap = std::make_shared<ShadowMap>(2048, 2048);
    } else {
        shadowMap = std::make_shared<ShadowMapNoDepth>(2048, 2048);
    }
}

bool Light::beginShadowPass(const std::shared_ptr<Shader>& shader)
{
    if (!shadowMap || !shadowMap->createTargets()) {
        return false;
    }
    gl::glBindFramebuffer(GL_FRAMEBUFFER, shadowMap->getFramebuffer());
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    gl::glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    shadowMap->beginRender();
    glViewport(0, 0, static_cast<GLsizei>(shadowMap->getWidth()), static_cast<GLsizei>(shadowMap->getHeight()));
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    if (shader) {
        shader->setMat4(UniformRole::Projection, getProjection());
        shader->setMat4(UniformRole::View, getView());
    }
    return true;
}

} // namespace VQ

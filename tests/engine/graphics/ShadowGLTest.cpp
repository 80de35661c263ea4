// Both kinds of shadow map on a real context, and a lit scene with a shadow
// probed by pixels. Run a second time with MESA_EXTENSION_OVERRIDE hiding
// GL_ARB_depth_texture, which makes the engine pick the colour-packed map.
#include "GLTestContext.h"

#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Scene.h"

#include <cstdlib>

namespace {

using VQTest::readPixel;

// A fixed sun that looks along (1, 0, -1) from the origin. Its orthographic box spans [-8, 8]
// across, wider than the [-4, 4] ground, and it reports a shadow value of 0.4.
class SunLight : public VQ::Light {
public:
    VQ::Vec3 direction {1, 0, -1};
    float getShadowValue() override { return 0.4f; }
    VQ::Mat4 getProjection() override { return VQ::Mat4::ortho(-8, 8, -8, 8, -10, 10); }
    VQ::Mat4 getView() override { return VQ::Mat4::lookAt({0, 0, 0}, direction, {0, 1, 0}); }
};

// A flat square at height z, facing up, in one colour.
std::shared_ptr<VQ::GeometryBuffer> square(float x0, float y0, float x1, float y1, float z)
{
    // Two triangles, each wound counter-clockwise as seen from +z, with the up normal and white
    // colour on every vertex.
    auto g = std::make_shared<VQ::Geometry<VQ::GeometryVertex_PNC>>();
    g->setVertexCount(6);
    const VQ::Vec3 n {0, 0, 1};
    const VQ::Colour white {1, 1, 1, 1};
    const VQ::Vec3 p[6] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y0, z}, {x1, y1, z}, {x0, y1, z}};
    for (int i = 0; i < 6; ++i) {
        g->vertices[i] = {p[i], n, white};
    }
    auto buffer = std::make_shared<VQ::GeometryBuffer>();
    buffer->setGeometry(g);
    return buffer;
}

class ShadowGLTest : public VQTest::GLTest {
protected:
    void SetUp() override
    {
        // The steps run in this order: engine setup, hand-off, GL setup, a 128 by 128 viewport and
        // a black clear. The default framebuffer is saved last, so bindDefaultFramebuffer can
        // return to it after the shadow pass.
        GLTest::SetUp();
        engine = std::make_unique<VQ::GraphicsEngineGL>();
        engine->initialise();
        engine->installHandOff();
        engine->initialiseGL();
        engine->setViewportAndPixelSize({0, 0, 128, 128}, 128, 128);
        engine->setClearColour(0, 0, 0, 1);
        engine->saveDefaultFramebuffer();
    }
    void TearDown() override
    {
        // Unbinding first means no program is current when the engine and its shaders are torn
        // down.
        VQ::Shader::bind(nullptr);
        engine.reset();
        GLTest::TearDown();
    }

    // Draws ground and a floating square lit by a slanted sun, top-down, and
    // returns the brightness of the ground in the shadow and in the light.
    std::pair<int, int> drawShadowedScene(SunLight& light, const std::shared_ptr<VQ::Shader>& shadowShader)
    {
        VQ::Shaders& shaders = engine->getShaders();
        auto lit = shaders.get("vq.pers.shadowed");
        lit->build(); // as the engine's restore does: by-location setters need the locations
        VQ::Scene::Scene scene;
        // Pass 0 renders into the shadow map with the given shader, and pass 1 draws the lit
        // scene. Both squares take part in both passes.
        scene.addRenderPass(0, shadowShader, 0);
        scene.addRenderPass(1, lit, 7);
        VQ::Scene::Node* root = scene.addRootNode();
        scene.addNode(root, square(-4, -4, 4, 4, 0), {}, {}, {{0, nullptr}, {1, nullptr}});
        scene.addNode(root, square(-1, -1, 1, 1, 1), {}, {}, {{0, nullptr}, {1, nullptr}});

        // Top-down camera over [-4, 4] on both axes.
        const VQ::Mat4 projection = VQ::Mat4::ortho(-4, 4, -4, 4, -10, 10);
        lit->setMat4(VQ::UniformRole::Projection, projection);
        lit->setMat4(VQ::UniformRole::View, VQ::Mat4());
        lit->setFloat(VQ::UniformRole::ShadowBias, 0.005f);
        lit->setVec3(lit->getUniformLocation("diffuse_light_direction"), light.direction);
        lit->setColour(lit->getUniformLocation("diffuse_light_colour"), {1, 1, 1, 1});

        // Transforms and culling are done by hand against a default frustum, the steps a frame
        // takes before drawing.
        scene.update(0.0);
        const VQ::Frustum frustum;
        for (VQ::Scene::Node* r : scene.getRoots()) {
            r->updateTransforms(VQ::Mat4(), true);
            r->culled = r->isOutside(frustum);
            for (VQ::Scene::Node* child : r->children) {
                child->cull(frustum, r->culled);
            }
        }
        engine->applyViewport();
        engine->clear();
        // beginShadowPass must report success before pass 0 draws into the light's map.
        EXPECT_TRUE(light.beginShadowPass(shadowShader));
        scene.drawPass(0);
        // Back on the saved default framebuffer, the lit pass gets face culling, blending and all
        // four colour channels writable, whatever the shadow pass left.
        engine->bindDefaultFramebuffer();
        engine->applyViewport();
        engine->enableFaceCulling();
        engine->clear();
        engine->enableBlending();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The shadow map texture and the light's value and matrices are handed to the lit program
        // by name, so it can place each ground point in the sun's map.
        lit->setTexture(lit->getSamplerLocation("SHADOW_MAP_SUN"), light.getShadowMap()->getTexture());
        lit->setFloat(lit->getUniformLocation("SHADOW_MAP_SUN_VALUE"), light.getShadowValue());
        lit->setMat4(lit->getUniformLocation("SHADOW_MAP_SUN_PROJECTION"), light.getProjection());
        lit->setMat4(lit->getUniformLocation("SHADOW_MAP_SUN_VIEW"), light.getView());
        scene.drawPass(1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Ground at x = 1.5 (in the shadow, beside the square) and x = -2.5 (lit).
        const auto shadowed = readPixel(64 + 24, 64);
        const auto sunny = readPixel(64 - 40, 64);
        // Equal red and blue means the white light stays grey in the shadow, with no tint.
        EXPECT_EQ(shadowed[0], shadowed[2]) << "grey";
        return {shadowed[0], sunny[0]};
    }

    std::unique_ptr<VQ::GraphicsEngineGL> engine;
};

TEST_F(ShadowGLTest, BothKindsOfMapAreComplete)
{
    // The depth-texture map and the colour-packed map are both created, checked and released the
    // same way.
    for (bool depth : {true, false}) {
        SunLight light;
        light.createShadowMap(depth);
        auto map = light.getShadowMap();
        EXPECT_TRUE(map->isInvalid());
        EXPECT_TRUE(map->createTargets()) << depth;
        EXPECT_FALSE(map->isInvalid());
        EXPECT_NE(map->getFramebuffer(), 0u);
        EXPECT_NE(map->getTexture(), 0u);
        GLint binding = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
        // createTargets binds back the framebuffer that was bound before it, here the default one
        // (0).
        EXPECT_EQ(binding, 0) << "the previous framebuffer is bound again";
        const GLuint texture = map->getTexture();
        map->release();
        EXPECT_EQ(map->getTexture(), 0u);
        EXPECT_FALSE(glIsTexture(texture)) << "deleted at once on the draw thread";
        // release zeroes the texture name, so a second call has nothing to delete and raises no GL
        // error.
        map->release(); // nothing left to delete
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(ShadowGLTest, ShadowWithADepthTextureMap)
{
    SunLight light;
    light.createShadowMap(true);
    const auto [shadowed, sunny] = drawShadowedScene(light, engine->getShaders().get("shadow_dt"));
    // 126 is 60 percent of 210, which is the light's shadow value of 0.4 taken off. Both bounds
    // allow 6 levels either way.
    EXPECT_NEAR(sunny, 210, 6);
    EXPECT_NEAR(shadowed, 126, 6);
}

TEST_F(ShadowGLTest, ShadowWithAColourPackedMap)
{
    SunLight light;
    light.createShadowMap(false);
    const auto [shadowed, sunny] = drawShadowedScene(light, engine->getShaders().get("shadow_no_dt"));
    EXPECT_NEAR(sunny, 210, 6);
    EXPECT_NEAR(shadowed, 126, 6);
}

TEST_F(ShadowGLTest, TheCapabilitiesChooseTheKind)
{
    // A run whose MESA_EXTENSION_OVERRIDE contains -GL_ARB_depth_texture must report no depth
    // textures; any other run must report them.
    const char* override = std::getenv("MESA_EXTENSION_OVERRIDE");
    const bool hidden = override != nullptr && std::string(override).find("-GL_ARB_depth_texture") != std::string::npos;
    const bool depth = engine->getCapabilities().hasDepthTexture();
    EXPECT_EQ(depth, !hidden);
    VQ::Shaders& shaders = engine->getShaders();
    // The shadow alias, the map class and the drawn picture must all agree with the capability:
    // ShadowMapNoDepth only when depth textures are missing, and at least 50 levels between shadow
    // and sun.
    EXPECT_EQ(shaders.get("shadow"), shaders.get(depth ? "shadow_dt" : "shadow_no_dt"));
    SunLight light;
    light.createShadowMap(depth);
    EXPECT_EQ(dynamic_cast<VQ::ShadowMapNoDepth*>(light.getShadowMap().get()) == nullptr, depth);
    const auto [shadowed, sunny] = drawShadowedScene(light, shaders.get("shadow"));
    EXPECT_LT(shadowed + 50, sunny);
}

} // namespace

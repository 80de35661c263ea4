// Frame cost of a scene of N lit, shadowed hex tiles drawn through the
// engine (transforms, culling, shadow pass, lit pass) against the floor of N
// plain draw calls of the same geometry with one program. Each frame ends
// with glFinish, so the software renderer's work is counted.
#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Scene.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

class Sun : public VQ::Light {
public:
    float getShadowValue() override { return 0.4f; }
    VQ::Mat4 getProjection() override { return VQ::Mat4::ortho(-20, 20, -20, 20, -20, 20); }
    VQ::Mat4 getView() override { return VQ::Mat4::lookAt({0, 0, 0}, {1, 0.5f, -1}, {0, 1, 0}); }
};

// A hexagonal tile 0.1 high: top and six sides, 36 vertices.
std::shared_ptr<VQ::Geometry<VQ::GeometryVertex_PNC>> hexTile()
{
    auto g = std::make_shared<VQ::Geometry<VQ::GeometryVertex_PNC>>();
    g->setVertexCount(36);
    const VQ::Colour c {0.6f, 0.6f, 0.6f, 1};
    auto rim = [](int i, float z) {
        const double a = i * VQ::PiD / 3.0;
        return VQ::Vec3 {0.5f * static_cast<float>(std::cos(a)), 0.5f * static_cast<float>(std::sin(a)), z};
    };
    size_t k = 0;
    for (int i = 0; i < 6; ++i) {
        g->vertices[k++] = {{0, 0, 0.1f}, {0, 0, 1}, c};
        g->vertices[k++] = {rim(i, 0.1f), {0, 0, 1}, c};
        g->vertices[k++] = {rim(i + 1, 0.1f), {0, 0, 1}, c};
        const VQ::Vec3 n = (rim(i, 0) + rim(i + 1, 0)).normalised();
        g->vertices[k++] = {rim(i, 0), n, c};
        g->vertices[k++] = {rim(i + 1, 0), n, c};
        g->vertices[k++] = {rim(i + 1, 0.1f), n, c};
    }
    return g;
}

struct Context {
    GLFWwindow* window = nullptr;
    std::unique_ptr<VQ::GraphicsEngineGL> engine;
    Context()
    {
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        VQ::preferencesFolder = VQ_TEST_ASSETS_DIR "/no-preferences";
        if (!glfwInit()) {
            return;
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(512, 512, "bench", nullptr, nullptr);
        if (window == nullptr) {
            return;
        }
        glfwMakeContextCurrent(window);
        VQ::Engine::instance(); // made first, so this engine's hand-off stays in place
        VQ::setLocalRenderThread();
        engine = std::make_unique<VQ::GraphicsEngineGL>();
        engine->initialise();
        engine->installHandOff();
        engine->initialiseGL();
        engine->recordRenderThread();
        engine->setViewportAndPixelSize({0, 0, 512, 512}, 512, 512);
        engine->restoreGraphics();
    }
    static Context& get()
    {
        static Context context;
        return context;
    }
};

VQ::Mat4 cameraProjection()
{
    return VQ::Mat4::frustum(-0.1f, 0.1f, -0.1f, 0.1f, 0.1f, 100.0f);
}

VQ::Mat4 cameraView()
{
    return VQ::Mat4::lookAt({0, -20, 25}, {0, 0, 0}, {0, 0, 1});
}

void BM_ShadowedScene(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    VQ::GraphicsEngineGL& engine = *ctx.engine;
    VQ::Shaders& shaders = engine.getShaders();
    auto lit = shaders.get("vq.pers.shadowed");
    auto shadow = shaders.get("shadow");
    lit->build();
    shadow->build();
    Sun sun;
    sun.createShadowMap(engine.getCapabilities().hasDepthTexture());
    VQ::Scene::Scene scene;
    scene.addRenderPass(0, shadow, 0);
    scene.addRenderPass(1, lit, 7);
    VQ::Scene::Node* root = scene.addRootNode();
    const auto geometry = hexTile();
    const int n = static_cast<int>(state.range(0));
    const int side = static_cast<int>(std::ceil(std::sqrt(n)));
    for (int i = 0; i < n; ++i) {
        auto buffer = std::make_shared<VQ::GeometryBuffer>();
        buffer->setGeometry(geometry);
        VQ::Scene::Node* tile = scene.addNode(root, buffer, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.1f}, {{0, nullptr}, {1, nullptr}});
        tile->position = {(i % side - side / 2) * 0.75f, (i / side - side / 2) * 0.866f, 0};
    }
    const VQ::Mat4 p = cameraProjection();
    const VQ::Mat4 v = cameraView();
    lit->setMat4(VQ::UniformRole::Projection, p);
    lit->setMat4(VQ::UniformRole::View, v);
    lit->setFloat(VQ::UniformRole::ShadowBias, 0.01f);
    lit->setVec3(lit->getUniformLocation("diffuse_light_direction"), {1, 0.5f, -1});
    lit->setColour(lit->getUniformLocation("diffuse_light_colour"), {1, 1, 1, 1});
    const VQ::Mat4 viewInverse = v.inverse();
    const VQ::Frustum frustum(p * v, {viewInverse.m[12], viewInverse.m[13], viewInverse.m[14]}, {-v.m[2], -v.m[6], -v.m[10]},
        512, 512, 90);
    for (auto _ : state) {
        scene.update(1.0 / 60.0);
        for (VQ::Scene::Node* r : scene.getRoots()) {
            r->dirty = true; // as if the view moved: every transform recomputed
            r->updateTransforms(VQ::Mat4(), true);
            r->culled = r->isOutside(frustum);
            for (VQ::Scene::Node* c : r->children) {
                c->cull(frustum, r->culled);
            }
        }
        engine.applyViewport();
        engine.clear();
        if (sun.beginShadowPass(shadow)) {
            scene.drawPass(0);
            engine.bindDefaultFramebuffer();
            engine.applyViewport();
            engine.enableFaceCulling();
            engine.clear();
            engine.enableBlending();
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            lit->setTexture(lit->getSamplerLocation("SHADOW_MAP_SUN"), sun.getShadowMap()->getTexture());
            lit->setFloat(lit->getUniformLocation("SHADOW_MAP_SUN_VALUE"), sun.getShadowValue());
            lit->setMat4(lit->getUniformLocation("SHADOW_MAP_SUN_PROJECTION"), sun.getProjection());
            lit->setMat4(lit->getUniformLocation("SHADOW_MAP_SUN_VIEW"), sun.getView());
        }
        scene.drawPass(1);
        glFinish();
    }
    VQ::Shader::bind(nullptr);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PlainDrawCalls(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    VQ::GraphicsEngineGL& engine = *ctx.engine;
    auto solid = engine.getShaders().get("vq.dbg.solid");
    solid->build();
    VQ::GeometryBuffer buffer;
    buffer.setGeometry(hexTile());
    const int n = static_cast<int>(state.range(0));
    const int side = static_cast<int>(std::ceil(std::sqrt(n)));
    solid->setMat4(VQ::UniformRole::Projection, cameraProjection());
    solid->setMat4(VQ::UniformRole::View, cameraView());
    VQ::Shader::bind(solid);
    const GLint world = solid->getUniformLocation("WORLD_MATRIX");
    for (auto _ : state) {
        engine.applyViewport();
        engine.clear();
        for (int i = 0; i < n; ++i) {
            const VQ::Mat4 m = VQ::Mat4::translation({(i % side - side / 2) * 0.75f, (i / side - side / 2) * 0.866f, 0});
            VQ::gl::glUniformMatrix4fv(world, 1, GL_FALSE, m.m);
            buffer.draw(solid);
        }
        glFinish();
    }
    VQ::Shader::bind(nullptr);
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_ShadowedScene)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDrawCalls)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

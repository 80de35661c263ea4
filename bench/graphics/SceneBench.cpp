// Frame cost of a scene of N lit, shadowed hex tiles drawn through the
// engine (transforms, culling, shadow pass, lit pass) against its floor: the
// same frame made with bare GL calls (the same programs, the same shadow map,
// the same shadow and lit passes over the same geometry, a world matrix per
// tile), so that the ratio shows the engine's own overhead. BM_SceneRatio
// runs both in turn each iteration and reports engine over floor. Plain draw
// calls of one unlit program are kept as a further reference. Each frame ends
// with glFinish, so the software renderer's work is counted.
#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/ShadowMap.h"

#include "bench/support/OffscreenGL.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Both scenes own one of these, so their shadow matrices match. It looks from the origin toward
// (1, 0.5, -1) through an orthographic box 40 units wide on each axis, with a fixed shadow value
// of 0.4.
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
    // Each of the six steps below writes three top vertices and three side vertices: 6 × 6 = 36.
    g->setVertexCount(36);
    const VQ::Colour c {0.6f, 0.6f, 0.6f, 1};
    // Hexagon corner i sits at radius 0.5 and angle i × 60°. Corner 6 lands on corner 0, so the
    // step for i = 5 closes the ring.
    auto rim = [](int i, float z) {
        const double a = i * VQ::PiD / 3.0;
        return VQ::Vec3 {0.5f * static_cast<float>(std::cos(a)), 0.5f * static_cast<float>(std::sin(a)), z};
    };
    size_t k = 0;
    for (int i = 0; i < 6; ++i) {
        g->vertices[k++] = {{0, 0, 0.1f}, {0, 0, 1}, c};
        g->vertices[k++] = {rim(i, 0.1f), {0, 0, 1}, c};
        g->vertices[k++] = {rim(i + 1, 0.1f), {0, 0, 1}, c};
        // The two corners summed point at the middle of their edge, so after normalising this is
        // the outward side normal, with z = 0.
        const VQ::Vec3 n = (rim(i, 0) + rim(i + 1, 0)).normalised();
        g->vertices[k++] = {rim(i, 0), n, c};
        g->vertices[k++] = {rim(i + 1, 0), n, c};
        g->vertices[k++] = {rim(i + 1, 0.1f), n, c};
    }
    return g;
}

// All benchmarks share one instance through get(), so the offscreen 512-pixel window is made only
// once. If opening it fails, `engine` stays null and every benchmark skips with "no display".
struct Context {
    GLFWwindow* window = nullptr;
    std::shared_ptr<VQ::GraphicsEngineGL> engine;
    Context()
    {
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        // A folder holding no preferences, so nothing saved overrides the asset files.
        VQ::preferencesFolder = VQ_TEST_ASSETS_DIR "/no-preferences";
        engine = VQBench::openOffscreenGL(512, window);
        if (!engine)
            return;
    }
    static Context& get()
    {
        static Context context;
        return context;
    }
};

VQ::Mat4 cameraProjection()
{
    // A half-width of 0.1 at a near distance of 0.1 gives a 90° field of view. This matches the 90
    // passed to the engine's Frustum below.
    return VQ::Mat4::frustum(-0.1f, 0.1f, -0.1f, 0.1f, 0.1f, 100.0f);
}

VQ::Mat4 cameraView()
{
    // The camera sits at (0, -20, 25), looks at the origin, and has z up.
    return VQ::Mat4::lookAt({0, -20, 25}, {0, 0, 0}, {0, 0, 1});
}

// The engine's frame: the scene graph with a shadow pass and a lit pass.
class EngineScene {
public:
    EngineScene(VQ::GraphicsEngineGL& engineIn, int tiles) : engine(engineIn), n(tiles)
    {
        VQ::Shaders& shaders = engine.getShaders();
        lit = shaders.get("vq.pers.shadowed");
        shadow = shaders.get("shadow");
        lit->build();
        shadow->build();
        sun.createShadowMap(engine.getCapabilities().hasDepthTexture());
        // Pass 0 draws with the shadow program and pass 1 with the lit program; frame() draws them
        // by these numbers.
        scene.addRenderPass(0, shadow, 0);
        scene.addRenderPass(1, lit, 7);
        VQ::Scene::Node* root = scene.addRootNode();
        const auto geometry = hexTile();
        // The tiles are laid out on a side × side grid. For n = 1000, side = ceil(31.6) = 32, and
        // tile 0 lands at (-16 × 0.75, -16 × 0.866) = (-12, -13.856). The last row is only partly
        // filled.
        const int side = static_cast<int>(std::ceil(std::sqrt(n)));
        for (int i = 0; i < n; ++i) {
            // Each node gets its own buffer, although all of them share one geometry.
            auto buffer = std::make_shared<VQ::GeometryBuffer>();
            buffer->setGeometry(geometry);
            VQ::Scene::Node* tile =
                scene.addNode(root, buffer, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.1f}, {{0, nullptr}, {1, nullptr}});
            tile->position = {(i % side - side / 2) * 0.75f, (i / side - side / 2) * 0.866f, 0};
        }
        // The camera uniforms never change, so they are set once here rather than every frame.
        lit->setMat4(VQ::UniformRole::Projection, p);
        lit->setMat4(VQ::UniformRole::View, v);
        lit->setFloat(VQ::UniformRole::ShadowBias, 0.01f);
        lit->setVec3(lit->getUniformLocation("diffuse_light_direction"), {1, 0.5f, -1});
        lit->setColour(lit->getUniformLocation("diffuse_light_colour"), {1, 1, 1, 1});
    }
    // Unbinding leaves no program bound for whatever draws next on the shared context.
    ~EngineScene() { VQ::Shader::bind(nullptr); }

    void frame()
    {
        // Each frame updates the scene, recomputes transforms and culling, draws the shadow pass
        // then the lit pass, and waits with glFinish. The frame is timed as a whole.
        scene.update(1.0 / 60.0);
        for (VQ::Scene::Node* r : scene.getRoots()) {
            r->dirty = true; // as if the view moved: every transform recomputed
            r->updateTransforms(VQ::Mat4(), true);
            // Roots are tested against the camera frustum, and children are culled with their
            // parent's result passed down.
            r->culled = r->isOutside(frustum);
            for (VQ::Scene::Node* c : r->children) {
                c->cull(frustum, r->culled);
            }
        }
        engine.applyViewport();
        engine.clear();
        // If the shadow pass does not begin, the lit pass still draws. In that case the
        // framebuffer, state and shadow uniforms are not reset for this frame.
        if (sun.beginShadowPass(shadow)) {
            scene.drawPass(0);
            engine.bindDefaultFramebuffer();
            engine.applyViewport();
            engine.enableFaceCulling();
            engine.clear();
            engine.enableBlending();
            // Colour writes are switched back on so the lit pass writes colour, in the same order
            // as the bare frame.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            lit->setTexture(lit->getSamplerLocation("SHADOW_MAP_SUN"), sun.getShadowMap()->getTexture());
            lit->setFloat(lit->getUniformLocation("SHADOW_MAP_SUN_VALUE"), sun.getShadowValue());
            lit->setMat4(lit->getUniformLocation("SHADOW_MAP_SUN_PROJECTION"), sun.getProjection());
            lit->setMat4(lit->getUniformLocation("SHADOW_MAP_SUN_VIEW"), sun.getView());
        }
        scene.drawPass(1);
        // glFinish waits until the GL has finished drawing, so the renderer's work falls inside
        // the timed frame.
        glFinish();
    }

private:
    VQ::GraphicsEngineGL& engine;
    int n;
    std::shared_ptr<VQ::Shader> lit;
    std::shared_ptr<VQ::Shader> shadow;
    Sun sun;
    VQ::Scene::Scene scene;
    // Members are initialised in declaration order, so `p` and `v` must stay above `viewInverse`
    // and `frustum`, which are computed from them.
    const VQ::Mat4 p = cameraProjection();
    const VQ::Mat4 v = cameraView();
    const VQ::Mat4 viewInverse = v.inverse();
    // The camera position is the translation column of the inverse view. The look direction is the
    // negated third row of the view matrix. The 512 × 512 viewport and 90° match the projection.
    const VQ::Frustum frustum {p * v, {viewInverse.m[12], viewInverse.m[13], viewInverse.m[14]},
        {-v.m[2], -v.m[6], -v.m[10]}, 512, 512, 90};
};

void BM_ShadowedScene(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    EngineScene scene(*ctx.engine, static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.frame();
    // Items are tiles drawn: frames times tiles.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: the shadowed scene's frame with bare GL calls and nothing else.
class BareScene {
public:
    // This uses the same shader sources built through the engine, but keeps only their raw program
    // ids and draws everything with direct GL calls.
    BareScene(VQ::GraphicsEngineGL& engine, int tiles) : n(tiles)
    {
        VQ::Shaders& shaders = engine.getShaders();
        auto lit = shaders.get("vq.pers.shadowed");
        auto shadow = shaders.get("shadow");
        lit->build();
        shadow->build();
        litProgram = lit->getProgram();
        shadowProgram = shadow->getProgram();
        sun.createShadowMap(engine.getCapabilities().hasDepthTexture());
        // The targets are made up front because frame() binds the shadow map's framebuffer
        // directly.
        sun.getShadowMap()->createTargets();
        // This decides whether colour writes are masked during the shadow pass.
        depthShadowMap = engine.getCapabilities().hasDepthTexture();
        const auto geometry = hexTile();
        // The tile is a plain triangle list, so the indices simply run 0 to 35; that fits in 16
        // bits.
        std::vector<std::uint16_t> indices(geometry->vertices.size());
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint16_t>(i);
        indexCount = static_cast<GLsizei>(indices.size());
        VQ::gl::glGenBuffers(1, &vbo);
        VQ::gl::glGenBuffers(1, &ibo);
        VQ::gl::glBindBuffer(GL_ARRAY_BUFFER, vbo);
        VQ::gl::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(geometry->vertices.size() * sizeof(VQ::GeometryVertex_PNC)),
            geometry->vertices.data(), GL_STATIC_DRAW);
        VQ::gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        VQ::gl::glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
            indices.data(), GL_STATIC_DRAW);
        // Unbinding after the upload keeps later engine draws from picking up these buffers.
        VQ::gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
        VQ::gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // Uses the same grid rule as the engine scene, so tile positions match.
        side = static_cast<int>(std::ceil(std::sqrt(n)));
        worlds.resize(static_cast<std::size_t>(n));
    }
    ~BareScene()
    {
        VQ::gl::glDeleteBuffers(1, &vbo);
        VQ::gl::glDeleteBuffers(1, &ibo);
        VQ::gl::glUseProgram(0);
    }

    // Rebuilds all n world matrices, clears the default framebuffer, draws the shadow pass into
    // the shadow map and the lit pass to the screen, then waits with glFinish.
    void frame()
    {
        using namespace VQ::gl;
        // Every tile's world matrix, as the engine recomputes its transforms.
        for (int i = 0; i < n; ++i)
            worlds[static_cast<std::size_t>(i)] =
                VQ::Mat4::translation({(i % side - side / 2) * 0.75f, (i / side - side / 2) * 0.866f, 0});
        glViewport(0, 0, 512, 512);
        glClearColor(1, 1, 1, 1); // the engine's clear colour
        // Depth is cleared to 1, the far plane.
        glClearDepthf(1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // Shadow pass.
        const VQ::ShadowMap& map = *sun.getShadowMap();
        // The shadow map is cleared to white in both colour and depth before the tiles are drawn
        // into it.
        glBindFramebuffer(GL_FRAMEBUFFER, map.getFramebuffer());
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // With a depth texture, only depth is needed, so colour writes are masked.
        if (depthShadowMap)
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glViewport(0, 0, static_cast<GLsizei>(map.getWidth()), static_cast<GLsizei>(map.getHeight()));
        // The shadow pass draws with culling and blending off. The lit pass below turns both back
        // on.
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUseProgram(shadowProgram);
        // Uniform locations are looked up by name on every frame, as part of this floor's cost.
        glUniformMatrix4fv(glGetUniformLocation(shadowProgram, "PROJECTION_MATRIX"), 1, GL_FALSE, sun.getProjection().m);
        glUniformMatrix4fv(glGetUniformLocation(shadowProgram, "VIEW_MATRIX"), 1, GL_FALSE, sun.getView().m);
        drawTiles(shadowProgram, false);

        // Lit pass.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 512, 512);
        glEnable(GL_CULL_FACE);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Colour writes come back on after a masked shadow pass.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(litProgram);
        glUniformMatrix4fv(glGetUniformLocation(litProgram, "PROJECTION_MATRIX"), 1, GL_FALSE, cameraProjection().m);
        glUniformMatrix4fv(glGetUniformLocation(litProgram, "VIEW_MATRIX"), 1, GL_FALSE, cameraView().m);
        // Uses the same bias value as the engine scene's ShadowBias.
        glUniform1f(glGetUniformLocation(litProgram, "SHAD_BIAS"), 0.01f);
        const float direction[3] = {1, 0.5f, -1};
        const float white[3] = {1, 1, 1};
        glUniform3fv(glGetUniformLocation(litProgram, "diffuse_light_direction"), 1, direction);
        glUniform3fv(glGetUniformLocation(litProgram, "diffuse_light_colour"), 1, white);
        // The shadow map is bound on texture unit 0, and the sampler is pointed at unit 0.
        VQ::gl::glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, map.getTexture());
        glUniform1i(glGetUniformLocation(litProgram, "SHADOW_MAP_SUN"), 0);
        glUniform1f(glGetUniformLocation(litProgram, "SHADOW_MAP_SUN_VALUE"), sun.getShadowValue());
        glUniformMatrix4fv(glGetUniformLocation(litProgram, "SHADOW_MAP_SUN_PROJECTION"), 1, GL_FALSE, sun.getProjection().m);
        glUniformMatrix4fv(glGetUniformLocation(litProgram, "SHADOW_MAP_SUN_VIEW"), 1, GL_FALSE, sun.getView().m);
        drawTiles(litProgram, true);
        glFinish();
    }

private:
    // The shadow pass feeds positions only, on attribute 0. The lit pass adds colour on 1 and
    // normal on 2. Then there is one indexed draw per tile, each with its own world matrix.
    void drawTiles(GLuint program, bool lit)
    {
        using namespace VQ::gl;
        const GLsizei stride = sizeof(VQ::GeometryVertex_PNC);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(VQ::GeometryVertex_PNC, position)));
        if (lit) {
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(VQ::GeometryVertex_PNC, colour)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(VQ::GeometryVertex_PNC, normal)));
        }
        // Looked up once per pass, not once per tile.
        const GLint world = glGetUniformLocation(program, "WORLD_MATRIX");
        for (const VQ::Mat4& m : worlds) {
            glUniformMatrix4fv(world, 1, GL_FALSE, m.m);
            glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        // Unbinding leaves the engine's buffer bindings clear for its next frame.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

    int n;
    // Starts at 1 and is set in the constructor from the tile count.
    int side = 1;
    Sun sun;
    bool depthShadowMap = false;
    GLuint litProgram = 0;
    GLuint shadowProgram = 0;
    GLuint vbo = 0;
    GLuint ibo = 0;
    GLsizei indexCount = 0;
    // One matrix per tile, resized once in the constructor and refilled on every frame.
    std::vector<VQ::Mat4> worlds;
};

void BM_BareGLShadowedScene(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    BareScene scene(*ctx.engine, static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.frame();
    // Items are tiles drawn: frames times tiles.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Both frames in turn on each iteration, so that load on the machine falls on
// both alike; "ratio" is the engine's frame time over the bare GL frame's.
void BM_SceneRatio(benchmark::State& state)
{
    Context& ctx = Context::get();
    if (!ctx.engine) {
        state.SkipWithError("no display");
        return;
    }
    // Both scenes are built before the loop with the same tile count, so neither pays set-up time
    // inside the timed frames.
    const int n = static_cast<int>(state.range(0));
    EngineScene engineScene(*ctx.engine, n);
    BareScene bareScene(*ctx.engine, n);
    double engineTime = 0;
    double bareTime = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engineScene.frame();
        auto t1 = std::chrono::steady_clock::now();
        bareScene.frame();
        auto t2 = std::chrono::steady_clock::now();
        engineTime += std::chrono::duration<double>(t1 - t0).count();
        bareTime += std::chrono::duration<double>(t2 - t1).count();
    }
    // The ratio is 0 when no bare time was recorded, which avoids dividing by zero.
    state.counters["ratio"] = bareTime > 0 ? engineTime / bareTime : 0;
    // The floor must draw the same picture: the share of pixels that differ
    // by more than a rounding step between the two frames.
    auto grab = [] {
        // 512 × 512 pixels at 4 bytes each for RGBA.
        std::vector<unsigned char> pixels(512 * 512 * 4);
        glReadPixels(0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    // Each frame is read back straight after it is drawn, before the other scene draws over the
    // default framebuffer.
    engineScene.frame();
    const auto engineImage = grab();
    bareScene.frame();
    const auto bareImage = grab();
    // The variable's value is used as a path prefix for engine.ppm and bare.ppm.
    if (const char* dump = std::getenv("VQ_SCENE_BENCH_DUMP")) {
        for (int which = 0; which < 2; ++which) {
            const auto& image = which == 0 ? engineImage : bareImage;
            std::FILE* f = std::fopen((std::string(dump) + (which == 0 ? "engine.ppm" : "bare.ppm")).c_str(), "wb");
            // If a file cannot be opened, no further image is written.
            if (!f)
                break;
            // The binary PPM header is followed by 3 bytes per pixel; the alpha byte is skipped.
            std::fprintf(f, "P6 512 512 255\n");
            // glReadPixels returns the bottom row first, so rows are written from y = 511 down to
            // put the top row first.
            for (int y = 511; y >= 0; --y) {
                for (int x = 0; x < 512; ++x)
                    std::fwrite(&image[static_cast<std::size_t>((y * 512 + x) * 4)], 1, 3, f);
            }
            std::fclose(f);
        }
    }
    std::size_t differing = 0;
    // Steps 4 bytes per pixel and compares only RGB. A pixel counts once if any channel differs by
    // more than 2: 100 against 103 counts, 100 against 102 does not.
    for (std::size_t i = 0; i < engineImage.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(int(engineImage[i + c]) - int(bareImage[i + c])) > 2) {
                ++differing;
                break;
            }
        }
    }
    // This is the share of differing pixels out of all 262144.
    state.counters["pixels_differing"] = static_cast<double>(differing) / (512.0 * 512.0);
}

// One unlit program is bound once, and one buffer is drawn n times, with each world matrix rebuilt
// for each draw. There is no shadow pass.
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
    // Unbinding leaves no program bound for the next benchmark.
    VQ::Shader::bind(nullptr);
    state.SetItemsProcessed(state.iterations() * n);
}

// Each scene benchmark runs at 100 and 1000 tiles and reports in milliseconds.
BENCHMARK(BM_ShadowedScene)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGLShadowedScene)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneRatio)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDrawCalls)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

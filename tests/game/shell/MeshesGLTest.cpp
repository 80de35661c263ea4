// The shipped meshes and the game's shaders on a real OpenGL context: the
// game's programs build, get their shadow bias and are lost and rebuilt
// together, and a gallery of tiles,
// pieces and markers is drawn lit, checked by pixels and saved as
// "mesh_gallery.ppm" in the build folder for a person to look at.
#include "MeshTestSupport.h"

#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/Geometry.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/Shader.h"
#include "game/shell/GameShaders.h"
#include "game/shell/MeshNodeLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The one frame size used for the window, the viewport, every glReadPixels position and the saved
// PPM images.
constexpr int Width = 960;
constexpr int Height = 600;

class MeshesGLTest : public ::testing::Test {
protected:
    // Each test gets a new window and engine; the ASSERT ends SetUp early when no context exists,
    // so the engine is never built without GL.
    void SetUp() override
    {
        MeshTest::useBuiltAssets();
        window = std::make_unique<MeshTest::HiddenWindow>(Width, Height);
        ASSERT_TRUE(window->ok()) << window->problem;
        // The engine is set up only after HiddenWindow made its context current, because
        // initialiseGL and saveDefaultFramebuffer work on that current context.
        engine = std::make_unique<VQ::GraphicsEngineGL>();
        engine->initialise();
        engine->installHandOff();
        engine->initialiseGL();
        engine->setViewportAndPixelSize({0, 0, float(Width), float(Height)}, Width, Height);
        engine->setClearColour(0.55f, 0.75f, 0.95f, 1.0f);
        engine->saveDefaultFramebuffer();
    }
    void TearDown() override
    {
        // Unbinds first, then destroys the engine before the window, so the engine's GL objects go
        // while their context still exists.
        VQ::Shader::bind(nullptr);
        engine.reset();
        window.reset();
    }

    std::unique_ptr<MeshTest::HiddenWindow> window;
    std::unique_ptr<VQ::GraphicsEngineGL> engine;
};

// Returns the first value of the ShadowBias uniform; -1 means the uniform exists without a value
// and -2 means it is absent, so a failed 0.01 check shows which case happened.
float shadowBiasOf(const std::shared_ptr<VQ::Shader>& shader)
{
    for (const VQ::UniformRecord& u : shader->getUniforms()) {
        if (u.role == VQ::UniformRole::ShadowBias) {
            return u.hasValue ? u.value[0] : -1.0f;
        }
    }
    return -2.0f;
}

TEST_F(MeshesGLTest, TheGamesProgramsBuildAndTheShadowedOnesGetTheirBias)
{
    Game::Shaders shaders(engine->getShaders());
    // Builds both game programs; the two shadowed programs are then looked up by name in the
    // engine's shader collection, which Game::Shaders was given.
    shaders.restoreGraphics();
    EXPECT_FALSE(shaders.overlay->isInvalid());
    EXPECT_NE(shaders.overlay->getProgram(), 0u);
    EXPECT_NE(shaders.greyscale->getProgram(), 0u);
    EXPECT_FLOAT_EQ(shadowBiasOf(engine->getShaders().get("vq.pers.shadowed")), 0.01f);
    EXPECT_FLOAT_EQ(shadowBiasOf(engine->getShaders().get("vq.pers.textureshadowed")), 0.01f);
    // The greyscale program takes its colour filter as a colour while bound.
    VQ::Shader::bind(shaders.greyscale);
    shaders.greyscale->setColour(VQ::UniformRole::ColourFilter, {1.0f, 0.5f, 0.25f, 1.0f});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Graphics lost and restored (a window resize): built again, bias kept.
    shaders.invalidateGraphics();
    engine->getShaders().get("vq.pers.shadowed")->invalidate();
    shaders.restoreGraphics();
    EXPECT_FALSE(shaders.greyscale->isInvalid());
    EXPECT_FLOAT_EQ(shadowBiasOf(engine->getShaders().get("vq.pers.shadowed")), 0.01f);
}

// Built programs marked lost: both become invalid, forget their GL names and
// are built anew by the next restore.
TEST_F(MeshesGLTest, InvalidatingMarksBothGamePrograms)
{
    Game::Shaders shaders(engine->getShaders());
    shaders.restoreGraphics();
    // Checks the precondition of the test: both programs built with non-zero GL names before they
    // are marked lost.
    for (const auto& program : {shaders.overlay, shaders.greyscale}) {
        ASSERT_FALSE(program->isInvalid());
        ASSERT_NE(program->getProgram(), 0u);
    }
    shaders.invalidateGraphics();
    EXPECT_TRUE(shaders.overlay->isInvalid());
    EXPECT_TRUE(shaders.greyscale->isInvalid());
    shaders.restoreGraphics();
    for (const auto& program : {shaders.overlay, shaders.greyscale}) {
        EXPECT_FALSE(program->isInvalid());
        EXPECT_NE(program->getProgram(), 0u);
    }
}

// A textured quad through the greyscale program: a pure red, green and blue
// texture comes out as its luminance times the colour filter.
TEST_F(MeshesGLTest, TheGreyscaleProgramDrawsLuminanceTimesTheFilter)
{
    Game::Shaders shaders(engine->getShaders());
    shaders.restoreGraphics();
    // Four RGBA texels in a 4 by 1 texture: pure red, green, blue and white, each fully opaque.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Nearest filtering keeps each quarter of the quad exactly one texel, with no blending across
    // the quarter borders where pixels are read.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);

    // A quad over the whole viewport, texture across x.
    auto quad = std::make_shared<VQ::Geometry<VQ::GeometryVertex_P2T>>();
    quad->setVertexCount(6);
    // Two triangles cover the unit square; each corner is both position and texture coordinate, so
    // texture x runs across the viewport.
    const VQ::Vec2 corners[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 6; ++i) {
        quad->vertices[size_t(i)] = {corners[i], corners[i]};
    }
    auto buffer = std::make_shared<VQ::GeometryBuffer>();
    buffer->setGeometry(quad);

    engine->bindDefaultFramebuffer();
    engine->applyViewport();
    // Depth test and culling are off so neither depth nor winding can discard the quad; both are
    // switched back on at the end for later tests.
    engine->disableDepthTest();
    glDisable(GL_CULL_FACE);
    engine->clear();
    VQ::Shader::bind(shaders.greyscale);
    // An orthographic box of 0 to 1 maps the unit square onto the whole viewport.
    shaders.greyscale->setMat4(VQ::UniformRole::Projection, VQ::Mat4::ortho(0, 1, 0, 1, -1, 1));
    shaders.greyscale->setMat4(VQ::UniformRole::World, VQ::Mat4());
    // Filter (1, 0.5, 1): red and blue keep the luminance and green is halved, so a wrong channel
    // shows up.
    shaders.greyscale->setColour(VQ::UniformRole::ColourFilter, {1.0f, 0.5f, 1.0f, 1.0f});
    shaders.greyscale->setTexture(shaders.greyscale->getSamplerLocation("texture"), texture);
    buffer->draw(shaders.greyscale);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Luminance of each texel: red 0.299, green 0.587, blue 0.114, and white 1.0 as their sum; red
    // gives about 76 in red and blue and 38 in green.
    const float luminance[4] = {0.299f, 0.587f, 0.114f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        uint8_t p[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // x = Width*(2i+1)/8 is the centre of quarter i: 120, 360, 600 and 840 on the middle row
        // 300.
        glReadPixels(Width * (2 * i + 1) / 8, Height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        // Two units of tolerance absorb rounding in the shader and in the 8-bit framebuffer.
        EXPECT_NEAR(p[0], 255.0f * luminance[i], 2.0f) << "texel " << i;
        EXPECT_NEAR(p[1], 255.0f * luminance[i] * 0.5f, 2.0f) << "texel " << i;
        EXPECT_NEAR(p[2], 255.0f * luminance[i], 2.0f) << "texel " << i;
    }
    VQ::Shader::bind(nullptr);
    glDeleteTextures(1, &texture);
    engine->enableDepthTest();
    engine->enableFaceCulling();
}

// Writes the current frame as a binary P6 PPM of Width by Height RGB bytes.
void savePPM(const std::string& path)
{
    std::vector<uint8_t> pixels(size_t(Width) * Height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    FILE* out = std::fopen(path.c_str(), "wb");
    // Being a gtest ASSERT in a void helper, a failed open only returns from savePPM; the calling
    // test goes on.
    ASSERT_NE(out, nullptr) << path;
    std::fprintf(out, "P6\n%d %d\n255\n", Width, Height);
    // glReadPixels gives rows bottom first while PPM stores them top first, so rows are written
    // from the last to the first.
    for (int y = Height - 1; y >= 0; --y) {
        std::fwrite(pixels.data() + size_t(y) * Width * 3, 1, size_t(Width) * 3, out);
    }
    std::fclose(out);
}

TEST_F(MeshesGLTest, AGalleryOfTheShippedMeshesDraws)
{
    // One Phong program is built and handed out for every shader name the library asks for.
    auto lit = engine->getShaders().get("vq.dbg.phong");
    lit->build();
    Game::MeshNodeLibrary library;
    library.setShaderLookup([&](const std::string&) { return lit; });
    // The watcher exists before load, so any problem logged while the meshes load is caught by the
    // assert below.
    MeshTest::LoggedProblems problems;
    library.load();
    ASSERT_TRUE(problems.lines().empty());

    VQ::Scene::Scene scene;
    scene.addRenderPass(0, nullptr, 0);
    scene.addRenderPass(1, lit, 0);
    scene.addRenderPass(2, lit, 0);
    VQ::Scene::Node* root = scene.addRootNode();

    // Four rows of eight meshes; the last name is expected to come out as the magenta placeholder
    // that the pixel check counts.
    const std::vector<std::vector<std::string>> rows = {
        {"tile_sidewalk", "tile_sidewalk_corner", "tile_road_lines", "tile_grass", "tile_pond", "tile_crosswalk_walk",
            "tile_crosswalk_wait", "tile_zebra"},
        {"tile_bench", "tile_hedge", "tile_kiosk", "tile_roadworks", "tile_door_closed", "tile_door_open",
            "tile_button", "tile_button_lit"},
        {"piece_pedestrian", "piece_walker", "piece_jogger", "piece_officer", "piece_car", "piece_biker",
            "piece_stand", "piece_item_pass"},
        {"city_tile_street", "city_tile_park", "city_tile_block", "city_story_home", "city_story_downtown", "Lock",
            "Checkmark", "Invalid"},
    };
    std::vector<std::pair<VQ::Scene::Node*, std::string>> made;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            VQ::Scene::Node* node = library.createNode(scene, root, rows[r][c]);
            ASSERT_NE(node, nullptr) << rows[r][c];
            // Columns at x = c*1.05 - 3.7, from -3.7 to 3.65; rows at y = 1.6, 0.55, -0.5 and
            // -1.55.
            node->position = {float(c) * 1.05f - 3.7f, 1.6f - float(r) * 1.05f, 0.0f};
            if (r == 2) {
                // Pieces a little bigger, turned to show their side.
                node->scale = {1.6f, 1.6f, 1.6f};
                node->rotation = VQ::Quaternion::fromAxisAngle({0, 0, 1}, -0.6);
            }
            node->dirty = true;
            made.push_back({node, rows[r][c]});
        }
    }
    // A few animations part-way through.
    library.runAnimation(scene, made[16].first, "piece_pedestrian", "hands_up", false);
    library.runAnimation(scene, made[17].first, "piece_walker", "walk", true);
    library.runAnimation(scene, made[19].first, "piece_officer", "run", true);
    library.runAnimation(scene, made[13].first, "tile_door_open", "close", false);
    // Three updates of 0, 0.15 and 0.15 seconds leave the animations 0.3 seconds in.
    scene.update(0.0);
    scene.update(0.15);
    scene.update(0.15);

    const VQ::Vec3 eye {0.0f, -5.6f, 5.4f};
    // The frustum is 0.72 by 0.45 at the near plane, a 1.6 ratio equal to 960/600, so the meshes
    // are not stretched.
    lit->setMat4(VQ::UniformRole::Projection, VQ::Mat4::frustum(-0.36f, 0.36f, -0.225f, 0.225f, 1.0f, 40.0f));
    lit->setMat4(VQ::UniformRole::View, VQ::Mat4::lookAt(eye, {0.0f, 0.1f, 0.0f}, {0, 0, 1}));
    lit->setVec3(lit->getUniformLocation("diffuse_light_direction"), VQ::Vec3 {0.4f, 0.6f, -1.0f});
    lit->setVec3(lit->getUniformLocation("diffuse_light_colour"), VQ::Vec3 {0.8f, 0.8f, 0.75f});
    // Transforms are computed from the identity after the animation updates, so the drawn poses
    // are the animated ones.
    for (VQ::Scene::Node* r : scene.getRoots()) {
        r->updateTransforms(VQ::Mat4(), true);
    }
    engine->bindDefaultFramebuffer();
    engine->applyViewport();
    engine->enableFaceCulling();
    engine->enableDepthTest();
    engine->clear();
    scene.drawPass(1);
    scene.drawPass(2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    savePPM(std::string(VQ_TEST_BINARY_DIR) + "/mesh_gallery.ppm");

    // Most of the picture is drawn over, and the placeholder's magenta shows.
    std::vector<uint8_t> pixels(size_t(Width) * Height * 4);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t background = 0;
    size_t magenta = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        background += (std::abs(r - 140) < 3 && std::abs(g - 191) < 3 && std::abs(b - 242) < 3) ? 1 : 0;
        // Counted as magenta when red and blue are both above 90 and green is below 30, which
        // leaves lighting some room.
        magenta += (r > 90 && b > 90 && g < 30) ? 1 : 0;
    }
    // Of 576000 pixels, fewer than 432000 may still show the background.
    EXPECT_LT(background, pixels.size() / 4 * 3 / 4) << "the meshes cover a good part of the frame";
    EXPECT_GT(magenta, 100u) << "the \"Invalid\" placeholder is magenta";
}

// Every animation the pieces use, each stopped part-way, side by side.
TEST_F(MeshesGLTest, ThePiecesAnimationsPose)
{
    // Same setup as the gallery, but with no watcher of problems and one render pass.
    auto lit = engine->getShaders().get("vq.dbg.phong");
    lit->build();
    Game::MeshNodeLibrary library;
    library.setShaderLookup([&](const std::string&) { return lit; });
    library.load();
    VQ::Scene::Scene scene;
    scene.addRenderPass(1, lit, 0);
    VQ::Scene::Node* root = scene.addRootNode();
    struct Pose {
        const char* mesh;
        const char* animation;
        double seconds;
    };
    // Sixteen poses, two rows of eight, each with the time in seconds where its animation is
    // frozen.
    const Pose poses[] = {{"piece_pedestrian", "stand", 0.4}, {"piece_pedestrian", "walk", 0.15},
        {"piece_pedestrian", "hop", 0.25}, {"piece_pedestrian", "stumble", 0.2}, {"piece_pedestrian", "fall", 0.6},
        {"piece_pedestrian", "hands_up", 0.4}, {"piece_walker", "shrug", 0.3}, {"piece_walker", "stagger", 0.2},
        {"piece_jogger", "jog", 0.1}, {"piece_jogger", "jog_on_spot", 0.1}, {"piece_officer", "run", 0.09},
        {"piece_car", "wheels", 0.05}, {"piece_biker", "pedal", 0.1}, {"piece_item_bar", "spin", 0.25},
        {"tile_door_open", "open", 0.25}, {"tile_roadworks", "dig", 0.35}};
    int i = 0;
    for (const Pose& pose : poses) {
        VQ::Scene::Node* node = library.createNode(scene, root, pose.mesh);
        // x runs from -3.15 to 3.15 in steps of 0.9; the first eight sit at y 0.6 and the rest at
        // -0.6.
        node->position = {float(i % 8) * 0.9f - 3.15f, i < 8 ? 0.6f : -0.6f, 0.0f};
        node->scale = {1.5f, 1.5f, 1.5f};
        node->rotation = VQ::Quaternion::fromAxisAngle({0, 0, 1}, -0.5);
        node->dirty = true;
        library.runAnimation(scene, node, pose.mesh, pose.animation, false);
        ++i;
    }
    scene.update(0.0);
    // Each stops at its own time: step everything in small slices and freeze
    // a node's animations by stopping them once its time has come.
    double t = 0.0;
    i = 0;
    std::vector<std::pair<VQ::Scene::Node*, double>> stops;
    // Pairs root's children with poses by position, so children are taken in the order they were
    // created above.
    for (VQ::Scene::Node* node : root->children) {
        stops.push_back({node, poses[i++].seconds});
    }
    // Steps of 0.01 until t reaches 0.61, enough for the latest stop at 0.6.
    while (t < 0.61) {
        t += 0.01;
        scene.update(0.01);
        for (auto& [node, at] : stops) {
            // The 1e-9 slack lets a stop fire even when the summed 0.01 steps fall just short of
            // its time; setting it to 0 afterwards makes each node stop once.
            if (at > 0.0 && t >= at - 1e-9) {
                // A std::function lets the lambda call itself, stopping animations on the node and
                // every descendant.
                std::function<void(VQ::Scene::Node*)> stopAll = [&](VQ::Scene::Node* n) {
                    scene.stopAnimations(n);
                    for (VQ::Scene::Node* child : n->children) {
                        stopAll(child);
                    }
                };
                stopAll(node);
                at = 0.0;
            }
        }
    }
    scene.update(0.0);
    lit->setMat4(VQ::UniformRole::Projection, VQ::Mat4::frustum(-0.36f, 0.36f, -0.225f, 0.225f, 1.0f, 40.0f));
    lit->setMat4(VQ::UniformRole::View, VQ::Mat4::lookAt({0.0f, -9.5f, 4.0f}, {0.0f, 0.0f, 0.2f}, {0, 0, 1}));
    lit->setVec3(lit->getUniformLocation("diffuse_light_direction"), VQ::Vec3 {0.4f, 0.6f, -1.0f});
    lit->setVec3(lit->getUniformLocation("diffuse_light_colour"), VQ::Vec3 {0.8f, 0.8f, 0.75f});
    root->updateTransforms(VQ::Mat4(), true);
    engine->bindDefaultFramebuffer();
    engine->applyViewport();
    engine->enableFaceCulling();
    engine->enableDepthTest();
    engine->clear();
    scene.drawPass(1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Only saved for a person to look at; this test checks GL errors but no pixels.
    savePPM(std::string(VQ_TEST_BINARY_DIR) + "/mesh_poses.ppm");
}

} // namespace

// The game's shader keys and its two programs' declarations, over a stand-in
// engine library (no GL needed: shaders build lazily).
#include "engine/graphics/Shader.h"
#include "engine/graphics/ShaderLibrary.h"
#include "game/shell/GameShaders.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class RecordingLibrary : public VQ::ShaderLibrary {
public:
    // Records every key it is asked for. The prefix test (rfind at 0) returns a shader only for
    // keys starting with "vq.", so a game key passed through unmapped comes back null.
    std::shared_ptr<VQ::Shader> create(const std::string& key) override
    {
        asked.insert(key);
        if (key.rfind("vq.", 0) != 0) {
            return nullptr;
        }
        return std::make_shared<VQ::Shader>(key + ".v", key + ".f");
    }
    std::set<std::string> asked;
};

TEST(GameShaders, KeysMapOntoPrograms)
{
    RecordingLibrary engine;
    Game::Shaders shaders(engine);
    struct Case {
        const char* key;
        const char* engineKey;
    };
    const Case cases[] = {{"geometry", "vq.pers.shadowed"}, {"transparent", "vq.pers.shadowed"},
        {"textured_geometry", "vq.pers.textureshadowed"}, {"light", "vq.dbg.solid"}, {"vq.ui.texture", "vq.ui.texture"}};
    for (const Case& c : cases) {
        auto shader = shaders.get(c.key);
        ASSERT_TRUE(shader) << c.key;
        // Compared by pointer with what the engine library gives for the mapped key, so the game
        // must hand back that very program, not a copy.
        EXPECT_EQ(shader, engine.get(c.engineKey)) << c.key;
    }
    // The two keys map to the same engine program, so they share one shader object.
    EXPECT_EQ(shaders.get("geometry"), shaders.get("transparent"));
    // An unmapped key reaches the recording library without the "vq." prefix and so gets null.
    EXPECT_EQ(shaders.get("no_such_program"), nullptr);
}

TEST(GameShaders, TheGreyscaleKeyIsTheGamesOwnProgram)
{
    RecordingLibrary engine;
    Game::Shaders shaders(engine);
    EXPECT_EQ(shaders.get("ui_texture_greyscale"), shaders.greyscale);
    // No lookup for this key reaches the engine library, which shows Shaders builds the greyscale
    // program itself.
    EXPECT_EQ(engine.asked.count("ui_texture_greyscale"), 0u) << "the engine is never asked";
}

TEST(GameShaders, TheGreyscaleColourFilterIsAColour)
{
    RecordingLibrary engine;
    Game::Shaders shaders(engine);
    const auto& uniforms = shaders.greyscale->getUniforms();
    // Exactly three uniforms; the colour filter is the third, at index 2.
    ASSERT_EQ(uniforms.size(), 3u);
    EXPECT_EQ(uniforms[2].name, "colour_filter");
    EXPECT_EQ(uniforms[2].role, VQ::UniformRole::ColourFilter);
    EXPECT_EQ(uniforms[2].type, VQ::UniformType::Vec4);
    // Widgets set it as a colour; a float declaration would stop the program here.
    shaders.greyscale->setColour(VQ::UniformRole::ColourFilter, {0.5f, 0.5f, 0.5f, 1.0f});
    EXPECT_EQ(shaders.greyscale->getVertexPath(), "engine/shaders/textured_ortho_vshader.glsl");
    EXPECT_EQ(shaders.greyscale->getFragmentPath(), "shaders/gs_textured_ortho_fshader.glsl");
    ASSERT_EQ(shaders.greyscale->getSamplers().size(), 1u);
    EXPECT_EQ(shaders.greyscale->getSamplers()[0].name, "texture");
    const auto& attributes = shaders.greyscale->getAttributes();
    // The size is asserted first so that indexing [3] below stays in range.
    ASSERT_GT(attributes.size(), 3u);
    EXPECT_EQ(attributes[0].name, "position");
    EXPECT_EQ(attributes[3].name, "a_texture_coord");
}

TEST(GameShaders, TheOverlayProgramDrawsInWorldSpace)
{
    RecordingLibrary engine;
    Game::Shaders shaders(engine);
    const auto& uniforms = shaders.overlay->getUniforms();
    ASSERT_EQ(uniforms.size(), 3u);
    const char* names[] = {"PROJECTION_MATRIX", "VIEW_MATRIX", "WORLD_MATRIX"};
    const VQ::UniformRole roles[] = {VQ::UniformRole::Projection, VQ::UniformRole::View, VQ::UniformRole::World};
    // Names, roles and types are checked position by position, so their order in the declaration
    // matters.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(uniforms[i].name, names[i]);
        EXPECT_EQ(uniforms[i].role, roles[i]);
        EXPECT_EQ(uniforms[i].type, VQ::UniformType::Mat4);
    }
    const auto& attributes = shaders.overlay->getAttributes();
    ASSERT_GT(attributes.size(), 3u);
    EXPECT_EQ(attributes[0].name, "vertex_position");
    EXPECT_EQ(attributes[1].name, "vertex_colour");
    EXPECT_EQ(attributes[3].name, "vertex_texture");
    EXPECT_EQ(shaders.overlay->getVertexPath(), "shaders/overlay_vshader.glsl");
}

} // namespace

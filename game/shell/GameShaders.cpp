// The game's two programs, its shader-key table and the shadow bias it
// gives the engine's shadowed programs.
#include "game/shell/GameShaders.h"

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/ShaderLibrary.h"

namespace Game {
namespace {

// The shadow bias every shadowed world program gets.
constexpr float ShadowBias = 0.01f;

// Projection, view and world matrices are matched by role. The attributes use slots 0, 1 and 3;
// this program binds nothing to slot 2.
std::shared_ptr<VQ::Shader> makeOverlay()
{
    auto shader = std::make_shared<VQ::Shader>("shaders/overlay_vshader.glsl", "shaders/overlay_fshader.glsl");
    shader->addUniform("PROJECTION_MATRIX", VQ::UniformType::Mat4, VQ::UniformRole::Projection);
    shader->addUniform("VIEW_MATRIX", VQ::UniformType::Mat4, VQ::UniformRole::View);
    shader->addUniform("WORLD_MATRIX", VQ::UniformType::Mat4, VQ::UniformRole::World);
    shader->addSampler("texture");
    shader->bindAttribute("vertex_position", 0);
    shader->bindAttribute("vertex_colour", 1);
    shader->bindAttribute("vertex_texture", 3);
    return shader;
}

// Pairs the engine's textured ortho vertex shader with the game's greyscale fragment shader. It
// has no view role, so it draws with projection and model matrices only.
std::shared_ptr<VQ::Shader> makeGreyscale()
{
    auto shader = std::make_shared<VQ::Shader>("engine/shaders/textured_ortho_vshader.glsl",
        "shaders/gs_textured_ortho_fshader.glsl");
    shader->addUniform("projection", VQ::UniformType::Mat4, VQ::UniformRole::Projection);
    shader->addUniform("model", VQ::UniformType::Mat4, VQ::UniformRole::World);
    // Widgets set their colour filter as a colour, so it is a vec4 here too;
    // a single float would make the first colour upload fail.
    shader->addUniform("colour_filter", VQ::UniformType::Vec4, VQ::UniformRole::ColourFilter);
    shader->addSampler("texture");
    shader->bindAttribute("position", 0);
    shader->bindAttribute("a_texture_coord", 3);
    return shader;
}

// Only the first uniform with the shadow-bias role is set. A program without one is left
// unchanged, and one whose bias is not a float stops the program.
void setShadowBias(const std::shared_ptr<VQ::Shader>& shader)
{
    if (!shader) {
        return;
    }
    for (const VQ::UniformRecord& uniform : shader->getUniforms()) {
        if (uniform.role != VQ::UniformRole::ShadowBias) {
            continue;
        }
        if (uniform.type != VQ::UniformType::Float) {
            VQ::fatalError("Invalid type for float uniform.");
        }
        shader->setFloat(VQ::UniformRole::ShadowBias, ShadowBias);
        return;
    }
}

} // namespace

// The library stays null here, so each engineShaders call looks up the running graphics engine
// anew.
Shaders::Shaders() : overlay(makeOverlay()), greyscale(makeGreyscale()) {}

Shaders::Shaders(VQ::ShaderLibrary& engineLibrary)
    : overlay(makeOverlay()), greyscale(makeGreyscale()), library(&engineLibrary)
{
}

VQ::ShaderLibrary* Shaders::engineShaders() const
{
    if (library != nullptr) {
        return library;
    }
    // When there is no graphics engine, or it is not the GL one, the result is null. Then get
    // returns an empty pointer and restoreGraphics sets no bias.
    std::shared_ptr<VQ::GraphicsEngine> engine = VQ::Engine::instance().currentGraphicsEngine();
    auto* gl = dynamic_cast<VQ::GraphicsEngineGL*>(engine.get());
    // The graphics engine lives until the engine's shutdown, after the game.
    return gl != nullptr ? &gl->getShaders() : nullptr;
}

std::shared_ptr<VQ::Shader> Shaders::get(const std::string& key) const
{
    // The greyscale key is answered from the game's own program, without asking the engine.
    if (key == "ui_texture_greyscale") {
        return greyscale;
    }
    // Keys not named below pass to the engine library unchanged.
    std::string engineKey = key;
    if (key == "geometry" || key == "transparent") {
        engineKey = "vq.pers.shadowed";
    } else if (key == "textured_geometry") {
        engineKey = "vq.pers.textureshadowed";
    } else if (key == "light") {
        engineKey = "vq.dbg.solid";
    }
    VQ::ShaderLibrary* engine = engineShaders();
    return engine != nullptr ? engine->get(engineKey) : nullptr;
}

// The engine's shadowed programs get their bias again on every restore, not only on the first.
void Shaders::restoreGraphics()
{
    overlay->build();
    greyscale->build();
    if (VQ::ShaderLibrary* engine = engineShaders()) {
        setShadowBias(engine->get("vq.pers.shadowed"));
        setShadowBias(engine->get("vq.pers.textureshadowed"));
    }
}

// Only the game's two programs are marked; the engine library's programs are not touched here.
void Shaders::invalidateGraphics()
{
    overlay->invalidate();
    greyscale->invalidate();
}

} // namespace Game

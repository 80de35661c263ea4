// The shader cache and the table of the engine's built-in programs.
#include "engine/graphics/ShaderLibrary.h"

#include "engine/graphics/GraphicsCapabilities.h"

namespace VQ {

std::shared_ptr<Shader> ShaderLibrary::get(const std::string& key)
{
    // The lock is held through create as well, so two threads asking for the same missing key
    // never both build it: the second waits, then finds the first one's shader in the map.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = shaders.find(key);
    if (found != shaders.end()) {
        return found->second;
    }
    // A null result is returned but not stored, so an unknown key goes through create again on
    // every call.
    std::shared_ptr<Shader> made = create(key);
    if (made) {
        shaders.emplace(key, made);
    }
    return made;
}

std::vector<std::shared_ptr<Shader>> ShaderLibrary::getAll() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::shared_ptr<Shader>> all;
    all.reserve(shaders.size());
    for (const auto& entry : shaders) {
        all.push_back(entry.second);
    }
    return all;
}

void ShaderLibrary::clear()
{
    // The map is swapped out under the lock and dropped when this scope ends, so the last
    // references to the shaders are released with the mutex free and no shader destructor runs
    // while the library is locked.
    std::unordered_map<std::string, std::shared_ptr<Shader>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        dropped.swap(shaders);
    }
}

namespace {

using U = BuiltInShader::Uniform;
// Short aliases keep the table rows readable; each uniform below is written as name, type and
// role.
constexpr uint32_t M = UniformType::Mat4;
constexpr uint32_t V4 = UniformType::Vec4;
constexpr uint32_t V3 = UniformType::Vec3;
constexpr uint32_t V2 = UniformType::Vec2;
constexpr uint32_t F = UniformType::Float;
constexpr UniformRole Proj = UniformRole::Projection;
constexpr UniformRole View = UniformRole::View;
constexpr UniformRole World = UniformRole::World;
constexpr UniformRole Col = UniformRole::Colour;
constexpr UniformRole Filter = UniformRole::ColourFilter;
constexpr UniformRole Bias = UniformRole::ShadowBias;
constexpr UniformRole Other = UniformRole::Other;

// The three camera matrices that most 3-D built-ins start with, in projection, view, world order.
std::vector<U> matrices()
{
    return {{"PROJECTION_MATRIX", M, Proj}, {"VIEW_MATRIX", M, View}, {"WORLD_MATRIX", M, World}};
}

// Takes first by value and appends more after it, so with(matrices(), {X}) yields projection,
// view, world, X.
std::vector<U> with(std::vector<U> first, const std::vector<U>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The uniform list shared by the two shadowed perspective programs: camera matrices, a directional
// light, the sun shadow map's value and matrices, and the bias tagged with the ShadowBias role.
std::vector<U> shadowed()
{
    return with(matrices(), {{"diffuse_light_direction", V3, Other}, {"diffuse_light_colour", V3, Other},
                                {"SHADOW_MAP_SUN_VALUE", F, Other}, {"SHADOW_MAP_SUN_PROJECTION", M, Other},
                                {"SHADOW_MAP_SUN_VIEW", M, Other}, {"SHAD_BIAS", F, Bias}});
}

} // namespace

const std::vector<BuiltInShader>& builtInShaders()
{
    // Built once on first call (a function-local static, whose initialisation is thread-safe) and
    // returned by reference. Each row is key, vertex file, fragment file, uniforms, sampler names
    // and attribute bindings; across all rows index 0 is position, 1 colour, 2 normal and 3
    // texture coordinates.
    static const std::vector<BuiltInShader> table = {
        {"shadow_dt", "shadowmap_vert.glsl", "shadowmap_frag.glsl", matrices(), {}, {{0, "vertex_position"}}},
        {"shadow_no_dt", "shadowmap_nodepth_vert.glsl", "shadowmap_nodepth_frag.glsl", matrices(), {},
            {{0, "vertex_position"}}},
        {"vq.dbg.solid", "flat_vshader.glsl", "flat_fshader.glsl", matrices(), {},
            {{0, "vertex_position"}, {1, "vertex_colour"}}},
        {"vq.dbg.flat", "flat_uc_vshader.glsl", "flat_uc_fshader.glsl", with(matrices(), {{"COLOUR", V4, Col}}), {},
            {{0, "vertex_position"}, {2, "vertex_normal"}}},
        {"vq.dbg.phong", "phong_vshader.glsl", "phong_fshader.glsl",
            with(matrices(), {{"diffuse_light_direction", V3, Other}, {"diffuse_light_colour", V3, Other}}), {},
            {{0, "vertex_position"}, {2, "vertex_normal"}, {1, "vertex_colour"}}},
        {"vq.dbg.wireframe", "wireframe_vshader.glsl", "wireframe_fshader.glsl",
            with(matrices(), {{"colour", V4, Col}}), {}, {{0, "position"}}},
        {"vq.dbg.colour_wireframe", "colour_wireframe_vshader.glsl", "colour_wireframe_fshader.glsl",
            with(matrices(), {{"ALPHA_COLOUR", V4, Col}}), {}, {{0, "position"}, {1, "colour"}}},
        {"vq.ui.colour", "coloured_ortho_vshader.glsl", "coloured_ortho_fshader.glsl",
            {{"projection", M, Proj}, {"model", M, World}, {"colour", V4, Col}}, {}, {{0, "position"}}},
        {"vq.ui.colour_geo2", "geo2_coloured_vs.glsl", "geo2_coloured_fs.glsl",
            {{"projection", M, Proj}, {"model", M, World}, {"colour_filter", V4, Filter}}, {},
            {{0, "position"}, {1, "colour"}}},
        {"vq.ui.texture", "textured_ortho_vshader.glsl", "textured_ortho_fshader.glsl",
            {{"projection", M, Proj}, {"model", M, World}, {"colour_filter", V4, Filter}}, {"texture"},
            {{0, "position"}, {3, "a_texture_coord"}}},
        {"vq.ui.font_rgb", "font_vshader.glsl", "font_fshader.glsl",
            {{"projection", M, Proj}, {"model", M, World}, {"colour", V4, Col}, {"colour_filter", V4, Filter}},
            {"texture"}, {{0, "position"}, {3, "a_texture_coord"}}},
        {"vq.ui.particle", "particle_2d_vshader.glsl", "particle_2d_fshader.glsl",
            {{"projection", M, Proj}, {"model", M, World}, {"offset", V2, Other}, {"scale", F, Other},
                {"colour", V4, Col}},
            {}, {{0, "position"}}},
        {"vq.pers.shadowed", "perspective_shadowed_vs.glsl", "perspective_shadowed_fs.glsl", shadowed(),
            {"SHADOW_MAP_SUN"}, {{0, "vertex_position"}, {1, "vertex_colour"}, {2, "vertex_normal"}}},
        {"vq.pers.textureshadowed", "perspective_shadowed_texture_vs.glsl", "perspective_shadowed_texture_fs.glsl",
            shadowed(), {"SHADOW_MAP_SUN", "texture"},
            {{0, "vertex_position"}, {1, "vertex_colour"}, {2, "vertex_normal"}, {3, "vertex_texture"}}},
    };
    return table;
}

std::shared_ptr<Shader> Shaders::get(const std::string& key)
{
    // "shadow" is an alias, not a table key: it is resolved before the cache is asked, so only
    // "shadow_dt" or "shadow_no_dt" is ever cached, and create("shadow") would find nothing.
    if (key == "shadow") {
        // Without a capability record the answer is no depth textures. The check runs on every
        // call, so after setCapabilities changes the record a later call can return the other
        // program, and both may sit in the cache.
        const bool depth = caps != nullptr && caps->hasDepthTexture();
        return ShaderLibrary::get(depth ? "shadow_dt" : "shadow_no_dt");
    }
    return ShaderLibrary::get(key);
}

std::shared_ptr<Shader> Shaders::create(const std::string& key)
{
    for (const BuiltInShader& b : builtInShaders()) {
        if (key != b.key) {
            continue;
        }
        // Table file names are relative; "flat_vshader.glsl", for example, becomes
        // "engine/shaders/flat_vshader.glsl".
        auto shader = std::make_shared<Shader>(std::string("engine/shaders/") + b.vertexFile,
            std::string("engine/shaders/") + b.fragmentFile);
        // Uniforms, samplers and attribute bindings are all registered on the new shader before it
        // is handed back to get, which caches it.
        for (const auto& u : b.uniforms) {
            shader->addUniform(u.name, u.type, u.role);
        }
        for (const char* s : b.samplers) {
            shader->addSampler(s);
        }
        for (const auto& a : b.attributes) {
            shader->bindAttribute(a.name, a.index);
        }
        return shader;
    }
    // Unknown key: ShaderLibrary::get passes the null on without caching it.
    return nullptr;
}

} // namespace VQ

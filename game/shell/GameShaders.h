// The game's own shader programs (the hex overlays and the greyscale UI
// texture) and the table that maps the shader keys of the game's data and
// layouts onto programs. Made by the game object and owned by it.
#pragma once

#include <memory>
#include <string>

namespace VQ {
class Shader;
class ShaderLibrary;
} // namespace VQ

namespace Game {

class Shaders {
public:
    // Declares both programs (they build lazily on the draw thread). The
    // engine's library is the running graphics engine's.
    Shaders();
    // The same over a given engine library (tests). Caller keeps ownership
    // and keeps it alive as long as this object.
    explicit Shaders(VQ::ShaderLibrary& engineLibrary);

    // The program of a key: "geometry" and "transparent" -> "vq.pers.shadowed",
    // "textured_geometry" -> "vq.pers.textureshadowed", "light" ->
    // "vq.dbg.solid", "ui_texture_greyscale" -> the greyscale program, any
    // other key -> the engine library's program of that key (may be empty).
    // Any thread.
    std::shared_ptr<VQ::Shader> get(const std::string& key) const;

    // Builds both programs when invalid and gives the engine's shadowed
    // programs a shadow bias of 0.01. Draw thread only.
    void restoreGraphics();
    // Marks both programs invalid (GPU resources lost). Any thread.
    void invalidateGraphics();

    std::shared_ptr<VQ::Shader> overlay;
    std::shared_ptr<VQ::Shader> greyscale;

private:
    VQ::ShaderLibrary* engineShaders() const;

    VQ::ShaderLibrary* library = nullptr; // null: the running graphics engine's
};

} // namespace Game

// The capability record of an OpenGL context: its extension names and its
// largest texture size, plus the texture-compression kinds its extensions
// offer. Filled by the graphics engine's GL initialisation (draw thread).
#pragma once

#include "engine/graphics/GraphicsCapabilities.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace VQ {

// Texture-compression kinds named by extensions.
enum class TextureCompression : int32_t { None, ETC1RGB8, ATC, PVR, ASTCLDR, DXT1, S3TC, LATC, Count };

// Extension name to compression kind, in name order.
const std::map<std::string, int32_t>& textureCompressionExtensions();

class GLCapabilities : public GraphicsCapabilities {
public:
    // Splits the GL_EXTENSIONS string at every space and keeps the size.
    // Marks each compression kind whose extension appears.
    void fill(const std::string& extensions, int32_t maxTextureSize);

    bool hasDepthTexture() const override;
    int32_t getMaxTextureSize() const override;
    // Whole-name comparison: a prefix of a longer name does not match.
    bool hasExtension(const std::string& name) const;
    bool supportsCompression(TextureCompression kind) const;
    const std::vector<std::string>& getExtensions() const { return extensions_; }

private:
    std::vector<std::string> extensions_;
    int32_t maxTextureSize_ = 0;
    std::array<bool, static_cast<size_t>(TextureCompression::Count)> compression_ {};
};

} // namespace VQ

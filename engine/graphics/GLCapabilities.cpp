// The capability record of an OpenGL context (pure bookkeeping; the GL
// queries that feed it are made by the graphics engine).
#include "engine/graphics/GLCapabilities.h"

namespace VQ {

// The values are TextureCompression enumerators held as integers, which fill uses as indices into
// the per-kind flags; several names may share one kind, as the three S3TC names do.
const std::map<std::string, int32_t>& textureCompressionExtensions()
{
    static const std::map<std::string, int32_t> table = {
        {"GL_OES_compressed_ETC1_RGB8_texture", 1},
        {"GL_AMD_compressed_ATC_texture", 2},
        {"GL_IMG_texture_compression_pvrtc", 3},
        {"GL_KHR_texture_compression_astc_ldr", 4},
        {"GL_EXT_texture_compression_dxt1", 5},
        {"GL_EXT_texture_compression_s3tc", 6},
        {"GL_NV_texture_compression_s3tc", 6},
        {"GL_NV_texture_compression_s3tc_update", 6},
        {"GL_NV_texture_compression_latc", 7},
    };
    return table;
}

// Each space ends one name and starts the next, so "A B" gives "A" and "B"; an empty string gives
// no names at all because of the empty() test.
void GLCapabilities::fill(const std::string& extensions, int32_t maxTextureSize)
{
    extensions_.clear();
    size_t start = 0;
    while (start <= extensions.size() && !extensions.empty()) {
        size_t space = extensions.find(' ', start);
        if (space == std::string::npos) {
            extensions_.push_back(extensions.substr(start));
            break;
        }
        extensions_.push_back(extensions.substr(start, space - start));
        start = space + 1;
    }
    maxTextureSize_ = maxTextureSize;
    // The flags are reset before marking, so a second fill never keeps a kind left over from an
    // earlier extension string.
    compression_.fill(false);
    for (const auto& [name, kind] : textureCompressionExtensions()) {
        if (hasExtension(name)) {
            compression_[static_cast<size_t>(kind)] = true;
        }
    }
}

bool GLCapabilities::hasDepthTexture() const
{
    return hasExtension("GL_ARB_depth_texture");
}

int32_t GLCapabilities::getMaxTextureSize() const
{
    return maxTextureSize_;
}

// fill and hasDepthTexture both rely on this exact, case-sensitive comparison of whole names.
bool GLCapabilities::hasExtension(const std::string& name) const
{
    for (const std::string& e : extensions_) {
        if (e == name) {
            return true;
        }
    }
    return false;
}

bool GLCapabilities::supportsCompression(TextureCompression kind) const
{
    return compression_[static_cast<size_t>(kind)];
}

} // namespace VQ

// GL textures: creation, upload and posted deletion.
#include "engine/graphics/Texture.h"

#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/PNGDecoder.h"
#include "engine/graphics/DrawThreadWork.h"

namespace VQ {

void uploadTextureGL(uint32_t name, bool hasAlpha, const uint8_t* pixels, int32_t w, int32_t h, uint32_t f)
{
    glBindTexture(GL_TEXTURE_2D, name);
    // Each flag bit picks one parameter; flags 8 (NearestMag only) gives clamp on both axes,
    // linear minification and nearest magnification.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (f & TextureFlags::RepeatS) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (f & TextureFlags::RepeatT) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (f & TextureFlags::NearestMin) ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (f & TextureFlags::NearestMag) ? GL_NEAREST : GL_LINEAR);
    // Rows are read tightly packed: an RGB image 3 pixels wide has 9-byte rows, which the default
    // alignment of 4 would misread.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = hasAlpha ? GL_RGBA : GL_RGB;
    // Negative sizes are passed as 0. The internal format equals the data format: RGBA with alpha,
    // RGB without.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w < 0 ? 0 : w, h < 0 ? 0 : h, 0, format,
        GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

BaseTexture::BaseTexture(float textureScale, uint32_t uploadFlags) : scale(textureScale), flags(uploadFlags) {}

BaseTexture::~BaseTexture()
{
    postDeletion();
}

void BaseTexture::postDeletion()
{
    // The name is taken out before the deletion is posted, so no later
    // release or destruction can delete it again.
    const uint32_t name = texture.exchange(0);
    // Only the caller that swapped out a non-zero name posts, so destruction after release posts
    // nothing.
    if (name != 0) {
        postToRenderThread([name] { glDeleteTextures(1, &name); });
    }
    // Dirty so that, if the texture is prepared again, its pixels go to the new name.
    dirty.store(true);
}

bool BaseTexture::invalidate()
{
    texture.store(0); // the context that owned it is gone
    dirty.store(true);
    return GraphicsObject::invalidate();
}

bool BaseTexture::isInvalid() const
{
    // Pending pixel changes count too: a texture whose pixels changed reports invalid until
    // prepare uploads them.
    return invalid.load() || dirty.load();
}

void BaseTexture::release()
{
    postDeletion();
    invalid.store(true);
}

void BaseTexture::prepare()
{
    // The name is generated before any upload, because upload binds texture.load(); dirty is
    // forced so a fresh name always receives pixels.
    if (invalid.load()) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture.store(name);
        invalid.store(false);
        dirty.store(true);
    }
    if (dirty.load()) {
        upload();
        // Cleared here as well as in upload, so an upload that leaves it set does not repeat every
        // prepare.
        dirty.store(false);
    }
}

PNGTexture::PNGTexture(std::string requested, std::string file, float textureScale)
    : BaseTexture(textureScale, TextureFlags::NearestMag), requestedPath(std::move(requested)),
      filePath(std::move(file))
{
}

std::shared_ptr<PNGTexture> PNGTexture::create(const std::string& requested, const std::string& file, float scale)
{
    auto t = std::make_shared<PNGTexture>(requested, file, scale);
    // Decoding happens before the texture is returned, so hasDecodeFailed and getPixels answer at
    // once.
    t->decode();
    return t;
}

void PNGTexture::decode()
{
    uint32_t w = 0;
    uint32_t h = 0;
    decodeProblem.clear();
    decodePNG(filePath, pixels, w, h, colourType, channels, &decodeProblem);
    width = w;
    height = h;
    // Failure is judged only by whether any pixels came out.
    decodeFailed = pixels.empty();
}

void PNGTexture::upload()
{
    if (!dirty.load()) {
        return;
    }
    if (pixels.empty()) {
        // After a failed decode, every upload tries the file again.
        decode();
    }
    // Computed in 64 bits: 70,000 x 70,000 x 4 would overflow 32.
    const uint64_t needed = static_cast<uint64_t>(width) * height * channels;
    if (!pixels.empty() && (channels == 3 || channels == 4) && pixels.size() >= needed && width > 0 && height > 0) {
        // Four channels upload as RGBA, three as RGB.
        uploadTextureGL(texture.load(), channels != 3, pixels.data(), static_cast<int32_t>(width),
            static_cast<int32_t>(height), flags.load());
    } else {
        // Nothing usable: one transparent pixel, so it draws as nothing and
        // never makes GL read past the buffer.
        static const uint8_t clear[4] = {0, 0, 0, 0};
        uploadTextureGL(texture.load(), true, clear, 1, 1, flags.load());
    }
    dirty.store(false);
}

GenTexture::GenTexture(int32_t w, int32_t h, uint32_t uploadFlags) : BaseTexture(1.0f, uploadFlags)
{
    // Negative sizes become 0 and an empty buffer; a 2 x 3 texture gets 24 zero bytes, transparent
    // black.
    width = w > 0 ? static_cast<uint32_t>(w) : 0;
    height = h > 0 ? static_cast<uint32_t>(h) : 0;
    pixels.assign(static_cast<size_t>(width) * height * 4, 0);
}

void GenTexture::upload()
{
    if (!dirty.load()) {
        return;
    }
    const uint64_t needed = static_cast<uint64_t>(width) * height * 4;
    // When the buffer is shorter than width x height x 4, null is passed so GL only allocates the
    // image instead of reading past the buffer.
    uploadTextureGL(texture.load(), true, pixels.size() >= needed ? pixels.data() : nullptr,
        static_cast<int32_t>(width), static_cast<int32_t>(height), flags.load());
    dirty.store(false);
}

} // namespace VQ

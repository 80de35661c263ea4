// GL 2-D textures: the shared base that creates the texture and uploads its
// pixels lazily on the draw thread, PNG-file textures and run-time filled
// textures. Deletions are posted to the draw thread with the name captured.
#pragma once

#include "engine/graphics/GraphicsObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VQ {

// Upload flags: bit 0 repeat along S, bit 1 along T (else clamp to edge),
// bit 2 nearest minification, bit 3 nearest magnification (else linear).
namespace TextureFlags {
constexpr uint32_t RepeatS = 1;
constexpr uint32_t RepeatT = 2;
constexpr uint32_t NearestMin = 4;
constexpr uint32_t NearestMag = 8;
} // namespace TextureFlags

// Sends pixels to a GL texture with the given flags (no mipmaps, unpack
// alignment 1); null pixels allocate the image only. Draw thread only.
void uploadTextureGL(uint32_t texture, bool hasAlpha, const uint8_t* pixels, int32_t width, int32_t height,
    uint32_t flags);

class BaseTexture : public GraphicsObject {
public:
    ~BaseTexture() override;

    // GPU resources lost: invalid and dirty; the old name is forgotten. Any thread.
    bool invalidate() override;
    // True when invalid or dirty. Any thread.
    bool isInvalid() const override;
    // Posts the deletion of the GL texture and becomes invalid. Any thread.
    void release() override;
    // Creates the GL texture when invalid, then uploads when dirty. Draw thread only.
    virtual void prepare();
    // Sends the pixels to the GPU. Draw thread only.
    virtual void upload() = 0;

    uint32_t getTextureId() const { return texture.load(); }
    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }
    float getScale() const { return scale; }
    uint32_t getFlags() const { return flags.load(); }
    void setFlags(uint32_t f) { flags.store(f); dirty.store(true); }
    bool isDirty() const { return dirty.load(); }
    void markDirty() { dirty.store(true); }

protected:
    BaseTexture(float textureScale, uint32_t uploadFlags);
    void postDeletion();

    std::atomic<uint32_t> texture {0};
    uint32_t width = 0;
    uint32_t height = 0;
    float scale = 1.0f;
    std::atomic<uint32_t> flags {0};
    std::atomic<bool> dirty {true};
};

class PNGTexture : public BaseTexture {
public:
    // Decodes the file at once on the calling thread (no GL). Any thread.
    static std::shared_ptr<PNGTexture> create(const std::string& requestedPath, const std::string& filePath,
        float scale);

    // When dirty: decodes again if the pixels are empty, then uploads. A
    // texture without usable pixels uploads one transparent pixel. Draw thread only.
    void upload() override;

    bool hasDecodeFailed() const { return decodeFailed; }
    // What was wrong with the file when the decode failed.
    const std::string& getDecodeProblem() const { return decodeProblem; }
    const std::string& getRequestedPath() const { return requestedPath; }
    const std::string& getFilePath() const { return filePath; }
    const std::vector<uint8_t>& getPixels() const { return pixels; }
    uint32_t getChannels() const { return channels; }

    PNGTexture(std::string requested, std::string file, float scale);

private:
    void decode();

    std::string requestedPath;
    std::string filePath;
    bool decodeFailed = false;
    std::string decodeProblem;
    std::vector<uint8_t> pixels;
    uint32_t channels = 0;
    uint32_t colourType = 0;
};

class GenTexture : public BaseTexture {
public:
    GenTexture(int32_t width, int32_t height, uint32_t flags);
    // When dirty: uploads the RGBA buffer. Draw thread only.
    void upload() override;

    // The RGBA buffer, width x height x 4 bytes; producers mark the texture
    // dirty after changing it. One producer thread at a time.
    std::vector<uint8_t>& getPixels() { return pixels; }
    uint32_t getBytesPerPixel() const { return 4; }

private:
    std::vector<uint8_t> pixels;
};

} // namespace VQ

// Images and sprites: one texture drawn as a quad the size of the element,
// and an animation of textured frames advanced by the tree's update. Both
// draw with the engine's "vq.ui.texture" shader from client-side arrays.
// Texture, colour, flips and frames change under the element's lock from any
// thread; drawing and texture upload run on the draw thread.
#pragma once

#include "engine/core/Maths.h"
#include "engine/ui/UIElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VQ {

class BaseTexture;

class Image : public UIElement {
public:
    Image();
    ~Image() override;

    // An image of the texture at the path, sized to it.
    static std::shared_ptr<Image> create(const std::string& path);

    // Empty path: no texture. Otherwise the library's texture (its fallback
    // when the file does not load); with resize the element takes the
    // texture's logical size (pixels divided by the texture's scale).
    void loadTexture(const std::string& path, bool resize);
    // Returns the old texture to the library; the caller hands over one use.
    void setTexture(std::shared_ptr<BaseTexture> texture);
    std::shared_ptr<BaseTexture> getTexture();
    void setColour(Colour colour);
    Colour getColour();
    void setFlips(bool flipX, bool flipY);

    // The four (u, v) pairs: bottom-left, bottom-right, top-left, top-right.
    std::vector<Vec2> getTexCoords();

    void setSize(Vec2 newSize) override;
    // Base attributes, then FLIPX, FLIPY, FILE and COLOUR.
    void configure(const XMLNode& node) override;
    void draw(const Mat4& projection, const Mat4& world, float alpha) override;
    // Its rectangle.
    bool showsPictureAt(Vec2 point) override;

private:
    void updateTexCoords();
    void updatePositions();

    float textureRect[4] = {0.0f, 0.0f, 1.0f, 1.0f}; // uMin, vMin, uMax, vMax
    std::shared_ptr<BaseTexture> texture;            // guarded by mutex
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};          // guarded by mutex
    float texCoords[8] = {};                          // guarded by mutex
    float positions[12] = {};                         // guarded by mutex
    std::uint16_t indices[4] = {0, 1, 2, 3};
    bool flipX = false; // guarded by mutex
    bool flipY = false; // guarded by mutex
};

// One frame of a sprite: a texture shown for a duration at an offset.
class SpriteFrame {
public:
    // Duration zero or less holds the frame for ever.
    static std::shared_ptr<SpriteFrame> create(const std::string& path, double duration, int offsetX, int offsetY);
    SpriteFrame(const std::string& path, double duration, int offsetX, int offsetY);
    ~SpriteFrame();
    SpriteFrame(const SpriteFrame&) = delete;
    SpriteFrame& operator=(const SpriteFrame&) = delete;

    // Draw thread: the quad at the offset with a colour filter of (1, 1, 1, alpha).
    void draw(const Mat4& projection, const Mat4& world, float alpha, const std::shared_ptr<Shader>& shader);

    double getDuration() const { return duration; }
    Vec2 getSize() const { return size; }
    const Mat4& getOffset() const { return offset; }

private:
    double duration;
    Mat4 offset;
    std::shared_ptr<BaseTexture> texture;
    Vec2 size;
    float texCoords[8] = {};
    float positions[12] = {};
    std::uint16_t indices[4] = {0, 1, 2, 3};
};

class Sprite : public UIElement {
public:
    Sprite();
    ~Sprite() override;

    // Under the lock. Changing the frames starts the animation again from
    // the first frame.
    void clearFrames();
    void addFrame(const std::string& path, double duration, int offsetX, int offsetY);
    std::size_t getFrameCount();
    std::int32_t getFrameIndex();
    double getTimeInFrame();

    // Clears the frames, reads the base attributes, then one frame per
    // "Frame" child (Texture, Time, OffsetX, OffsetY).
    void configure(const XMLNode& node) override;
    void draw(const Mat4& projection, const Mat4& world, float alpha) override;
    // Draw thread: advances through the frames; a holding frame stops it.
    void update(double dt) override;
    // Its rectangle.
    bool showsPictureAt(Vec2 point) override;

private:
    std::vector<std::shared_ptr<SpriteFrame>> frames; // guarded by mutex
    double timeInFrame = 0.0;                         // guarded by mutex
    std::int32_t frameIndex = 0;                      // guarded by mutex
};

} // namespace VQ

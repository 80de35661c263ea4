// Sprites and their frames.
#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/Texture.h"
#include "engine/graphics/TextureLibrary.h"
#include "engine/graphics/TexturedStrip.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/Image.h"
#include "engine/ui/WidgetSupport.h"

namespace VQ {

// --- SpriteFrame ----------------------------------------------------------------

std::shared_ptr<SpriteFrame> SpriteFrame::create(const std::string& path, double duration, int offsetX, int offsetY)
{
    return std::make_shared<SpriteFrame>(path, duration, offsetX, offsetY);
}

SpriteFrame::SpriteFrame(const std::string& path, double seconds, int offsetX, int offsetY)
    : duration(seconds),
      offset(Mat4::translation(Vec3{static_cast<float>(offsetX), static_cast<float>(offsetY), 0.0f})),
      texture(getLibraryTexture(path))
{
    if (texture) {
        // The size is in logical units: the texture's pixels divided by its scale. A 128×64
        // texture at scale 2 gives 64×32. A scale of 0 or less counts as 1. With no texture, size
        // keeps its initial value.
        const float s = texture->getScale() > 0.0f ? texture->getScale() : 1.0f;
        size = Vec2{static_cast<float>(texture->getWidth()) / s, static_cast<float>(texture->getHeight()) / s};
    }
    // The four vertices form a two-triangle strip in the order (0,0), (w,0), (0,h), (w,h). The v
    // coordinate runs opposite to y: it is 1 at the bottom edge and 0 at the top.
    const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    std::copy(uv, uv + 8, texCoords);
    const float p[12] = {0, 0, 0, size.x, 0, 0, 0, size.y, 0, size.x, size.y, 0};
    std::copy(p, p + 12, positions);
}

SpriteFrame::~SpriteFrame()
{
    // Gives back the library texture the constructor took.
    if (texture)
        releaseLibraryTexture(texture.get());
}

void SpriteFrame::draw(const Mat4& projection, const Mat4& world, float alpha, const std::shared_ptr<Shader>& shader)
{
    const std::uint32_t textureId = preparedTextureId(texture.get());
    // A texture id of 0 means nothing can be drawn, so the frame is skipped.
    if (textureId == 0)
        return;
    // The frame's offset translation is applied inside the element's world transform.
    drawTexturedStrip(shader, projection, Mat4::multiply(world, offset), textureId, Colour{1.0f, 1.0f, 1.0f, alpha},
        TexturedStrip{positions, texCoords, indices, 4});
}

// --- Sprite -------------------------------------------------------------------------

Sprite::Sprite()
{
    Game* game = currentGame();
    setShader(game ? game->getShader("vq.ui.texture") : nullptr);
}

Sprite::~Sprite() = default;

void Sprite::clearFrames()
{
    ElementLock lock(*this);
    frames.clear();
    // An index past a shorter list would read beyond it.
    frameIndex = 0;
    timeInFrame = 0.0;
}

void Sprite::addFrame(const std::string& path, double duration, int offsetX, int offsetY)
{
    std::shared_ptr<SpriteFrame> frame = SpriteFrame::create(path, duration, offsetX, offsetY);
    ElementLock lock(*this);
    frames.push_back(std::move(frame));
    // Adding a frame restarts the animation at the first frame.
    frameIndex = 0;
    timeInFrame = 0.0;
}

std::size_t Sprite::getFrameCount()
{
    ElementLock lock(*this);
    return frames.size();
}

std::int32_t Sprite::getFrameIndex()
{
    ElementLock lock(*this);
    return frameIndex;
}

double Sprite::getTimeInFrame()
{
    ElementLock lock(*this);
    return timeInFrame;
}

void Sprite::configure(const XMLNode& node)
{
    // The frames are cleared first, so configuring again replaces the frames instead of adding to
    // them.
    clearFrames();
    UIElement::configure(node);
    for (const auto& frame : node.getChildren("Frame")) {
        const std::string* x = frame->findAttribute("OffsetX");
        const std::string* y = frame->findAttribute("OffsetY");
        // With no Time, a frame gets -1 and the animation stops on it. A missing or empty offset
        // counts as 0.
        addFrame(frame->getStringAttribute("Texture"), frame->getDoubleAttribute("Time", -1.0),
            x && !x->empty() ? stringToInt(*x) : 0, y && !y->empty() ? stringToInt(*y) : 0);
    }
}

bool Sprite::showsPictureAt(Vec2 point)
{
    return containsPoint(point.x, point.y);
}

void Sprite::update(double dt)
{
    ElementLock lock(*this);
    if (frames.empty())
        return;
    // Guards against an index that no longer fits the frame list.
    if (static_cast<std::size_t>(frameIndex) >= frames.size())
        frameIndex = 0;
    // A frame with a duration of 0 or less holds the animation where it is.
    if (frames[static_cast<std::size_t>(frameIndex)]->getDuration() <= 0.0)
        return;
    timeInFrame += dt;
    for (;;) {
        const double duration = frames[static_cast<std::size_t>(frameIndex)]->getDuration();
        // One update can advance several frames. With 0.1 s frames and timeInFrame 0.05 + 0.27 =
        // 0.32, the loop passes three frames and leaves 0.02. Reaching exactly the duration does
        // not advance the frame.
        if (!(duration > 0.0 && timeInFrame > duration))
            break;
        timeInFrame -= duration;
        frameIndex += 1;
        if (static_cast<std::size_t>(frameIndex) >= frames.size())
            frameIndex = 0;
    }
}

void Sprite::draw(const Mat4& projection, const Mat4& world, float alpha)
{
    // The lock keeps the frame list and index from changing while a frame is drawn.
    ElementLock lock(*this);
    if (frames.empty() || static_cast<std::size_t>(frameIndex) >= frames.size())
        return;
    frames[static_cast<std::size_t>(frameIndex)]->draw(projection, world, alpha, shader);
}

} // namespace VQ

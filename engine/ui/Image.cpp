// Images: texture, colour and flips, the quad's arrays, drawing.
#include "engine/ui/Image.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/Texture.h"
#include "engine/graphics/TextureLibrary.h"
#include "engine/graphics/TexturedStrip.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/WidgetSupport.h"

namespace VQ {

namespace {
// With no current game there is no shader to look up, so the image starts with a null shader.
std::shared_ptr<Shader> textureShader()
{
    Game* game = currentGame();
    return game ? game->getShader("vq.ui.texture") : nullptr;
}
} // namespace

// Fills the arrays before any setter runs, so draw always has a quad. The texture coordinates come
// from the full rectangle (0, 0, 1, 1) with no flips, and the positions come from the element's
// initial size.
Image::Image()
{
    setShader(textureShader());
    updateTexCoords();
    updatePositions();
}

Image::~Image()
{
    // The texture goes back to the library before the element itself goes.
    if (texture)
        releaseLibraryTexture(texture.get());
}

// The resize flag is passed as true, so the new image takes the texture's logical size rather than
// keeping the default one.
std::shared_ptr<Image> Image::create(const std::string& path)
{
    auto image = std::make_shared<Image>();
    image->loadTexture(path, true);
    return image;
}

// An empty path still goes through setTexture, so the old texture is returned to the library. For
// a 64x32 pixel texture at scale 2, the size becomes (32, 16). A scale of 0 or less counts as 1,
// so the size is never divided by zero.
void Image::loadTexture(const std::string& path, bool resize)
{
    if (path.empty()) {
        setTexture(nullptr);
        return;
    }
    // The use taken from the library here is the one that setTexture takes over and later
    // releases.
    std::shared_ptr<BaseTexture> loaded = getLibraryTexture(path);
    setTexture(loaded);
    if (loaded && resize) {
        const float s = loaded->getScale() > 0.0f ? loaded->getScale() : 1.0f;
        setSize(Vec2{static_cast<float>(loaded->getWidth()) / s, static_cast<float>(loaded->getHeight()) / s});
    }
}

void Image::setTexture(std::shared_ptr<BaseTexture> newTexture)
{
    ElementLock lock(*this);
    if (texture)
        releaseLibraryTexture(texture.get());
    texture = std::move(newTexture);
}

std::shared_ptr<BaseTexture> Image::getTexture()
{
    ElementLock lock(*this);
    return texture;
}

void Image::setColour(Colour newColour)
{
    ElementLock lock(*this);
    colour = newColour;
}

Colour Image::getColour()
{
    ElementLock lock(*this);
    return colour;
}

// updateTexCoords takes the same lock again. This nests because the element's mutex is recursive.
void Image::setFlips(bool x, bool y)
{
    ElementLock lock(*this);
    flipX = x;
    flipY = y;
    updateTexCoords();
}

std::vector<Vec2> Image::getTexCoords()
{
    ElementLock lock(*this);
    return {{texCoords[0], texCoords[1]}, {texCoords[2], texCoords[3]}, {texCoords[4], texCoords[5]},
        {texCoords[6], texCoords[7]}};
}

// Unflipped, the bottom vertices take vMax and the top ones take vMin. The pairs follow the order
// of the positions array. With flipX and the full rectangle, the result is {1,1, 0,1, 1,0, 0,0}.
void Image::updateTexCoords()
{
    ElementLock lock(*this);
    const float left = flipX ? textureRect[2] : textureRect[0];
    const float right = flipX ? textureRect[0] : textureRect[2];
    const float bottom = flipY ? textureRect[1] : textureRect[3];
    const float top = flipY ? textureRect[3] : textureRect[1];
    const float uv[8] = {left, bottom, right, bottom, left, top, right, top};
    std::copy(uv, uv + 8, texCoords);
}

// The corners (0,0), (w,0), (0,h) and (w,h) at z 0 match the order of the texture coordinates.
// This lets the 4-index strip cover the rectangle with two triangles.
void Image::updatePositions()
{
    ElementLock lock(*this);
    const Vec2 s = getSize();
    const float p[12] = {0, 0, 0, s.x, 0, 0, 0, s.y, 0, s.x, s.y, 0};
    std::copy(p, p + 12, positions);
}

// Without refreshing the positions, the quad would keep drawing at the old size.
void Image::setSize(Vec2 newSize)
{
    UIElement::setSize(newSize);
    updatePositions();
}

// FLIPX and FLIPY count by their presence alone. Loading the FILE resizes the element, overriding
// any size the base attributes set. The colour changes only when COLOUR is present.
void Image::configure(const XMLNode& node)
{
    UIElement::configure(node);
    setFlips(node.findAttribute("FLIPX") != nullptr, node.findAttribute("FLIPY") != nullptr);
    loadTexture(node.getStringAttribute("FILE"), true);
    if (node.findAttribute("COLOUR"))
        setColour(node.getColourAttribute("COLOUR", Colour{1.0f, 1.0f, 1.0f, 1.0f}));
}

// The whole rectangle counts, whatever the texture's pixels hold there.
bool Image::showsPictureAt(Vec2 point)
{
    return containsPoint(point.x, point.y);
}

// A texture id of 0 means nothing is ready to draw, so the image is skipped. The alpha scales the
// colour's alpha: a colour alpha of 0.5 drawn at alpha 0.5 gives 0.25.
void Image::draw(const Mat4& projection, const Mat4& world, float alpha)
{
    ElementLock lock(*this);
    const std::uint32_t textureId = preparedTextureId(texture.get());
    if (textureId == 0)
        return;
    drawTexturedStrip(shader, projection, world, textureId, Colour{colour.r, colour.g, colour.b, colour.a * alpha},
        TexturedStrip{positions, texCoords, indices, 4});
}

} // namespace VQ

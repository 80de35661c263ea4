// The built-in node types of the XML UI format. A widget joins the format by
// one line in this table.
#include "engine/ui/UIBuilder.h"

#include "engine/ui/Button.h"
#include "engine/ui/ColourWidgets.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Particles.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Scrollable.h"
#include "engine/ui/SlicedImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UIElement.h"
#include "engine/ui/UIShape.h"
#include "engine/ui/UITable.h"

namespace VQ {

namespace {
template <class T>
UINodeFactory factoryOf()
{
    return [] { return std::shared_ptr<UIElement>(std::make_shared<T>()); };
}
} // namespace

void registerUINodeTypes()
{
    registerUINodeType("Button", factoryOf<Button>());
    registerUINodeType("Clip", factoryOf<UIClip>());
    registerUINodeType("ColourBox", factoryOf<ColourBox>());
    registerUINodeType("ColourCircle", factoryOf<ColourCircle>());
    registerUINodeType("Draggable", factoryOf<Draggable>());
    registerUINodeType("Image", factoryOf<Image>());
    registerUINodeType("NineSlice", factoryOf<NineSlicedImage>());
    registerUINodeType("Particles", factoryOf<ParticlesWidget>());
    registerUINodeType("Pane", factoryOf<Pane>());
    registerUINodeType("List", factoryOf<UIList>());
    registerUINodeType("Label", [] { return std::shared_ptr<UIElement>(Label::create()); });
    registerUINodeType("ScrollList", factoryOf<ScrollList>());
    registerUINodeType("Scrollable", factoryOf<Scrollable>());
    registerUINodeType("ShapeWidget", factoryOf<UIShape>());
    registerUINodeType("Slider", factoryOf<Slider>());
    registerUINodeType("Sprite", factoryOf<Sprite>());
    registerUINodeType("Table", factoryOf<UITable>());
    registerUINodeType("Tiled", factoryOf<TiledImage>());
    registerUINodeType("Toggle", factoryOf<ToggleButton>());
}

} // namespace VQ

// The built-in node types of the XML UI format. A widget joins the format by
// one line in this table.
#include "engine/ui/UIBuilder.h"

#include "engine/ui/Button.h"
#include "engine/ui/Containers.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIElement.h"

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
    registerUINodeType("Image", factoryOf<Image>());
    registerUINodeType("List", factoryOf<UIList>());
    registerUINodeType("Pane", factoryOf<Pane>());
    registerUINodeType("Label", [] { return std::shared_ptr<UIElement>(Label::create()); });
    registerUINodeType("Scrollable", factoryOf<Scrollable>());
    registerUINodeType("Sprite", factoryOf<Sprite>());
    registerUINodeType("Table", factoryOf<UITable>());
    registerUINodeType("Toggle", factoryOf<ToggleButton>());
}

} // namespace VQ

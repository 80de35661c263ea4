// The built-in node types of the XML UI format. A widget joins the format by
// one line in this table.
#include "engine/ui/UIBuilder.h"

#include "engine/ui/Containers.h"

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
    registerUINodeType("Clip", factoryOf<UIClip>());
    registerUINodeType("List", factoryOf<UIList>());
    registerUINodeType("Pane", factoryOf<Pane>());
    registerUINodeType("Scrollable", factoryOf<Scrollable>());
    registerUINodeType("Table", factoryOf<UITable>());
}

} // namespace VQ

/*
 * Holds the helpers every screen shares. Texts come through screenServices(), so the services must
 * be installed before any of these run. fitButtonToLabel lays the label out before reading its
 * size. configureInCode builds a one-node XML tree in memory and hands it to the UI builder.
 * sizeByRule asks the element's own layout rule for its size in its parent's span.
 */
#include "game/screens/ScreenWidgets.h"

#include "engine/core/XMLNode.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UILayout.h"
#include "game/screens/ScreenServices.h"

#include <cmath>

namespace Game {

void showLocalised(VQ::Label& label, const std::string& key) {
    label.setLocalisedText(key, screenServices().localise(key));
}

void fitButtonToLabel(VQ::UIElement& button, const std::shared_ptr<VQ::Label>& label, float padding, float baseY) {
    // The label is laid out in its parent first, so getSize reflects its current text; a label
    // with no parent keeps the size it has. Example: a 100 x 20 label with padding 10 gives a 110
    // x 30 button.
    if (auto parent = label->getParent())
        parent->layoutChild(label);
    const VQ::Vec2 size = label->getSize();
    button.setSize({size.x + padding, size.y + padding});
    if (!std::isnan(baseY))
        button.setPosition({button.getPosition().x, baseY - label->getTextOffset().y});
}

void configureInCode(const std::shared_ptr<VQ::UIElement>& element,
                     std::vector<std::pair<std::string, std::string>> attributes, const std::string& nodeName) {
    VQ::XMLNode node;
    node.name = nodeName;
    // A later attribute with the same name overwrites an earlier one.
    for (auto& [name, value] : attributes)
        node.attributes[name] = value;
    VQ::configureUINode(element, node);
}

VQ::Vec2 sizeByRule(const std::shared_ptr<VQ::UIElement>& element) {
    auto parent = element->getParent();
    // Without a parent, the element's own size serves as the span its rule is chosen and sized
    // against.
    const VQ::Vec2 span = parent ? parent->getSize() : element->getSize();
    auto rule = element->selectLayout(span);
    return element->computeSize(*rule, span);
}

} // namespace Game

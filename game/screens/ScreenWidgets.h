// Small pieces every screen uses: localised texts on labels, buttons sized to
// their captions, elements made in code with a tag, and event listeners kept
// under one owner id and removed together.
#pragma once

#include "engine/core/Maths.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Game {

// Shows the localised text of `key` (through the screen services) and records
// the key as the label's text id. Any thread; the label takes its own lock.
void showLocalised(VQ::Label& label, const std::string& key);

// Lays the label out in its parent, then gives `button` the label's size plus
// `padding` on each axis; the button keeps its x, and its y becomes
// `baseY` minus the label's baseline offset (the caption's descent), so the
// caption's baseline stands at baseY. A NaN baseY keeps the button's y.
void fitButtonToLabel(VQ::UIElement& button, const std::shared_ptr<VQ::Label>& label, float padding, float baseY);

// Configures an element made in code as if from a layout node with these
// attributes (TAG, FILE, ...), then runs the builder's steps for a node
// without children.
void configureInCode(const std::shared_ptr<VQ::UIElement>& element,
                     std::vector<std::pair<std::string, std::string>> attributes, const std::string& nodeName);

// The size the element's own chosen rule gives it in its parent now.
VQ::Vec2 sizeByRule(const std::shared_ptr<VQ::UIElement>& element);

// Event listeners of one owner, all in the draw set, removed from all three
// sets of each event type by removeAll (the owner's destructor calls it
// before anything the callbacks use goes away).
class DrawListeners {
public:
    explicit DrawListeners(std::uint64_t ownerId) : owner(ownerId) {}
    DrawListeners(const DrawListeners&) = delete;
    DrawListeners& operator=(const DrawListeners&) = delete;
    ~DrawListeners() { removeAll(); }

    template <typename E>
    void listen(std::function<void(E&)> callback) {
        VQ::ThreadEventListeners<E>::addDrawListener(owner, std::move(callback));
        removers.push_back([](std::uint64_t id) {
            VQ::ThreadEventListeners<E>::immediateListeners.removeListener(id);
            VQ::ThreadEventListeners<E>::tickListeners.removeListener(id);
            VQ::ThreadEventListeners<E>::drawListeners.removeListener(id);
        });
    }
    void removeAll() {
        for (auto& remove : removers)
            remove(owner);
        removers.clear();
    }

private:
    std::uint64_t owner;
    std::vector<std::function<void(std::uint64_t)>> removers;
};

} // namespace Game

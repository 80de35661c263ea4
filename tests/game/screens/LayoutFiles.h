// The shipped UI layouts read as plain XML, with their includes resolved, so
// tests can check them without building any element: names, attributes,
// tags, images and text keys.
#pragma once

#include "engine/core/XMLNode.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace LayoutTest {

// One element of a layout as the builder would make it.
struct Element {
    std::string type;     // node name ("Button", "HUDTabPane", ...)
    std::string tag;      // TAG, or the including XMLChild's TAG; empty when none
    std::string file;     // the layout file the node stands in
    std::shared_ptr<VQ::XMLNode> node;
    std::vector<std::shared_ptr<VQ::XMLNode>> layouts; // its UILayout nodes
    std::vector<Element> children;
};

// Every layout the game ships in xml/ui, by path.
const std::vector<std::string>& shippedLayouts();

// The extra node types the screen that loads a file registers.
std::set<std::string> extraTypesFor(const std::string& path);

// Loads a layout from the assets folder and builds its element tree with
// XMLChild includes resolved. Problems are appended to `problems` (file and
// what is wrong); the result is empty when the file does not load.
std::unique_ptr<Element> readLayout(const std::string& path, std::vector<std::string>& problems);

// The builder's look-up: direct children first, then each child's subtree
// in order. Null when no element has the tag.
const Element* findDescendant(const Element& from, const std::string& tag);
const Element* findChild(const Element& from, const std::string& tag);

// Calls f on every element of the tree, parents first.
template <typename F>
void forEachElement(const Element& e, F&& f) {
    f(e);
    for (const auto& c : e.children)
        forEachElement(c, f);
}

} // namespace LayoutTest

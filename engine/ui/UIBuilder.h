// The XML UI builder: a process-wide table of node types (XML node name to
// element factory), a cache of parsed layout files (each file read once per
// run), and the build of an element tree from a file, with "XMLChild"
// includes and extra node types added for the time of one load. Loads may
// start on any thread; whole loads (includes too) are serialised by the
// type-table mutex.
#pragma once

#include "engine/ui/UIElement.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace VQ {

class XMLNode;

using UINodeFactory = std::function<std::shared_ptr<UIElement>()>;
using UINodeTypes = std::map<std::string, UINodeFactory>;

// Builds the tree of a layout file. With a root, the root is emptied
// (children detached), configured from the file's root node and filled;
// without one, it is made from that node's name. Extra types are added for
// this load only, where the table lacks the name. Empty when the file's
// outermost node has no child. Any thread.
std::shared_ptr<UIElement> loadUIFromXML(const std::string& path, std::shared_ptr<UIElement> root = nullptr,
    UINodeTypes extraNodeTypes = {});

// Fills the node-type table with the built-in widgets. Called once by the
// engine object's constructor, before any layout is read.
void registerUINodeTypes();
// Adds or replaces one node type in the table. Any thread.
void registerUINodeType(const std::string& name, UINodeFactory factory);
// Whether the table holds the name. Any thread.
bool hasUINodeType(const std::string& name);

// The element the factory of the node's name makes; an unknown name is fatal.
std::shared_ptr<UIElement> createUIElement(const XMLNode& node);
// configure, then buildUINode.
void configureUINode(const std::shared_ptr<UIElement>& element, const XMLNode& node);
// Builds the element's children from the node: child elements, includes,
// z-order, default tag, layout rules, placement order, then onLoaded.
void buildUINode(const XMLNode& node, const std::shared_ptr<UIElement>& element);
// The tree of an outermost node: its first child node builds the root.
std::shared_ptr<UIElement> buildUINodeTree(const XMLNode& outer, std::shared_ptr<UIElement> root);
// Parses the file into the cache; a file that gives no node is fatal.
void cacheUIFile(const std::string& path);

} // namespace VQ

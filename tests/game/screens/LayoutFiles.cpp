/*
 * Reads shipped UI layout files into a tree of Element values that tests can search. readLayout
 * starts loadRoot at depth zero. loadRoot loads one file and hands its first root node to
 * buildChildren, which walks the XML; the two call each other to splice each XMLChild's file into
 * the tree. Faults are added as text to the caller's vector instead of stopping the walk, so one
 * call reports every fault it meets. findChild and findDescendant then look up the built elements
 * by tag.
 */
#include "LayoutFiles.h"

#include "engine/core/XMLFile.h"

namespace LayoutTest {

const std::vector<std::string>& shippedLayouts() {
    // Built once on the first call and returned by reference, so every caller shares one list.
    static const std::vector<std::string> files = {
        "xml/ui/hud.xml",
        "xml/ui/settings_tab.xml",
        "xml/ui/collections_tab.xml",
        "xml/ui/collection_cell.xml",
        "xml/ui/collection_empty_cell.xml",
        "xml/ui/jerk_floater.xml",
        "xml/ui/icon_floater.xml",
        "xml/ui/message_tooltip.xml",
        "xml/ui/map.xml",
        "xml/ui/level_complete.xml",
        "xml/ui/level_failed.xml",
        "xml/ui/collected.xml",
        "xml/ui/ability_unlocked.xml",
        "xml/ui/story_complete.xml",
        "xml/ui/about.xml",
        "xml/ui/screen.xml",
        "xml/ui/loading.xml",
        "xml/ui/message.xml",
        "xml/ui/confirm.xml",
    };
    return files;
}

// Any path not named below gets an empty set.
std::set<std::string> extraTypesFor(const std::string& path) {
    if (path == "xml/ui/hud.xml")
        return {"HUDTabPane", "SettingsHUDTabPane", "MapHUDTabPane", "CollectionHUDTabPane"};
    if (path == "xml/ui/map.xml")
        return {"SettingsHUDTabPane", "MapHUDTabPane", "CollectionHUDTabPane", "InfoHUDTabPane"};
    // The shared tab panes are only ever loaded through those two screens.
    if (path == "xml/ui/settings_tab.xml" || path == "xml/ui/collections_tab.xml")
        return {"SettingsHUDTabPane", "CollectionHUDTabPane"};
    return {};
}

namespace {

void buildChildren(Element& e, const VQ::XMLNode& node, const std::string& file, int depth,
                   std::vector<std::string>& problems);

std::unique_ptr<Element> loadRoot(const std::string& path, int depth, std::vector<std::string>& problems) {
    // Each XMLChild adds one to depth, so a chain of includes nine deep, or a file that includes
    // itself, stops here. Only that level fails: its includer records a second problem and skips
    // the include, and the levels above it still build.
    if (depth > 8) {
        problems.push_back(path + ": includes nest too deep (a cycle?)");
        return nullptr;
    }
    auto outer = VQ::XMLFile::load(path);
    if (!outer) {
        problems.push_back(path + ": does not load");
        return nullptr;
    }
    if (outer->children.empty()) {
        problems.push_back(path + ": the outer node holds no element");
        return nullptr;
    }
    // Only a warning, unlike the empty case: the first element is still built and returned.
    if (outer->children.size() > 1)
        problems.push_back(path + ": the outer node holds more than one element; only the first is built");
    auto root = std::make_unique<Element>();
    const auto& n = outer->children.front();
    root->type = n->name;
    root->tag = n->getStringAttribute("TAG");
    root->file = path;
    root->node = n;
    buildChildren(*root, *n, path, depth, problems);
    return root;
}

void buildChildren(Element& e, const VQ::XMLNode& node, const std::string& file, int depth,
                   std::vector<std::string>& problems) {
    for (const auto& c : node.children) {
        // The whole subtree is skipped too, so nothing under a Shape or Frame becomes an element
        // or adds a UILayout.
        if (c->name == "Shape" || c->name == "Frame")
            continue;
        if (c->name == "UILayout") {
            e.layouts.push_back(c);
            continue;
        }
        if (c->name == "XMLChild") {
            const std::string included = c->getStringAttribute("FILE");
            auto r = loadRoot(included, depth + 1, problems);
            if (!r) {
                problems.push_back(file + ": XMLChild names " + included + ", which does not load");
                continue;
            }
            // A non-empty TAG on the XMLChild overrides the included root's own TAG.
            if (!c->getStringAttribute("TAG").empty())
                r->tag = c->getStringAttribute("TAG");
            // Children of the XMLChild node go into the included root; their
            // rules replace the root's.
            Element extra;
            // Walked with the including file's name and the same depth, since these nodes stand in
            // the including file and open no new include. Their elements are added after the
            // included root's own children.
            buildChildren(extra, *c, file, depth, problems);
            if (!extra.layouts.empty())
                r->layouts = extra.layouts;
            for (auto& x : extra.children)
                r->children.push_back(std::move(x));
            e.children.push_back(std::move(*r));
            continue;
        }
        Element child;
        child.type = c->name;
        child.tag = c->getStringAttribute("TAG");
        child.file = file;
        child.node = c;
        buildChildren(child, *c, file, depth, problems);
        e.children.push_back(std::move(child));
    }
}

} // namespace

std::unique_ptr<Element> readLayout(const std::string& path, std::vector<std::string>& problems) {
    return loadRoot(path, 0, problems);
}

const Element* findChild(const Element& from, const std::string& tag) {
    // Looks only at direct children and returns the first whose tag matches.
    for (const auto& c : from.children)
        if (c.tag == tag)
            return &c;
    return nullptr;
}

const Element* findDescendant(const Element& from, const std::string& tag) {
    // Without this guard, findChild would match the first untagged child.
    if (tag.empty())
        return nullptr;
    // Every direct child is checked before any grandchild, so a direct match wins over a deeper
    // one in an earlier subtree.
    if (const Element* direct = findChild(from, tag))
        return direct;
    for (const auto& c : from.children)
        if (const Element* hit = findDescendant(c, tag))
            return hit;
    return nullptr;
}

} // namespace LayoutTest

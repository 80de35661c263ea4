// Feeds arbitrary bytes, parsed as XML, to the UI builder and the layout
// solver, then updates, offers input to and walks the tree. Layout data
// that the program treats as broken stops it on purpose (unknown node types,
// rules that fit no span, neighbour cycles, includes of missing files); the
// input is first brought inside what a well-formed layout file may contain,
// so any crash, hang or fatal stop that remains is a bug.
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UIElement.h"

#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

void eraseAttribute(VQ::XMLNode& node, const std::string& key)
{
    std::erase_if(node.attributes.entriesForReader(), [&](const auto& entry) { return entry.first == key; });
}

// Widgets whose attributes cannot stop the program.
const std::set<std::string> safeTypes{"Pane", "Button", "Toggle", "Image", "Sprite"};
constexpr int maxDepth = 48;

// Rewrites one element node and its subtree in place (iteratively).
void sanitise(VQ::XMLNode& root)
{
    std::vector<std::pair<VQ::XMLNode*, int>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (!safeTypes.count(node->name))
            node->name = "Pane";
        // No files: textures and includes would be looked up on disk.
        eraseAttribute(*node, "FILE");
        eraseAttribute(*node, "Shader");
        // A malformed colour is broken data (a stop): keep only plain ones.
        if (const std::string* colour = node->findAttribute("COLOUR")) {
            static const std::regex plain(R"(\(\s*[-+]?[0-9.]+(\s*,\s*[-+]?[0-9.]+){2,3}\s*\))");
            if (!std::regex_match(*colour, plain))
                eraseAttribute(*node, "COLOUR");
        }
        const std::string ownTag = node->getStringAttribute("TAG");
        std::vector<std::shared_ptr<VQ::XMLNode>> kept;
        std::set<std::string> earlierTags;
        for (auto& child : node->children) {
            if (child->name == "XMLChild" || depth >= maxDepth)
                continue;
            if (child->name == "UILayout") {
                for (const char* key : {"MINX", "MINY", "MINRX", "MINRY", "Orientation", "INACTIVE"})
                    eraseAttribute(*child, key);
                kept.push_back(child);
                continue;
            }
            if (child->name == "Frame" || child->name == "Shape") {
                child->children.clear();
                eraseAttribute(*child, "Texture");
                kept.push_back(child);
                continue;
            }
            // Neighbours only among earlier siblings, never itself: no cycles.
            const std::string childTag = child->getStringAttribute("TAG");
            for (auto& rule : child->children) {
                if (rule->name != "UILayout")
                    continue;
                for (const char* key : {"NEIGHBOURX", "NEIGHBOURY"}) {
                    const std::string n = rule->getStringAttribute(key);
                    if (!n.empty() && (n == childTag || !earlierTags.count(n)))
                        eraseAttribute(*rule, key);
                }
            }
            if (!childTag.empty())
                earlierTags.insert(childTag);
            kept.push_back(child);
            stack.push_back({child.get(), depth + 1});
        }
        node->children = std::move(kept);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        VQ::setLogObserver(nullptr);
        VQ::assetsFolder = "/nonexistent-ui-fuzz-assets";
        VQ::preferencesFolder = "/nonexistent-ui-fuzz-preferences";
        VQ::registerUINodeTypes();
        return true;
    }();
    (void)ready;

    VQ::MemoryReader reader(data, size);
    std::shared_ptr<VQ::XMLNode> outer = VQ::XMLFile::parse(reader);
    if (!outer || outer->children.empty())
        return 0;
    // Only the first child node builds; make it an element of a safe type.
    outer->children.resize(1);
    sanitise(*outer->children.front());

    std::shared_ptr<VQ::UIElement> root = VQ::buildUINodeTree(*outer, nullptr);
    if (!root)
        return 0;
    for (VQ::Vec2 span : {VQ::Vec2{800, 600}, VQ::Vec2{320, 480}}) {
        root->setSize(span);
        root->layout();
    }
    root->updateTree(0.016);
    root->updateTree(1.0);
    auto input = std::make_shared<VQ::MouseInput>(0, VQ::Vec2{100, 100});
    root->handleInput(*input);
    input->notifyBegan();
    input->setPosition(400, 300);
    input->notifyMoved();
    input->notifyEnded();
    root->drawTree(VQ::Mat4::identity(), VQ::Mat4::identity(), 1.0f);
    (void)root->describe();
    // The same node built into an existing root.
    auto reused = std::make_shared<VQ::Pane>();
    VQ::buildUINodeTree(*outer, reused);
    return 0;
}

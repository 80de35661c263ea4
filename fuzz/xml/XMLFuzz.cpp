// Feeds arbitrary bytes to the XML reader. Any outcome but a tree or an empty
// result (a crash, a hang, a huge allocation) is a bug. The parse through a
// reader must equal the parse of the same bytes fed in two pieces cut at any
// point, and the non-fatal getters must take every attribute value.
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A flat description of a tree (names, attributes, text, shape), built
// without recursion so that deep inputs cannot exhaust the stack.
std::string describe(const std::shared_ptr<VQ::XMLNode>& root)
{
    std::string out;
    if (!root)
        return out;
    std::vector<std::pair<const VQ::XMLNode*, std::size_t>> stack{{root.get(), 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == 0) {
            out += '<' + node->name + '|' + node->text;
            for (const auto& [key, value] : node->attributes)
                out += '|' + key + '=' + value;
        }
        if (next < node->children.size()) {
            const VQ::XMLNode* child = node->children[next++].get();
            stack.push_back({child, 0});
        } else {
            out += '>';
            stack.pop_back();
        }
    }
    return out;
}

void useGetters(const std::shared_ptr<VQ::XMLNode>& root)
{
    if (!root)
        return;
    std::vector<const VQ::XMLNode*> nodes{root.get()};
    volatile float sink = 0;
    while (!nodes.empty()) {
        const VQ::XMLNode* node = nodes.back();
        nodes.pop_back();
        for (const auto& [key, value] : node->attributes) {
            sink = sink + static_cast<float>(node->getIntAttribute(key, 1)) + node->getFloatAttribute(key, 1)
                + static_cast<float>(node->getDoubleAttribute(key, 1));
            VQ::XMLVec3 v = node->getVec3Attribute(key);
            VQ::XMLIVec2 i = node->getIVec2Attribute(key);
            sink = sink + v.x + v.z + static_cast<float>(i.y);
        }
        (void)node->getChildren(node->name);
        for (const auto& child : node->children)
            nodes.push_back(child.get());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        // Broken references and tags are the point here; their log lines
        // would only slow the target down.
        VQ::setLogObserver(nullptr);
        VQ::setLogQuiet(true);
        return true;
    }();
    (void)quiet;

    VQ::MemoryReader reader(data, size);
    std::shared_ptr<VQ::XMLNode> root = VQ::XMLFile::parse(reader);

    const char* text = reinterpret_cast<const char*>(data);
    std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    VQ::XMLParser pieces;
    pieces.feed(text, cut);
    pieces.feed(text + cut, size - cut);
    if (describe(pieces.finish()) != describe(root))
        std::abort();

    useGetters(root);
    std::string raw(text, size);
    VQ::XMLFile::decodeEntities(raw);
    return 0;
}

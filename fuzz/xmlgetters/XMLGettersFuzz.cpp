// Feeds arbitrary XML text to the typed attribute getters, the fatal ones
// included (colours, quaternions, rectangles): every attribute of every node
// is read as each type. A malformed value may end in the fatal error naming
// it; anything else (a crash, a hang, another exception) is a finding.
#include "engine/core/Files.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <vector>

namespace {

volatile double sink = 0;

void readEveryType(const VQ::XMLNode& node, const std::string& key)
{
    VQFuzz::runAcceptingFatal([&] {
        VQ::XMLColour c = node.getColourAttribute(key);
        sink = sink + c.r + c.a;
    });
    VQFuzz::runAcceptingFatal([&] {
        VQ::XMLQuaternion q = node.getQuaternionAttribute(key);
        sink = sink + q.x + q.w;
    });
    VQFuzz::runAcceptingFatal([&] {
        VQ::XMLRect2d r = node.getRect2dAttribute(key);
        sink = sink + r.minX + r.maxY;
    });
    VQFuzz::runAcceptingFatal([&] {
        VQ::XMLVec2 v = node.getVec2Attribute(key);
        VQ::XMLVec3 w = node.getVec3Attribute(key);
        VQ::XMLIVec2 i = node.getIVec2Attribute(key);
        sink = sink + v.y + w.z + i.x + node.getIntAttribute(key, 0) + node.getFloatAttribute(key, 0)
            + node.getDoubleAttribute(key, 0) + static_cast<double>(node.getStringAttribute(key).size());
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VQ::MemoryReader reader(data, size);
    std::shared_ptr<VQ::XMLNode> root = VQ::XMLFile::parse(reader);
    if (!root)
        return 0;
    std::vector<const VQ::XMLNode*> nodes{root.get()};
    while (!nodes.empty()) {
        const VQ::XMLNode* node = nodes.back();
        nodes.pop_back();
        for (const auto& [key, value] : node->attributes)
            readEveryType(*node, key);
        // Absent attributes give their defaults without touching the data.
        readEveryType(*node, "absent attribute");
        for (const auto& child : node->children)
            nodes.push_back(child.get());
    }
    return 0;
}

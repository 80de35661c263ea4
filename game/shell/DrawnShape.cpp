// Reading the triangles a node tree draws, and finding a tile's ground.
#include "game/shell/DrawnShape.h"

#include "engine/graphics/Geometry.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/Scene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace Game {
namespace {

// The mesh library's parts are lit, coloured triangle lists.
using PartGeometry = VQ::Geometry<VQ::GeometryVertex_PNC>;
constexpr uint32_t TriangleList = 4; // GL_TRIANGLES

// Levels closer than this in height count as one.
constexpr float LevelStep = 0.0005f;

// Rounds a height to a whole number of LevelSteps. For example, z = 0.1003 gives 200.6, which
// rounds to 201. Heights inside the same half-step band share a key, but two close heights on
// either side of a band edge get neighbouring keys.
int32_t levelKey(float z) { return static_cast<int32_t>(std::lround(z / LevelStep)); }

} // namespace

void collectDrawnTriangles(const VQ::Scene::Node& node, const VQ::Mat4& toFrame, std::vector<Triangle>& out,
                           std::optional<int32_t> leftOut)
{
    // Only triangle-list payloads whose geometry has the lit, coloured vertex format are read.
    // Other payloads add nothing, but their children are still walked.
    if (node.payload && node.payload->primitiveMode == TriangleList) {
        if (const auto* geometry = dynamic_cast<const PartGeometry*>(node.payload->getGeometry().get())) {
            const uint64_t count = geometry->getVertexCount();
            // The `i + 2 < count` test drops a trailing incomplete triangle, so seven vertices
            // give two triangles.
            for (uint64_t i = 0; i + 2 < count; i += 3)
                out.push_back({toFrame.transformPoint(geometry->vertices[i].position),
                               toFrame.transformPoint(geometry->vertices[i + 1].position),
                               toFrame.transformPoint(geometry->vertices[i + 2].position)});
        }
    }
    // Each child's matrix is composed onto `toFrame`, so every part's points land in the same
    // frame as the root's. `leftOut` is checked against children only, never against the root
    // itself.
    for (const VQ::Scene::Node* child : node.children)
        if (child->id != leftOut)
            collectDrawnTriangles(*child, toFrame * child->getLocalMatrix(), out, leftOut);
}

TileGround splitGround(const std::vector<Triangle>& triangles)
{
    // The ground is the level that covers the most of the tile seen from above.
    std::map<int32_t, float> levelAreas;
    // A triangle lies on a level only when its normal points within about 8 degrees of straight up
    // (z at least 0.99 of the normal's length) and all three corners round to the same key.
    // Zero-area, steep or downward-wound triangles get no level.
    auto levelOf = [](const Triangle& t) -> std::optional<int32_t> {
        const VQ::Vec3 normal = (t[1] - t[0]).cross(t[2] - t[0]);
        const float length = normal.length();
        if (length <= 0.0f || normal.z < 0.99f * length)
            return std::nullopt;
        const int32_t key = levelKey(t[0].z);
        if (levelKey(t[1].z) != key || levelKey(t[2].z) != key)
            return std::nullopt;
        return key;
    };
    // Adds each flat triangle's true area (half its cross product's length) to its level's total.
    for (const Triangle& t : triangles)
        if (const std::optional<int32_t> key = levelOf(t))
            levelAreas[*key] += (t[1] - t[0]).cross(t[2] - t[0]).length() * 0.5f;

    TileGround ground;
    if (levelAreas.empty()) {
        ground.raised = triangles;
        return ground;
    }
    float widestArea = 0.0f;
    for (const auto& [key, area] : levelAreas)
        widestArea = std::max(widestArea, area);
    // The map walks keys from lowest to highest, so the last key passing the half-widest test is
    // the highest such level. For example, a base of area 1.0 at key 0 and a top of area 0.6 at
    // key 200 give key 200; a top of only 0.4 gives key 0.
    int32_t groundKey = levelAreas.begin()->first;
    for (const auto& [key, area] : levelAreas)
        if (area >= widestArea * 0.5f)
            groundKey = key;
    ground.height = static_cast<float>(groundKey) * LevelStep;
    // Ground triangles add all three corners to the outline, so shared corners repeat. A triangle
    // is raised when its highest corner clears the ground, so a slope from the ground upward
    // counts. Triangles below the ground go into neither list.
    for (const Triangle& t : triangles) {
        if (levelOf(t) == groundKey)
            ground.outline.insert(ground.outline.end(), t.begin(), t.end());
        const float top = std::max({t[0].z, t[1].z, t[2].z});
        if (top > ground.height + TileGround::RaisedAbove)
            ground.raised.push_back(t);
    }
    return ground;
}

} // namespace Game

// What a scene node tree draws, as triangles, read from the geometry its
// nodes carry; and a city tile's drawing split into its ground and the parts
// that stand on it (trees, buildings, a bench). Nodes are read, never
// changed: draw thread only, as every scene node.
#pragma once

#include "engine/core/Maths.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace VQ::Scene {
class Node;
} // namespace VQ::Scene

namespace Game {

using Triangle = std::array<VQ::Vec3, 3>;

// Appends the triangles `node` and its parts draw, mapped by `toFrame` from
// the node's own frame, each part below it at its current pose. Children
// with the id `leftOut` and their parts are left out. Hidden nodes count: a
// tile is read as it stands once shown, not as one frame shows it.
void collectDrawnTriangles(const VQ::Scene::Node& node, const VQ::Mat4& toFrame, std::vector<Triangle>& out,
                           std::optional<int32_t> leftOut = std::nullopt);

// A tile's drawing in the tile's frame (z up).
struct TileGround {
    // The height of the level the tile shows most of from above: the
    // highest level at least half as wide as the widest (a tile's top
    // covers the wider base it stands on).
    float height = 0.0f;
    // The corners of that level.
    std::vector<VQ::Vec3> outline;
    // Everything that rises more than RaisedAbove over it.
    std::vector<Triangle> raised;

    // A pond's water or a road's paint lies on the ground; a bench's seat
    // stands on it.
    static constexpr float RaisedAbove = 0.02f;
};

// Splits a tile's triangles (in its own frame) into its ground and what
// stands on it. Without an upward-facing level there is no ground: an empty
// outline and every triangle raised.
TileGround splitGround(const std::vector<Triangle>& triangles);

} // namespace Game

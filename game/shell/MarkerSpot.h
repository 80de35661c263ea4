// Where a city marker (a padlock, a checkmark) hovers over its tile, so that
// the map's camera at rest sees it clear of everything: of the trees and
// buildings of its own tile, and of the other tiles and their markers. The
// map's camera is nearly overhead and very wide, so a marker that hovers
// merely above its tile's top is still drawn over the trees under it; the
// search looks along the camera's own lines of sight. Plain geometry: any
// thread.
#pragma once

#include "game/shell/DrawnShape.h"

#include <vector>

namespace Game {

// The room a marker takes as it turns about its upright axis and bobs: a
// cylinder round that axis, in the marker's frame.
struct MarkerSweep {
    float radius = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
};

// The sweep of a marker drawn as `triangles` (in its own frame) that bobs up
// to `bob` above its rest.
MarkerSweep sweepOf(const std::vector<Triangle>& triangles, float bob);

struct MarkerSurroundings {
    // The camera at rest: world to eye.
    VQ::Mat4 view;
    // The tile at rest: the tile's frame to the world.
    VQ::Mat4 tileToWorld;
    // The tile's drawing, in its frame.
    TileGround ground;
    // What else the marker must not cover, in the world: the other tiles
    // that stay on the map, with their markers.
    std::vector<Triangle> others;
};

// The marker's place in its tile's frame, `lowest` or higher above the
// tile, its sweep kept over the tile's ground. Places are tried from the
// tile's middle at `lowest` outward and upward; the first where the marker
// covers none of the tile's raised parts and none of the others wins, among
// those the camera sees inside the tile's ground first. Where none is
// clear: the middle at `lowest`.
VQ::Vec3 findMarkerSpot(const MarkerSurroundings& around, const MarkerSweep& sweep, float lowest);

} // namespace Game

// Where a city marker (a padlock, a checkmark) hovers over its tile, and how
// it is turned, so that the map's camera at rest sees its face, and sees it
// clear of everything: of the trees and buildings of its own tile, and of the
// other tiles and their markers. The map's camera is nearly overhead and very
// wide, so a marker that hovers merely above its tile's top is still drawn
// over the trees under it, and one that stands upright is seen from above
// under the camera; the search looks along the camera's own lines of sight,
// and turns the marker to face the camera's eye at each place it tries.
// Plain geometry: any thread.
#pragma once

#include "game/shell/DrawnShape.h"

#include <vector>

namespace Game {

// A marker's front is its -y side and its top its +z: a marker mesh stands
// upright, face on to a camera looking along +y.
//
// The room a marker takes as it turns about its own z axis and bobs: a
// cylinder round that axis, in the marker's frame.
struct MarkerSweep {
    float radius = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
};

// The sweep of a marker drawn as `triangles` (in its own frame) that bobs up
// to `bob` above its rest.
MarkerSweep sweepOf(const std::vector<Triangle>& triangles, float bob);

// The point halfway up the sweep's axis, in the marker's frame: the marker is
// turned about it, so that it stays centred where it is placed.
VQ::Vec3 pivotOf(const MarkerSweep& sweep);

// The turn (a rotation, the marker's frame to the tile's) that shows a
// marker's front to the eye of the camera `view` from `middle`, a point in
// the tile's frame, its top up in the picture. `tileToWorld` may turn the
// tile about z and move it; the identity when the eye is at `middle`.
VQ::Mat4 turnToFaceTheEye(const VQ::Mat4& view, const VQ::Mat4& tileToWorld, VQ::Vec3 middle);

// Where a marker hovers and how it is turned, in its tile's frame: its
// origin at `position`, turned by `turn` about its sweep's pivot.
struct MarkerSpot {
    VQ::Vec3 position;
    VQ::Mat4 turn;
};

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

// The marker's place in its tile's frame, its origin `lowest` or higher
// above the tile, and its turn there to face the camera's eye. Places are
// tried with the marker's middle over the tile's middle first, then outward,
// and upward, its sweep seen from above over the tile's ground (but for the
// places over the middle, always tried); the first where the marker covers
// none of the tile's raised parts and none of the others wins, among those
// the camera sees inside the tile's ground first. Where none is clear: over
// the middle at `lowest`.
MarkerSpot findMarkerSpot(const MarkerSurroundings& around, const MarkerSweep& sweep, float lowest);

} // namespace Game

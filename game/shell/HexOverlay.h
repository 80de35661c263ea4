// The coloured, textured hexagons laid over cells during a route: the cell
// overlays (exits, steps remaining) and the movement overlay, one hexagon per
// cell a moved piece could go to, textured and coloured by the kind of move.
// Geometry is built on any one thread at a time; drawing is the scene's.
#pragma once

#include "engine/core/Maths.h"
#include "engine/graphics/Geometry.h"

#include <array>
#include <cstdint>

namespace Game {

// A hexagon of circumradius 0.5, pointy along y, matching one grid cell.
class HexOverlay : public VQ::Geometry<VQ::GeometryVertex_PNCT> {
public:
    static constexpr float HalfWidth = 0.4330127f; // sqrt(3) / 4

    // Appends six triangles (centre, corner k, corner k + 1) around `centre`,
    // each vertex facing up in the given colour.
    void addHexagon(const VQ::Vec3& centre, const VQ::Colour& colour);
};

class MovementOverlay : public HexOverlay {};

// How one kind of move is shown.
struct MovementOverlayStyle {
    const char* texture;
    VQ::Colour highlighted; // the cell at the drag point
    VQ::Colour normal;
};

// Kinds 0 unreachable, 1 enter, 2 slide over, 3 slide into, 4 slide over
// without energy, 5 can shove, 6 could shove.
constexpr int32_t MovementOverlayKinds = 7;
const std::array<MovementOverlayStyle, MovementOverlayKinds>& movementOverlayStyles();

// The cell overlays.
inline constexpr const char* ExitOverlayTexture = "textures/tile_overlay_exit.png";
inline constexpr const char* StepsRemainingOverlayTexture = "textures/tile_overlay_steps_remaining.png";
inline constexpr VQ::Colour ExitOverlayColour{0.98f, 0.95f, 0.27f, 1.0f};
inline constexpr VQ::Colour ActiveStepsOverlayColour{0.0f, 0.75f, 0.0f, 1.0f};
inline constexpr VQ::Colour OtherStepsOverlayColour{0.0f, 0.0f, 0.75f, 1.0f};

} // namespace Game

// Overlay hexagons and the movement overlay's table of kinds.
#include "game/shell/HexOverlay.h"

namespace Game {

// The hexagon is drawn as a fan of unindexed triangles, so each call adds 18 vertices and no
// indices.
void HexOverlay::addHexagon(const VQ::Vec3& centre, const VQ::Colour& colour)
{
    struct Corner {
        VQ::Vec3 offset;
        VQ::Vec2 uv;
    };
    const float h = HalfWidth;
    // The corners run counter-clockwise seen from +z, starting at the upper right. Each uv is (0.5
    // + x / 2h, 0.5 - y), so the texture's top row lies at the hexagon's +y point. For example,
    // corner (0, 0.5) gets uv (0.5, 0).
    const Corner corners[6] = {
        {{h, 0.25f, 0.0f}, {1.0f, 0.25f}},   {{0.0f, 0.5f, 0.0f}, {0.5f, 0.0f}},
        {{-h, 0.25f, 0.0f}, {0.0f, 0.25f}},  {{-h, -0.25f, 0.0f}, {0.0f, 0.75f}},
        {{0.0f, -0.5f, 0.0f}, {0.5f, 1.0f}}, {{h, -0.25f, 0.0f}, {1.0f, 0.75f}},
    };
    const VQ::Vec3 up{0.0f, 0.0f, 1.0f};
    // Writing starts at the old end, so earlier hexagons are kept. A second hexagon, for example,
    // fills vertices 18 to 35.
    const size_t first = vertices.size();
    setVertexCount(first + 18);
    size_t v = first;
    for (int k = 0; k < 6; ++k) {
        const Corner& a = corners[k];
        // The wrap joins corner 5 back to corner 0 and closes the sixth triangle.
        const Corner& b = corners[(k + 1) % 6];
        vertices[v++] = {centre, up, colour, {0.5f, 0.5f}};
        vertices[v++] = {centre + a.offset, up, colour, a.uv};
        vertices[v++] = {centre + b.offset, up, colour, b.uv};
    }
}

// The table is built once, on the first call, under C++'s thread-safe static initialisation.
// Entries are indexed by move kind in the order the header lists.
const std::array<MovementOverlayStyle, MovementOverlayKinds>& movementOverlayStyles()
{
    static const std::array<MovementOverlayStyle, MovementOverlayKinds> styles = {{
        {"textures/tile_overlay_unreachable.png", {1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}},
        {"textures/tile_overlay_enter.png", {0.0f, 0.75f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.0f, 1.0f}},
        {"textures/tile_overlay_slide_over.png", {0.0f, 0.75f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.75f, 1.0f}},
        {"textures/tile_overlay_slide_into.png", {0.0f, 0.25f, 1.0f, 1.0f}, {0.0f, 0.25f, 0.5f, 1.0f}},
        {"textures/tile_overlay_slide_over_noenergy.png", {0.25f, 0.05f, 0.35f, 1.0f}, {0.25f, 0.05f, 0.35f, 1.0f}},
        {"textures/tile_overlay_can_shove.png", {1.0f, 0.75f, 0.0f, 1.0f}, {0.75f, 0.5f, 0.0f, 1.0f}},
        {"textures/tile_overlay_could_shove.png", {1.0f, 0.5f, 0.0f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}},
    }};
    return styles;
}

} // namespace Game

// The attribute lists of the vertex formats, one per GeometryVertexType.
#include "engine/graphics/GeometryVertex.h"

#include "engine/core/Log.h"

#include <array>

namespace VQ {

namespace {

// One attribute list per format, in GeometryVertexType order.
const std::array<VertexLayout, GeometryVertexTypeCount> layouts = {{
    /* P    */ {{AttributePosition, offsetof(GeometryVertex_P, position), 3, GLTypeFloat}},
    /* PC   */ {{AttributePosition, offsetof(GeometryVertex_PC, position), 3, GLTypeFloat},
                {AttributeColour, offsetof(GeometryVertex_PC, colour), 4, GLTypeFloat}},
    /* PN   */ {{AttributePosition, offsetof(GeometryVertex_PN, position), 3, GLTypeFloat},
                {AttributeNormal, offsetof(GeometryVertex_PN, normal), 3, GLTypeFloat}},
    /* PNC  */ {{AttributePosition, offsetof(GeometryVertex_PNC, position), 3, GLTypeFloat},
                {AttributeNormal, offsetof(GeometryVertex_PNC, normal), 3, GLTypeFloat},
                {AttributeColour, offsetof(GeometryVertex_PNC, colour), 4, GLTypeFloat}},
    /* PNCT */ {{AttributePosition, offsetof(GeometryVertex_PNCT, position), 3, GLTypeFloat},
                {AttributeNormal, offsetof(GeometryVertex_PNCT, normal), 3, GLTypeFloat},
                {AttributeColour, offsetof(GeometryVertex_PNCT, colour), 4, GLTypeFloat},
                {AttributeTextureCoordinate, offsetof(GeometryVertex_PNCT, textureCoordinate), 2, GLTypeFloat}},
    /* P2   */ {{AttributePosition, offsetof(GeometryVertex_P2, position), 2, GLTypeFloat}},
    /* P2T  */ {{AttributePosition, offsetof(GeometryVertex_P2T, position), 2, GLTypeFloat},
                {AttributeTextureCoordinate, offsetof(GeometryVertex_P2T, textureCoordinate), 2, GLTypeFloat}},
    /* P2C  */ {{AttributePosition, offsetof(GeometryVertex_P2C, position), 2, GLTypeFloat},
                {AttributeColour, offsetof(GeometryVertex_P2C, colour), 4, GLTypeFloat}},
}};

// Sizes of one vertex in bytes, in the same GeometryVertexType order as the layouts above, so one
// index serves both tables; the header's static_asserts fix each value, for example 40 for PNC.
const std::array<std::uint64_t, GeometryVertexTypeCount> sizes = {
    sizeof(GeometryVertex_P),    sizeof(GeometryVertex_PC), sizeof(GeometryVertex_PN),  sizeof(GeometryVertex_PNC),
    sizeof(GeometryVertex_PNCT), sizeof(GeometryVertex_P2), sizeof(GeometryVertex_P2T), sizeof(GeometryVertex_P2C),
};

} // namespace

// Returns a reference into the static table, so the list stays valid for the whole run and callers
// need not copy it.
const VertexLayout& vertexLayout(GeometryVertexType type) {
    // The enum is unsigned, so this one comparison rejects every value from 8 upward, which would
    // otherwise read past the end of the array.
    if (type >= GeometryVertexTypeCount) {
        fatalError("GeometryVertex: unknown vertex type %u", unsigned(type));
    }
    // For example GeometryVertexType_PN (2) gives position at offset 0 and normal at offset 12,
    // each three floats.
    return layouts[type];
}

// Same range check as vertexLayout. For example, P2C gives 24: 8 bytes of position and 16 of
// colour.
std::uint64_t vertexSize(GeometryVertexType type) {
    if (type >= GeometryVertexTypeCount) {
        fatalError("GeometryVertex: unknown vertex type %u", unsigned(type));
    }
    return sizes[type];
}

} // namespace VQ

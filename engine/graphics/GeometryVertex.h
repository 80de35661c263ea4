// The vertex formats of the engine: one struct per GeometryVertexType, the
// attribute record that describes each field and the one static attribute
// list per format. Attribute indices: 0 position, 1 colour, 2 normal,
// 3 texture coordinate; every shader binds its names to the same indices.
#pragma once

#include "engine/core/Maths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VQ {

// GL enumerants the CPU side needs, kept here so that no GL header is pulled in.
inline constexpr std::uint32_t GLTypeFloat = 5126;         // GL_FLOAT
inline constexpr std::uint32_t GLTypeUnsignedShort = 5123; // GL_UNSIGNED_SHORT
inline constexpr std::uint32_t GLTypeUnsignedInt = 5125;   // GL_UNSIGNED_INT

enum GeometryVertexType : std::uint32_t {
    GeometryVertexType_P = 0,
    GeometryVertexType_PC = 1,
    GeometryVertexType_PN = 2,
    GeometryVertexType_PNC = 3,
    GeometryVertexType_PNCT = 4,
    GeometryVertexType_P2 = 5,
    GeometryVertexType_P2T = 6,
    GeometryVertexType_P2C = 7,
};
inline constexpr std::uint32_t GeometryVertexTypeCount = 8;

enum VertexAttributeIndex : std::uint32_t {
    AttributePosition = 0,
    AttributeColour = 1,
    AttributeNormal = 2,
    AttributeTextureCoordinate = 3,
};

struct VertexAttribute {
    std::uint32_t index = 0;
    std::uint64_t offset = 0;
    std::uint32_t componentCount = 0;
    std::uint32_t type = GLTypeFloat;

    bool operator==(const VertexAttribute&) const = default;
};

using VertexLayout = std::vector<VertexAttribute>;

// New vertices are zero except for their colour, which is opaque black.
inline constexpr Colour NewVertexColour{0.0f, 0.0f, 0.0f, 1.0f};

struct GeometryVertex_P {
    static constexpr GeometryVertexType Type = GeometryVertexType_P;
    Vec3 position;
};

struct GeometryVertex_PC {
    static constexpr GeometryVertexType Type = GeometryVertexType_PC;
    Vec3 position;
    Colour colour = NewVertexColour;
};

struct GeometryVertex_PN {
    static constexpr GeometryVertexType Type = GeometryVertexType_PN;
    Vec3 position;
    Vec3 normal;
};

struct GeometryVertex_PNC {
    static constexpr GeometryVertexType Type = GeometryVertexType_PNC;
    Vec3 position;
    Vec3 normal;
    Colour colour = NewVertexColour;
};

struct GeometryVertex_PNCT {
    static constexpr GeometryVertexType Type = GeometryVertexType_PNCT;
    Vec3 position;
    Vec3 normal;
    Colour colour = NewVertexColour;
    Vec2 textureCoordinate;
};

struct GeometryVertex_P2 {
    static constexpr GeometryVertexType Type = GeometryVertexType_P2;
    Vec2 position;
};

struct GeometryVertex_P2T {
    static constexpr GeometryVertexType Type = GeometryVertexType_P2T;
    Vec2 position;
    Vec2 textureCoordinate;
};

struct GeometryVertex_P2C {
    static constexpr GeometryVertexType Type = GeometryVertexType_P2C;
    Vec2 position;
    Colour colour = NewVertexColour;
};

static_assert(sizeof(GeometryVertex_P) == 12);
static_assert(sizeof(GeometryVertex_PC) == 28);
static_assert(sizeof(GeometryVertex_PN) == 24);
static_assert(sizeof(GeometryVertex_PNC) == 40);
static_assert(sizeof(GeometryVertex_PNCT) == 48);
static_assert(sizeof(GeometryVertex_P2) == 8);
static_assert(sizeof(GeometryVertex_P2T) == 16);
static_assert(sizeof(GeometryVertex_P2C) == 24);

// The static attribute list of a format, built before main and never changed.
const VertexLayout& vertexLayout(GeometryVertexType type);

// Size in bytes of one vertex of the format.
std::uint64_t vertexSize(GeometryVertexType type);

} // namespace VQ

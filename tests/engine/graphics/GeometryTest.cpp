// Vertex formats and the CPU side of geometry: sizes, attribute lists, new
// vertices, and the identity index lists handed to the GPU.
#include "engine/graphics/Geometry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace VQ;

TEST(GeometryTest, EveryFormatHasItsSizeAndAttributeList) {
    struct Case { GeometryVertexType type; std::uint64_t size; VertexLayout layout; };
    // Sizes are four bytes per float: P is 3 floats (12), PC adds 4 colour floats (28), PNC has
    // 3+3+4 (40) and PNCT adds 2 (48). The first field of each entry is fixed per attribute
    // (position 0, colour 1, normal 2, texture coordinate 3), while the second follows the byte
    // offset. So colour keeps slot 1 even though it sits after the normal in memory.
    const Case cases[] = {
        {GeometryVertexType_P, 12, {{0, 0, 3, 5126}}},
        {GeometryVertexType_PC, 28, {{0, 0, 3, 5126}, {1, 12, 4, 5126}}},
        {GeometryVertexType_PN, 24, {{0, 0, 3, 5126}, {2, 12, 3, 5126}}},
        {GeometryVertexType_PNC, 40, {{0, 0, 3, 5126}, {2, 12, 3, 5126}, {1, 24, 4, 5126}}},
        {GeometryVertexType_PNCT, 48, {{0, 0, 3, 5126}, {2, 12, 3, 5126}, {1, 24, 4, 5126}, {3, 40, 2, 5126}}},
        {GeometryVertexType_P2, 8, {{0, 0, 2, 5126}}},
        {GeometryVertexType_P2T, 16, {{0, 0, 2, 5126}, {3, 8, 2, 5126}}},
        {GeometryVertexType_P2C, 24, {{0, 0, 2, 5126}, {1, 8, 4, 5126}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vertexSize(c.type), c.size) << c.type;
        EXPECT_EQ(vertexLayout(c.type), c.layout) << c.type;
        // The list is one static object per format.
        EXPECT_EQ(&vertexLayout(c.type), &vertexLayout(c.type));
    }
    Geometry<GeometryVertex_PNC> pnc;
    EXPECT_EQ(pnc.getVertexSize(), 40u);
    // The type number matches the format's position in the case list above, counting from 0: PNC
    // is 3 and P2T is 6.
    EXPECT_EQ(pnc.getVertexType(), 3u);
    EXPECT_EQ(&pnc.getVertexLayout(), &vertexLayout(GeometryVertexType_PNC));
    Geometry<GeometryVertex_P2T> p2t;
    EXPECT_EQ(p2t.getVertexType(), 6u);
}

TEST(GeometryTest, NewVerticesAreZeroWithOpaqueBlackColour) {
    Geometry<GeometryVertex_PNCT> g;
    // Growing the vertex count fills the new vertices with zero position, normal and texture
    // coordinate, and a colour with alpha 1.
    g.setVertexCount(3);
    EXPECT_EQ(g.getVertexCount(), 3u);
    ASSERT_EQ(g.vertices.size(), 3u);
    for (const auto& v : g.vertices) {
        EXPECT_EQ(v.position, (Vec3{0, 0, 0}));
        EXPECT_EQ(v.normal, (Vec3{0, 0, 0}));
        EXPECT_EQ(v.colour, (Colour{0, 0, 0, 1}));
        EXPECT_EQ(v.textureCoordinate, (Vec2{0, 0}));
    }
    Geometry<GeometryVertex_P2T> t;
    t.setVertexCount(2);
    EXPECT_EQ(t.vertices[1].textureCoordinate, (Vec2{0, 0}));
}

template <class I>
void expectIdentity(const GeometryUpload& u, std::uint64_t n) {
    ASSERT_EQ(u.indexCount, n);
    ASSERT_EQ(u.indexSize, n * sizeof(I));
    const I* indices = static_cast<const I*>(u.indexBytes);
    for (std::uint64_t i = 0; i < n; ++i) ASSERT_EQ(indices[i], I(i));
}

TEST(GeometryTest, IndexListsFollowTheVertexCount) {
    Geometry<GeometryVertex_P2> g;
    GeometryUpload u = g.prepareUpload();
    // With no vertices, the upload points at nothing and holds no indices.
    EXPECT_EQ(u.indexCount, 0u); // empty: the GPU buffers are cleared
    EXPECT_EQ(u.vertexBytes, nullptr);

    struct Step { std::uint64_t n; std::uint32_t type; std::uint64_t generated; };
    // generated is how many identity indices are kept after each step. The list only grows while
    // the index width stays the same, so 300 after 600 reuses the 600. Counts up to 65535 use
    // 16-bit indices and 65536 or more use 32-bit, and switching back rebuilds the 16-bit list
    // from scratch.
    const Step steps[] = {
        {600, GLTypeUnsignedShort, 600},
        {300, GLTypeUnsignedShort, 600}, // shrinking uploads 300, keeps the list
        {65535, GLTypeUnsignedShort, 65535},
        {65536, GLTypeUnsignedInt, 65536},
        {70000, GLTypeUnsignedInt, 70000},
        {70010, GLTypeUnsignedInt, 70010},
        {65535, GLTypeUnsignedShort, 65535}, // back below: regenerated
        {10, GLTypeUnsignedShort, 65535},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.n);
        g.setVertexCount(s.n);
        u = g.prepareUpload();
        EXPECT_EQ(u.indexType, s.type);
        EXPECT_EQ(g.getIndexType(), s.type);
        EXPECT_EQ(g.getGeneratedIndexCount(), s.generated);
        // P2 vertices are 8 bytes, so the vertex byte size is 8n, and the bytes come straight from
        // the vertices vector.
        EXPECT_EQ(u.vertexSize, s.n * 8);
        EXPECT_EQ(u.vertexBytes, g.vertices.data());
        if (s.type == GLTypeUnsignedShort) {
            expectIdentity<std::uint16_t>(u, s.n);
            // Only the list of the current width is kept; the other one is emptied.
            EXPECT_TRUE(g.getIndices32().empty());
        } else {
            expectIdentity<std::uint32_t>(u, s.n);
            EXPECT_TRUE(g.getIndices16().empty());
        }
    }
    // Going back to zero vertices gives an empty upload again.
    g.setVertexCount(0);
    u = g.prepareUpload();
    EXPECT_EQ(u.indexCount, 0u);
}

} // namespace

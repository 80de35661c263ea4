// CPU-side geometry: an array of vertices of one fixed format, drawn as
// independent primitives with the identity index list 0 ... n-1. The GL side
// (GLBuffers, GeometryBuffer) takes the bytes from prepareUpload().
// Geometry has no lock: one thread at a time changes it, as its holder arranges.
#pragma once

#include "engine/graphics/GeometryVertex.h"

#include <cstdint>
#include <vector>

namespace VQ {

class GLBuffers;

// What one upload hands to the GPU: the vertex bytes and the first `count`
// entries of the active index list. A count of 0 means "empty the buffers".
struct GeometryUpload {
    const void* vertexBytes = nullptr;
    std::uint64_t vertexSize = 0; // bytes
    const void* indexBytes = nullptr;
    std::uint64_t indexSize = 0; // bytes
    std::uint32_t indexCount = 0;
    std::uint32_t indexType = GLTypeUnsignedShort;
};

class GeometryBase {
public:
    virtual ~GeometryBase() = default;

    // Brings the index list up to date and sends the data to `target` (an
    // empty geometry clears it). Defined by the GL back end; draw thread or
    // staged by GLBuffers from other threads.
    void upload(GLBuffers& target);

    virtual std::uint64_t getVertexCount() const = 0;
    // Resizes the vertex array; new vertices are zero with opaque black colour.
    virtual void setVertexCount(std::uint64_t count) = 0;
    virtual std::uint64_t getVertexSize() const = 0;
    virtual GeometryVertexType getVertexType() const = 0;
    virtual const VertexLayout& getVertexLayout() const = 0;

    // Extends or regenerates the identity index list for the current vertex
    // count (16-bit below 65,536 vertices, else 32-bit) and describes the bytes
    // to upload. The pointers stay valid until the geometry next changes.
    virtual GeometryUpload prepareUpload() = 0;

    // Which attributes of the layout a shader uses, cached per shader (keyed
    // by the shader object's address) by the geometry buffer's draw.
    struct AttributeMask {
        const void* shader = nullptr;
        std::uint32_t bits = 0;
    };
    std::vector<AttributeMask> attributeMasks;
};

template <class V>
class Geometry : public GeometryBase {
public:
    std::uint64_t getVertexCount() const override { return vertexCount; }
    void setVertexCount(std::uint64_t count) override {
        vertices.resize(count);
        vertexCount = count;
    }
    std::uint64_t getVertexSize() const override { return sizeof(V); }
    GeometryVertexType getVertexType() const override { return V::Type; }
    const VertexLayout& getVertexLayout() const override { return vertexLayout(V::Type); }

    GeometryUpload prepareUpload() override {
        const std::uint64_t n = vertexCount;
        if (n < 65536) {
            if (indexType == GLTypeUnsignedInt) {
                indices32.clear();
                indexType = GLTypeUnsignedShort;
                indices16.clear();
                generatedIndexCount = 0;
            }
            extend(indices16, n);
        } else {
            if (indexType == GLTypeUnsignedShort) {
                indices16.clear();
                indexType = GLTypeUnsignedInt;
                indices32.clear();
                generatedIndexCount = 0;
            }
            extend(indices32, n);
        }
        GeometryUpload u;
        u.indexType = indexType;
        if (n == 0) {
            return u;
        }
        u.vertexBytes = vertices.data();
        u.vertexSize = n * sizeof(V);
        u.indexCount = static_cast<std::uint32_t>(n);
        if (indexType == GLTypeUnsignedShort) {
            u.indexBytes = indices16.data();
            u.indexSize = n * sizeof(std::uint16_t);
        } else {
            u.indexBytes = indices32.data();
            u.indexSize = n * sizeof(std::uint32_t);
        }
        return u;
    }

    // Builders write whole vertices here; keep the length equal to the
    // vertex count (use setVertexCount).
    std::vector<V> vertices;

    const std::vector<std::uint16_t>& getIndices16() const { return indices16; }
    const std::vector<std::uint32_t>& getIndices32() const { return indices32; }
    std::uint32_t getIndexType() const { return indexType; }
    std::uint64_t getGeneratedIndexCount() const { return generatedIndexCount; }

private:
    template <class I>
    void extend(std::vector<I>& list, std::uint64_t n) {
        if (n > generatedIndexCount) {
            list.reserve(n);
            for (std::uint64_t i = generatedIndexCount; i < n; ++i) {
                list.push_back(static_cast<I>(i));
            }
            generatedIndexCount = n;
        }
    }

    std::uint64_t vertexCount = 0;
    std::vector<std::uint16_t> indices16;
    std::vector<std::uint32_t> indices32;
    std::uint32_t indexType = GLTypeUnsignedShort;
    std::uint64_t generatedIndexCount = 0;
};

} // namespace VQ

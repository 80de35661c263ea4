// The packed mesh archive "meshes/meshes.msh": shared pools of vectors and
// colours, and per source file (object) its named groups of triangles. The
// reader checks every count against the bytes left and every index against
// its pool, so a broken file is reported and never read past or trusted;
// the writer is what the packing tool uses. No OpenGL here: buildGeometry
// only fills CPU-side geometry (the buffer uploads lazily on the draw
// thread). One thread at a time per archive.
#pragma once

#include "engine/core/Maths.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VQ {
class FileReader;
class FileWriter;
class GeometryBuffer;
template <class V>
class Geometry;
struct GeometryVertex_PNC;
} // namespace VQ

namespace Game {

// An axis-aligned box. The empty box has min (+inf) and max (-inf), so that
// adding it to another leaves that one unchanged.
struct MeshBox {
    VQ::Vec3 minimum;
    VQ::Vec3 maximum;

    static MeshBox empty();
    bool isEmpty() const { return minimum.x > maximum.x || minimum.y > maximum.y || minimum.z > maximum.z; }
    void add(const MeshBox& other);
    void add(VQ::Vec3 point);
    bool operator==(const MeshBox&) const = default;
};

// One corner of the archive: indices into the pools; -1 where the width code
// gives no index.
struct MeshArchiveVertex {
    int32_t position = -1;
    int32_t normal = -1;
    int32_t colour = -1;
    int32_t textureCoordinate = -1;
    bool operator==(const MeshArchiveVertex&) const = default;
};

struct MeshArchiveGroup {
    MeshBox box;
    std::vector<MeshArchiveVertex> vertices;
    std::vector<std::array<int32_t, 3>> triangles; // indices into vertices
    // False when the group failed its checks while reading: it keeps no
    // vertices or triangles and builds no geometry.
    bool valid = true;
};

class MeshArchive {
public:
    // Width codes of the index fields: 0 none (-1), 1 uint8, 2 uint16, 3+ int32.
    uint8_t textureCoordinateWidth = 0;
    uint8_t vectorWidth = 0;
    uint8_t colourWidth = 0;
    std::vector<std::array<uint32_t, 2>> textureCoordinates; // raw 32-bit words, unused by geometry
    std::vector<VQ::Vec3> vectors;                           // positions and normals
    std::vector<VQ::Colour> colours;
    // Object (source file) name -> group name -> group.
    std::map<std::string, std::map<std::string, MeshArchiveGroup>> objects;

    // A new PNC geometry in a new buffer, one vertex per triangle corner;
    // empty when the object or group is absent or was found broken. Caller
    // keeps ownership.
    std::shared_ptr<VQ::GeometryBuffer> buildGeometry(const std::string& source, const std::string& group) const;
    // The same vertices without a GPU buffer (the packing tool and tests).
    std::shared_ptr<VQ::Geometry<VQ::GeometryVertex_PNC>> buildVertices(const std::string& source,
        const std::string& group) const;
    const MeshArchiveGroup* findGroup(const std::string& source, const std::string& group) const;
};

// Reads the archive from the open reader into `archive` (its pools are
// emptied first; its object map is added to). A group whose indices fall
// outside its pools, or whose counts cannot fit in the bytes left, is logged
// (naming `fileName`, the object and the group) and kept without geometry;
// a file that ends early or whose pools cannot fit is logged and the read
// stops there; bytes after the last object are logged as damage (what was
// read stays). Returns false when anything was wrong. Never throws for bad
// data. Any thread.
bool readMeshArchive(MeshArchive& archive, VQ::FileReader& reader, const std::string& fileName = "meshes/meshes.msh");

// Writes the archive in the same format, choosing the smallest width codes
// that hold every index (0 when a kind of index is always -1). Any thread.
void writeMeshArchive(const MeshArchive& archive, VQ::FileWriter& writer);

// Packs one group of non-indexed PNC triangles into the archive's pools
// (equal vectors and colours shared), under (source, group), with its box.
// The texture coordinates of the group are left out (-1).
void addGroupToArchive(MeshArchive& archive, const std::string& source, const std::string& group,
    const VQ::Geometry<VQ::GeometryVertex_PNC>& geometry);

} // namespace Game

// Reading, writing and unpacking the mesh archive. The reader takes the
// remaining bytes of the file into memory and walks them with a cursor that
// knows how many bytes are left, so no count in the file can make it read
// past the end or allocate more than the file could hold.
#include "game/shell/MeshArchive.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/graphics/Geometry.h"
#include "engine/graphics/GeometryBuffer.h"

#include <bit>
#include <cstring>
#include <limits>
#include <tuple>

namespace Game {

// Starts with the minimum at +infinity and the maximum at -infinity, so the first `add` makes both
// equal to what is added; a box nothing was added to stays inverted, its minimum above its
// maximum.
MeshBox MeshBox::empty()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf, inf}, {-inf, -inf, -inf}};
}

// Widens this box to hold `other` axis by axis; adding an empty box leaves it unchanged, since
// infinity never wins a min or max against a finite value.
void MeshBox::add(const MeshBox& other)
{
    minimum = {std::min(minimum.x, other.minimum.x), std::min(minimum.y, other.minimum.y),
        std::min(minimum.z, other.minimum.z)};
    maximum = {std::max(maximum.x, other.maximum.x), std::max(maximum.y, other.maximum.y),
        std::max(maximum.z, other.maximum.z)};
}

// A point is treated as a box of zero size, so the same axis-by-axis widening applies.
void MeshBox::add(VQ::Vec3 point) { add(MeshBox{point, point}); }

namespace {

// Bytes of one index of a width code.
uint64_t indexBytes(uint8_t code) { return code == 0 ? 0 : code == 1 ? 1 : code == 2 ? 2 : 4; }

// A cursor over the archive's bytes. Every read checks what is left; a short
// read sets `failed` and gives zeros.
class Cursor {
public:
    // Keeps only a reference to the bytes: the vector must outlive the cursor, as the local vector
    // in readMeshArchive does.
    explicit Cursor(const std::vector<uint8_t>& data) : bytes(data) {}

    // Never wraps: `take` is the only thing that moves `at`, and it refuses any count beyond what
    // is left.
    uint64_t left() const { return bytes.size() - at; }
    bool failed = false;

    // Failure is sticky: once one read is short, every later read also fails and zero-fills its
    // output, so callers can do a run of reads and test `failed` once at the end.
    bool take(void* out, uint64_t count)
    {
        if (failed || count > left()) {
            failed = true;
            std::memset(out, 0, count);
            return false;
        }
        std::memcpy(out, bytes.data() + at, count);
        at += count;
        return true;
    }
    uint8_t u8()
    {
        uint8_t v = 0;
        take(&v, 1);
        return v;
    }
    // Most significant byte first; u32 below follows the same order.
    uint16_t u16()
    {
        uint8_t b[2];
        take(b, 2);
        return static_cast<uint16_t>((b[0] << 8) | b[1]);
    }
    uint32_t u32()
    {
        uint8_t b[4];
        take(b, 4);
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // Reinterprets the four bytes read as a float's bit pattern, so any value, NaN included, comes
    // back with the exact bits read.
    float f32() { return std::bit_cast<float>(u32()); }
    VQ::Vec3 vec3()
    {
        float x = f32(), y = f32(), z = f32();
        return {x, y, z};
    }
    // An index of a width code: 0 -> -1, 1 -> uint8, 2 -> uint16, else int32.
    int32_t index(uint8_t code)
    {
        // Codes 1 and 2 are read unsigned and so can never give -1; only code 0 (which reads no
        // bytes) or the four-byte signed form can stand for "none".
        switch (code) {
        case 0:
            return -1;
        case 1:
            return u8();
        case 2:
            return u16();
        default:
            return i32();
        }
    }
    // An int16 length and that many bytes, cut at the first NUL.
    bool name(std::string& out)
    {
        // A negative length or one longer than the bytes left fails the read and sets `failed`, so
        // that callers of `name` stop instead of reading on from a wrong place.
        int16_t length = i16();
        if (failed || length < 0 || uint64_t(length) > left()) {
            failed = true;
            return false;
        }
        out.assign(reinterpret_cast<const char*>(bytes.data() + at), size_t(length));
        at += uint64_t(length);
        // Only what comes before the first NUL is kept, though all `length` bytes are consumed, so
        // the cursor stays on the next field.
        if (auto zero = out.find('\0'); zero != std::string::npos) {
            out.erase(zero);
        }
        return true;
    }

private:
    const std::vector<uint8_t>& bytes;
    uint64_t at = 0;
};

// Whether `count` records of `size` bytes fit in what is left.
bool fits(const Cursor& cursor, int64_t count, uint64_t size)
{
    // Zero or negative counts fit trivially: the loops that follow run no times and the resizes
    // clamp the count at 0.
    if (count <= 0) {
        return true;
    }
    if (size == 0) {
        return true;
    }
    // Dividing the bytes left avoids multiplying count by size, which could overflow; for example,
    // with 100 bytes left and 12-byte records, 100/12 = 8, so a count of 9 is refused.
    return uint64_t(count) <= cursor.left() / size;
}

// Also refuses -1, the code for "none", so callers that allow "none" check for -1 first.
bool inPool(int32_t index, size_t poolSize) { return index >= 0 && size_t(index) < poolSize; }

// Reads one group record. False when the rest of the file cannot be trusted
// (a count beyond the bytes left, or a short read); a group with bad indices
// is marked invalid but the read goes on.
bool readGroup(Cursor& in, const MeshArchive& archive, MeshArchiveGroup& group, const std::string& fileName,
    const std::string& object, const std::string& groupName)
{
    // The triangle index width is the first byte of every group record, read before the box and
    // the vertex count.
    const uint8_t wt = in.u8();
    group.box.minimum = in.vec3();
    group.box.maximum = in.vec3();
    const int32_t vertexCount = in.i32();
    // One vertex entry holds a position and a normal, which share the vector width, plus a texture
    // coordinate and a colour; with widths tc 0, vector 2, colour 1 this gives 2*2 + 0 + 1 = 5
    // bytes, so 10 vertices need 50.
    const uint64_t entrySize = 2 * indexBytes(archive.vectorWidth) + indexBytes(archive.textureCoordinateWidth) +
                               indexBytes(archive.colourWidth);
    if (in.failed) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: ends inside group '%s' of '%s'", fileName.c_str(),
            groupName.c_str(), object.c_str());
        group.valid = false;
        return false;
    }
    // Checked before resizing, so a huge claimed count cannot make the vector allocate more than
    // the file could back.
    if (!fits(in, vertexCount, entrySize)) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: group '%s' of '%s' claims %d vertices, more than the file holds",
            fileName.c_str(), groupName.c_str(), object.c_str(), int(vertexCount));
        group.valid = false;
        return false;
    }
    std::string problem;
    // When every width is 0 the vertices are left empty and nothing is read; the problem recorded
    // makes the group invalid later.
    if (vertexCount > 0 && entrySize == 0) {
        // Every index would be -1: nothing to draw and nothing to read.
        problem = "vertices without position indices";
    } else if (vertexCount > 0) {
        group.vertices.resize(size_t(vertexCount));
        for (MeshArchiveVertex& v : group.vertices) {
            v.position = in.index(archive.vectorWidth);
            v.normal = in.index(archive.vectorWidth);
            v.textureCoordinate = in.index(archive.textureCoordinateWidth);
            v.colour = in.index(archive.colourWidth);
            // Only the first problem is kept for the log, but reading goes on through every entry
            // so the cursor ends at the right place for the triangle count.
            if (problem.empty()) {
                if (!inPool(v.position, archive.vectors.size()) || !inPool(v.normal, archive.vectors.size())) {
                    problem = "a vector index outside the pool of " + std::to_string(archive.vectors.size());
                } else if (!inPool(v.colour, archive.colours.size())) {
                    problem = "a colour index outside the pool of " + std::to_string(archive.colours.size());
                } else if (v.textureCoordinate != -1 &&
                           !inPool(v.textureCoordinate, archive.textureCoordinates.size())) {
                    problem = "a texture-coordinate index outside the pool of " +
                              std::to_string(archive.textureCoordinates.size());
                }
            }
        }
    }
    const int32_t triangleCount = in.i32();
    if (in.failed) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: ends inside group '%s' of '%s'", fileName.c_str(),
            groupName.c_str(), object.c_str());
        group.valid = false;
        group.vertices.clear();
        return false;
    }
    // Three corners per triangle, each of the group's own triangle width.
    if (!fits(in, triangleCount, 3 * indexBytes(wt))) {
        VQ::logMessage(VQ::LogProblem,
            "MeshArchive: %s: group '%s' of '%s' claims %d triangles, more than the file holds", fileName.c_str(),
            groupName.c_str(), object.c_str(), int(triangleCount));
        group.valid = false;
        group.vertices.clear();
        return false;
    }
    // With width 0 no corner bytes exist, so nothing is read and the triangles vector stays empty.
    if (triangleCount > 0 && wt == 0) {
        if (problem.empty()) {
            problem = "triangles without vertex indices";
        }
    } else if (triangleCount > 0) {
        group.triangles.resize(size_t(triangleCount));
        for (auto& t : group.triangles) {
            for (int32_t& corner : t) {
                corner = in.index(wt);
                // Corners are checked against this group's vertices, which are empty if a vertex
                // problem was found; such a group already has a problem recorded, so this check
                // adds nothing.
                if (problem.empty() && !inPool(corner, group.vertices.size())) {
                    problem = "a triangle corner outside the " + std::to_string(group.vertices.size()) + " vertices";
                }
            }
        }
    }
    if (in.failed) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: ends inside group '%s' of '%s'", fileName.c_str(),
            groupName.c_str(), object.c_str());
        group.valid = false;
        group.vertices.clear();
        group.triangles.clear();
        return false;
    }
    // A bad index leaves the byte layout intact, so the group is emptied and marked invalid while
    // the caller keeps reading the next group.
    if (!problem.empty()) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: group '%s' of '%s' has %s; it is left without geometry",
            fileName.c_str(), groupName.c_str(), object.c_str(), problem.c_str());
        group.valid = false;
        group.vertices.clear();
        group.triangles.clear();
    }
    // True here means the cursor is still in step with the file, even when the group itself was
    // marked invalid.
    return true;
}

// Reads in the order the writer writes: tag, three width codes, the texture-coordinate, vector and
// colour pools, then the objects with their groups.
bool readArchive(MeshArchive& archive, Cursor& in, const std::string& fileName)
{
    uint8_t header[4];
    // The four-byte tag is taken and not compared with anything.
    in.take(header, 4);
    archive.textureCoordinateWidth = in.u8();
    archive.vectorWidth = in.u8();
    archive.colourWidth = in.u8();
    if (in.failed) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: too short for its header", fileName.c_str());
        return false;
    }

    const int32_t tcCount = in.i32();
    // Each texture coordinate is two 32-bit words, hence 8 bytes per record.
    if (in.failed || !fits(in, tcCount, 8)) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: %d texture coordinates do not fit in the file",
            fileName.c_str(), int(tcCount));
        return false;
    }
    // The fits check already passed, so this resize is bounded by the file size; the clamp turns a
    // negative count into an empty pool.
    archive.textureCoordinates.resize(size_t(std::max(tcCount, 0)));
    for (auto& tc : archive.textureCoordinates) {
        tc[0] = in.u32();
        tc[1] = in.u32();
    }

    const int32_t vectorCount = in.i32();
    if (in.failed || !fits(in, vectorCount, 12)) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: %d vectors do not fit in the file", fileName.c_str(),
            int(vectorCount));
        return false;
    }
    archive.vectors.resize(size_t(std::max(vectorCount, 0)));
    for (VQ::Vec3& v : archive.vectors) {
        v = in.vec3();
    }

    const int32_t colourCount = in.i32();
    if (in.failed || !fits(in, colourCount, 16)) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: %d colours do not fit in the file", fileName.c_str(),
            int(colourCount));
        return false;
    }
    archive.colours.resize(size_t(std::max(colourCount, 0)));
    for (VQ::Colour& c : archive.colours) {
        c.r = in.f32();
        c.g = in.f32();
        c.b = in.f32();
        c.a = in.f32();
    }

    const int32_t objectCount = in.i32();
    // The smallest object record is a name length and a group count.
    if (in.failed || !fits(in, objectCount, 4)) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: %d objects do not fit in the file", fileName.c_str(),
            int(objectCount));
        return false;
    }
    // Loops are bounded by the fits check above, since each object record takes at least 4 bytes,
    // and `name` fails as soon as the bytes run out.
    for (int32_t o = 0; o < objectCount; ++o) {
        std::string objectName;
        if (!in.name(objectName)) {
            VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: object %d has a broken name", fileName.c_str(), int(o));
            return false;
        }
        // Read as signed, so a count above 32767 comes back negative and the group loop does not
        // run; the writer never writes more than 32767.
        const int16_t groupCount = in.i16();
        // An object name that appears twice shares one map of groups, and a repeated group name
        // replaces the earlier group.
        auto& groups = archive.objects[objectName];
        for (int16_t g = 0; g < groupCount; ++g) {
            std::string groupName;
            if (!in.name(groupName)) {
                VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: object '%s' has a group with a broken name",
                    fileName.c_str(), objectName.c_str());
                return false;
            }
            MeshArchiveGroup group;
            const bool intact = readGroup(in, archive, group, fileName, objectName, groupName);
            // Stored before `intact` is tested, so a group that stopped the read still appears in
            // the archive, marked invalid.
            groups[groupName] = std::move(group);
            if (!intact) {
                return false;
            }
        }
        if (in.failed) {
            VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: ends inside object '%s'", fileName.c_str(),
                objectName.c_str());
            return false;
        }
    }
    // The writer stops after the last object: more bytes mean the counts
    // read were not the file's.
    if (in.left() > 0) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: %llu bytes follow its last object; it is damaged",
            fileName.c_str(), static_cast<unsigned long long>(in.left()));
        return false;
    }
    return true;
}

// The width code that holds every index of the list (0 when all are -1).
template <class Get>
uint8_t widthFor(size_t count, Get get)
{
    // `any` records a non-negative index; an index that is -1 alone only forces the wide code when
    // some other index is real.
    bool any = false;
    bool negative = false;
    int64_t largest = 0;
    for (size_t i = 0; i < count; ++i) {
        const int32_t v = get(i);
        if (v < 0) {
            negative = true;
        } else {
            any = true;
            largest = std::max<int64_t>(largest, v);
        }
    }
    if (!any) {
        return 0;
    }
    // Codes 1 and 2 are unsigned, so any negative index needs the four-byte signed form; for
    // example {-1, 5} gives 3, {0, 300} gives 2 and {0, 200} gives 1.
    if (negative || largest > 65535) {
        return 3;
    }
    return largest > 255 ? 2 : 1;
}

// Code 0 writes nothing; the reader turns it back into -1, which widthFor only picks when every
// index is negative.
void writeIndex(VQ::FileWriter& out, uint8_t code, int32_t value)
{
    switch (code) {
    case 0:
        break;
    case 1:
        VQ::writeUInt8(out, static_cast<uint8_t>(value));
        break;
    case 2:
        VQ::writeUInt16(out, static_cast<uint16_t>(value));
        break;
    default:
        VQ::writeUInt32(out, static_cast<uint32_t>(value));
        break;
    }
}

void writeName(VQ::FileWriter& out, const std::string& name)
{
    // The reader takes the length as int16, so 32767 is the largest length that reads back as
    // non-negative.
    if (name.size() > 32767) {
        VQ::fatalError("MeshArchive: name '%.40s...' is longer than 32767 bytes", name.c_str());
    }
    VQ::writeUInt16(out, static_cast<uint16_t>(name.size()));
    out.write(name.data(), name.size());
}

void writeVec3(VQ::FileWriter& out, VQ::Vec3 v)
{
    VQ::writeFloat(out, v.x);
    VQ::writeFloat(out, v.y);
    VQ::writeFloat(out, v.z);
}

void writeCount(VQ::FileWriter& out, size_t count, const char* what)
{
    // The reader takes counts as int32 and treats negative ones as empty, so larger counts could
    // not be read back.
    if (count > size_t(std::numeric_limits<int32_t>::max())) {
        VQ::fatalError("MeshArchive: too many %s to write (%zu)", what, count);
    }
    VQ::writeUInt32(out, static_cast<uint32_t>(count));
}

} // namespace

// Reads everything from the reader's current position to its end into memory; errors the reader
// throws are logged and turned into false.
bool readMeshArchive(MeshArchive& archive, VQ::FileReader& reader, const std::string& fileName)
{
    // The pools are emptied first because readArchive only resizes and fills them.
    archive.textureCoordinates.clear();
    archive.vectors.clear();
    archive.colours.clear();
    std::vector<uint8_t> bytes;
    try {
        const uint64_t size = reader.getSize();
        const uint64_t position = reader.getPosition();
        if (size > position) {
            bytes.resize(size_t(size - position));
            VQ::readBytes(reader, bytes.data(), bytes.size());
        }
    } catch (const std::exception& e) {
        VQ::logMessage(VQ::LogProblem, "MeshArchive: %s: cannot be read (%s)", fileName.c_str(), e.what());
        return false;
    }
    // `bytes` outlives the cursor, which holds only a reference to it.
    Cursor in(bytes);
    return readArchive(archive, in, fileName);
}

void writeMeshArchive(const MeshArchive& archive, VQ::FileWriter& out)
{
    // Width codes over every group's vertex entries.
    std::vector<const MeshArchiveVertex*> all;
    for (const auto& [objectName, groups] : archive.objects) {
        for (const auto& [groupName, group] : groups) {
            for (const MeshArchiveVertex& v : group.vertices) {
                all.push_back(&v);
            }
        }
    }
    // One width code for the whole archive per kind of index, taken over every vertex of every
    // group, matching the single header codes the reader uses for all groups.
    const uint8_t w0 = widthFor(all.size(), [&](size_t i) { return all[i]->textureCoordinate; });
    // Position and normal share one code, so the wider of the two is used; codes grow with width,
    // so max picks it.
    const uint8_t w1 = std::max(widthFor(all.size(), [&](size_t i) { return all[i]->position; }),
        widthFor(all.size(), [&](size_t i) { return all[i]->normal; }));
    const uint8_t w2 = widthFor(all.size(), [&](size_t i) { return all[i]->colour; });

    out.write("VQMS", 4);
    VQ::writeUInt8(out, w0);
    VQ::writeUInt8(out, w1);
    VQ::writeUInt8(out, w2);
    writeCount(out, archive.textureCoordinates.size(), "texture coordinates");
    for (const auto& tc : archive.textureCoordinates) {
        VQ::writeUInt32(out, tc[0]);
        VQ::writeUInt32(out, tc[1]);
    }
    writeCount(out, archive.vectors.size(), "vectors");
    for (const VQ::Vec3& v : archive.vectors) {
        writeVec3(out, v);
    }
    writeCount(out, archive.colours.size(), "colours");
    for (const VQ::Colour& c : archive.colours) {
        VQ::writeFloat(out, c.r);
        VQ::writeFloat(out, c.g);
        VQ::writeFloat(out, c.b);
        VQ::writeFloat(out, c.a);
    }
    writeCount(out, archive.objects.size(), "objects");
    for (const auto& [objectName, groups] : archive.objects) {
        writeName(out, objectName);
        // Same int16 limit the reader places on group counts.
        if (groups.size() > 32767) {
            VQ::fatalError("MeshArchive: object '%s' has more than 32767 groups", objectName.c_str());
        }
        VQ::writeUInt16(out, static_cast<uint16_t>(groups.size()));
        for (const auto& [groupName, group] : groups) {
            writeName(out, groupName);
            const auto& triangles = group.triangles;
            // Per-group width over the triangles flattened to corners: flat index i is triangle
            // i/3, corner i%3.
            const uint8_t wt = widthFor(triangles.size() * 3, [&](size_t i) { return triangles[i / 3][i % 3]; });
            VQ::writeUInt8(out, wt);
            writeVec3(out, group.box.minimum);
            writeVec3(out, group.box.maximum);
            writeCount(out, group.vertices.size(), "vertices");
            for (const MeshArchiveVertex& v : group.vertices) {
                writeIndex(out, w1, v.position);
                writeIndex(out, w1, v.normal);
                writeIndex(out, w0, v.textureCoordinate);
                writeIndex(out, w2, v.colour);
            }
            writeCount(out, group.triangles.size(), "triangles");
            for (const auto& t : group.triangles) {
                for (int32_t corner : t) {
                    writeIndex(out, wt, corner);
                }
            }
        }
    }
}

// Adds `geometry` as unindexed triangles under `source`/`groupName`, reusing pool entries already
// in the archive and replacing any group of that name.
void addGroupToArchive(MeshArchive& archive, const std::string& source, const std::string& groupName,
    const VQ::Geometry<VQ::GeometryVertex_PNC>& geometry)
{
    // Pools are shared by bit pattern, so packing never changes a value.
    auto vectorKey = [](VQ::Vec3 v) {
        return std::tuple(std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y), std::bit_cast<uint32_t>(v.z));
    };
    auto colourKey = [](VQ::Colour c) {
        return std::tuple(std::bit_cast<uint32_t>(c.r), std::bit_cast<uint32_t>(c.g), std::bit_cast<uint32_t>(c.b),
            std::bit_cast<uint32_t>(c.a));
    };
    // Existing pool entries are indexed first so new vertices reuse them; for duplicates already
    // in a pool, emplace keeps the first index.
    std::map<decltype(vectorKey(VQ::Vec3{})), int32_t> vectorIndex;
    for (size_t i = 0; i < archive.vectors.size(); ++i) {
        vectorIndex.emplace(vectorKey(archive.vectors[i]), int32_t(i));
    }
    std::map<decltype(colourKey(VQ::Colour{})), int32_t> colourIndex;
    for (size_t i = 0; i < archive.colours.size(); ++i) {
        colourIndex.emplace(colourKey(archive.colours[i]), int32_t(i));
    }
    auto addVector = [&](VQ::Vec3 v) {
        // The would-be index is the current pool size, so a key not seen before gets the slot its
        // push_back fills.
        auto [it, added] = vectorIndex.emplace(vectorKey(v), int32_t(archive.vectors.size()));
        if (added) {
            archive.vectors.push_back(v);
        }
        return it->second;
    };
    auto addColour = [&](VQ::Colour c) {
        auto [it, added] = colourIndex.emplace(colourKey(c), int32_t(archive.colours.size()));
        if (added) {
            archive.colours.push_back(c);
        }
        return it->second;
    };

    // Starting from the empty box lets the first position set the box; with no vertices it stays
    // inverted.
    MeshArchiveGroup group;
    group.box = MeshBox::empty();
    const size_t n = size_t(geometry.getVertexCount());
    for (size_t i = 0; i < n; ++i) {
        const VQ::GeometryVertex_PNC& v = geometry.vertices[i];
        group.vertices.push_back({addVector(v.position), addVector(v.normal), addColour(v.colour), -1});
        group.box.add(v.position);
    }
    // Vertices are taken in consecutive threes; for example with 7 vertices the triangles are 0-2
    // and 3-5 and vertex 6 has no triangle.
    for (size_t i = 0; i + 2 < n; i += 3) {
        group.triangles.push_back({int32_t(i), int32_t(i + 1), int32_t(i + 2)});
    }
    archive.objects[source][groupName] = std::move(group);
}

// Null when either the object or the group is absent; the pointer stays good only while the
// archive's maps are not changed.
const MeshArchiveGroup* MeshArchive::findGroup(const std::string& source, const std::string& group) const
{
    auto object = objects.find(source);
    if (object == objects.end()) {
        return nullptr;
    }
    auto found = object->second.find(group);
    return found == object->second.end() ? nullptr : &found->second;
}

std::shared_ptr<VQ::Geometry<VQ::GeometryVertex_PNC>> MeshArchive::buildVertices(const std::string& source,
    const std::string& groupName) const
{
    // Missing and invalid groups both give null, so callers cannot tell them apart.
    const MeshArchiveGroup* group = findGroup(source, groupName);
    if (group == nullptr || !group->valid) {
        return nullptr;
    }
    auto geometry = std::make_shared<VQ::Geometry<VQ::GeometryVertex_PNC>>();
    // One output vertex per triangle corner, unindexed: a vertex shared by several triangles is
    // copied once per corner.
    geometry->setVertexCount(group->triangles.size() * 3);
    size_t at = 0;
    for (const auto& t : group->triangles) {
        for (int32_t corner : t) {
            // The reader checks these; a group made in memory is checked here.
            if (!inPool(corner, group->vertices.size())) {
                return nullptr;
            }
            // The texture-coordinate index is not used here; only position, normal and colour are
            // copied.
            const MeshArchiveVertex& e = group->vertices[size_t(corner)];
            if (!inPool(e.position, vectors.size()) || !inPool(e.normal, vectors.size()) ||
                !inPool(e.colour, colours.size())) {
                return nullptr;
            }
            VQ::GeometryVertex_PNC& v = geometry->vertices[at++];
            v.position = vectors[size_t(e.position)];
            v.normal = vectors[size_t(e.normal)];
            v.colour = colours[size_t(e.colour)];
        }
    }
    return geometry;
}

// Null under the same conditions as buildVertices; otherwise a new buffer holding the built
// geometry.
std::shared_ptr<VQ::GeometryBuffer> MeshArchive::buildGeometry(const std::string& source,
    const std::string& group) const
{
    auto geometry = buildVertices(source, group);
    if (!geometry) {
        return nullptr;
    }
    auto buffer = std::make_shared<VQ::GeometryBuffer>();
    buffer->setGeometry(geometry);
    return buffer;
}

} // namespace Game

// The mesh archive: index widths, write-then-read round trips, truncated and
// corrupted files, and the packed archive of the build checked against the
// OBJ sources it was made from.
#include "MeshTestSupport.h"

#include "engine/core/Files.h"
#include "engine/graphics/Geometry.h"
#include "engine/graphics/ObjImport.h"
#include "game/shell/MeshArchive.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>

namespace {

using PNC = VQ::Geometry<VQ::GeometryVertex_PNC>;

// Big-endian bytes, written by hand so the tests do not lean on the writer.
struct Bytes {
    // The bytes in the order they were appended. Each helper appends to them and returns the same
    // object, so calls chain into one file image.
    std::vector<uint8_t> data;
    Bytes& u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    // Most significant byte first: u16(0x0102) appends 0x01 and then 0x02. u32 is two such halves,
    // with the high half first.
    Bytes& u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    // Stores the float's bit pattern, taken through bit_cast, as a big-endian u32.
    Bytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    Bytes& vec3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    // A u16 length followed by the raw characters, with no terminator.
    Bytes& name(const std::string& s)
    {
        u16(uint16_t(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    // Header and widths.
    Bytes& start(uint8_t w0, uint8_t w1, uint8_t w2) { return u32(0x4D534831).u8(w0).u8(w1).u8(w2); }
    // Writes an index at a width code. Code 0 writes nothing, 1 writes one byte, 2 writes two
    // bytes, and every other code writes four bytes, 3 and 4 included.
    Bytes& index(uint8_t width, uint32_t v)
    {
        switch (width) {
        case 0:
            return *this;
        case 1:
            return u8(uint8_t(v));
        case 2:
            return u16(uint16_t(v));
        default:
            return u32(v);
        }
    }
};

// Reads from memory under the name test.msh, which is the name the logged messages are checked
// for.
bool readBytes(Game::MeshArchive& archive, const std::vector<uint8_t>& bytes)
{
    VQ::MemoryReader reader(bytes);
    return Game::readMeshArchive(archive, reader, "test.msh");
}

// One object "o" with one group "g": a single triangle whose three corners
// all use vector `vectorIndex` as position and normal and colour 0.
std::vector<uint8_t> oneCornerArchive(uint8_t width, uint32_t vectorIndex, uint32_t vectorCount)
{
    // Header widths are 0 for texture coordinates, `width` for vectors and 1 for colours. Then
    // come zero texture coordinates and `vectorCount` vectors, vector i being (i, 0, 0).
    Bytes b;
    b.start(0, width, 1).u32(0).u32(vectorCount);
    for (uint32_t i = 0; i < vectorCount; ++i) {
        b.vec3(float(i), 0, 0);
    }
    // One colour, given as the four floats (1, 0, 0, 1).
    b.u32(1).f32(1).f32(0).f32(0).f32(1);
    // One object "o" that holds one group "g".
    b.u32(1).name("o").u16(1).name("g");
    // A byte 1, then the group's box from (0,0,0) to (1,1,1), then a count of one vertex.
    b.u8(1).vec3(0, 0, 0).vec3(1, 1, 1).u32(1);
    // The vertex: position and normal are both `vectorIndex` at the chosen width, and colour 0 is
    // one byte. No texture coordinate is written, since its width code is 0.
    b.index(width, vectorIndex).index(width, vectorIndex).u8(0);
    // One triangle whose three one-byte corners all name vertex 0.
    b.u32(1).u8(0).u8(0).u8(0);
    return b.data;
}

TEST(MeshArchive, IndexWidthCodesReadUnsignedValues)
{
    struct Case {
        uint8_t width;
        uint32_t stored;
        int32_t expected;
    };
    // The values 255 and 65535 fill their widths and would read as -1 if the reader treated them
    // as signed. The pool is one longer than the index, so each index is in range: 70000 needs
    // 70001 vectors.
    const Case cases[] = {{1, 0xFF, 255}, {1, 7, 7}, {2, 0xFFFF, 65535}, {2, 300, 300}, {3, 65536, 65536}, {4, 70000, 70000}};
    for (const Case& c : cases) {
        Game::MeshArchive archive;
        ASSERT_TRUE(readBytes(archive, oneCornerArchive(c.width, c.stored, uint32_t(c.expected) + 1)))
            << int(c.width);
        const Game::MeshArchiveGroup* group = archive.findGroup("o", "g");
        ASSERT_NE(group, nullptr);
        ASSERT_TRUE(group->valid);
        // The group keeps the raw pool index, not the vector.
        EXPECT_EQ(group->vertices[0].position, c.expected) << "width " << int(c.width);
        EXPECT_EQ(group->vertices[0].textureCoordinate, -1) << "width code 0 gives no index";
        auto built = archive.buildVertices("o", "g");
        ASSERT_TRUE(built);
        // buildVertices resolves the index. Vector i was written as (i, 0, 0), so x equals the
        // index.
        EXPECT_EQ(built->vertices[0].position.x, float(c.expected));
    }
}

// Three vertices per triangle. x rises by one per triangle from `offset`, y is the corner number
// and z cycles over five heights. Normals differ only by corner, and colours cycle over three
// values, so many vectors and colours repeat.
std::shared_ptr<PNC> sampleGeometry(int triangles, float offset)
{
    auto g = std::make_shared<PNC>();
    g->setVertexCount(uint64_t(triangles) * 3);
    for (int t = 0; t < triangles; ++t) {
        for (int c = 0; c < 3; ++c) {
            VQ::GeometryVertex_PNC& v = g->vertices[size_t(t * 3 + c)];
            v.position = {offset + float(t), float(c), float(t % 5) * 0.25f};
            v.normal = {0, 0, c == 1 ? 1.0f : -1.0f};
            v.colour = {float(t % 3) / 2.0f, 0.5f, 1.0f, 1.0f};
        }
    }
    return g;
}

// Compares field by field, so a failure reports the index of the vertex that differs.
void expectSameVertices(const PNC& a, const PNC& b)
{
    ASSERT_EQ(a.getVertexCount(), b.getVertexCount());
    for (size_t i = 0; i < size_t(a.getVertexCount()); ++i) {
        EXPECT_EQ(a.vertices[i].position, b.vertices[i].position) << i;
        EXPECT_EQ(a.vertices[i].normal, b.vertices[i].normal) << i;
        EXPECT_EQ(a.vertices[i].colour, b.vertices[i].colour) << i;
    }
}

TEST(MeshArchive, WrittenThenReadGivesTheSameGeometry)
{
    // Small and large groups, so the writer picks 8-, 16- and 32-bit indices.
    for (int triangles : {1, 40, 30000}) {
        Game::MeshArchive archive;
        // 1, 40 and 30000 triangles give 3, 120 and 90000 vertices. 90000 is past 65535.
        auto first = sampleGeometry(triangles, 0.0f);
        // The same second geometry goes into groups of two different objects, so both groups draw
        // on the same pool entries.
        auto second = sampleGeometry(3, 100.0f);
        Game::addGroupToArchive(archive, "tiles.obj", "a", *first);
        Game::addGroupToArchive(archive, "tiles.obj", "b", *second);
        Game::addGroupToArchive(archive, "pieces.obj", "a", *second);
        // Set by hand, including the largest u32, because the sample geometry carries no texture
        // coordinates.
        archive.textureCoordinates = {{1u, 2u}, {0xFFFFFFFFu, 0u}};

        VQ::MemoryWriter writer;
        Game::writeMeshArchive(archive, writer);
        Game::MeshArchive read;
        // The pools must come back equal as whole vectors, not only through the rebuilt vertices.
        ASSERT_TRUE(readBytes(read, writer.getBytes())) << triangles;
        EXPECT_EQ(read.vectors, archive.vectors);
        EXPECT_EQ(read.colours, archive.colours);
        EXPECT_EQ(read.textureCoordinates, archive.textureCoordinates);
        ASSERT_EQ(read.objects.size(), 2u);
        const Game::MeshArchiveGroup* a = read.findGroup("tiles.obj", "a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->box, archive.findGroup("tiles.obj", "a")->box);
        EXPECT_EQ(a->vertices, archive.findGroup("tiles.obj", "a")->vertices);
        expectSameVertices(*read.buildVertices("tiles.obj", "a"), *first);
        expectSameVertices(*read.buildVertices("tiles.obj", "b"), *second);
        expectSameVertices(*read.buildVertices("pieces.obj", "a"), *second);
        // An absent group and an absent object both give null.
        EXPECT_EQ(read.buildVertices("pieces.obj", "b"), nullptr);
        EXPECT_EQ(read.buildVertices("nothing.obj", "a"), nullptr);
    }
}

// The same geometry is added again under a new group name. The pool sizes stay unchanged, so equal
// values are stored once.
TEST(MeshArchive, EqualVectorsAndColoursAreShared)
{
    Game::MeshArchive archive;
    auto g = sampleGeometry(2, 0.0f);
    Game::addGroupToArchive(archive, "s", "one", *g);
    const size_t vectors = archive.vectors.size();
    const size_t colours = archive.colours.size();
    Game::addGroupToArchive(archive, "s", "two", *g);
    EXPECT_EQ(archive.vectors.size(), vectors);
    EXPECT_EQ(archive.colours.size(), colours);
}

// Three groups in two objects, so the cut points fall inside pools, names, boxes, vertex lists and
// triangle lists of several groups.
std::vector<uint8_t> smallArchiveBytes()
{
    Game::MeshArchive archive;
    Game::addGroupToArchive(archive, "tiles.obj", "a", *sampleGeometry(4, 0.0f));
    Game::addGroupToArchive(archive, "tiles.obj", "b", *sampleGeometry(2, 9.0f));
    Game::addGroupToArchive(archive, "z.obj", "c", *sampleGeometry(1, 3.0f));
    VQ::MemoryWriter writer;
    Game::writeMeshArchive(archive, writer);
    return writer.getBytes();
}

TEST(MeshArchive, EveryTruncationIsReportedAndNeverReadPast)
{
    const std::vector<uint8_t> full = smallArchiveBytes();
    // Every prefix shorter than the file, from zero bytes up, must fail and be logged. The whole
    // file, read at the end, must succeed, which ties each failure to the cut alone.
    for (size_t length = 0; length < full.size(); ++length) {
        MeshTest::LoggedProblems problems;
        Game::MeshArchive archive;
        std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(length));
        EXPECT_FALSE(readBytes(archive, cut)) << length;
        EXPECT_FALSE(problems.lines().empty()) << "a short file is logged, length " << length;
        // Groups read before the cut may stay in the archive. buildVertices must agree with each
        // group's valid flag.
        for (const auto& [object, groups] : archive.objects) {
            for (const auto& [name, group] : groups) {
                // Whatever survived is either whole or marked broken.
                if (group.valid) {
                    EXPECT_TRUE(archive.buildVertices(object, name)) << length;
                } else {
                    EXPECT_FALSE(archive.buildVertices(object, name)) << length;
                }
            }
        }
    }
    Game::MeshArchive archive;
    EXPECT_TRUE(readBytes(archive, full));
}

TEST(MeshArchive, BrokenGroupsGetNoGeometryAndTheRestIsRead)
{
    // Two groups; the first is broken in one way per case, the second is fine.
    struct Case {
        const char* what;
        uint32_t position;
        uint32_t colour;
        uint32_t corner;
        const char* logged;
    };
    const Case cases[] = {
        {"position past the vector pool", 2, 0, 0, "vector index outside"},
        {"colour past the colour pool", 0, 1, 0, "colour index outside"},
        {"corner past the vertices", 0, 0, 1, "triangle corner outside"},
    };
    for (const Case& c : cases) {
        Bytes b;
        // One-byte vector and colour widths, two vectors (0,0,0) and (1,0,0), and one colour. So
        // position 2 is past the vectors and colour 1 is past the colours.
        b.start(0, 1, 1).u32(0).u32(2).vec3(0, 0, 0).vec3(1, 0, 0).u32(1).f32(1).f32(1).f32(1).f32(1);
        b.u32(1).name("tiles.obj").u16(2);
        // The bad group: position c.position, normal 1 and colour c.colour, all in one vertex. A
        // corner of 1 is therefore past its vertices.
        b.name("bad").u8(1).vec3(0, 0, 0).vec3(1, 1, 1).u32(1).u8(uint8_t(c.position)).u8(1).u8(uint8_t(c.colour));
        b.u32(1).u8(0).u8(0).u8(uint8_t(c.corner));
        // The good group's position 1 resolves to (1,0,0), which is the value the last check
        // reads.
        b.name("good").u8(1).vec3(0, 0, 0).vec3(1, 1, 1).u32(1).u8(1).u8(0).u8(0);
        b.u32(1).u8(0).u8(0).u8(0);
        MeshTest::LoggedProblems problems;
        Game::MeshArchive archive;
        // The overall result is not checked; only what happens to each group matters here.
        readBytes(archive, b.data);
        const Game::MeshArchiveGroup* bad = archive.findGroup("tiles.obj", "bad");
        ASSERT_NE(bad, nullptr) << c.what;
        EXPECT_FALSE(bad->valid) << c.what;
        EXPECT_EQ(archive.buildGeometry("tiles.obj", "bad"), nullptr) << c.what;
        // Each fault is logged once, and the message quotes the group's name.
        EXPECT_EQ(problems.count(c.logged), 1) << c.what;
        EXPECT_EQ(problems.count("'bad'"), 1) << "the message names the group";
        auto good = archive.buildVertices("tiles.obj", "good");
        ASSERT_TRUE(good) << c.what;
        EXPECT_EQ(good->vertices[0].position, (VQ::Vec3{1, 0, 0}));
    }
}

TEST(MeshArchive, CountsBeyondTheFileAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(Bytes&)> write;
    };
    // Each count is far larger than the bytes that follow could hold; for example, 0x7FFFFFFF
    // vectors at 12 bytes each. Each must be refused with exactly one message that names the file.
    const Case cases[] = {
        {"texture coordinates", [](Bytes& b) { b.start(0, 1, 1).u32(0x10000000); }},
        {"vectors", [](Bytes& b) { b.start(0, 1, 1).u32(0).u32(0x7FFFFFFF); }},
        {"colours", [](Bytes& b) { b.start(0, 1, 1).u32(0).u32(0).u32(0x40000000); }},
        {"objects", [](Bytes& b) { b.start(0, 1, 1).u32(0).u32(0).u32(0).u32(0x7FFFFFFF); }},
        {"vertices", [](Bytes& b) {
             // An object and group whose vertex count of 0x7FFFFFFF follows the box, with no bytes
             // after it.
             b.start(0, 1, 1).u32(0).u32(0).u32(0).u32(1).name("o").u16(1).name("g").u8(1);
             b.vec3(0, 0, 0).vec3(0, 0, 0).u32(0x7FFFFFFF);
         }},
        {"triangles", [](Bytes& b) {
             // One vector and one colour, and a group with one in-range vertex, so only the
             // triangle count is out of reach.
             b.start(0, 1, 1).u32(0).u32(1).vec3(0, 0, 0).u32(1).f32(1).f32(1).f32(1).f32(1);
             b.u32(1).name("o").u16(1).name("g").u8(1).vec3(0, 0, 0).vec3(0, 0, 0).u32(1).u8(0).u8(0).u8(0);
             b.u32(0x7FFFFFFF);
         }},
        {"name", [](Bytes& b) { b.start(0, 1, 1).u32(0).u32(0).u32(0).u32(1).u16(0x7FFF); }},
        {"negative name", [](Bytes& b) { b.start(0, 1, 1).u32(0).u32(0).u32(0).u32(1).u16(0x8000); }},
    };
    for (const Case& c : cases) {
        Bytes b;
        c.write(b);
        MeshTest::LoggedProblems problems;
        Game::MeshArchive archive;
        EXPECT_FALSE(readBytes(archive, b.data)) << c.what;
        EXPECT_EQ(problems.lines().size(), 1u) << c.what;
        EXPECT_EQ(problems.count("test.msh"), 1) << "the message names the file: " << c.what;
        // A group created before the refusal must be marked invalid.
        const Game::MeshArchiveGroup* group = archive.findGroup("o", "g");
        if (group != nullptr) {
            EXPECT_FALSE(group->valid) << c.what;
        }
    }
}

// Bytes after the last object mean the counts read were not the file's (a
// file of zeros reads as an empty archive with its tail left over).
TEST(MeshArchive, BytesAfterTheLastObjectAreReportedAsDamage)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    // Width 1 with index 0 over one vector, so this archive reads cleanly on its own.
    std::vector<uint8_t> good = oneCornerArchive(1, 0, 1);
    // The same archive with three zero bytes appended, which is the 3 in the expected message.
    std::vector<uint8_t> tail = good;
    tail.insert(tail.end(), {0, 0, 0});
    const Case cases[] = {
        {"zeros", std::vector<uint8_t>(64, 0), "MeshArchive: test.msh: 41 bytes follow its last object; it is damaged"},
        {"a good archive and three bytes more", tail,
            "MeshArchive: test.msh: 3 bytes follow its last object; it is damaged"},
    };
    // For the zeros, the magic, the three widths and the four zero counts use 4 + 3 + 16 = 23
    // bytes. That leaves 64 - 23 = 41, the number in the message.
    for (const Case& c : cases) {
        MeshTest::LoggedProblems problems;
        Game::MeshArchive archive;
        EXPECT_FALSE(readBytes(archive, c.bytes)) << c.what;
        ASSERT_EQ(problems.lines().size(), 1u) << c.what;
        EXPECT_EQ(problems.lines()[0], c.logged);
    }
    // The untouched archive reads and logs nothing, so the tail alone caused the failures above.
    MeshTest::LoggedProblems problems;
    Game::MeshArchive archive;
    EXPECT_TRUE(readBytes(archive, good));
    EXPECT_TRUE(problems.lines().empty());
}

TEST(MeshArchive, NegativeAndZeroCountsReadNothing)
{
    Bytes b;
    // Counts 0xFFFFFFFF and 0x80000000 are negative as signed 32-bit values, and the group count
    // 0xFFFF is negative as a signed 16-bit value. All of them read as no entries, and the read
    // succeeds.
    b.start(0, 1, 1).u32(0xFFFFFFFF).u32(0x80000000).u32(0).u32(1).name("o").u16(0xFFFF);
    Game::MeshArchive archive;
    // A pre-filled pool, used to show that reading clears the pools before filling them.
    archive.vectors = {{1, 2, 3}};
    EXPECT_TRUE(readBytes(archive, b.data));
    EXPECT_TRUE(archive.vectors.empty()) << "the pools are emptied first";
    EXPECT_TRUE(archive.textureCoordinates.empty());
    ASSERT_EQ(archive.objects.count("o"), 1u);
    EXPECT_TRUE(archive.objects["o"].empty());
}

TEST(MeshArchive, NamesAreCutAtTheFirstZeroByte)
{
    Bytes b;
    b.start(0, 1, 1).u32(0).u32(0).u32(0).u32(1);
    // Name length 8 covers "abc", a zero byte and "defg"; only "abc" becomes the object key.
    b.u16(8);
    for (char c : std::string("abc\0defg", 8)) {
        b.u8(uint8_t(c));
    }
    // Zero groups in the object.
    b.u16(0);
    Game::MeshArchive archive;
    EXPECT_TRUE(readBytes(archive, b.data));
    EXPECT_EQ(archive.objects.count("abc"), 1u);
}

// The archive the build packed holds exactly the triangles the game would
// read from the OBJ files themselves.
TEST(MeshArchive, ThePackedArchiveMatchesItsOBJSources)
{
    // Points file access at the assets the build produced, so meshes/meshes.msh is the packed
    // archive.
    MeshTest::useBuiltAssets();
    MeshTest::LoggedProblems problems;
    std::shared_ptr<VQ::FileReader> reader = VQ::openFile("meshes/meshes.msh");
    ASSERT_TRUE(reader && reader->isOpen()) << "the build packs meshes/meshes.msh";
    Game::MeshArchive archive;
    // Called without a name argument, unlike readBytes.
    ASSERT_TRUE(Game::readMeshArchive(archive, *reader));
    EXPECT_TRUE(problems.lines().empty());

    size_t groups = 0;
    // Each .obj source in the test assets must appear as an object keyed by its file name, with
    // one group per OBJ object.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VQ_TEST_ASSETS_DIR) + "/meshes")) {
        if (entry.path().extension() != ".obj") {
            continue;
        }
        const std::string source = entry.path().filename().string();
        auto obj = VQ::OBJFile::load("meshes/" + source);
        ASSERT_TRUE(obj) << source;
        ASSERT_EQ(archive.objects.count(source), 1u) << source;
        EXPECT_EQ(archive.objects[source].size(), obj->objects.size()) << source;
        for (const auto& object : obj->objects) {
            // Built face by face through the OBJ import path. This is the reference that the
            // packed vertices must equal exactly.
            PNC fromObj;
            for (const VQ::OBJFace& face : object->faces) {
                object->addFaceToGeometry(face, fromObj);
            }
            auto packed = archive.buildVertices(source, object->name);
            ASSERT_TRUE(packed) << source << " " << object->name;
            expectSameVertices(*packed, fromObj);
            ++groups;
        }
    }
    // A floor on the number of groups compared, so a nearly empty asset folder cannot pass.
    EXPECT_GT(groups, 50u);
}

} // namespace

// OBJ and MTL import: parsing from in-memory text, the checks on broken
// input, a mesh pair on disk, and faces cross-checked with tinyobjloader.
#include "engine/graphics/ObjImport.h"

#include "engine/core/Files.h"

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace VQ;

// Parses OBJ text; every "mtllib" gets the given MTL text, and the path it
// asked for is recorded.
struct Parsed {
    OBJFile file;
    bool ok = false;
    ParseError error;
    // Each library path the loader was asked for, in order, so tests can check how "mtllib" names
    // are resolved.
    std::vector<std::string> libraryPaths;
};

// Runs OBJFile::parseText with a loader callback in place of disk access. The callback records the
// requested path and parses the same MTL text for every library. When that text fails it returns
// null, leaving the failure in the shared error.
Parsed parse(const std::string& obj, const std::string& mtl = "", const std::string& path = "meshes/test.obj") {
    Parsed p;
    // The path is set before parsing because library names are resolved beside it.
    p.file.path = path;
    auto loader = [&](const std::string& libraryPath, ParseError& error) -> std::shared_ptr<MTLFile> {
        p.libraryPaths.push_back(libraryPath);
        auto library = std::make_shared<MTLFile>();
        library->path = libraryPath;
        if (!library->parseText(mtl, error)) return nullptr;
        return library;
    };
    p.ok = p.file.parseText(obj, loader, p.error);
    return p;
}

// Faces are appended in order, so when every face is a triangle, vertex 3f+k is corner k of face
// f.
Geometry<GeometryVertex_PNC> geometryOf(const OBJObject& object) {
    Geometry<GeometryVertex_PNC> g;
    for (const OBJFace& f : object.faces) object.addFaceToGeometry(f, g);
    return g;
}

TEST(ObjImportTest, LinesBeforeTheFirstObjectAreDroppedExceptTheLibrary) {
    // The vertex, texture coordinate, normal and face lines before "o a" leave no trace, but the
    // "mtllib" among them still loads its library.
    Parsed p = parse("v 1 2 3\nvt 0 0\nvn 0 0 1\nf 1 1 1\nmtllib m.mtl\no a\nv 4 5 6\n", "newmtl x\n");
    ASSERT_TRUE(p.ok) << p.error.message;
    ASSERT_EQ(p.file.objects.size(), 1u);
    EXPECT_EQ(p.file.objects[0]->positions, (std::vector<Vec3>{{4, 5, 6}}));
    EXPECT_TRUE(p.file.objects[0]->faces.empty());
    ASSERT_TRUE(p.file.materialLibrary);
    EXPECT_EQ(p.file.materialLibrary->materials.size(), 1u);
}

TEST(ObjImportTest, VertexColoursComeFromEightTokenLines) {
    Parsed p = parse("o a\nv 1 2 3 9 0.5 0.25 1\nv 4 5 6 9 1 1 1\no b\nv 1 2 3 4 5 6\nv 1 2 3 4 5 6 7 8\n");
    ASSERT_TRUE(p.ok) << p.error.message;
    const OBJObject& a = *p.file.objects[0];
    EXPECT_EQ(a.positions[0], (Vec3{1, 2, 3}));
    // Of the eight tokens, the fifth is skipped and the last three become the colour, with alpha
    // 1. Lines of seven or nine tokens give positions only.
    EXPECT_EQ(a.colours, (std::vector<Colour>{{0.5f, 0.25f, 1, 1}, {1, 1, 1, 1}}));
    const OBJObject& b = *p.file.objects[1];
    EXPECT_EQ(b.positions.size(), 2u);
    EXPECT_TRUE(b.colours.empty());
}

TEST(ObjImportTest, ObjectNamesCountEarlierObjectsOfTheSameName) {
    Parsed p = parse("o a\no b\no a\no a\no a_1\n");
    ASSERT_TRUE(p.ok);
    std::vector<std::string> names;
    for (const auto& o : p.file.objects) names.push_back(o->name);
    // Only earlier objects named exactly "a" count, so the third "a" is
    // "a_1" again; "a_1" itself then finds two.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a_1", "a_1", "a_1_2"}));
}

TEST(ObjImportTest, FaceCornersDropEmptyPieces) {
    Parsed p = parse("o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//4 2//5 3//6\nf 1/2/3 2/3/4 3/4/5\nf 1 2 3 1\n");
    ASSERT_TRUE(p.ok) << p.error.message;
    const auto& faces = p.file.objects[0]->faces;
    ASSERT_EQ(faces.size(), 3u);
    // Rebased over the object: the last face gives no texture or normal
    // index, so both minima are -1.
    EXPECT_EQ(faces[0].corners[0].position, 0);
    EXPECT_EQ(faces[0].corners[2].position, 2);
    // "1//4" loses its empty middle piece, so 4 is read as the texture index. With the texture
    // minimum at -1, it is stored as 4 - (-1) = 5, and the missing normal, -1, becomes 0.
    EXPECT_EQ(faces[0].corners[0].textureCoordinate, 4 + 1);
    EXPECT_EQ(faces[0].corners[0].normal, -1 + 1);
    EXPECT_EQ(faces[1].corners[1].textureCoordinate, 3 + 1);
    EXPECT_EQ(faces[1].corners[1].normal, 4 + 1);
    // The repeated corner is kept, so the face has four corners.
    EXPECT_EQ(faces[2].corners.size(), 4u);
}

TEST(ObjImportTest, IndicesAreRebasedPerObject) {
    Parsed p = parse("o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no b\nv 5 0 0\nv 6 0 0\nv 5 1 0\nf 4 5 6\n");
    ASSERT_TRUE(p.ok) << p.error.message;
    for (const auto& o : p.file.objects) {
        ASSERT_EQ(o->faces.size(), 1u);
        // Object b's raw indices 4..6 come out as 0..2, because rebasing subtracts that object's
        // smallest position index.
        EXPECT_EQ(o->faces[0].corners[0].position, 0);
        EXPECT_EQ(o->faces[0].corners[1].position, 1);
        EXPECT_EQ(o->faces[0].corners[2].position, 2);
    }
    auto g = geometryOf(*p.file.objects[1]);
    ASSERT_EQ(g.getVertexCount(), 3u);
    EXPECT_EQ(g.vertices[0].position, (Vec3{5, 0, 0}));
    EXPECT_EQ(g.vertices[2].normal, (Vec3{0, 0, 1})); // counter-clockwise faces the viewer
    // With no material the vertex colour is white, unlike the opaque black of a new vertex.
    EXPECT_EQ(g.vertices[1].colour, (Colour{1, 1, 1, 1}));
}

// Red sets its opacity with "d"; blue uses "Tr", which MtlValues shows is stored as 1 minus its
// value.
const char* const twoMaterials = "newmtl red\nKd 1 0 0\nd 0.5\nnewmtl blue\nKd 0 0 1\nTr 0.25\nNs 7\nKa 0.1 0.2 0.3\nKs 1 1 1\n";

TEST(ObjImportTest, MaterialsAreCopiedIntoEachObjectAndCarriedOver) {
    Parsed p = parse("mtllib m.mtl\no a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nusemtl red\nf 1 2 3\nusemtl red\n"
                     "usemtl blue\nusemtl red\nf 1 2 3\no b\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 4 5 6\n",
                     twoMaterials);
    ASSERT_TRUE(p.ok) << p.error.message;
    const OBJObject& a = *p.file.objects[0];
    // Each material named by usemtl is copied once, in order of first mention. This includes blue,
    // which no face uses.
    ASSERT_EQ(a.materials.size(), 2u);
    EXPECT_EQ(a.materials[0].name, "red");
    EXPECT_EQ(a.materials[1].name, "blue");
    // The face before any usemtl has index -1.
    EXPECT_EQ(a.faces[0].materialIndex, -1);
    EXPECT_EQ(a.faces[1].materialIndex, 0);
    // The third face follows red, blue and red again, so the last selection wins.
    EXPECT_EQ(a.faces[2].materialIndex, 0);
    const OBJObject& b = *p.file.objects[1];
    // b has no usemtl of its own. It starts with the material still selected at the end of a,
    // copied into its own list at index 0.
    ASSERT_EQ(b.materials.size(), 1u);
    EXPECT_EQ(b.materials[0].name, "red");
    EXPECT_EQ(b.faces[0].materialIndex, 0);

    auto g = geometryOf(a);
    // Three triangles give nine vertices.
    ASSERT_EQ(g.getVertexCount(), 9u);
    EXPECT_EQ(g.vertices[0].colour, (Colour{1, 1, 1, 1}));     // no material
    EXPECT_EQ(g.vertices[3].colour, (Colour{1, 0, 0, 0.5f}));  // Kd and d
    EXPECT_EQ(geometryOf(b).vertices[2].colour, (Colour{1, 0, 0, 0.5f}));
}

TEST(ObjImportTest, MtlValues) {
    MTLFile m;
    ParseError e;
    // The Kd and Ns before the first newmtl are not kept in any material. Comment and blank lines
    // are skipped, and "blue" loses the carriage return of its CRLF ending.
    ASSERT_TRUE(m.parseText("Kd 1 1 1\nNs 3\n# comment\n\nnewmtl blue\r\nKd 0 0 1\nTr 0.25\nNs 7\nKa 0.1 0.2 0.3\nKs 1 1 1\n"
                            "newmtl plain\nillum 2\nmap_Kd x.png\n",
                            e));
    ASSERT_EQ(m.materials.size(), 2u);
    const MTLMaterial& blue = m.materials[0];
    EXPECT_EQ(blue.name, "blue");
    EXPECT_EQ(blue.diffuse, (Colour{0, 0, 1, 1}));
    // Tr 0.25 becomes an opacity of 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(blue.opacity, 0.75f);
    EXPECT_FLOAT_EQ(blue.specularExponent, 7);
    EXPECT_EQ(blue.ambient, (Colour{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(blue.specular, (Colour{1, 1, 1, 1}));
    const MTLMaterial& plain = m.materials[1];
    // Unknown keywords such as illum and map_Kd are ignored. A material without Kd stays opaque
    // black, with opacity 1 and exponent 0.
    EXPECT_EQ(plain.diffuse, (Colour{0, 0, 0, 1}));
    EXPECT_EQ(plain.opacity, 1.0f);
    EXPECT_EQ(plain.specularExponent, 0.0f);
}

TEST(ObjImportTest, LibraryPathIsBesideTheObjFile) {
    struct Case { std::string objPath, library, expected; };
    const Case cases[] = {
        {"meshes/sub/a.obj", "a.mtl", "meshes/sub/a.mtl"},
        {"a.obj", "a.mtl", "a.mtl"},
        {"meshes/a.obj", "mtl/a.mtl", "meshes/mtl/a.mtl"},
        {"meshes\\a.obj", "a.mtl", "a.mtl"}, // '/' is the only separator
    };
    for (const Case& c : cases) {
        // The library name is joined to the OBJ path up to and including its last '/'; with no
        // '/', the name is used alone.
        Parsed p = parse("mtllib " + c.library + "\n", "", c.objPath);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.libraryPaths, (std::vector<std::string>{c.expected}));
    }
}

TEST(ObjImportTest, BrokenInputIsReportedWithItsLine) {
    struct Case { std::string obj; std::string mtl; int line; std::string message; };
    const std::string tri = "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Values too large for a signed 32-bit index are rejected, including 4294967297, which
    // truncation to 32 bits would turn into 1.
    const Case cases[] = {
        {"o a\nv 1 2 3 4 5 6 7\nv 1 2 3\n", "", 3, "Invalid vertex format. Cannot mix coloured and uncoloured vertices"},
        {"o a\nv 1 2 3\nv 1 2 3 4 5 6 7\n", "", 3, "Invalid vertex format. Cannot mix coloured and uncoloured vertices"},
        {"o a\nv 1 2\n", "", 2, "OBJFile: a \"v\" line needs three numbers"},
        {"o a\nvt 1\n", "", 2, "OBJFile: a \"vt\" line needs two numbers"},
        {"o a\nvn 1 2\n", "", 2, "OBJFile: a \"vn\" line needs three numbers"},
        {"o\n", "", 1, "OBJFile: an \"o\" line needs a name"},
        {"mtllib\n", "", 1, "OBJFile: a \"mtllib\" line needs a file name"},
        {"mtllib a.mtl\nmtllib b.mtl\n", "", 2, "OBJFile: Multiple Material libraries is unhandled"},
        {"mtllib a.mtl\no a\nusemtl\n", "", 3, "OBJFile: a \"usemtl\" line needs a name"},
        {"mtllib a.mtl\no a\nusemtl green\n", "newmtl red\n", 3, "OBJFile: usemtl for unknown material: green"},
        // The file's bytes are quoted escaped and cut short.
        {"mtllib a.mtl\no a\nusemtl gr\x1B[2Jeen\x07\n", "newmtl red\n", 3, "OBJFile: usemtl for unknown material: gr\\x1B[2Jeen\\x07"},
        {tri + "f \x1B]0;" + std::string(80, 'x') + " 2 3\n", "", 5, "OBJFile: face corner \"\\x1B]0;" + std::string(53, 'x') + "...\" has an index below 1"},
        {tri + "f\n", "", 5, "OBJFile: an \"f\" line needs corners"},
        {tri + "f 1 // 3\n", "", 5, "OBJFile: face corner \"//\" has no position index"},
        {tri + "f 0 1 2\n", "", 5, "OBJFile: face corner \"0\" has an index below 1"},
        {tri + "f -1 -2 -3\n", "", 5, "OBJFile: face corner \"-1\" has an index below 1"},
        {tri + "f 1/0 2 3\n", "", 5, "OBJFile: face corner \"1/0\" has an index below 1"},
        {tri + "f x 2 3\n", "", 5, "OBJFile: face corner \"x\" has an index below 1"},
        {tri + "f 1 2 3\nf 1 2 4\n", "", 6, "OBJFile: face index 4 is outside the 3 positions of object \"a\""},
        {tri + "f 2 3 99999999999\n", "", 5, "OBJFile: face corner \"99999999999\" has an index above 2147483647"},
        {tri + "f 2 3 1/1/4294967297\n", "", 5, "OBJFile: face corner \"1/1/4294967297\" has an index above 2147483647"},
        // Faults inside the library: the line of the "mtllib", and the library's own place.
        {"mtllib a.mtl\n", "newmtl\n", 1, "MTLFile: a \"newmtl\" line needs a name in meshes/a.mtl line 1"},
        {"\nmtllib a.mtl\n", "newmtl a\nKd 1 1\n", 2, "MTLFile: \"Kd\" needs three numbers in meshes/a.mtl line 2"},
        {"mtllib a.mtl\n", "newmtl a\nd\n", 1, "MTLFile: \"d\" needs a number in meshes/a.mtl line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obj);
        Parsed p = parse(c.obj, c.mtl);
        EXPECT_FALSE(p.ok);
        // Lines count from 1. A fault inside a library takes the line of the "mtllib", and the
        // message adds the library path and its own line.
        EXPECT_EQ(p.error.line, c.line);
        EXPECT_EQ(p.error.message, c.message);
    }
}

TEST(ObjImportTest, FacesThatCannotBecomeGeometry) {
    Parsed p = parse("o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3 4\nf 1 2\nf 1 2 3\n");
    ASSERT_TRUE(p.ok) << p.error.message;
    const OBJObject& a = *p.file.objects[0];
    Geometry<GeometryVertex_PNC> g;
    std::string error;
    // tryAddFaceToGeometry returns false with a message instead of exiting: four corners give
    // "Triangulate meshes.", and two corners also fail.
    EXPECT_FALSE(a.tryAddFaceToGeometry(a.faces[0], g, error));
    EXPECT_EQ(error, "Triangulate meshes.");
    EXPECT_FALSE(a.tryAddFaceToGeometry(a.faces[1], g, error));
    EXPECT_EQ(g.getVertexCount(), 0u);
    // Faces edited after parsing are still checked before anything is read.
    OBJFace bad = a.faces[2];
    // Position 4 lies outside the four positions 0..3. Faces are plain data, so they are checked
    // again when they become geometry.
    bad.corners[1].position = 4;
    EXPECT_FALSE(a.tryAddFaceToGeometry(bad, g, error));
    EXPECT_EQ(error, "OBJObject: face corner position 4 outside the 4 positions of object \"a\"");
    bad = a.faces[2];
    // Object a has no materials, so index 3 is out of range.
    bad.materialIndex = 3;
    EXPECT_FALSE(a.tryAddFaceToGeometry(bad, g, error));
    Geometry<GeometryVertex_P2C> flat;
    // A 2D vertex format cannot take OBJ faces.
    EXPECT_FALSE(a.tryAddFaceToGeometry(a.faces[2], flat, error));
    EXPECT_EQ(g.getVertexCount(), 0u);
    // g is still empty after all the failures above, so a failed call adds no vertices; the valid
    // face then adds three.
    EXPECT_TRUE(a.tryAddFaceToGeometry(a.faces[2], g, error));
    EXPECT_EQ(g.getVertexCount(), 3u);
}

using ObjImportDeathTest = ::testing::Test;

TEST(ObjImportDeathTest, FourCornersStopWithTriangulate) {
    Parsed p = parse("o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3 4\n");
    ASSERT_TRUE(p.ok);
    // addFaceToGeometry ends the process on the fault that tryAddFaceToGeometry only reports.
    EXPECT_EXIT(geometryOf(*p.file.objects[0]), ::testing::ExitedWithCode(1), "^Triangulate meshes.\n$");
}

// Points the engine's file access at a folder for one test.
class DiskFiles : public ::testing::Test {
protected:
    // Saves the engine's global folders, then points assets at the test folder and preferences at
    // a subfolder the tests never create.
    void useAssets(const std::string& folder) {
        savedAssets = assetsFolder;
        savedPreferences = preferencesFolder;
        assetsFolder = folder;
        preferencesFolder = folder + "/no-such-preferences-folder";
    }
    void TearDown() override {
        // Restores only when useAssets saved something.
        if (!savedAssets.empty()) {
            assetsFolder = savedAssets;
            preferencesFolder = savedPreferences;
        }
    }
    std::string savedAssets, savedPreferences;
};

// Built from VQ_TEST_SOURCE_DIR, so the data files are read where they lie in the source tree.
const std::string dataFolder = std::string(VQ_TEST_SOURCE_DIR) + "/tests/engine/graphics/data";

TEST_F(DiskFiles, CrateLoadsAndMatchesTinyObjLoader) {
    useAssets(dataFolder);
    // The name is resolved against the assetsFolder set just above, and the library named inside
    // the file is loaded too.
    std::shared_ptr<OBJFile> file = OBJFile::load("meshes/crate.obj");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->flatNormals);
    ASSERT_TRUE(file->materialLibrary);
    EXPECT_EQ(file->materialLibrary->path, "meshes/crate.mtl");
    ASSERT_EQ(file->objects.size(), 2u);

    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    // Triangulation is off, so tinyobjloader keeps faces as written and the face counts compare
    // one to one.
    config.triangulate = false;
    ASSERT_TRUE(reader.ParseFromFile(dataFolder + "/meshes/crate.obj", config)) << reader.Error();
    const auto& attrib = reader.GetAttrib();
    const auto& shapes = reader.GetShapes();
    const auto& materials = reader.GetMaterials();
    ASSERT_EQ(shapes.size(), file->objects.size());
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const OBJObject& ours = *file->objects[s];
        EXPECT_EQ(ours.name, shapes[s].name);
        const auto& mesh = shapes[s].mesh;
        ASSERT_EQ(ours.faces.size(), mesh.num_face_vertices.size());
        auto g = geometryOf(ours);
        for (std::size_t f = 0; f < ours.faces.size(); ++f) {
            // Every crate face must already be a triangle, since geometry building stops on any
            // other face.
            ASSERT_EQ(mesh.num_face_vertices[f], 3);
            // A face without a material would have id -1; at() throws on it instead of reading out
            // of range.
            const tinyobj::material_t& m = materials.at(std::size_t(mesh.material_ids[f]));
            for (int k = 0; k < 3; ++k) {
                int vi = mesh.indices[3 * f + std::size_t(k)].vertex_index;
                Vec3 theirs{attrib.vertices[3 * std::size_t(vi)], attrib.vertices[3 * std::size_t(vi) + 1],
                            attrib.vertices[3 * std::size_t(vi) + 2]};
                // The rebased, per-object position index must pick the same point as
                // tinyobjloader's file-wide index.
                EXPECT_EQ(ours.positions[std::size_t(ours.faces[f].corners[std::size_t(k)].position)], theirs);
                const auto& v = g.vertices[3 * f + std::size_t(k)];
                EXPECT_EQ(v.position, theirs);
                // Each vertex colour is the material's diffuse with dissolve as alpha, which
                // matches how Kd and d are read.
                EXPECT_EQ(v.colour, (Colour{m.diffuse[0], m.diffuse[1], m.diffuse[2], m.dissolve})) << m.name;
            }
        }
    }
}

TEST_F(DiskFiles, MissingFilesGiveNothing) {
    useAssets(dataFolder);
    // A missing file returns null instead of exiting, unlike a file that exists but is broken.
    EXPECT_FALSE(OBJFile::load("meshes/none.obj"));
    EXPECT_FALSE(MTLFile::load("meshes/none.mtl"));
}

class BrokenOnDisk : public DiskFiles {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes from sharing one folder.
        folder = std::filesystem::temp_directory_path() / ("vq-obj-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "m");
        // Each file holds one fault: a short "v" line, a library that does not exist, and a
        // library whose "Ks" lacks numbers.
        write("m/short.obj", "o a\nv 1 2\n");
        write("m/nolib.obj", "o a\nmtllib gone.mtl\n");
        write("m/badlib.obj", "mtllib bad.mtl\n");
        write("m/bad.mtl", "newmtl x\nKs 1\n");
        useAssets(folder.string());
    }
    void TearDown() override {
        // The folders are restored before the directory is deleted, so nothing is left pointing at
        // it.
        DiskFiles::TearDown();
        std::filesystem::remove_all(folder);
    }
    // The temporary stream is flushed and closed at the end of the statement, before any load
    // reads the file.
    void write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
    std::filesystem::path folder;
};

TEST_F(BrokenOnDisk, BrokenFilesStopNamingFileAndLine) {
    EXPECT_EXIT(OBJFile::load("m/short.obj"), ::testing::ExitedWithCode(1),
                "^OBJFile: a \"v\" line needs three numbers in m/short.obj line 2\n$");
    // The missing library is looked for beside the OBJ, as m/gone.mtl, and the fault is reported
    // on the mtllib line.
    EXPECT_EXIT(OBJFile::load("m/nolib.obj"), ::testing::ExitedWithCode(1),
                "^Could not read MTL file: m/gone.mtl in m/nolib.obj line 2\n$");
    // A fault inside a library names the library and its own line, not the OBJ.
    EXPECT_EXIT(OBJFile::load("m/badlib.obj"), ::testing::ExitedWithCode(1),
                "^MTLFile: \"Ks\" needs three numbers in m/bad.mtl line 2\n$");
}

// More meshes, parsed by both readers from text.
TEST(ObjImportTest, TextMeshesMatchTinyObjLoader) {
    const std::string mtl = twoMaterials;
    const std::string meshes[] = {
        "mtllib m.mtl\no quad\nv 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nusemtl blue\nf 1 2 3\nf 1 3 4\n",
        "mtllib m.mtl\no t1\nv 0 0 0\nv 1 0 0\nv 0 1 1\nusemtl red\nf 1 2 3\no t2\nv 3 3 3\nv 4 3 3\nv 3 4 3\nv 9 9 9\n"
        "usemtl blue\nf 7 5 4\nf 4 5 6\n",
        "mtllib m.mtl\no fan\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 1 0\nvn 0 0 1\nusemtl red\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n"
        "f 1//1 4//1 5//1\n",
    };
    for (const std::string& obj : meshes) {
        SCOPED_TRACE(obj);
        Parsed p = parse(obj, mtl);
        ASSERT_TRUE(p.ok) << p.error.message;
        tinyobj::ObjReader reader;
        ASSERT_TRUE(reader.ParseFromString(obj, mtl)) << reader.Error();
        const auto& shapes = reader.GetShapes();
        ASSERT_EQ(shapes.size(), p.file.objects.size());
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            const OBJObject& ours = *p.file.objects[s];
            auto g = geometryOf(ours);
            const auto& mesh = shapes[s].mesh;
            // Every face is a triangle, so the vertex count equals tinyobjloader's index count.
            ASSERT_EQ(g.getVertexCount(), mesh.indices.size());
            for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
                std::size_t vi = std::size_t(mesh.indices[i].vertex_index);
                Vec3 theirs{reader.GetAttrib().vertices[3 * vi], reader.GetAttrib().vertices[3 * vi + 1],
                            reader.GetAttrib().vertices[3 * vi + 2]};
                EXPECT_EQ(g.vertices[i].position, theirs);
                // i / 3 turns a corner number into its face number.
                const auto& m = reader.GetMaterials().at(std::size_t(mesh.material_ids[i / 3]));
                EXPECT_EQ(g.vertices[i].colour, (Colour{m.diffuse[0], m.diffuse[1], m.diffuse[2], m.dissolve}));
            }
        }
    }
}

} // namespace

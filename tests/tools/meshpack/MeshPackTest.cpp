// The mesh packer: OBJ text with its colours into archive groups, and the
// messages for sources it cannot pack.
#include "engine/core/Files.h"
#include "engine/graphics/Geometry.h"
#include "tools/meshpack/MeshPack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class MeshPackTest : public ::testing::Test {
protected:
    // Each test starts from an emptied folder of its own, holding only the shared material
    // library.
    void SetUp() override
    {
        // One folder per test: ctest runs the tests of this file at once.
        folder = std::string(VQ_TEST_BINARY_DIR) + "/meshpack-test-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Removing the folder first keeps files from an earlier run from reaching this one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // red has Kd 1 0 0 and d 0.5, which the test expects as colour {1, 0, 0, 0.5}. blue has no
        // d line.
        write("colours.mtl", "newmtl red\nKd 1 0 0\nd 0.5\nnewmtl blue\nKd 0 0 1\n");
    }
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
    }
    std::string folder;
};

// Face indices count across the whole file, so the second object's faces start at vertex 4.
TEST_F(MeshPackTest, EveryObjectBecomesAGroupWithItsMaterialColours)
{
    write("shapes.obj", "mtllib colours.mtl\n"
                        "o flat\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl red\nf 1 2 3\n"
                        "o tall\nv 0 0 0\nv 0 1 0\nv 0 1 2\nv 0 0 2\nusemtl blue\nf 4 5 6\nf 4 6 7\n");
    Game::MeshArchive archive;
    std::string error;
    ASSERT_TRUE(Game::packOBJFiles(archive, {folder + "/shapes.obj"}, error)) << error;
    // Objects are keyed by the OBJ file's name, and groups by the object names within it.
    ASSERT_EQ(archive.objects.count("shapes.obj"), 1u);
    auto flat = archive.buildVertices("shapes.obj", "flat");
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->getVertexCount(), 3u);
    EXPECT_EQ(flat->vertices[0].colour, (VQ::Colour{1, 0, 0, 0.5f}));
    // The triangle (0,0,0), (1,0,0), (1,1,0) winds counter-clockwise seen from +z, giving the
    // normal (0, 0, 1).
    EXPECT_EQ(flat->vertices[0].normal, (VQ::Vec3{0, 0, 1}));
    const Game::MeshArchiveGroup* tall = archive.findGroup("shapes.obj", "tall");
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->box.minimum, (VQ::Vec3{0, 0, 0}));
    // The box spans the tall object's vertices: x stays 0, y runs 0 to 1 and z runs 0 to 2.
    EXPECT_EQ(tall->box.maximum, (VQ::Vec3{0, 1, 2}));
    EXPECT_EQ(tall->triangles.size(), 2u);
    // Both triangles share their normal and colour in the pools.
    EXPECT_EQ(archive.colours.size(), 2u);
}

TEST_F(MeshPackTest, BrokenSourcesAreRefusedWithTheFileAndLine)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"o q\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", "line 6: Triangulate meshes."},
        {"mtllib missing.mtl\n", "cannot read the material library"},
        {"o q\nv 0 0 0\nf 1 2 9\n", "line 3"},
    };
    for (const Case& c : cases) {
        write("broken.obj", c.text);
        Game::MeshArchive archive;
        std::string error;
        EXPECT_FALSE(Game::packOBJFiles(archive, {folder + "/broken.obj"}, error)) << c.text;
        // Every refusal must name the file, as well as the expected detail.
        EXPECT_NE(error.find("broken.obj"), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    Game::MeshArchive archive;
    std::string error;
    // A missing OBJ file is refused with a read error.
    EXPECT_FALSE(Game::packOBJFiles(archive, {folder + "/absent.obj"}, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

} // namespace

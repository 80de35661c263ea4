// The mesh-node library over small documents: built-in sources, archive
// groups with the OBJ fallback, welds, bounds, key frames, scene nodes and
// animations, and the handling of unknown ids and missing files.
#include "MeshTestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/Geometry.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/ObjImport.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/SceneAnimation.h"
#include "engine/graphics/Shader.h"
#include "game/data/HashString.h"
#include "game/shell/MeshNodeLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using PNC = VQ::Geometry<VQ::GeometryVertex_PNC>;

// Parses XML text held in memory. Callers check the result before using it.
std::shared_ptr<VQ::XMLNode> parseXML(const std::string& text)
{
    VQ::MemoryReader reader(text.data(), text.size());
    return VQ::XMLFile::parse(reader);
}

// OBJ sources by path, parsed from text (no material library).
Game::MeshNodeLibrary::OBJLoader objFiles(std::map<std::string, std::string> files)
{
    // The loader captures the map by value, so it outlives this call. An unknown path gives null,
    // the same as a file that is not there.
    return [files](const std::string& path) -> std::shared_ptr<VQ::OBJFile> {
        auto found = files.find(path);
        if (found == files.end()) {
            return nullptr;
        }
        auto obj = std::make_shared<VQ::OBJFile>();
        obj->path = path;
        VQ::ParseError error;
        // A parse failure fails the test, but the object is still returned.
        EXPECT_TRUE(obj->parseText(found->second, nullptr, error)) << error.message;
        return obj;
    };
}

// One triangle from (x0, 0, 0) to (x0 + 1, 1, height).
std::shared_ptr<PNC> triangle(float x0, float height)
{
    // Positions (x0,0,0), (x0+1,0,0) and (x0+1,1,height), with normal +z and colour red. So
    // triangle(0, 2) has the box (0,0,0) to (1,1,2).
    auto g = std::make_shared<PNC>();
    g->setVertexCount(3);
    g->vertices[0] = {{x0, 0, 0}, {0, 0, 1}, {1, 0, 0, 1}};
    g->vertices[1] = {{x0 + 1, 0, 0}, {0, 0, 1}, {1, 0, 0, 1}};
    g->vertices[2] = {{x0 + 1, 1, height}, {0, 0, 1}, {1, 0, 0, 1}};
    return g;
}

// Adds each (object, group) pair to an archive and returns the written bytes, in the form the
// library reads them.
std::vector<uint8_t> archiveBytes(const std::map<std::pair<std::string, std::string>, std::shared_ptr<PNC>>& groups)
{
    Game::MeshArchive archive;
    for (const auto& [key, geometry] : groups) {
        Game::addGroupToArchive(archive, key.first, key.second, *geometry);
    }
    VQ::MemoryWriter writer;
    Game::writeMeshArchive(archive, writer);
    return writer.getBytes();
}

const PNC& verticesOf(const Game::MeshNode& node)
{
    // A reference dynamic_cast, which throws std::bad_cast when the node's geometry is some other
    // vertex type.
    return dynamic_cast<const PNC&>(*node.geometry->getGeometry());
}

// Object a is a triangle at x 5 to 6, unlike the archive's copy at x 0, so a test can tell which
// source was used. Object b is a quad of two triangles (6 vertices, box (0,0,0) to (2,3,4)). Face
// indices are 1-based and count across objects, so 4 to 7 belong to b.
const char* const ThingObj = "o a\n"
                             "v 5 0 0\nv 6 0 0\nv 6 1 0\n"
                             "f 1 2 3\n"
                             "o b\n"
                             "v 0 0 0\nv 2 0 0\nv 2 3 4\nv 0 3 4\n"
                             "f 4 5 6\nf 4 6 7\n";

// Each test gets a new library and a new problem log, and passes its Mesh elements to load.
class MeshNodeLibraryTest : public ::testing::Test {
protected:
    // Loads the document with an archive holding ("thing.obj", "a") and the
    // OBJ source "meshes/thing.obj" holding "a" (other geometry) and "b".
    void load(const std::string& meshes)
    {
        // The elements are wrapped in a single Meshes root.
        auto document = parseXML("<Meshes>" + meshes + "</Meshes>");
        ASSERT_TRUE(document);
        // The archive holds only ("thing.obj", "a"), as triangle(0, 2).
        auto bytes = archiveBytes({{{"thing.obj", "a"}, triangle(0.0f, 2.0f)}});
        // The reader ends with this function, so only what load reads during the call can be kept.
        VQ::MemoryReader archive(bytes);
        library.load(*document, &archive, objFiles({{"meshes/thing.obj", ThingObj}}));
    }

    // Collects what is logged during the test, which is checked through lines() and count().
    MeshTest::LoggedProblems problems;
    Game::MeshNodeLibrary library;
};

TEST_F(MeshNodeLibraryTest, TheInvalidSourceIsAMagentaSpikedSphereLiftedUp)
{
    load(R"X(<Mesh Id="Invalid" Source="Invalid"/>)X");
    const Game::MeshNode* node = library.find("Invalid");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->geometry);
    const PNC& g = verticesOf(*node);
    EXPECT_EQ(g.getVertexCount(), 20u * 9u) << "an icosahedron with a three-sided spike on each face";
    // Tracks the distance of the vertex furthest from the raised centre (0, 0, 0.35).
    float furthest = 0.0f;
    for (const auto& v : g.vertices) {
        EXPECT_EQ(v.colour, (VQ::Colour{1, 0, 1, 1}));
        furthest = std::max(furthest, (v.position - VQ::Vec3{0, 0, 0.35f}).length());
    }
    EXPECT_NEAR(furthest, 0.7f, 1e-4f) << "radius 0.7 around (0, 0, 0.35)";
    // The box's mid-height, within 0.05, checks the raise of 0.35.
    EXPECT_NEAR((node->boundsMinimum.z + node->boundsMaximum.z) / 2.0f, 0.35f, 0.05f);
    EXPECT_TRUE(problems.lines().empty());
}

TEST_F(MeshNodeLibraryTest, BuiltInNamesOtherThanInvalidGiveNoGeometry)
{
    load(R"X(<Mesh Id="none" Source="None"/><Mesh Id="cube" Source="Cube"/>)X");
    ASSERT_NE(library.find("none"), nullptr);
    EXPECT_FALSE(library.find("none")->geometry);
    EXPECT_FALSE(library.find("cube")->geometry);
    // Only "Cube" is logged; "None" is accepted and gives no geometry.
    EXPECT_EQ(problems.count("MeshLibrary: Unknown cached mesh 'Cube'"), 1);
    EXPECT_EQ(problems.lines().size(), 1u) << "\"None\" is silent";
}

TEST_F(MeshNodeLibraryTest, ArchiveGroupsComeFirstAndTheOBJFileFillsTheRest)
{
    load(R"X(<Mesh Id="a" Source="thing.obj" Geometry="a"/><Mesh Id="b" Source="thing.obj" Geometry="b"/>)X");
    const Game::MeshNode* a = library.find("a");
    const Game::MeshNode* b = library.find("b");
    ASSERT_TRUE(a && a->geometry && b && b->geometry);
    // The archive's triangle starts at x 0, while the OBJ's object a starts at x 5.
    EXPECT_EQ(verticesOf(*a).vertices[0].position, (VQ::Vec3{0, 0, 0})) << "the archive's group, not the OBJ's";
    // Bounds come from the archive's copy, triangle(0, 2).
    EXPECT_EQ(a->boundsMaximum, (VQ::Vec3{1, 1, 2}));
    // b is not in the archive, so the OBJ's two triangles (6 vertices) are used.
    EXPECT_EQ(verticesOf(*b).getVertexCount(), 6u);
    EXPECT_EQ(b->boundsMinimum, (VQ::Vec3{0, 0, 0}));
    EXPECT_EQ(b->boundsMaximum, (VQ::Vec3{2, 3, 4}));
    EXPECT_TRUE(problems.lines().empty());
}

TEST_F(MeshNodeLibraryTest, AGroupFoundNowhereLeavesThePartEmptyWithTheEmptyBox)
{
    // x names a group that neither source holds. y's .fbx source is neither an archive object nor
    // an OBJ file.
    load(R"X(<Mesh Id="x" Source="thing.obj" Geometry="missing"/><Mesh Id="y" Source="other.fbx" Geometry="q"/>)X");
    const Game::MeshNode* x = library.find("x");
    ASSERT_NE(x, nullptr);
    EXPECT_FALSE(x->geometry);
    // Wrapped in a MeshBox so its isEmpty rule can be applied.
    EXPECT_TRUE((Game::MeshBox{x->boundsMinimum, x->boundsMaximum}.isEmpty()));
    EXPECT_FALSE(library.find("y")->geometry);
    // getBounds gives the empty box for x as well.
    EXPECT_TRUE(library.getBounds("x").isEmpty());
}

TEST_F(MeshNodeLibraryTest, WeldsJoinEveryPartIntoOneBufferWhateverTheAttributeSays)
{
    // w has a part and gets a "_weld" entry despite Weld="0". plain has no parts and gets no weld
    // entry.
    load(R"X(<Mesh Id="w" Weld="0" Source="thing.obj" Geometry="a" Shader="geometry">
              <MeshNode Id="p" Source="thing.obj" Geometry="b" Pivot="(1,2,3)"/>
            </Mesh>
            <Mesh Id="plain" Source="thing.obj" Geometry="a"/>)X");
    const Game::MeshNode* weld = library.find("w_weld");
    ASSERT_NE(weld, nullptr);
    EXPECT_EQ(library.find("plain_weld"), nullptr);
    EXPECT_EQ(weld->id, "w_weld");
    EXPECT_EQ(weld->shader, "geometry");
    ASSERT_TRUE(weld->geometry);
    const PNC& g = verticesOf(*weld);
    // 9 vertices: the node's archive triangle (3), then p's OBJ quad (6).
    ASSERT_EQ(g.getVertexCount(), 9u);
    EXPECT_EQ(g.vertices[0].position, (VQ::Vec3{0, 0, 0})) << "the node first, then its parts, unmoved";
    // Index 3 is the quad's first vertex (0,0,0) and index 5 is its third (2,3,4), so p's pivot
    // (1,2,3) moved nothing.
    EXPECT_EQ(g.vertices[3].position, (VQ::Vec3{0, 0, 0}));
    EXPECT_EQ(g.vertices[5].position, (VQ::Vec3{2, 3, 4}));
    EXPECT_EQ(weld->boundsMinimum, (VQ::Vec3{0, 0, 0}));
    EXPECT_EQ(weld->boundsMaximum, (VQ::Vec3{2, 3, 4}));
    // The parts are folded into the weld, which keeps no children.
    EXPECT_TRUE(weld->children.empty());
}

TEST_F(MeshNodeLibraryTest, BoundsJoinTheNodeAndItsPartsAndAPartWithoutSourceCountsTheOrigin)
{
    // m has no source. p holds the archive's a (box to (1,1,2)), and q under p holds b (box to
    // (2,3,4)).
    load(R"X(<Mesh Id="m">
              <MeshNode Id="p" Source="thing.obj" Geometry="a" Pivot="(0,0,1)">
                <MeshNode Id="q" Source="thing.obj" Geometry="b"/>
              </MeshNode>
            </Mesh>
            <Mesh Id="far"><MeshNode Id="p" Source="thing.obj" Geometry="a"/></Mesh>)X");
    // Joined over m, p and q: the minimum comes from m and p, the maximum (2,3,4) from q.
    const Game::MeshBox box = library.getBounds("m");
    EXPECT_EQ(box.minimum, (VQ::Vec3{0, 0, 0}));
    EXPECT_EQ(box.maximum, (VQ::Vec3{2, 3, 4}));
    // meshBounds gives nothing for an unknown id, where getBounds gives an empty box.
    auto port = library.meshBounds("m");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->maximum, (VQ::Vec3{2, 3, 4}));
    EXPECT_FALSE(library.meshBounds("unknown"));
    EXPECT_TRUE(library.getBounds("unknown").isEmpty());
    const Game::MeshNode* m = library.find("m");
    ASSERT_EQ(m->children.size(), 1u);
    EXPECT_EQ(m->children[0].pivot, (VQ::Vec3{0, 0, 1}));
    EXPECT_EQ(m->boundsMinimum, (VQ::Vec3{0, 0, 0})) << "a part without source has the zero box";
    EXPECT_EQ(m->boundsMaximum, (VQ::Vec3{0, 0, 0}));
}

TEST_F(MeshNodeLibraryTest, KeyFramesBecomeTweensAndTopLevelMeshesHaveNone)
{
    // The top-level Animation and Pivot are dropped. p has two animations both named "move".
    load(R"X(<Mesh Id="m" Pivot="(9,9,9)">
              <Animation AnimName="ignored"><KeyFrame Time="1" Translation="(1,0,0)"/></Animation>
              <MeshNode Id="p" Shader="transparent">
                <Animation AnimName="move">
                  <KeyFrame Time="0" Translation="(0,0,0)" Visible="1"/>
                  <KeyFrame Time="1" Translation="(2,0,0)" Rotation="(0,0,1),90" Visible=""/>
                </Animation>
                <Animation AnimName="move">
                  <KeyFrame Time="0" Translation="(0,0,0)"/>
                  <KeyFrame Time="2" Translation="(4,0,0)" Visible="7"/>
                </Animation>
              </MeshNode>
            </Mesh>)X");
    const Game::MeshNode* m = library.find("m");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->animations.empty());
    // The top-level pivot of (9,9,9) reads as zero.
    EXPECT_EQ(m->pivot, (VQ::Vec3{0, 0, 0}));
    const Game::MeshNode& p = m->children.at(0);
    EXPECT_TRUE(p.transparent);
    ASSERT_EQ(p.animations.count("move"), 1u);
    EXPECT_TRUE(library.hasAnimation("m", "move"));
    EXPECT_FALSE(library.hasAnimation("m", "ignored"));

    // The later "move" replaced the first: four units in two seconds, shown.
    VQ::Scene::Scene scene;
    VQ::Scene::Node* root = scene.addRootNode();
    VQ::Scene::Node* node = library.createNode(scene, root, "m");
    ASSERT_NE(node, nullptr);
    // Runs once, not looped. At time 1 the second "move" gives 4 × 1/2 = 2 along x with the part
    // shown. The first "move" would also give x = 2, but its empty Visible would hide the part.
    library.runAnimation(scene, node, "m", "move", false);
    scene.update(0.0);
    scene.update(1.0);
    VQ::Scene::Node* part = node->children.at(0);
    EXPECT_NEAR(part->position.x, 2.0f, 1e-4f);
    EXPECT_FALSE(part->hidden);
}

TEST_F(MeshNodeLibraryTest, AnEmptyVisibleValueHidesAndRotationKeysTurn)
{
    // Shown at time 0 and an empty Visible at time 1, together with a turn from 0 to 90 degrees
    // about z.
    load(R"X(<Mesh Id="m"><MeshNode Id="p" Source="thing.obj" Geometry="a">
              <Animation AnimName="blink">
                <KeyFrame Time="0" Visible="1" Rotation="(0,0,1),0"/>
                <KeyFrame Time="1" Visible="" Rotation="(0,0,1),90"/>
              </Animation>
            </MeshNode></Mesh>)X");
    VQ::Scene::Scene scene;
    VQ::Scene::Node* root = scene.addRootNode();
    VQ::Scene::Node* node = library.createNode(scene, root, "m");
    library.runAnimation(scene, node, "m", "blink", false);
    scene.update(0.0);
    scene.update(1.0);
    VQ::Scene::Node* part = node->children.at(0);
    // By time 1 the empty Visible value has hidden the part.
    EXPECT_TRUE(part->hidden);
    // A 90-degree turn about z is the quaternion (0, 0, sin 45°, cos 45°), about (0, 0, 0.707,
    // 0.707).
    EXPECT_NEAR(part->rotation.z, std::sin(M_PI / 4.0), 1e-3);
    EXPECT_NEAR(part->rotation.w, std::cos(M_PI / 4.0), 1e-3);
}

TEST(MeshNodeLibraryDeathTest, AScaleKeyFrameIsFatal)
{
    auto document = parseXML(R"X(<Meshes><Mesh Id="m"><MeshNode Id="p"><Animation AnimName="a">
        <KeyFrame Time="0" Scale="(1,1,1)"/></Animation></MeshNode></Mesh></Meshes>)X");
    Game::MeshNodeLibrary library;
    // Neither an archive nor an OBJ loader is given. Loading ends the process at the scale key
    // frame with this message.
    EXPECT_DEATH(library.load(*document, nullptr, nullptr), "MeshNodeLibrary: Scaling keyframe not implemented.");
}

TEST_F(MeshNodeLibraryTest, CreateNodeBuildsTheTreeWithIdsPivotsAndPasses)
{
    // m draws with "geometry". glass uses "transparent" with pivot (1,0,0). empty has no source
    // and pivot (0,2,0).
    load(R"X(<Mesh Id="m" Source="thing.obj" Geometry="a" Shader="geometry">
              <MeshNode Id="glass" Source="thing.obj" Geometry="b" Shader="transparent" Pivot="(1,0,0)"/>
              <MeshNode Id="empty" Pivot="(0,2,0)"/>
            </Mesh>)X");
    std::map<std::string, std::shared_ptr<VQ::Shader>> shaders = {
        {"geometry", std::make_shared<VQ::Shader>("v", "f")}, {"transparent", std::make_shared<VQ::Shader>("v", "f")}};
    // std::map::operator[] inserts and returns a null shader for any other key.
    library.setShaderLookup([&](const std::string& key) { return shaders[key]; });
    VQ::Scene::Scene scene;
    auto passDefault = std::make_shared<VQ::Shader>("v", "f");
    // Three passes, 0 to 2, all with the same default shader.
    for (uint32_t pass : {0u, 1u, 2u}) {
        scene.addRenderPass(pass, passDefault, 0);
    }
    VQ::Scene::Node* root = scene.addRootNode();
    VQ::Scene::Node* node = library.createNode(scene, root, "m");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent, root);
    // Node ids are the hashed mesh ids cast to int32.
    EXPECT_EQ(node->id, int32_t(Game::hashString("m")));
    ASSERT_TRUE(node->payload);
    // The opaque node has entries in passes 0 and 1. The transparent part's second entry goes to
    // pass 2 instead.
    ASSERT_EQ(node->renderEntries.size(), 2u);
    EXPECT_EQ(node->renderEntries[0].passId, 0u);
    EXPECT_EQ(node->renderEntries[1].passId, 1u);
    ASSERT_EQ(node->children.size(), 2u);
    VQ::Scene::Node* glass = node->children[0];
    EXPECT_EQ(glass->id, int32_t(Game::hashString("glass")));
    EXPECT_EQ(glass->rotationPivot, (VQ::Vec3{1, 0, 0}));
    ASSERT_EQ(glass->renderEntries.size(), 2u);
    EXPECT_EQ(glass->renderEntries[1].passId, 2u) << "transparent parts draw in pass 2";
    VQ::Scene::Node* empty = node->children[1];
    // A part without a source has no payload and no bounds, yet keeps its Pivot as the rotation
    // pivot.
    EXPECT_FALSE(empty->payload);
    EXPECT_FALSE(empty->hasBounds);
    EXPECT_EQ(empty->rotationPivot, (VQ::Vec3{0, 2, 0}));
    // Pass 1 gains one extra slot, holding the shader looked up for "geometry".
    const auto& slots = scene.getRenderPasses()[1]->extraSlots;
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].second, shaders["geometry"]);
}

TEST_F(MeshNodeLibraryTest, AnUnknownIdGivesNoNodeAndOnlyStopsAnimations)
{
    load(R"X(<Mesh Id="Invalid" Source="Invalid"/>
             <Mesh Id="m"><MeshNode Id="a"><Animation AnimName="walk"><KeyFrame Time="0" Translation="(0,0,0)"/>
               <KeyFrame Time="1" Translation="(0,0,1)"/></Animation></MeshNode></Mesh>)X");
    VQ::Scene::Scene scene;
    VQ::Scene::Node* root = scene.addRootNode();
    // An unknown id returns null even though Invalid is loaded, and adds no child.
    EXPECT_EQ(library.createNode(scene, root, "tile_nowhere"), nullptr);
    EXPECT_TRUE(root->children.empty()) << "not even the placeholder";
    VQ::Scene::Node* node = library.createNode(scene, root, "m");
    ASSERT_NE(node, nullptr);
    // Only part a has "walk", so exactly one animation runs.
    library.runAnimation(scene, node, "m", "walk", true);
    scene.update(0.1);
    ASSERT_EQ(scene.getRunningAnimationCount(), 1u);
    // An unknown mesh id on the part stops its running animation, and nothing replaces it.
    library.runAnimation(scene, node->children[0], "tile_nowhere", "walk", true);
    scene.update(0.1);
    EXPECT_EQ(scene.getRunningAnimationCount(), 0u) << "the old animation stopped, none started";
    EXPECT_TRUE(problems.lines().empty()) << "the views say what stands in";
}

TEST_F(MeshNodeLibraryTest, AnEmptyIdKeepsAnEmptyNode)
{
    load(R"X(<Mesh Id="Invalid" Source="Invalid"/>)X");
    VQ::Scene::Scene scene;
    VQ::Scene::Node* root = scene.addRootNode();
    // An empty id gives a bare node under root, with no payload, no children and no log.
    VQ::Scene::Node* node = library.createNode(scene, root, "");
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->payload);
    EXPECT_TRUE(node->children.empty());
    EXPECT_TRUE(problems.lines().empty());
}

TEST_F(MeshNodeLibraryTest, ThePlaceholderIsBuiltInWhenTheListLacksIt)
{
    // The list has no Invalid, yet find returns the built-in magenta placeholder.
    load(R"X(<Mesh Id="m"/>)X");
    const Game::MeshNode* invalid = library.find("Invalid");
    ASSERT_NE(invalid, nullptr);
    ASSERT_TRUE(invalid->geometry);
    EXPECT_EQ(verticesOf(*invalid).vertices[0].colour, (VQ::Colour{1, 0, 1, 1}));
    VQ::Scene::Scene scene;
    VQ::Scene::Node* root = scene.addRootNode();
    VQ::Scene::Node* node = library.createNode(scene, root, Game::InvalidMeshId);
    ASSERT_NE(node, nullptr);
    // The node's payload is the placeholder's own geometry pointer.
    EXPECT_EQ(node->payload, invalid->geometry);
}

TEST_F(MeshNodeLibraryTest, RunAnimationStopsTheOldOneAndLoopsTheParts)
{
    // Parts a and b both have "spin", lasting 1 s and 0.5 s; c has none.
    load(R"X(<Mesh Id="m"><MeshNode Id="a">
              <Animation AnimName="spin"><KeyFrame Time="0" Translation="(0,0,0)"/>
                <KeyFrame Time="1" Translation="(0,0,1)"/></Animation>
              <MeshNode Id="b">
                <Animation AnimName="spin"><KeyFrame Time="0" Translation="(0,0,0)"/>
                  <KeyFrame Time="0.5" Translation="(1,0,0)"/></Animation>
              </MeshNode>
              <MeshNode Id="c"/>
            </MeshNode></Mesh>)X");
    VQ::Scene::Scene scene;
    VQ::Scene::Node* root = scene.addRootNode();
    VQ::Scene::Node* node = library.createNode(scene, root, "m");
    library.runAnimation(scene, node, "m", "spin", true);
    scene.update(0.0);
    // One running animation per animated part, so a and b give 2.
    EXPECT_EQ(scene.getRunningAnimationCount(), 2u);
    // 3 seconds of updates in total, past both lengths.
    for (int i = 0; i < 30; ++i) {
        scene.update(0.1);
    }
    EXPECT_EQ(scene.getRunningAnimationCount(), 2u) << "looping animations keep running";
    // Each part's own stop: the node's only (the parts keep theirs, as the
    // scene stops by node).
    library.runAnimation(scene, node->children[0], "m", "", false);
    // An empty animation name only stops the animation, so 2 becomes 1.
    scene.update(0.0);
    EXPECT_EQ(scene.getRunningAnimationCount(), 1u);
    // Unlooped, the animations end.
    library.runAnimation(scene, node->children[0]->children[0], "m", "", false);
    // b is stopped the same way, then "spin" runs unlooped from the top node. The 2-second update
    // passes both the 1 s and 0.5 s ends.
    library.runAnimation(scene, node, "m", "spin", false);
    scene.update(0.0);
    scene.update(2.0);
    scene.update(0.1);
    EXPECT_EQ(scene.getRunningAnimationCount(), 0u);
}

TEST_F(MeshNodeLibraryTest, AnArchiveGroupFoundBrokenIsReadFromTheOBJFileInstead)
{
    // A valid archive whose only group then gets a position index past the
    // vector pool.
    auto bytes = archiveBytes({{{"thing.obj", "b"}, triangle(0.0f, 1.0f)}});
    // Read back and edited in memory, then written again, so the library meets a group whose
    // vertex points past the vector pool.
    Game::MeshArchive parsed;
    {
        VQ::MemoryReader reader(bytes);
        ASSERT_TRUE(Game::readMeshArchive(parsed, reader));
    }
    Game::MeshArchive broken = parsed;
    // Vertex 0's position index is set to 200, beyond the few vectors that one triangle writes.
    broken.objects["thing.obj"]["b"].vertices[0].position = 200;
    VQ::MemoryWriter writer;
    Game::writeMeshArchive(broken, writer);
    auto document = parseXML(R"X(<Meshes><Mesh Id="b" Source="thing.obj" Geometry="b"/></Meshes>)X");
    VQ::MemoryReader archive(writer.getBytes());
    library.load(*document, &archive, objFiles({{"meshes/thing.obj", ThingObj}}));
    // The broken group is logged once, by name, before the OBJ copy is used.
    EXPECT_EQ(problems.count("'b'"), 1);
    const Game::MeshNode* b = library.find("b");
    ASSERT_TRUE(b && b->geometry);
    EXPECT_EQ(verticesOf(*b).getVertexCount(), 6u) << "the OBJ file's group";
}

// A folder of assets written by the test, for the file-level behaviour.
class MeshFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One folder per test: ctest runs the tests of this file at once.
        folder = std::string(VQ_TEST_BINARY_DIR) + "/mesh-files-test-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Cleared first, so files left by an earlier run cannot satisfy the checks.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/xml");
        std::filesystem::create_directories(folder + "/meshes");
        // Preferences point at a folder this test never fills, and assets point at the test's own
        // folder.
        VQ::preferencesFolder = VQ_TEST_BINARY_DIR "/no-preferences";
        VQ::assetsFolder = folder;
    }
    void write(const std::string& path, const std::string& text)
    {
        // Binary mode writes the text byte for byte.
        std::ofstream out(folder + "/" + path, std::ios::binary);
        out << text;
    }
    std::string folder;
};

TEST_F(MeshFilesTest, AMissingArchiveIsLoggedAndTheOBJSourcesAreRead)
{
    write("xml/meshes.xml", R"X(<Meshes><Mesh Id="b" Source="thing.obj" Geometry="b"/></Meshes>)X");
    write("meshes/thing.obj", ThingObj);
    MeshTest::LoggedProblems problems;
    Game::MeshNodeLibrary library;
    // load() with no arguments reads xml/meshes.xml and meshes/meshes.msh under the assets folder;
    // the archive is absent here.
    library.load();
    EXPECT_TRUE(library.isLoaded());
    EXPECT_EQ(problems.count("meshes/meshes.msh is missing"), 1);
    ASSERT_NE(library.find("b"), nullptr);
    EXPECT_TRUE(library.find("b")->geometry);
}

TEST_F(MeshFilesTest, AnArchiveOnDiskIsUsed)
{
    write("xml/meshes.xml", R"X(<Meshes><Mesh Id="a" Source="thing.obj" Geometry="a"/></Meshes>)X");
    // The archive's a starts at x 7, and no OBJ file is written, so x 7 can only come from the
    // archive.
    auto bytes = archiveBytes({{{"thing.obj", "a"}, triangle(7.0f, 1.0f)}});
    write("meshes/meshes.msh", std::string(bytes.begin(), bytes.end()));
    MeshTest::LoggedProblems problems;
    Game::MeshNodeLibrary library;
    library.load();
    // Nothing is logged, because the archive was found.
    EXPECT_TRUE(problems.lines().empty());
    ASSERT_TRUE(library.find("a")->geometry);
    EXPECT_EQ(verticesOf(*library.find("a")).vertices[0].position.x, 7.0f);
}

TEST_F(MeshFilesTest, AMissingMeshListIsFatalAndNamesTheFile)
{
    Game::MeshNodeLibrary library;
    // The folder holds no list, and loading ends the process with the file's path.
    EXPECT_DEATH(library.load(), "MeshNodeLibrary: Cannot read xml/meshes.xml");
}

TEST_F(MeshFilesTest, AMeshListWithoutMeshesIsFatal)
{
    // Mesh_ is not Mesh, so the list names no meshes and loading ends the process.
    write("xml/meshes.xml", "<Meshes><Mesh_ Id=\"x\"/></Meshes>");
    Game::MeshNodeLibrary library;
    EXPECT_DEATH(library.load(), "MeshNodeLibrary: xml/meshes.xml names no meshes");
}

} // namespace

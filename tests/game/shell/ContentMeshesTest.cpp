// Every mesh the game's content names resolves in the shipped mesh library,
// with every animation the content asks of it, and the library loads from
// the packed archive without a single complaint.
#include "MeshTestSupport.h"

#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "game/shell/MeshNodeLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

namespace {

// (mesh id, animation id or empty) pairs named by a data file.
using Uses = std::set<std::pair<std::string, std::string>>;

// Walks the tree depth-first and keeps searching under a node even after it matched. Each node
// carrying the mesh attribute adds one (mesh, AnimId) pair, so several states naming the same mesh
// and animation count once in the set.
void collect(const VQ::XMLNode& node, const std::string& meshAttribute, Uses& uses)
{
    if (const std::string* mesh = node.findAttribute(meshAttribute)) {
        uses.insert({*mesh, node.getStringAttribute("AnimId")});
    }
    for (const auto& child : node.children) {
        collect(*child, meshAttribute, uses);
    }
}

// A file that fails to load records a test failure but still returns an empty set, so callers'
// loops pass by doing nothing; their minimum-size checks are what catch it.
Uses usesOf(const std::string& file, const std::string& meshAttribute)
{
    auto document = VQ::XMLFile::load(file);
    EXPECT_TRUE(document) << file;
    Uses uses;
    if (document) {
        collect(*document, meshAttribute, uses);
    }
    return uses;
}

class ContentMeshesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pointing at the built assets must come before load, or the library reads from elsewhere.
        MeshTest::useBuiltAssets();
        library.load();
    }
    Game::MeshNodeLibrary library;
};

TEST_F(ContentMeshesTest, TheLibraryLoadsFromTheArchiveWithoutProblems)
{
    // Collects log lines only while it lives, so it sees just what the fresh load below logs, not
    // the fixture's own load.
    MeshTest::LoggedProblems problems;
    Game::MeshNodeLibrary fresh;
    fresh.load();
    EXPECT_TRUE(problems.lines().empty()) << problems.lines().front();
    // A missing group would have been logged above; and no part is an empty
    // leaf, which would draw nothing.
    std::function<void(const Game::MeshNode&, const std::string&)> check = [&](const Game::MeshNode& part,
                                                                               const std::string& mesh) {
        // Every part needs either geometry or children; a leaf with neither would draw nothing.
        EXPECT_TRUE(part.geometry || !part.children.empty()) << mesh << "/" << part.id;
        for (const Game::MeshNode& child : part.children) {
            check(child, mesh);
        }
    };
    for (const auto& [id, node] : fresh.getNodes()) {
        check(*node, id);
    }
}

TEST_F(ContentMeshesTest, EveryTileStateMeshAndAnimationResolves)
{
    const Uses uses = usesOf("xml/tiles.xml", "MeshId");
    // A floor on the count, so a wrong path or attribute name cannot pass with an empty or tiny
    // set.
    EXPECT_GE(uses.size(), 15u);
    for (const auto& [mesh, animation] : uses) {
        ASSERT_NE(library.find(mesh), nullptr) << mesh;
        EXPECT_TRUE(library.find(mesh)->geometry || !library.find(mesh)->children.empty()) << mesh;
        // A welded copy draws a whole tile in one call.
        const Game::MeshNode* weld = library.find(mesh + "_weld");
        ASSERT_NE(weld, nullptr) << mesh;
        EXPECT_TRUE(weld->geometry) << mesh;
        if (!animation.empty()) {
            EXPECT_TRUE(library.hasAnimation(mesh, animation)) << mesh << " " << animation;
        }
    }
    // Each of these animations must be asked for by at least one tile state, so removing one from
    // tiles.xml fails here.
    for (const char* animation : {"ripple", "blink", "dig", "open", "close"}) {
        bool found = false;
        for (const auto& use : uses) {
            found = found || use.second == animation;
        }
        EXPECT_TRUE(found) << "the tiles ask for " << animation;
    }
}

TEST_F(ContentMeshesTest, EveryPieceStateMeshAndAnimationResolves)
{
    const Uses uses = usesOf("xml/pieces.xml", "MeshId");
    std::set<std::string> animations;
    for (const auto& [mesh, animation] : uses) {
        ASSERT_NE(library.find(mesh), nullptr) << mesh;
        if (!animation.empty()) {
            animations.insert(animation);
            EXPECT_TRUE(library.hasAnimation(mesh, animation)) << mesh << " " << animation;
        }
        // The route picks pieces by these boxes.
        auto bounds = library.meshBounds(mesh);
        ASSERT_TRUE(bounds) << mesh;
        // A box with zero or negative height gives the route nothing to compare pieces by.
        EXPECT_GT(bounds->maximum.z, bounds->minimum.z) << mesh;
    }
    const std::set<std::string> expected = {"stand", "walk", "hop", "stumble", "fall", "hands_up", "shrug",
        "stagger", "jog", "jog_on_spot", "pedal", "wheels", "run", "spin"};
    // Exact equality: an animation added to or dropped from pieces.xml fails until this list
    // changes with it.
    EXPECT_EQ(animations, expected);
}

TEST_F(ContentMeshesTest, EveryCityTileMeshResolves)
{
    const Uses uses = usesOf("xml/stories.xml", "HexMesh");
    EXPECT_GE(uses.size(), 7u);
    for (const auto& [mesh, animation] : uses) {
        ASSERT_NE(library.find(mesh), nullptr) << mesh;
        // City tiles must carry geometry on their top node, not only in children.
        EXPECT_TRUE(library.find(mesh)->geometry) << mesh;
        EXPECT_NE(library.find(mesh + "_weld"), nullptr) << mesh;
    }
}

TEST_F(ContentMeshesTest, TheMarkersLoopTheirIdleAnimationAndThePlaceholderExists)
{
    for (const char* marker : {"Lock", "Checkmark"}) {
        ASSERT_NE(library.find(marker), nullptr) << marker;
        EXPECT_TRUE(library.hasAnimation(marker, "idle")) << marker;
    }
    const Game::MeshNode* invalid = library.find("Invalid");
    ASSERT_NE(invalid, nullptr);
    EXPECT_TRUE(invalid->geometry);
}

} // namespace

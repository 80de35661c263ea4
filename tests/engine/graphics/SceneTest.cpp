// The CPU side of the scene graph: transforms, bounds, culling, render-pass
// slots, the node pool and removals, without a GL context.
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/Shader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using VQ::Vec3;
using VQ::Scene::Node;

// Compares each component within the tolerance, so a failure names the axis.
void expectNear(Vec3 a, Vec3 b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Geometry buffers post their GL work; headless, the local queue keeps it
// and nothing ever runs it.
std::shared_ptr<VQ::GeometryBuffer> payload()
{
    auto buffer = std::make_shared<VQ::GeometryBuffer>();
    buffer->setGeometry(std::make_shared<VQ::Geometry<VQ::GeometryVertex_PNC>>());
    return buffer;
}

TEST(SceneNode, BoundsFromTheBox)
{
    // A box that is flat on one axis, or whose minimum lies above its maximum, gets no bounds and
    // zero radii. For the box -1..1 the local radius is sqrt(12), the length of its full diagonal
    // (2, 2, 2). A scale of (2, 1, 0.5) doubles the world radius, and an all-negative scale makes
    // it 0.
    const struct {
        Vec3 minimum, maximum, scale;
        bool hasBounds;
        float localRadius, worldRadius;
    } cases[] = {
        {{0, 0, 0}, {1, 1, 0}, {1, 1, 1}, false, 0, 0},
        {{-1, -1, -1}, {1, 1, 1}, {1, 1, 1}, true, std::sqrt(12.0f), std::sqrt(12.0f)},
        {{-1, -1, -1}, {1, 1, 1}, {2, 1, 0.5f}, true, std::sqrt(12.0f), 2 * std::sqrt(12.0f)},
        {{-1, -1, -1}, {1, 1, 1}, {-1, -2, -3}, true, std::sqrt(12.0f), 0},
        {{1, 1, 1}, {-1, -1, -1}, {1, 1, 1}, false, 0, 0},
    };
    for (const auto& c : cases) {
        Node node(nullptr, nullptr, c.minimum, c.maximum);
        node.scale = c.scale;
        // The identity parent and the forced flag make the node compute its world values whatever
        // its dirty state.
        node.updateTransforms(VQ::Mat4(), true);
        EXPECT_EQ(node.hasBounds, c.hasBounds);
        EXPECT_NEAR(node.localRadius, c.localRadius, 1e-4f);
        EXPECT_NEAR(node.worldRadius, c.worldRadius, 1e-4f);
    }
}

TEST(SceneNode, LocalMatrixOrderAndWorldBox)
{
    Node node(nullptr, nullptr, {0, 0, 0}, {2, 2, 2});
    node.position = {10, 0, 0};
    node.scale = {2, 2, 2};
    node.scalePivot = {1, 0, 0};
    // The point (1, 0, 0) is the scale pivot: it stays put before translation.
    const VQ::Mat4 local = node.getLocalMatrix();
    // Scaling by 2 about the pivot moves (2, 0, 0), which lies 1 from the pivot, to 1 + 2 = 3; the
    // position then adds 10.
    expectNear(local.transformPoint({1, 0, 0}), {11, 0, 0});
    expectNear(local.transformPoint({2, 0, 0}), {13, 0, 0});
    // The node rotation turns the opposite way from Quaternion::rotate.
    Node turned(nullptr, nullptr, {}, {});
    turned.rotation = VQ::Quaternion::fromAxisAngle({0, 0, 1}, VQ::PiD / 2);
    turned.rotationPivot = {1, 0, 0};
    // (2, 0, 0) lies 1 along +x from the pivot, and the quarter turn puts it 1 along -y, at (1,
    // -1, 0).
    expectNear(turned.getLocalMatrix().transformPoint({2, 0, 0}), {1, -1, 0});

    Node parent(nullptr, nullptr, {}, {});
    parent.position = {0, 5, 0};
    node.parent = &parent;
    parent.children.push_back(&node);
    // The centre (1, 1, 1) of the box 0..2 goes to (1, 2, 2) by the scale about the pivot, to (11,
    // 2, 2) by the position, and to (11, 7, 2) by the parent. The half extents are 1 x scale 2 =
    // 2.
    parent.updateTransforms(VQ::Mat4(), true);
    // World box: centre through the world matrix, half extents by the node's own scale.
    expectNear(node.worldCentre.xyz(), {11, 7, 2}, 1e-4f);
    expectNear(node.worldBoxMinimum, node.worldCentre.xyz() - Vec3 {2, 2, 2});
    expectNear(node.worldBoxMaximum, node.worldCentre.xyz() + Vec3 {2, 2, 2});
    EXPECT_FALSE(node.dirty);
    // Clean nodes are not recomputed unless the parent changed.
    node.position = {0, 0, 0};
    parent.updateTransforms(VQ::Mat4(), false);
    // The world x translation is 10 + pivot 1 - 2 x pivot 1 = 9, and y is the parent's 5.
    EXPECT_EQ(node.world.m[12], 9.0f) << "unchanged while not dirty";
    EXPECT_EQ(node.world.m[13], 5.0f);
    node.dirty = true;
    parent.updateTransforms(VQ::Mat4(), false);
    // With the position at 0, the x translation becomes 0 + 1 - 2 = -1.
    EXPECT_EQ(node.world.m[12], -1.0f);
}

VQ::Frustum frustumLookingDownZ()
{
    // Eye at the origin looking along -z, 90 degrees, square screen.
    const VQ::Mat4 projection = VQ::Mat4::frustum(-1, 1, -1, 1, 1, 100);
    // A near plane at 1 with half-width 1 gives a 90-degree view; the far plane is at 100.
    return VQ::Frustum(projection, {0, 0, 0}, {0, 0, -1}, 100, 100, 90);
}

TEST(SceneNode, CullingAgainstTheFrustum)
{
    const VQ::Frustum f = frustumLookingDownZ();
    // Unit cubes sit at each position. At depth 10 the view reaches 10 units to either side, so x
    // = -60 is out. A cube centred at -10.5 still reaches x = -10 and so straddles the edge.
    const struct {
        const char* name;
        Vec3 position;
        bool outside;
    } cases[] = {
        {"ahead", {0, 0, -10}, false},
        {"behind", {0, 0, 20}, true},
        {"far left", {-60, 0, -10}, true},
        {"beyond far", {0, 0, -300}, true},
        {"straddling the side", {-10.5f, 0, -10}, false},
    };
    for (const auto& c : cases) {
        Node node(nullptr, nullptr, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
        node.position = c.position;
        node.updateTransforms(VQ::Mat4(), true);
        EXPECT_EQ(node.isOutside(f), c.outside) << c.name;
    }
    // A flat box gives the node no bounds.
    Node noBounds(nullptr, nullptr, {0, 0, 0}, {1, 1, 0});
    noBounds.position = {0, 0, 50};
    noBounds.updateTransforms(VQ::Mat4(), true);
    EXPECT_FALSE(noBounds.isOutside(f)) << "no bounds: never culled";
}

TEST(SceneNode, ACulledParentCullsItsChildrenAndHideCoversTheSubtree)
{
    Node parent(nullptr, nullptr, {-1, -1, -1}, {1, 1, 1});
    // The child's constructor gets the parent, but the parent's child list is filled in by hand.
    Node child(&parent, nullptr, {-1, -1, -1}, {1, 1, 1});
    parent.children.push_back(&child);
    parent.position = {0, 0, 50}; // behind the eye
    // The child's world z is 50 - 60 = -10, in front of the eye.
    child.position = {0, 0, -60}; // in view on its own
    parent.updateTransforms(VQ::Mat4(), true);
    const VQ::Frustum f = frustumLookingDownZ();
    EXPECT_FALSE(child.isOutside(f));
    parent.culled = parent.isOutside(f);
    // A culled parent passes true, which culls the child even though its own bounds are in view.
    child.cull(f, parent.culled);
    EXPECT_TRUE(parent.culled);
    EXPECT_TRUE(child.culled);
    parent.hide();
    EXPECT_TRUE(child.hidden);
    parent.show();
    EXPECT_FALSE(child.hidden);
    // Setting a texture under a name already present replaces that entry instead of adding one.
    parent.setTexture(nullptr, "texture");
    parent.setTexture(nullptr, "texture");
    parent.setTexture(nullptr, "other");
    EXPECT_EQ(parent.textures.size(), 2u);
    // The child is now listed twice, and one removeChild takes out both entries.
    parent.children.push_back(&child);
    parent.removeChild(&child);
    EXPECT_TRUE(parent.children.empty());
}

TEST(Scene, RenderPassSlots)
{
    VQ::Scene::Scene scene;
    auto defaultShader = std::make_shared<VQ::Shader>("a", "b");
    auto first = std::make_shared<VQ::Shader>("c", "d");
    auto second = std::make_shared<VQ::Shader>("e", "f");
    defaultShader->bindAttribute("p", 0);
    first->bindAttribute("p", 0);
    first->bindAttribute("n", 2);
    // Pass 1 gets defaultShader as its default shader.
    scene.addRenderPass(1, defaultShader, 7);
    Node* root = scene.addRootNode();
    // Each pair is a pass and a shader. The default shader and a null shader both get index 0,
    // each new shader gets the next index, and a repeated shader reuses its index. The pair for
    // pass 9 is dropped.
    Node* node = scene.addNode(root, payload(), {-1, -1, -1}, {1, 1, 1},
        {{1, defaultShader}, {1, nullptr}, {1, first}, {1, second}, {1, first}, {9, first}});
    ASSERT_EQ(node->renderEntries.size(), 5u) << "pass 9 does not exist";
    const uint32_t expected[] = {0, 0, 1, 2, 1};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(node->renderEntries[i].shaderIndex, expected[i]) << i;
    }
    // Each entry's attribute list follows the attributes bound on its shader: one on
    // defaultShader, two on first.
    EXPECT_EQ(node->renderEntries[0].attributes.size(), 1u);
    EXPECT_EQ(node->renderEntries[2].attributes.size(), 2u);
    EXPECT_EQ(node->renderEntries[0].stride, 40u);
    Node* group = scene.addNode(root, nullptr, {}, {}, {{1, first}});
    EXPECT_TRUE(group->renderEntries.empty()) << "no payload: no entries";
}

TEST(NodePool, BlocksOfOneHundredAndTwentyEightAndReuse)
{
    // The node pool is shared by the whole process, so the test measures its counts instead of
    // assuming them.
    VQ::TypedMemoryPool& pool = VQ::TypedMemoryPool::nodes();
    VQ::Scene::Scene scene;
    const size_t blocks = pool.getBlockCount();
    const size_t free = pool.getFreeCount();
    std::vector<Node*> nodes;
    // Adds nodes until exactly one free slot is left.
    for (size_t i = 0; i + 1 < free; ++i) {
        nodes.push_back(scene.addRootNode());
    }
    EXPECT_EQ(pool.getBlockCount(), blocks) << "one free slot left";
    // Taking the last free slot makes the pool add a block, leaving all 128 slots of the new block
    // free.
    nodes.push_back(scene.addRootNode()); // takes the last free slot
    EXPECT_EQ(pool.getBlockCount(), blocks + 1);
    EXPECT_EQ(pool.getFreeCount(), 128u);
    Node* released = nodes[5];
    scene.removeNode(released);
    Node* again = scene.addRootNode();
    // A released slot is handed out again before any fresh one.
    EXPECT_EQ(again, released) << "the released slot is handed out next";
    EXPECT_TRUE(scene.isAlive(again));
}

TEST(Scene, RemovingTwiceOrAnimatingARemovedNodeFreesNothingTwice)
{
    VQ::Scene::Scene scene;
    Node* root = scene.addRootNode();
    Node* a = scene.addNode(root, nullptr, {}, {}, {});
    Node* b = scene.addNode(a, nullptr, {}, {}, {});
    const size_t free = VQ::TypedMemoryPool::nodes().getFreeCount();
    // The animation's start is queued and applied in the next update.
    scene.runAnimation(b, new VQ::Scene::MoveTo({1, 1, 1}, 1.0));
    // Removing a also removes its child b, which returns two slots to the pool.
    scene.removeNode(a);
    scene.removeNode(a); // logged and ignored
    scene.removeNode(b); // a descendant, already gone
    EXPECT_EQ(VQ::TypedMemoryPool::nodes().getFreeCount(), free + 2);
    // The slot is reused by a new node before the start command is applied.
    Node* reused = scene.addNode(root, nullptr, {}, {}, {});
    scene.update(0.1);
    EXPECT_EQ(scene.getRunningAnimationCount(), 0u) << "the start on a removed node is dropped";
    // The position staying at the origin shows the queued MoveTo was not applied to the new node.
    EXPECT_EQ(reused->position, (Vec3 {0, 0, 0}));

    // Two Remove animations on one node in the same update remove it once.
    Node* c = scene.addNode(root, nullptr, {}, {}, {});
    scene.runAnimation(c, new VQ::Scene::Remove());
    scene.runAnimation(c, new VQ::Scene::Remove());
    // Both Remove animations finish in this update, yet the node is removed only once.
    scene.update(0.1);
    EXPECT_FALSE(scene.isAlive(c));
    scene.update(0.1);
    EXPECT_EQ(scene.getRunningAnimationCount(), 0u);
    // Only the reused node remains under root, since a and c have been removed.
    EXPECT_EQ(root->children.size(), 1u);
}

TEST(NodePoolDeathTest, ReleasingAFreeSlotIsFatal)
{
    // Releasing the same slot a second time exits with code 1 and exactly this message.
    EXPECT_EXIT(
        {
            VQ::TypedMemoryPool& pool = VQ::TypedMemoryPool::nodes();
            Node* node = new (pool.allocate()) Node(nullptr, nullptr, {}, {});
            pool.release(node);
            pool.release(node);
        },
        ::testing::ExitedWithCode(1), "^TypedMemoryPool: Attempted double delete\\.\n$");
}

TEST(Scene, AnimationsOfARemovedNodeStopAtTheNextUpdate)
{
    VQ::Scene::Scene scene;
    Node* root = scene.addRootNode();
    Node* n = scene.addNode(root, nullptr, {}, {}, {});
    scene.runAnimation(n, new VQ::Scene::MoveTo({5, 0, 0}, 10.0));
    scene.update(1.0);
    EXPECT_EQ(scene.getRunningAnimationCount(), 1u);
    // After 1 s of 10, the move has covered a tenth of its 5 units.
    EXPECT_NEAR(n->position.x, 0.5f, 1e-6f);
    scene.removeNode(n);
    scene.update(1.0);
    // By the next update, the animation of the removed node is gone.
    EXPECT_EQ(scene.getRunningAnimationCount(), 0u);

    // A Remove at the end of a sequence takes the node away in the update
    // in which it finishes.
    Node* m = scene.addNode(root, nullptr, {}, {}, {});
    auto* seq = new VQ::Scene::Sequence();
    seq->add(new VQ::Scene::Delay(0.5));
    seq->add(new VQ::Scene::Remove());
    scene.runAnimation(m, seq);
    scene.update(0.4);
    EXPECT_TRUE(scene.isAlive(m));
    scene.update(0.2); // the delay ends after 0.1 s; the Remove gets the rest
    EXPECT_FALSE(scene.isAlive(m));
    scene.update(0.1);
    // The finished sequence is dropped in the following update.
    EXPECT_EQ(scene.getRunningAnimationCount(), 0u);
}

} // namespace

// The scene graph of a 3-D view: trees of pooled nodes with transforms,
// geometry, textures and bounds, registered in numbered render passes, plus
// the node animations the scene runs. Draw thread only; nothing here locks.
#pragma once

#include "engine/graphics/GeometryVertex.h"
#include "engine/core/Maths.h"
#include "engine/core/Queries.h"
#include "engine/graphics/SceneAnimation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace VQ {

class BaseTexture;
class GeometryBuffer;
class GLBuffers;
class Shader;

namespace Scene {

class Node;

// One registration of a node in a pass: everything its draw needs.
struct RenderEntry {
    uint32_t passId = 0;
    uint32_t shaderIndex = 0;
    std::shared_ptr<GLBuffers> buffers;
    uint32_t primitiveMode = 4;
    uint32_t stride = 0;
    std::vector<VertexAttribute> attributes;
};

// Pass flags: bit 0 skip culled nodes, bit 1 bind the nodes' textures.
namespace PassFlags {
constexpr uint32_t SkipCulled = 1;
constexpr uint32_t BindTextures = 2;
} // namespace PassFlags

struct RenderPass {
    uint32_t id = 0;
    std::shared_ptr<Shader> defaultShader;
    uint32_t flags = 0;
    std::vector<std::pair<uint32_t, std::shared_ptr<Shader>>> extraSlots;
    uint32_t nextShaderIndex = 1;
};

struct AnimationCommand {
    uint32_t op = 0; // 0 start, 1 stop
    Animation* animation = nullptr;
    Node* node = nullptr;
    uint64_t serial = 0; // the node's serial when the command was made
};

class Node {
public:
    Node(Node* parent, std::shared_ptr<GeometryBuffer> payload, Vec3 boxMinimum, Vec3 boxMaximum);

    Mat4 getLocalMatrix() const;
    void updateTransforms(const Mat4& parentWorld, bool parentChanged);
    void updateWorldBounds();
    void cull(const Frustum& frustum, bool parentCulled);
    bool isOutside(const Frustum& frustum) const;
    void drawPass(uint32_t passId, uint32_t shaderIndex, uint32_t flags, const std::shared_ptr<Shader>& shader);
    // Set / clear hidden on the node and its whole subtree.
    void hide();
    void show();
    // Replaces the texture of that sampler name, or appends it.
    void setTexture(std::shared_ptr<BaseTexture> texture, const std::string& name);
    // Erases every occurrence of the pointer.
    void removeChild(Node* child);

    Vec3 position;
    Quaternion rotation;
    Vec3 rotationPivot;
    Vec3 scale {1.0f, 1.0f, 1.0f};
    Vec3 scalePivot;
    bool dirty = true;
    Node* parent = nullptr;
    std::vector<Node*> children;
    std::vector<RenderEntry> renderEntries;
    Mat4 world;
    bool culled = true;
    bool hasBounds = false;
    Vec4 localCentre {0.0f, 0.0f, 0.0f, 1.0f};
    Vec4 worldCentre;
    float localRadius = 0.0f;
    float worldRadius = 0.0f;
    Vec3 extents;
    Vec3 worldBoxMinimum;
    Vec3 worldBoxMaximum;
    std::shared_ptr<GeometryBuffer> payload;
    std::vector<std::pair<std::shared_ptr<BaseTexture>, std::string>> textures;
    bool hidden = false;
    int32_t id = 2147483647;
    // Unique per node made in this process; tells a live node from a reused slot.
    uint64_t serial = 0;
};

class Scene {
public:
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    void addRenderPass(uint32_t id, std::shared_ptr<Shader> defaultShader, uint32_t flags);
    Node* addRootNode();
    // The parent must be a live node of this scene (null is fatal).
    Node* addNode(Node* parent, std::shared_ptr<GeometryBuffer> payload, Vec3 boxMinimum, Vec3 boxMaximum,
        const std::vector<std::pair<uint32_t, std::shared_ptr<Shader>>>& passes);
    void addToRenderPass(Node* node, uint32_t passId, std::shared_ptr<Shader> shader);
    // Detaches and releases the subtree. A node that is no longer alive (a
    // second removal) is logged and ignored.
    void removeNode(Node* node);
    // Takes ownership; starts at the next update (not at all when the node is
    // gone by then).
    void runAnimation(Node* node, Animation* animation);
    void stopAnimations(Node* node);
    void update(double dt);
    void drawPass(uint32_t passId);

    bool isAlive(const Node* node) const;
    const std::vector<Node*>& getRoots() const { return roots; }
    const std::vector<std::unique_ptr<RenderPass>>& getRenderPasses() const { return passes; }
    size_t getRunningAnimationCount() const { return running.size(); }
    size_t getLiveNodeCount() const { return live.size(); }

private:
    Node* makeNode(Node* parent, std::shared_ptr<GeometryBuffer> payload, Vec3 boxMinimum, Vec3 boxMaximum);
    void releaseNode(Node* node, bool queueStops);

    std::vector<Animation*> running;
    std::vector<AnimationCommand> commands;
    std::vector<std::unique_ptr<RenderPass>> passes;
    std::vector<Node*> roots;
    std::unordered_map<const Node*, uint64_t> live; // node -> serial, for every live node of this scene
};

} // namespace Scene

// The process-wide pool of node slots: blocks of 128, never returned before
// exit; allocation and release are pointer swaps. Draw thread only.
class TypedMemoryPool {
public:
    static constexpr size_t BlockSlots = 128;

    // A free slot's storage, zeroed (the caller constructs the node).
    void* allocate();
    // Destroys the node and returns its slot; a slot already free is fatal
    // "TypedMemoryPool: Attempted double delete.".
    void release(Scene::Node* node);

    size_t getBlockCount() const { return blocks.size(); }
    size_t getFreeCount() const;

    static TypedMemoryPool& nodes();

private:
    struct Slot {
        alignas(Scene::Node) unsigned char storage[sizeof(Scene::Node)];
        Slot* next;
        bool inUse;
    };
    void addBlock();

    std::vector<std::unique_ptr<Slot[]>> blocks;
    Slot* head = nullptr;
};

} // namespace VQ

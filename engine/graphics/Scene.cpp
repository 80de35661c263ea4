// The scene graph: node pool, transforms, bounds, culling, render passes,
// drawing and the animation commands.
#include "engine/graphics/Scene.h"

#include "engine/core/Log.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VQ {

// ---- pool ----

TypedMemoryPool& TypedMemoryPool::nodes()
{
    // Built on first call with one block already linked, so the free list is not empty before the
    // first allocate. Being a function-local static, it is one pool shared by every Scene in the
    // process.
    static TypedMemoryPool pool = [] {
        TypedMemoryPool p;
        p.addBlock();
        return p;
    }();
    return pool;
}

// Makes BlockSlots slots chained as a free list, slot i pointing to i + 1 and the last to null.
// Ownership moves into blocks, so slot addresses stay fixed for the pool's life. When head already
// exists, the new chain is hung off head->next; allocate calls this only when head->next is null,
// so no free slot is cut off.
void TypedMemoryPool::addBlock()
{
    std::unique_ptr<Slot[]> block(new Slot[BlockSlots]);
    for (size_t i = 0; i < BlockSlots; ++i) {
        block[i].next = i + 1 < BlockSlots ? &block[i + 1] : nullptr;
        block[i].inUse = false;
    }
    Slot* first = &block[0];
    blocks.push_back(std::move(block));
    if (head == nullptr) {
        head = first;
    } else {
        head->next = first;
    }
}

void* TypedMemoryPool::allocate()
{
    // Growing while one slot is still free keeps head non-null after the pop below. With 128
    // slots, the 128th allocation from a block adds the next block and still returns the first
    // block's last slot.
    if (head == nullptr || head->next == nullptr) {
        addBlock(); // the last free slot: a new block goes behind it
    }
    Slot* slot = head;
    head = slot->next;
    slot->next = nullptr;
    slot->inUse = true;
    // Zeroed bytes mean any field the Node constructor leaves alone starts at zero rather than
    // holding a previous node's data.
    std::memset(slot->storage, 0, sizeof slot->storage);
    return slot->storage;
}

void TypedMemoryPool::release(Scene::Node* node)
{
    // Recovers the slot from the node address by subtracting the storage offset. This holds only
    // for pointers that allocate handed out.
    Slot* slot = reinterpret_cast<Slot*>(reinterpret_cast<unsigned char*>(node) - offsetof(Slot, storage));
    // inUse is checked before the destructor runs, so a second release stops before touching the
    // node again.
    if (!slot->inUse) {
        fatalError("TypedMemoryPool: Attempted double delete.");
    }
    node->~Node();
    slot->inUse = false;
    slot->next = head;
    head = slot;
}

// Walks the whole free chain, so the cost grows with the number of free slots.
size_t TypedMemoryPool::getFreeCount() const
{
    size_t n = 0;
    for (const Slot* s = head; s != nullptr; s = s->next) {
        ++n;
    }
    return n;
}

namespace Scene {

namespace {
// Shared by all scenes. Counting starts at 1, so serial 0, which runAnimation records for a null
// node, never matches a live node.
uint64_t nextSerial = 1;
} // namespace

// ---- node ----

Node::Node(Node* p, std::shared_ptr<GeometryBuffer> load, Vec3 m, Vec3 M) : parent(p), payload(std::move(load))
{
    serial = nextSerial++;
    // Bounds exist only when the box is non-empty on every axis, so the {} {} box of addRootNode
    // gives hasBounds false. Example: min (0,0,0) and max (2,2,1) give centre (1,1,0.5,1), extents
    // (2,2,1) and localRadius 3, the length of the full diagonal.
    if (m.x < M.x && m.y < M.y && m.z < M.z) {
        hasBounds = true;
        const Vec3 c = m + (M - m) * 0.5f;
        localCentre = {c.x, c.y, c.z, 1.0f};
        extents = M - m;
        localRadius = extents.length();
    }
}

Mat4 Node::getLocalMatrix() const
{
    // Read right to left on a point: scale about scalePivot, rotate about rotationPivot, then move
    // by position.
    return Mat4::translation(position) * Mat4::translation(rotationPivot) * rotation.nodeRotationMatrix() *
           Mat4::translation(-rotationPivot) * Mat4::translation(scalePivot) * Mat4::scaling(scale) *
           Mat4::translation(-scalePivot);
}

void Node::updateTransforms(const Mat4& parentWorld, bool parentChanged)
{
    bool changed = false;
    // The world matrix is rebuilt when the node is dirty or its parent was rebuilt in this walk.
    // Passing changed down makes every descendant of a changed node rebuild, even when it is not
    // dirty itself.
    if (dirty || parentChanged) {
        world = parentWorld * getLocalMatrix();
        dirty = false;
        changed = true;
        updateWorldBounds();
    }
    for (Node* child : children) {
        child->updateTransforms(world, changed);
    }
    // Invalid textures are prepared on every walk, whether or not the transform changed.
    for (auto& t : textures) {
        if (t.first && t.first->isInvalid()) {
            t.first->prepare();
        }
    }
}

void Node::updateWorldBounds()
{
    if (!hasBounds) {
        return;
    }
    worldCentre = world * localCentre;
    // The radius scales by the largest component of the node's scale, floored at zero. A scale
    // with no positive component gives radius 0, which isOutside reports as outside.
    worldRadius = localRadius * std::max({0.0f, scale.x, scale.y, scale.z});
    // The box is centred on the perspective-divided centre. It stays axis-aligned, with half sizes
    // equal to the extents times the node's scale, so rotation does not change its shape.
    Vec4 p = world * localCentre;
    if (p.w != 1.0f) {
        p = {p.x / p.w, p.y / p.w, p.z / p.w, 1.0f};
    }
    const Vec3 h = Vec3 {extents.x * scale.x, extents.y * scale.y, extents.z * scale.z} * 0.5f;
    worldBoxMinimum = p.xyz() - h;
    worldBoxMaximum = p.xyz() + h;
}

void Node::cull(const Frustum& frustum, bool parentCulled)
{
    // A culled parent marks its whole subtree culled without testing it.
    culled = parentCulled ? true : isOutside(frustum);
    for (Node* child : children) {
        child->cull(frustum, culled);
    }
}

// Runs tests from cheapest to costliest and returns outside at the first failure: the frustum's
// bounding sphere, a cone around the view, the sphere against the planes, then the box corners.
// The comparisons are negated so that a NaN value counts as outside. Nodes without bounds are
// never outside.
bool Node::isOutside(const Frustum& f) const
{
    if (!hasBounds) {
        return false;
    }
    const float r = worldRadius;
    if (r <= 0.0f) {
        return true;
    }
    const Vec3 c = worldCentre.xyz();
    const Vec3 toCentre = f.sphereCentre - c;
    if (!(r * r + f.sphereExtent > toCentre.dot(toCentre))) {
        return true;
    }
    // The apex is pulled back along the axis by r over the sine of the half angle, so a sphere
    // touching the cone still has its centre inside the widened cone. An e at or below zero puts
    // the centre behind that apex.
    const float k = r * f.coneInvSin;
    const Vec3 apex = f.coneApex - f.coneAxis * k;
    const Vec3 v = c - apex;
    const float e = v.dot(f.coneAxis);
    if (!(e > 0.0f)) {
        return true;
    }
    if (!(e * e >= v.dot(v) * f.coneCos2)) {
        return true;
    }
    // A sphere wholly behind any plane (s < -r) is outside. The loop stops at the first plane the
    // sphere straddles, so the planes after it get only the box test.
    for (const Vec4& p : f.planes) {
        const float s = p.x * c.x + p.y * c.y + p.z * c.z + p.w;
        if (s < -r) {
            return true;
        }
        if (std::fabs(s) < r) {
            break;
        }
    }
    // Any plane with all eight box corners on or behind it culls the node; the inner loop stops at
    // the first corner in front. Bits 0, 1 and 2 of i choose the maximum or minimum of x, y and z.
    for (const Vec4& p : f.planes) {
        bool allOutside = true;
        for (int i = 0; i < 8 && allOutside; ++i) {
            const Vec3 corner {(i & 1) ? worldBoxMaximum.x : worldBoxMinimum.x,
                (i & 2) ? worldBoxMaximum.y : worldBoxMinimum.y, (i & 4) ? worldBoxMaximum.z : worldBoxMinimum.z};
            allOutside = p.x * corner.x + p.y * corner.y + p.z * corner.z + p.w <= 0.0f;
        }
        if (allOutside) {
            return true;
        }
    }
    return false;
}

void Node::drawPass(uint32_t passId, uint32_t shaderIndex, uint32_t flags, const std::shared_ptr<Shader>& shader)
{
    // Returning before the children means a hidden node skips its whole subtree. A culled node
    // does the same when the pass has SkipCulled.
    if (hidden || ((flags & PassFlags::SkipCulled) && culled)) {
        return;
    }
    // A node without valid buffers draws nothing itself, but its children are still drawn.
    if (payload && payload->getBuffers()->isValid()) {
        for (const RenderEntry& entry : renderEntries) {
            // Only entries for this pass and this shader slot draw. Because Scene::drawPass visits
            // each slot once, each entry is drawn once.
            if (entry.passId != passId || entry.shaderIndex != shaderIndex) {
                continue;
            }
            shader->setMat4(UniformRole::World, world);
            if (flags & PassFlags::BindTextures) {
                for (const auto& t : textures) {
                    // A null texture, or one with id 0, does not set its sampler.
                    if (t.first && t.first->getTextureId() != 0) {
                        shader->setTextureByName(t.second, t.first->getTextureId());
                    }
                }
            }
            gl::glBindBuffer(GL_ARRAY_BUFFER, entry.buffers->getVertexBuffer());
            gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, entry.buffers->getIndexBuffer());
            for (const VertexAttribute& a : entry.attributes) {
                // The offset is the attribute's byte offset into the vertex buffer bound just
                // above, passed in GL's pointer argument.
                gl::glVertexAttribPointer(a.index, static_cast<GLint>(a.componentCount), a.type, GL_FALSE,
                    static_cast<GLsizei>(entry.stride), reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset)));
            }
            // An entry with no indices binds and unbinds its buffers but draws nothing.
            if (entry.buffers->getIndexCount() != 0) {
                glDrawElements(entry.primitiveMode, static_cast<GLsizei>(entry.buffers->getIndexCount()),
                    entry.buffers->getIndexType(), nullptr);
            }
            gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
            gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
    }
    for (Node* child : children) {
        child->drawPass(passId, shaderIndex, flags, shader);
    }
}

void Node::hide()
{
    hidden = true;
    for (Node* child : children) {
        child->hide();
    }
}

void Node::show()
{
    hidden = false;
    for (Node* child : children) {
        child->show();
    }
}

void Node::setTexture(std::shared_ptr<BaseTexture> texture, const std::string& name)
{
    // Only the first entry with that sampler name is replaced.
    for (auto& t : textures) {
        if (t.second == name) {
            t.first = std::move(texture);
            return;
        }
    }
    textures.emplace_back(std::move(texture), name);
}

void Node::removeChild(Node* child)
{
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

// ---- scene ----

Scene::~Scene()
{
    // Running animations, and those held by pending start commands, are owned here; stop commands
    // carry none. Roots are copied and cleared, then released with queueStops false, because no
    // later update will run the stop commands.
    for (Animation* a : running) {
        delete a;
    }
    for (const AnimationCommand& c : commands) {
        if (c.op == 0) {
            delete c.animation;
        }
    }
    passes.clear();
    const std::vector<Node*> rootsCopy = roots;
    roots.clear();
    for (Node* root : rootsCopy) {
        if (isAlive(root)) {
            releaseNode(root, false);
        }
    }
}

void Scene::addRenderPass(uint32_t id, std::shared_ptr<Shader> defaultShader, uint32_t flags)
{
    // Passes with the same id may coexist; every lookup by id takes the first one.
    auto pass = std::make_unique<RenderPass>();
    pass->id = id;
    pass->defaultShader = std::move(defaultShader);
    pass->flags = flags;
    passes.push_back(std::move(pass));
}

Node* Scene::makeNode(Node* parent, std::shared_ptr<GeometryBuffer> payload, Vec3 m, Vec3 M)
{
    void* storage = TypedMemoryPool::nodes().allocate();
    Node* node = new (storage) Node(parent, std::move(payload), m, M);
    // The serial stored here is what isAlive and update compare against.
    live[node] = node->serial;
    return node;
}

Node* Scene::addRootNode()
{
    // No payload and an empty box, so isOutside never culls the root itself; its children are
    // still tested.
    Node* node = makeNode(nullptr, nullptr, {}, {});
    roots.push_back(node);
    return node;
}

Node* Scene::addNode(Node* parent, std::shared_ptr<GeometryBuffer> payload, Vec3 m, Vec3 M,
    const std::vector<std::pair<uint32_t, std::shared_ptr<Shader>>>& passList)
{
    if (parent == nullptr) {
        fatalError("Scene: addNode needs a parent node.");
    }
    // Read before the move, which leaves payload empty.
    const bool hasPayload = payload != nullptr;
    Node* node = makeNode(parent, std::move(payload), m, M);
    if (hasPayload) {
        for (const auto& [passId, shader] : passList) {
            addToRenderPass(node, passId, shader);
        }
    }
    parent->children.push_back(node);
    return node;
}

void Scene::addToRenderPass(Node* node, uint32_t passId, std::shared_ptr<Shader> shader)
{
    RenderPass* pass = nullptr;
    for (auto& p : passes) {
        if (p->id == passId) {
            pass = p.get();
            break;
        }
    }
    // An unknown pass, a null node or a node without a payload adds nothing and reports nothing.
    if (pass == nullptr || node == nullptr || !node->payload) {
        return;
    }
    // Slot 0 is the pass's default shader. It is also used when no shader is given and the pass
    // has no default. Any other shader gets a slot index, reused by pointer equality. Example:
    // default A, then B gets 1, C gets 2, and a second B reuses 1.
    uint32_t index = 0;
    if (!shader) {
        shader = pass->defaultShader;
    }
    if (shader && shader != pass->defaultShader) {
        bool found = false;
        for (const auto& slot : pass->extraSlots) {
            if (slot.second == shader) {
                index = slot.first;
                found = true;
                break;
            }
        }
        if (!found) {
            index = pass->nextShaderIndex++;
            pass->extraSlots.emplace_back(index, shader);
        }
    }
    RenderEntry entry;
    entry.passId = passId;
    entry.shaderIndex = index;
    entry.buffers = node->payload->getBuffers();
    entry.primitiveMode = node->payload->primitiveMode;
    entry.stride = static_cast<uint32_t>(node->payload->getVertexSize());
    if (const auto& geometry = node->payload->getGeometry(); geometry && shader) {
        // Bit i of the mask keeps layout[i]; mask 0b101 keeps entries 0 and 2. Without geometry or
        // a shader, the entry has no attributes.
        const uint32_t mask = GeometryBuffer::attributeMask(*geometry, *shader);
        const VertexLayout& layout = geometry->getVertexLayout();
        for (size_t i = 0; i < layout.size(); ++i) {
            if (mask & (1u << i)) {
                entry.attributes.push_back(layout[i]);
            }
        }
    }
    node->renderEntries.push_back(std::move(entry));
}

bool Scene::isAlive(const Node* node) const
{
    // A pointer missing from the map is not alive. One that is present must also carry the serial
    // stored for it.
    auto found = live.find(node);
    return found != live.end() && found->second == node->serial;
}

void Scene::removeNode(Node* node)
{
    if (node == nullptr || !isAlive(node)) {
        logMessage(LogProblem, "Scene: Ignoring the removal of a node that is no longer in the scene.");
        return;
    }
    // The node is detached from its parent's children, or from roots if it is a root, before its
    // subtree is released.
    if (node->parent != nullptr) {
        node->parent->removeChild(node);
    } else {
        roots.erase(std::remove(roots.begin(), roots.end(), node), roots.end());
    }
    releaseNode(node, true);
}

void Scene::releaseNode(Node* node, bool queueStops)
{
    // Releases post-order over a copy of the child list. Each released node queues its own stop
    // command when queueStops is set, then leaves live and goes back to the pool.
    const std::vector<Node*> children = node->children;
    for (Node* child : children) {
        releaseNode(child, queueStops);
    }
    if (queueStops) {
        stopAnimations(node);
    }
    live.erase(node);
    TypedMemoryPool::nodes().release(node);
}

void Scene::runAnimation(Node* node, Animation* animation)
{
    // The serial snapshot lets update refuse the start if the node has been removed by then.
    commands.push_back({0, animation, node, node != nullptr ? node->serial : 0});
}

void Scene::stopAnimations(Node* node)
{
    // A stop holds only the pointer. Commands run in order, so a start then a stop in the same
    // batch deletes the animation, while a stop then a start leaves it running.
    commands.push_back({1, nullptr, node, 0});
}

void Scene::update(double dt)
{
    std::vector<AnimationCommand> now;
    // Swapping out first means commands queued during this update, such as the stops from
    // removeNode below, wait for the next update.
    now.swap(commands);
    for (const AnimationCommand& c : now) {
        if (c.op == 0) {
            // A node removed since the command was made (its slot possibly
            // reused) gets no animation.
            auto found = live.find(c.node);
            if (c.animation == nullptr || found == live.end() || found->second != c.serial) {
                delete c.animation;
                continue;
            }
            running.push_back(c.animation);
            c.animation->start(c.node);
        } else {
            // Deletes every running animation whose target is this node.
            auto keep = std::remove_if(running.begin(), running.end(), [&](Animation* a) {
                if (a->getTarget() == c.node) {
                    delete a;
                    return true;
                }
                return false;
            });
            running.erase(keep, running.end());
            delete c.animation;
        }
    }

    std::vector<Node*> removals;
    std::vector<Animation*> kept;
    kept.reserve(running.size());
    // Ticks every running animation once. An animation that does not remove its target is deleted
    // when finished.
    for (Animation* a : running) {
        a->update(dt);
        if (!a->removesTarget()) {
            if (a->isFinished()) {
                delete a;
            } else {
                kept.push_back(a);
            }
        } else {
            // An animation that removes its target is kept and its target is queued for removal.
            // The stop command that removeNode then queues for that node deletes the animation at
            // the next update.
            if (a->getTarget() != nullptr) {
                removals.push_back(a->getTarget());
            }
            kept.push_back(a);
        }
    }
    running.swap(kept);
    for (Node* node : removals) {
        // Two animations may remove the same node, or a node inside a subtree
        // already removed: only live nodes are removed.
        if (isAlive(node)) {
            removeNode(node);
        }
    }
}

void Scene::drawPass(uint32_t passId)
{
    RenderPass* pass = nullptr;
    for (auto& p : passes) {
        if (p->id == passId) {
            pass = p.get();
            break;
        }
    }
    if (pass == nullptr) {
        return;
    }
    // A slot without a shader is skipped, so entries at index 0 never draw in a pass with no
    // default shader.
    auto drawSlot = [&](uint32_t index, const std::shared_ptr<Shader>& shader) {
        if (!shader) {
            return;
        }
        Shader::bind(shader);
        for (Node* root : roots) {
            root->drawPass(passId, index, pass->flags, shader);
        }
    };
    // Slot 0 draws first, then the extra slots in the order they were registered. Each slot binds
    // its shader once and walks all roots.
    drawSlot(0, pass->defaultShader);
    for (const auto& slot : pass->extraSlots) {
        drawSlot(slot.first, slot.second);
    }
}

} // namespace Scene
} // namespace VQ

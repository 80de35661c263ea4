// Loading the mesh nodes (archive first, OBJ sources for what it lacks,
// built-in placeholders), welding, bounds, and turning nodes into scene
// nodes with their animations.
#include "game/shell/MeshNodeLibrary.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/Geometry.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/GeometryBuilders.h"
#include "engine/graphics/ObjImport.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/SceneAnimation.h"
#include "game/data/HashString.h"

#include <limits>

namespace Game {
namespace {

using PNCGeometry = VQ::Geometry<VQ::GeometryVertex_PNC>;

// Path of the document that names every mesh node; `load()` stops the game when it cannot be read.
constexpr const char* MeshesFile = "xml/meshes.xml";
constexpr const char* ArchiveFile = "meshes/meshes.msh";
// A shader key that also marks the part transparent, which later puts it in draw pass 2 instead of
// pass 1.
constexpr const char* TransparentKey = "transparent";

// Scene nodes carry this hash as their id, so `runNodeAnimation` can find a part's scene node
// again by hashing the part's `id` the same way.
int32_t nodeIdOf(const std::string& partId) { return static_cast<int32_t>(hashString(partId)); }

// Source -> the groups wanted from it, from a "Mesh" or "MeshNode" and below.
void collectWanted(const VQ::XMLNode& element, std::map<std::string, std::set<std::string>>& wanted)
{
    // A Source without a Geometry attribute adds the group "", which the archive and OBJ lookup
    // skip but built-in sources such as `InvalidMeshId` use as their only key.
    const std::string source = element.getStringAttribute("Source");
    if (!source.empty()) {
        // Being a set per source, a group named by several meshes is built once, and every part
        // that names it shares the same buffer.
        wanted[source].insert(element.getStringAttribute("Geometry"));
    }
    // Only "MeshNode" children are followed, so this visits the whole part tree of one "Mesh".
    for (const auto& child : element.getChildren("MeshNode")) {
        collectWanted(*child, wanted);
    }
}

std::shared_ptr<VQ::GeometryBuffer> bufferOf(std::shared_ptr<PNCGeometry> geometry)
{
    auto buffer = std::make_shared<VQ::GeometryBuffer>();
    buffer->setGeometry(std::move(geometry));
    return buffer;
}

// Bounded by `getVertexCount()`, not by the vector's size; a geometry with no vertices gives the
// empty box.
MeshBox boxOf(const PNCGeometry& geometry)
{
    MeshBox box = MeshBox::empty();
    for (size_t i = 0; i < size_t(geometry.getVertexCount()); ++i) {
        box.add(geometry.vertices[i].position);
    }
    return box;
}

// The magenta spiked sphere drawn for meshes the library does not have.
std::shared_ptr<PNCGeometry> placeholderGeometry(MeshBox& box)
{
    // The box is taken after the translation, so it encloses the star where it is drawn rather
    // than around the origin.
    VQ::GBStar star(0, 0.7f, 0.1f);
    star.computeNormal();
    star.setColour({1.0f, 0.0f, 1.0f, 1.0f});
    star.translate({0.0f, 0.0f, 0.35f});
    auto geometry = std::make_shared<PNCGeometry>();
    geometry->setVertexCount(star.getVertexCount());
    uint64_t index = 0;
    star.writeTo(*geometry, index);
    box = MeshBox::empty();
    star.expandBounds(box.minimum, box.maximum);
    return geometry;
}

// Null both for a part without a buffer and for a buffer whose geometry is not of the PNC vertex
// type; callers then skip only the vertices.
const PNCGeometry* verticesOf(const MeshNode& part)
{
    if (!part.geometry) {
        return nullptr;
    }
    return dynamic_cast<const PNCGeometry*>(part.geometry->getGeometry().get());
}

// Concatenates the whole tree's vertices in depth-first order as they are, without pivots or
// animations, while the box still takes every part's bounds, including parts with no PNC vertices.
void appendParts(const MeshNode& part, PNCGeometry& into, MeshBox& box)
{
    if (const PNCGeometry* vertices = verticesOf(part)) {
        into.vertices.insert(into.vertices.end(), vertices->vertices.begin(),
            vertices->vertices.begin() + std::ptrdiff_t(vertices->getVertexCount()));
    }
    box.add(MeshBox{part.boundsMinimum, part.boundsMaximum});
    for (const MeshNode& child : part.children) {
        appendParts(child, into, box);
    }
}

// Parts whose box is empty (+inf/-inf) leave the union unchanged, so a part whose geometry was not
// found adds nothing.
void unionOfTree(const MeshNode& part, MeshBox& box)
{
    box.add(MeshBox{part.boundsMinimum, part.boundsMaximum});
    for (const MeshNode& child : part.children) {
        unionOfTree(child, box);
    }
}

// Depth-first; returns at the first part holding the name.
bool treeHasAnimation(const MeshNode& part, const std::string& name)
{
    if (part.animations.count(name) != 0) {
        return true;
    }
    for (const MeshNode& child : part.children) {
        if (treeHasAnimation(child, name)) {
            return true;
        }
    }
    return false;
}

} // namespace

void MeshNode::uploadGeometry() const
{
    if (geometry) {
        geometry->reload();
    }
    for (const MeshNode& child : children) {
        child.uploadGeometry();
    }
}

MeshNodeLibrary::MeshNodeLibrary() = default;

MeshNodeLibrary::~MeshNodeLibrary() = default;

// The document's absence is fatal, but a missing archive only degrades: the reader is dropped and
// every group then comes from its OBJ source.
void MeshNodeLibrary::load()
{
    std::shared_ptr<VQ::XMLNode> document = VQ::XMLFile::load(MeshesFile);
    if (!document) {
        VQ::fatalError("MeshNodeLibrary: Cannot read %s; every tile, piece and marker mesh is named there.",
            MeshesFile);
    }
    if (document->getChildren("Mesh").empty()) {
        VQ::fatalError("MeshNodeLibrary: %s names no meshes (no \"Mesh\" element under its root).", MeshesFile);
    }
    std::shared_ptr<VQ::FileReader> archive = VQ::openFile(ArchiveFile);
    if (!archive || !archive->isOpen()) {
        VQ::logMessage(VQ::LogProblem, "MeshNodeLibrary: %s is missing; the meshes are read from their OBJ sources.",
            ArchiveFile);
        archive.reset();
    }
    load(*document, archive.get(), [](const std::string& path) { return VQ::OBJFile::load(path); });
}

// All three maps are cleared, so a second load replaces what the first built instead of adding to
// it.
void MeshNodeLibrary::load(const VQ::XMLNode& document, VQ::FileReader* archiveReader, const OBJLoader& loadOBJ)
{
    nodes.clear();
    bounds.clear();
    catalogue.clear();
    const std::vector<std::shared_ptr<VQ::XMLNode>> meshes = document.getChildren("Mesh");

    MeshArchive archive;
    // A copy in the preferences folder is named in full in what the reader reports.
    if (archiveReader != nullptr && readMeshArchive(archive, *archiveReader, VQ::contentFileName(ArchiveFile))
        && archive.objects.empty()) {
        // Read without a fault yet empty: every mesh comes from its OBJ source.
        VQ::logMessage(VQ::LogProblem, "MeshNodeLibrary: %s holds no meshes; they are read from their OBJ sources.",
            ArchiveFile);
    }

    // Every (source, group) pair must be in the catalogue before any node is read, since
    // `readMeshNode` only looks geometry up there.
    std::map<std::string, std::set<std::string>> wanted;
    for (const auto& mesh : meshes) {
        collectWanted(*mesh, wanted);
    }

    for (const auto& [source, groups] : wanted) {
        auto& entry = catalogue[source];
        // A source without an extension names built-in geometry: "Invalid" gets the placeholder
        // under group "", "None" means no geometry and is silent, and any other name is logged and
        // gets no entry.
        if (VQ::getFileExtension(source).empty()) {
            if (source == InvalidMeshId) {
                MeshBox box;
                auto geometry = placeholderGeometry(box);
                entry[""] = {bufferOf(geometry), box};
            } else if (source != "None") {
                VQ::logMessage(VQ::LogProblem, "MeshLibrary: Unknown cached mesh '%s'", source.c_str());
            }
            continue;
        }
        std::set<std::string> missing;
        for (const std::string& group : groups) {
            if (group.empty()) {
                continue;
            }
            // A null result covers both a group the archive lacks and one it found broken; in
            // either case the group falls back to the OBJ source. When it is not null, `findGroup`
            // finds the same group, so its box can be read.
            if (auto buffer = archive.buildGeometry(source, group)) {
                entry[group] = {buffer, archive.findGroup(source, group)->box};
            } else {
                missing.insert(group);
            }
        }
        if (missing.empty()) {
            continue;
        }
        // Only ".obj" sources have a fallback; the missing groups of any other extension are just
        // logged below.
        if (VQ::getFileExtension(source) == "obj") {
            const std::string path = VQ::joinPath("meshes", source);
            // An empty loader function counts the same as an unreadable file.
            std::shared_ptr<VQ::OBJFile> obj = loadOBJ ? loadOBJ(path) : nullptr;
            if (!obj) {
                VQ::logMessage(VQ::LogProblem, "MeshNodeLibrary: %s cannot be read for the groups the archive lacks",
                    path.c_str());
            } else {
                for (const auto& object : obj->objects) {
                    // Erasing a name once it is built means that, when the OBJ holds two objects
                    // of one name, only the first is used.
                    if (!object || missing.count(object->name) == 0) {
                        continue;
                    }
                    auto geometry = std::make_shared<PNCGeometry>();
                    for (const VQ::OBJFace& face : object->faces) {
                        std::string error;
                        // Unlike a broken archive group, which is only logged, a bad OBJ face
                        // stops the game, naming the file and line.
                        if (!object->tryAddFaceToGeometry(face, *geometry, error)) {
                            VQ::fatalError("MeshNodeLibrary: %s line %d: %s", path.c_str(), int(face.line),
                                error.c_str());
                        }
                    }
                    entry[object->name] = {bufferOf(geometry), boxOf(*geometry)};
                    missing.erase(object->name);
                }
            }
        }
        for (const std::string& group : missing) {
            VQ::logMessage(VQ::LogProblem, "MeshNodeLibrary: no geometry '%s' in '%s'", group.c_str(),
                source.c_str());
        }
    }

    for (const auto& mesh : meshes) {
        // Nodes are keyed by their Id; a later "Mesh" with the same Id replaces the earlier one.
        auto node = std::make_shared<MeshNode>(readMeshNode(*mesh, true));
        nodes[node->id] = node;
    }
    // The route view draws it for ids the library does not know, so it is
    // always there.
    if (nodes.count(InvalidMeshId) == 0) {
        auto placeholder = std::make_shared<MeshNode>();
        placeholder->id = InvalidMeshId;
        placeholder->shader = "geometry";
        MeshBox box;
        placeholder->geometry = bufferOf(placeholderGeometry(box));
        placeholder->boundsMinimum = box.minimum;
        placeholder->boundsMaximum = box.maximum;
        nodes[InvalidMeshId] = placeholder;
    }

    for (const auto& mesh : meshes) {
        // Only the presence of "Weld" matters, not its value. For Id "Tile", a single-part node
        // "Tile_weld" is added beside "Tile", with all of Tile's vertices in one buffer.
        if (mesh->findAttribute("Weld") == nullptr) {
            continue;
        }
        const std::string id = mesh->getStringAttribute("Id");
        auto found = nodes.find(id);
        if (found == nodes.end()) {
            continue;
        }
        auto weld = std::make_shared<MeshNode>();
        weld->id = id + "_weld";
        weld->shader = found->second->shader;
        weld->pivot = found->second->pivot;
        weld->transparent = weld->shader == TransparentKey;
        auto geometry = std::make_shared<PNCGeometry>();
        MeshBox box = MeshBox::empty();
        appendParts(*found->second, *geometry, box);
        // `appendParts` only grows the vector, so the count must be set here, or the new geometry
        // would keep a vertex count of zero.
        geometry->setVertexCount(geometry->vertices.size());
        weld->geometry = bufferOf(geometry);
        weld->boundsMinimum = box.minimum;
        weld->boundsMaximum = box.maximum;
        nodes[weld->id] = weld;
    }

    // Runs after the welds, so welded ids get bounds as well.
    for (const auto& [id, node] : nodes) {
        MeshBox box = MeshBox::empty();
        unionOfTree(*node, box);
        bounds[id] = box;
    }

    // Only `readMeshNode` uses the catalogue; the nodes keep their buffers alive through their own
    // shared pointers.
    catalogue.clear();
    loaded = true;
}

MeshNode MeshNodeLibrary::readMeshNode(const VQ::XMLNode& element, bool topLevel)
{
    MeshNode part;
    part.id = element.getStringAttribute("Id");
    const std::string source = element.getStringAttribute("Source");
    const std::string group = element.getStringAttribute("Geometry");
    // Set to the empty box first, so a source or group that was not catalogued leaves a part with
    // no geometry that adds nothing to the bounds.
    if (!source.empty()) {
        const MeshBox empty = MeshBox::empty();
        part.boundsMinimum = empty.minimum;
        part.boundsMaximum = empty.maximum;
        auto s = catalogue.find(source);
        if (s != catalogue.end()) {
            auto g = s->second.find(group);
            if (g != s->second.end()) {
                part.geometry = g->second.geometry;
                part.boundsMinimum = g->second.box.minimum;
                part.boundsMaximum = g->second.box.maximum;
            }
        }
    }
    part.shader = element.getStringAttribute("Shader");
    part.transparent = part.shader == TransparentKey;
    // A top-level "Mesh" reads neither Pivot nor Animation; only "MeshNode" parts below it carry
    // them.
    if (!topLevel) {
        part.pivot = element.getVec3Attribute<VQ::Vec3>("Pivot");
        for (const auto& animation : element.getChildren("Animation")) {
            MeshAnimation read = readAnimation(*animation);
            part.animations[read.name] = std::move(read);
        }
    }
    for (const auto& child : element.getChildren("MeshNode")) {
        part.children.push_back(readMeshNode(*child, false));
    }
    return part;
}

MeshAnimation MeshNodeLibrary::readAnimation(const VQ::XMLNode& element)
{
    MeshAnimation animation;
    animation.name = element.getStringAttribute("AnimName");
    animation.tween = std::shared_ptr<VQ::Scene::Tween>(VQ::Scene::Tween::create());
    for (const auto& key : element.getChildren("KeyFrame")) {
        // A key frame without Time sits at 0.0, and each attribute present on it adds its own
        // track at that time.
        const double t = key->getDoubleAttribute("Time", 0.0);
        if (key->findAttribute("Translation") != nullptr) {
            animation.tween->addTranslation(t, key->getVec3Attribute<VQ::Vec3>("Translation"));
        }
        if (key->findAttribute("Rotation") != nullptr) {
            animation.tween->addRotation(t, key->getQuaternionAttribute<VQ::Quaternion>("Rotation"));
        }
        if (key->findAttribute("Scale") != nullptr) {
            VQ::fatalError("MeshNodeLibrary: Scaling keyframe not implemented.");
        }
        if (const std::string* visible = key->findAttribute("Visible")) {
            // Any value that `stringToInt` reads as nonzero makes the part visible.
            animation.tween->addVisible(t, VQ::stringToInt(*visible) != 0);
        }
    }
    return animation;
}

const MeshNode* MeshNodeLibrary::find(const std::string& meshId) const
{
    auto found = nodes.find(meshId);
    return found == nodes.end() ? nullptr : found->second.get();
}

bool MeshNodeLibrary::hasAnimation(const std::string& meshId, const std::string& animationName) const
{
    const MeshNode* node = find(meshId);
    return node != nullptr && treeHasAnimation(*node, animationName);
}

VQ::Scene::Node* MeshNodeLibrary::createNode(VQ::Scene::Scene& scene, VQ::Scene::Node* parent,
    const std::string& meshId) const
{
    // An empty id gets a bare node with an empty box and no draw passes, unlike an unknown id,
    // which gives null.
    if (meshId.empty()) {
        const MeshBox empty = MeshBox::empty();
        return scene.addNode(parent, nullptr, empty.minimum, empty.maximum, {});
    }
    const MeshNode* node = find(meshId);
    if (node == nullptr) {
        return nullptr;
    }
    return buildNode(scene, parent, *node);
}

VQ::Scene::Node* MeshNodeLibrary::buildNode(VQ::Scene::Scene& scene, VQ::Scene::Node* parent,
    const MeshNode& part) const
{
    VQ::Scene::Node* made = nullptr;
    if (part.geometry) {
        const std::shared_ptr<VQ::Shader> shader = partShader(part.shader);
        // The part is listed in pass 0 with a null shader and in its own pass (2 when transparent,
        // else 1) with the looked-up shader.
        const uint32_t ownPass = part.transparent ? 2u : 1u;
        made = scene.addNode(parent, part.geometry, part.boundsMinimum, part.boundsMaximum,
            {{0u, nullptr}, {ownPass, shader}});
    } else {
        const MeshBox empty = MeshBox::empty();
        made = scene.addNode(parent, nullptr, empty.minimum, empty.maximum, {});
    }
    // The transform is reset to identity and marked dirty; only the pivot comes from the part.
    made->id = nodeIdOf(part.id);
    made->position = {};
    made->rotation = {};
    made->scale = {1.0f, 1.0f, 1.0f};
    made->rotationPivot = part.pivot;
    made->dirty = true;
    // Children are built in document order under this node, and their returned nodes are reached
    // through the parent.
    for (const MeshNode& child : part.children) {
        buildNode(scene, made, child);
    }
    return made;
}

std::shared_ptr<VQ::Shader> MeshNodeLibrary::partShader(const std::string& key) const
{
    // An empty key asks for nothing: the pass's default draws the part.
    if (key.empty()) {
        return nullptr;
    }
    if (!shaderLookup) {
        return nullptr; // no table to know the key by
    }
    std::shared_ptr<VQ::Shader> shader = shaderLookup(key);
    if (!shader) {
        // Not the game's "Unknown shader" stop: a mesh with a mistyped key
        // still draws, with the pass's default shader.
        bool first = false;
        {
            // The lock is needed because this is const yet writes the reported set, and callers on
            // different threads may create nodes.
            std::lock_guard<std::mutex> lock(reportedMutex);
            // `insert().second` is true only the first time a key is seen, so each unknown key is
            // logged once.
            first = reportedShaders.insert(key).second;
        }
        if (first) {
            VQ::logMessage(VQ::LogProblem,
                "MeshNodeLibrary: unknown shader '%s' in xml/meshes.xml; its parts draw with the pass's default shader",
                key.c_str());
        }
    }
    return shader;
}

void MeshNodeLibrary::runAnimation(VQ::Scene::Scene& scene, VQ::Scene::Node* node, const std::string& meshId,
    const std::string& animationName, bool loop) const
{
    if (node == nullptr) {
        return;
    }
    // Stopping comes first and always, so an empty animation name simply stops whatever was
    // running.
    scene.stopAnimations(node);
    if (animationName.empty() || meshId.empty()) {
        return;
    }
    const MeshNode* part = find(meshId);
    if (part != nullptr) {
        runNodeAnimation(scene, node, *part, animationName, loop);
    }
}

void MeshNodeLibrary::runNodeAnimation(VQ::Scene::Scene& scene, VQ::Scene::Node* node, const MeshNode& part,
    const std::string& animationName, bool loop) const
{
    auto found = part.animations.find(animationName);
    if (found != part.animations.end() && found->second.tween) {
        // Each run clones the stored tween, so several scene nodes can play one animation at once.
        VQ::Scene::Animation* animation = found->second.tween->clone();
        // A tween whose keys all sit at one time is instant and cannot repeat.
        if (loop && !animation->isInstant()) {
            // Repeating `int32_t` max times stands for looping without end.
            animation = VQ::Scene::Repeat::create(animation, std::numeric_limits<int32_t>::max());
        }
        scene.runAnimation(node, animation);
    }
    for (const MeshNode& child : part.children) {
        // Scene children are matched by the hashed part id; the first match is used, and a part
        // with no matching scene child is skipped along with its subtree.
        const int32_t wanted = nodeIdOf(child.id);
        for (VQ::Scene::Node* sceneChild : node->children) {
            if (sceneChild->id == wanted) {
                runNodeAnimation(scene, sceneChild, child, animationName, loop);
                break;
            }
        }
    }
}

MeshBox MeshNodeLibrary::getBounds(const std::string& meshId) const
{
    auto found = bounds.find(meshId);
    // Unlike `meshBounds`, an unknown id is not told apart from a known mesh whose box is empty.
    return found == bounds.end() ? MeshBox::empty() : found->second;
}

std::optional<MeshBounds> MeshNodeLibrary::meshBounds(const std::string& meshId) const
{
    auto found = bounds.find(meshId);
    if (found == bounds.end()) {
        return std::nullopt;
    }
    return MeshBounds{found->second.minimum, found->second.maximum};
}

void MeshNodeLibrary::uploadGeometry() const
{
    // A buffer shared by parts of several nodes is reloaded once for each part that uses it.
    for (const auto& [id, node] : nodes) {
        node->uploadGeometry();
    }
}

} // namespace Game

// The game's 3-D objects (tiles, pieces, items, city markers) as named mesh
// nodes: small trees of parts with geometry, shader key, pivot, bounds and
// named key-frame animations, read from "xml/meshes.xml" with geometry from
// the packed archive "meshes/meshes.msh" and, for groups the archive lacks,
// from the OBJ sources. Loaded once on the tick thread before play and only
// read afterwards, so lookups need no lock; the scene work of createNode and
// runAnimation is the caller's thread's (the draw thread in the views).
#pragma once

#include "engine/core/Maths.h"
#include "game/shell/MeshArchive.h"
#include "game/world/WorldPorts.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VQ {
class GeometryBuffer;
class OBJFile;
class Shader;
class XMLNode;
namespace Scene {
class Node;
class Scene;
class Tween;
} // namespace Scene
} // namespace VQ

namespace Game {

struct MeshAnimation {
    std::string name;
    std::shared_ptr<VQ::Scene::Tween> tween;
};

// One part of a mesh node and its children. A new part is empty: no
// geometry, zero box, not transparent.
struct MeshNode {
    std::string id;
    std::shared_ptr<VQ::GeometryBuffer> geometry;
    std::vector<MeshNode> children;
    std::map<std::string, MeshAnimation> animations;
    std::string shader;
    VQ::Vec3 pivot;
    VQ::Vec3 boundsMinimum;
    VQ::Vec3 boundsMaximum;
    bool transparent = false;

    // Reloads this part's geometry buffer and its children's (after the GPU
    // lost its resources). Draw thread only.
    void uploadGeometry() const;
};

// The mesh id of the placeholder the route view draws for ids the library
// does not know.
inline constexpr const char* InvalidMeshId = "Invalid";

class MeshNodeLibrary : public MeshBoundsPort {
public:
    // Reads an OBJ source by its path under "meshes" (the fallback for
    // groups the archive lacks); empty when it cannot be read.
    using OBJLoader = std::function<std::shared_ptr<VQ::OBJFile>(const std::string& path)>;
    // The shader of a game shader key, null for a key it does not know
    // (empty key: never asked).
    using ShaderLookup = std::function<std::shared_ptr<VQ::Shader>(const std::string& key)>;

    MeshNodeLibrary();
    ~MeshNodeLibrary() override;

    // Reads "xml/meshes.xml" (missing, or without meshes: fatal, naming the
    // file) and "meshes/meshes.msh" (missing: logged, the OBJ sources are
    // used). Tick thread, once, before play.
    void load();
    // The same from a parsed document and an open archive reader (null: no
    // archive). OBJ sources come from `loadOBJ`. The "Invalid" placeholder
    // is built in when the document lacks it. Any thread; used by tests.
    void load(const VQ::XMLNode& document, VQ::FileReader* archive, const OBJLoader& loadOBJ);

    // Builds the scene nodes of the mesh id under `parent` and returns the
    // root. An empty id gives one plain node without geometry; an id the
    // library does not know gives null (each view decides what stands in).
    // Caller's thread owns the scene.
    VQ::Scene::Node* createNode(VQ::Scene::Scene& scene, VQ::Scene::Node* parent, const std::string& meshId) const;
    // Stops the node's running animations and, when the animation name is
    // not empty and the mesh has parts with that animation, starts them on
    // the matching scene nodes (looping when asked). Queued on the scene.
    void runAnimation(VQ::Scene::Scene& scene, VQ::Scene::Node* node, const std::string& meshId,
        const std::string& animationName, bool loop) const;
    // The union of the boxes of the node and all its parts; the empty box for
    // an unknown id. Any thread after load.
    MeshBox getBounds(const std::string& meshId) const;
    // MeshBoundsPort: the same, empty for an unknown id. Any thread after load.
    std::optional<MeshBounds> meshBounds(const std::string& meshId) const override;

    // Reloads every node's geometry (graphics restored). Draw thread only.
    void uploadGeometry() const;

    // The node of that id (welded variants under id + "_weld"), or null.
    const MeshNode* find(const std::string& meshId) const;
    // Whether any part of the node has an animation of that name.
    bool hasAnimation(const std::string& meshId, const std::string& animationName) const;
    const std::map<std::string, std::shared_ptr<MeshNode>>& getNodes() const { return nodes; }
    bool isLoaded() const { return loaded; }

    // Where createNode finds the parts' shaders: the game object sets its
    // shader table (Game::Shaders::get) once the library is loaded. A key it
    // does not know is logged once and its parts draw with their pass's
    // default shader; without a lookup every part draws with its pass's
    // default. Set before the views use the library.
    void setShaderLookup(ShaderLookup lookup) { shaderLookup = std::move(lookup); }

private:
    MeshNode readMeshNode(const VQ::XMLNode& element, bool topLevel);
    MeshAnimation readAnimation(const VQ::XMLNode& element);
    VQ::Scene::Node* buildNode(VQ::Scene::Scene& scene, VQ::Scene::Node* parent, const MeshNode& part) const;
    // The shader of a part's key; null: the pass's default.
    std::shared_ptr<VQ::Shader> partShader(const std::string& key) const;
    void runNodeAnimation(VQ::Scene::Scene& scene, VQ::Scene::Node* node, const MeshNode& part,
        const std::string& animationName, bool loop) const;

    struct CatalogueEntry {
        std::shared_ptr<VQ::GeometryBuffer> geometry;
        MeshBox box;
    };
    // Source -> group -> geometry, only while loading.
    std::map<std::string, std::map<std::string, CatalogueEntry>> catalogue;

    std::map<std::string, std::shared_ptr<MeshNode>> nodes;
    std::map<std::string, MeshBox> bounds;
    bool loaded = false;
    ShaderLookup shaderLookup;

    // Unknown shader keys already reported, so each is logged once.
    mutable std::mutex reportedMutex;
    mutable std::set<std::string> reportedShaders; // guarded by reportedMutex
};

} // namespace Game

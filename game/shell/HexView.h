// The common base of the 3-D views of a hex world (the city and a route): the
// grid camera, a scene with a shadow pass and two lit passes, the sun light
// and its shadow map, the draw-list queue through which other threads hand
// work to the draw thread, and the transition timer the screen flow waits on.
// The scene, its nodes and the light are touched on the draw thread only.
#pragma once

#include "engine/core/DrawListQueue.h"
#include "engine/core/Queries.h"
#include "engine/graphics/Drawable.h"
#include "engine/graphics/Light.h"
#include "game/shell/GridCamera.h"
#include "game/shell/ScreenFlowParts.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace VQ {
class BaseTexture;
class GraphicsEngine;
class Shader;
namespace Scene {
class Node;
class Scene;
} // namespace Scene
} // namespace VQ

namespace Game {

class MeshNodeLibrary;
class Shaders;

// What the views need of the mesh-node library. Draw thread only.
class MeshNodeSource {
public:
    virtual ~MeshNodeSource() = default;
    // The mesh id's node tree under `parent`; null for an id the library lacks.
    virtual VQ::Scene::Node* createNode(VQ::Scene::Scene& scene, VQ::Scene::Node* parent,
                                        const std::string& meshId) = 0;
    // Stops the node's running animations, then starts the named one of the
    // mesh (nothing more for an empty name or an unknown id).
    virtual void runAnimation(VQ::Scene::Scene& scene, VQ::Scene::Node* node, const std::string& meshId,
                              const std::string& animation, bool loop) = 0;
};

// Where the views find the program's services. Each member may be called on
// the draw thread; `screen` on any thread. The defaults ask the running engine
// and game; tests give their own.
struct ViewServices {
    ScreenMetricsSource screen;
    // A program by the game's shader key ("vq.pers.shadowed", "shadow", ...).
    std::function<std::shared_ptr<VQ::Shader>(const std::string& key)> shader;
    // The game's overlay program (it has no key).
    std::function<std::shared_ptr<VQ::Shader>()> overlayShader;
    // The mesh-node library; empty before it is made.
    std::function<std::shared_ptr<MeshNodeSource>()> meshes;
    // A texture by asset path.
    std::function<std::shared_ptr<VQ::BaseTexture>(const std::string& path)> texture;
    // The graphics engine the frame is drawn with; empty without one.
    std::function<std::shared_ptr<VQ::GraphicsEngine>()> graphics;
    // Whether the interface over the view covers a pointer's position
    // (device pixels from the bottom-left corner, as input records hold
    // it); empty: nothing covers the view. Main thread.
    std::function<bool(VQ::Vec2 point)> interfaceCovers;

    static ViewServices fromEngine();
    // The running engine with the game's own shader table and mesh-node
    // library (either getter may answer empty until the game has made it).
    static ViewServices forGame(std::function<std::shared_ptr<const MeshNodeLibrary>()> meshLibrary,
                                std::function<std::shared_ptr<const Shaders>()> shaders);
};

// The mesh-node library as the views use it. Draw thread only.
std::shared_ptr<MeshNodeSource> meshSourceOf(std::shared_ptr<const MeshNodeLibrary> library);

// The sun of a hex view: an orthographic shadow volume of 16 x 16 x 20 units
// centred under the camera.
struct DirectionalLight : VQ::Light {
    float getShadowValue() override { return shadowValue; }
    VQ::Mat4 getProjection() override;
    VQ::Mat4 getView() override;

    VQ::Vec3 position;
    VQ::Vec3 direction;
    VQ::Colour colour{0.0f, 0.0f, 0.0f, 1.0f};
    float shadowValue = 0.4f;
};

class HexView : public VQ::Drawable, public WorldView {
public:
    static constexpr uint32_t ShadowPass = 0;
    static constexpr uint32_t LitPass = 1;
    static constexpr uint32_t LatePass = 2;
    static constexpr uint32_t LitPassFlags = 7;

    // Draw thread only: that thread becomes the view's draw thread.
    explicit HexView(ViewServices services = ViewServices::fromEngine());
    ~HexView() override;

    // Runs the queued batches, updates the camera controller and the scene,
    // counts the transition timer down. Draw thread only.
    void update(double dt) override;
    // The shadow pass, then the two lit passes. Draw thread only.
    void draw() override;
    // A view takes no input: it reaches the game space. Main thread.
    void handleInput(VQ::Input&) override {}
    // Nothing of the view's own: its GPU objects restore themselves. Draw thread.
    void invalidateGraphics() override {}
    void restoreGraphics() override {}
    // show and hide (WorldView) start the entry / exit animation and set the
    // transition timer; each view has its own.

    // Any thread.
    double getTransitionTimer() const override { return transitionTimer.load(); }
    // Closes the open batch of queued work: the game's tick calls it at its
    // end, so one tick's work shows in one frame. Any thread.
    void flushQueuedWork() override { drawList.flush(); }
    // A world point in logical screen units, y from the bottom, from one
    // frame's projection and view. Any thread; takes the camera mutex.
    VQ::Vec2 worldToScreen(const VQ::Vec3& point) const;
    // Queues the making of the sun light (always queued). Any thread.
    void setLight(const VQ::Vec3& direction, const VQ::Colour& colour);
    // Runs at once on the draw thread, else joins the open batch. Any thread.
    void runOnRenderThread(const std::function<void()>& work);
    // Whether the caller is this view's draw thread. Any thread.
    bool onDrawThread() const { return drawList.onDrawThread(); }

    std::shared_ptr<GridCamera> getGridCamera() const;
    // The volume the frame is culled against, for the camera's projection
    // and view of that frame. Draw thread only.
    VQ::Frustum cullingFrustum(const VQ::Mat4& projection, const VQ::Mat4& view) const;
    // Draw thread only.
    const std::shared_ptr<VQ::Scene::Scene>& getScene() const { return scene; }
    VQ::Scene::Node* getRoot() const { return root; }
    const std::shared_ptr<DirectionalLight>& getLight() const { return light; }
    // Any thread (the queue locks itself); the game's tick flushes it.
    VQ::DrawListQueue& getDrawList() { return drawList; }
    const ViewServices& getServices() const { return services; }

    // What the window shows around the grid: a calm blue-grey dusk that lets
    // the grey pavement and the dark roads stand out. Draw thread only.
    static constexpr VQ::Colour DefaultBackground{0.56f, 0.67f, 0.76f, 1.0f};
    void setBackground(const VQ::Colour& colour) { background = colour; }
    const VQ::Colour& getBackground() const { return background; }

protected:
    // A new scene with a root node and the three passes. Draw thread only.
    void makeScene();
    // The mesh library, fatal when it is not made yet. Draw thread only.
    std::shared_ptr<MeshNodeSource> requireMeshes() const;
    void setTransitionTimer(double seconds) { transitionTimer.exchange(seconds); }

    ViewServices services;
    std::atomic<uint32_t> drawThreadId{0};
    VQ::DrawListQueue drawList;
    std::shared_ptr<VQ::Scene::Scene> scene;
    VQ::Scene::Node* root = nullptr;
    std::shared_ptr<DirectionalLight> light;
    std::atomic<double> transitionTimer{0.0};
    VQ::Colour background = DefaultBackground; // draw thread only
};

// Deletes at once on the view's draw thread, else posts the deletion there.
void releaseOnDrawThread(HexView* view, std::function<void()> deletion);

// Makes a view held by a shared pointer whose last release, on whatever
// thread it happens, deletes the view on the draw thread: its scene nodes and
// GL objects must only be torn down there. Draw thread (the view is made there).
template <class View, class... Args>
std::shared_ptr<View> makeView(Args&&... args)
{
    View* view = new View(std::forward<Args>(args)...);
    return std::shared_ptr<View>(view, [](View* v) { releaseOnDrawThread(v, [v] { delete v; }); });
}

} // namespace Game

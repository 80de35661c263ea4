// The hex view: draw-thread hand-off, per-frame update and the three passes.
#include "game/shell/HexView.h"

#include "engine/app/Engine.h"
#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/GLFunctions.h"
#include "engine/graphics/GraphicsCapabilities.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/TextureLibrary.h"
#include "engine/ui/UIStack.h"
#include "game/shell/GameShaders.h"
#include "game/shell/MeshNodeLibrary.h"

#include <array>
#include <cmath>
#include <mutex>
#include <limits>

namespace Game {
namespace {

// Answers null when no game is running.
std::shared_ptr<VQ::Shader> gameShader(const std::string& key)
{
    VQ::Game* game = VQ::currentGame();
    if (game != nullptr)
        return game->getShader(key);
    return nullptr;
}

// A missing program is skipped, so callers may pass programs that the services did not find.
void setMatrix(const std::shared_ptr<VQ::Shader>& shader, VQ::UniformRole role, const VQ::Mat4& value)
{
    if (shader)
        shader->setMat4(role, value);
}

// The location is looked up by name on each call.
void setNamedMatrix(const std::shared_ptr<VQ::Shader>& shader, const char* name, const VQ::Mat4& value)
{
    if (shader)
        shader->setMat4(shader->getUniformLocation(name), value);
}

// Holds the library by shared pointer, so the library outlives every adapter handed out.
class LibraryMeshes : public MeshNodeSource {
public:
    explicit LibraryMeshes(std::shared_ptr<const MeshNodeLibrary> meshLibrary) : library(std::move(meshLibrary)) {}
    VQ::Scene::Node* createNode(VQ::Scene::Scene& scene, VQ::Scene::Node* parent, const std::string& meshId) override
    {
        return library->createNode(scene, parent, meshId);
    }
    void runAnimation(VQ::Scene::Scene& scene, VQ::Scene::Node* node, const std::string& meshId,
                      const std::string& animation, bool loop) override
    {
        library->runAnimation(scene, node, meshId, animation, loop);
    }

private:
    std::shared_ptr<const MeshNodeLibrary> library;
};

} // namespace

// A null library gives a null source, and requireMeshes treats that as not yet made.
std::shared_ptr<MeshNodeSource> meshSourceOf(std::shared_ptr<const MeshNodeLibrary> library)
{
    if (!library)
        return nullptr;
    return std::make_shared<LibraryMeshes>(std::move(library));
}

ViewServices ViewServices::forGame(std::function<std::shared_ptr<const MeshNodeLibrary>()> meshLibrary,
                                   std::function<std::shared_ptr<const Shaders>()> shaders)
{
    // Screen, graphics, texture and interface come from the engine; only meshes and shaders are
    // replaced below.
    ViewServices s = fromEngine();
    // One adapter per library, made again only when the game makes a new library.
    struct Cache {
        std::mutex mutex;
        std::shared_ptr<const MeshNodeLibrary> library; // guarded by mutex
        std::shared_ptr<MeshNodeSource> source;          // guarded by mutex
    };
    // The cache is shared by every copy of the lambda. An adapter is kept while the getter returns
    // the same library pointer. A different pointer makes a new adapter, and a null one clears it
    // to null.
    auto cache = std::make_shared<Cache>();
    s.meshes = [meshLibrary, cache]() -> std::shared_ptr<MeshNodeSource> {
        // The game's getter is called outside the lock; only the comparison and swap are guarded.
        std::shared_ptr<const MeshNodeLibrary> library = meshLibrary ? meshLibrary() : nullptr;
        std::lock_guard<std::mutex> lock(cache->mutex);
        if (library != cache->library) {
            cache->library = library;
            cache->source = meshSourceOf(library);
        }
        return cache->source;
    };
    s.shader = [shaders](const std::string& key) -> std::shared_ptr<VQ::Shader> {
        std::shared_ptr<const Shaders> table = shaders ? shaders() : nullptr;
        // The game's table wins; without one, the key goes to the running game's shaders.
        return table ? table->get(key) : gameShader(key);
    };
    s.overlayShader = [shaders]() -> std::shared_ptr<VQ::Shader> {
        std::shared_ptr<const Shaders> table = shaders ? shaders() : nullptr;
        return table ? table->overlay : gameShader("vq.pers.textureshadowed");
    };
    return s;
}

ViewServices ViewServices::fromEngine()
{
    ViewServices s;
    s.screen = engineScreenMetrics;
    s.shader = gameShader;
    // Until the game brings its own overlay program, the textured shadowed
    // program draws the overlays (same vertex layout, lit from above).
    s.overlayShader = [] { return gameShader("vq.pers.textureshadowed"); };
    // An empty source here makes requireMeshes fatal.
    s.meshes = [] { return std::shared_ptr<MeshNodeSource>(); };
    s.graphics = [] { return VQ::Engine::instance().currentGraphicsEngine(); };
    // The answer is false, so nothing covers the view, when there is no game, no view manager or
    // no UI stack.
    s.interfaceCovers = [](VQ::Vec2 point) {
        VQ::Game* game = VQ::currentGame();
        VQ::ViewManager* views = game ? game->getViewManager() : nullptr;
        return views && views->getUIStack() && views->getUIStack()->coversPointer(point);
    };
    s.texture = [](const std::string& path) -> std::shared_ptr<VQ::BaseTexture> {
        VQ::Engine& engine = VQ::Engine::instance();
        if (!engine.currentGraphicsEngine())
            return nullptr;
        return engine.textureLibrary.get(path);
    };
    return s;
}

VQ::Mat4 DirectionalLight::getProjection()
{
    // The volume spans x and y from -8 to 8 and z from -10 to 10 around the light's position.
    return VQ::Mat4::ortho(-8.0f, 8.0f, -8.0f, 8.0f, -10.0f, 10.0f);
}

VQ::Mat4 DirectionalLight::getView()
{
    // The view turns from the origin to look along `direction`, after first moving `position` to
    // the origin, so the volume is centred on `position`.
    return VQ::Mat4::lookAt({0.0f, 0.0f, 0.0f}, direction, {0.0f, 1.0f, 0.0f}) * VQ::Mat4::translation(-position);
}

void releaseOnDrawThread(HexView* view, std::function<void()> deletion)
{
    // A null view also runs the deletion at once, on the calling thread.
    if (view == nullptr || view->onDrawThread()) {
        deletion();
        return;
    }
    VQ::postToRenderThread(std::move(deletion));
}

// The members are declared in this order, so drawThreadId holds the caller's id before drawList is
// built from it.
HexView::HexView(ViewServices viewServices)
    : VQ::Drawable(nullptr), services(std::move(viewServices)), drawThreadId(VQ::currentThreadId()),
      drawList(drawThreadId)
{
    camera = std::make_shared<GridCamera>(services.screen);
    makeScene();
}

HexView::~HexView()
{
    // The root is a node owned by the scene, so the pointer is cleared as the scene is released.
    light.reset();
    root = nullptr;
    scene.reset();
    camera.reset();
}

std::shared_ptr<GridCamera> HexView::getGridCamera() const
{
    // Relies on camera being the GridCamera the constructor made.
    return std::static_pointer_cast<GridCamera>(camera);
}

void HexView::makeScene()
{
    scene = std::make_shared<VQ::Scene::Scene>();
    root = scene->addRootNode();
    // Without a shader service, the passes are added with null programs.
    std::shared_ptr<VQ::Shader> lit = services.shader ? services.shader("vq.pers.shadowed") : nullptr;
    std::shared_ptr<VQ::Shader> shadow = services.shader ? services.shader("shadow") : nullptr;
    // The shadow pass takes flags 0, and both lit passes share the lit program and LitPassFlags.
    scene->addRenderPass(ShadowPass, shadow, 0);
    scene->addRenderPass(LitPass, lit, LitPassFlags);
    scene->addRenderPass(LatePass, lit, LitPassFlags);
}

std::shared_ptr<MeshNodeSource> HexView::requireMeshes() const
{
    std::shared_ptr<MeshNodeSource> meshes = services.meshes ? services.meshes() : nullptr;
    if (!meshes)
        VQ::fatalError("Attempting to get mesh library before initialisation.");
    return meshes;
}

void HexView::runOnRenderThread(const std::function<void()>& work)
{
    drawList.push(work);
}

void HexView::setLight(const VQ::Vec3& direction, const VQ::Colour& colour)
{
    // The light is always made inside a queued batch, so it appears at a later update's
    // drawList.run(). draw() returns early until it exists.
    drawList.append([this, direction, colour] {
        auto made = std::make_shared<DirectionalLight>();
        made->direction = direction;
        made->colour = colour;
        made->shadowValue = 0.4f;
        std::shared_ptr<VQ::GraphicsEngine> graphics = services.graphics ? services.graphics() : nullptr;
        // The argument is true only when a graphics engine exists and supports depth textures.
        made->createShadowMap(graphics && graphics->getCapabilities().hasDepthTexture());
        light = std::move(made);
    });
}

void HexView::update(double dt)
{
    if (!camera)
        return;
    // Queued work runs first, so the controller and the scene see this batch in the same frame.
    drawList.run();
    // A camera without a controller, or with one that is not a grid controller, is not moved.
    auto controller = std::dynamic_pointer_cast<GridCameraController>(camera->getController());
    if (controller)
        controller->update(dt);
    if (scene)
        scene->update(dt);
    // The count stops once it is no longer positive, so it can end below zero. For example, 0.01
    // with a dt of 0.016 leaves -0.006.
    if (transitionTimer.load() > 0.0)
        transitionTimer.exchange(transitionTimer.load() - dt);
}

VQ::Vec2 HexView::worldToScreen(const VQ::Vec3& point) const
{
    return getGridCamera()->worldToScreen(point);
}

VQ::Frustum HexView::cullingFrustum(const VQ::Mat4& projection, const VQ::Mat4& view) const
{
    std::shared_ptr<GridCamera> grid = getGridCamera();
    const VQ::Mat4 world = view.inverse();
    // The matrices are column-major. The translation of the inverse view is the eye, and the
    // view's third row, negated, is the camera's forward direction in world space.
    const VQ::Vec3 eye{world.m[12], world.m[13], world.m[14]};
    const VQ::Vec3 viewDirection{-view.m[2], -view.m[6], -view.m[10]};
    const VQ::Vec2 size = camera->getLogicalSize();
    // The planes come from the camera's own matrices, so they follow its
    // projection at every window shape; the cone round them takes the field
    // of view over the height, which is never narrower than what the camera
    // shows.
    return VQ::Frustum(projection * view, eye, viewDirection, size.x, size.y, grid->getFieldOfView());
}

void HexView::draw()
{
    if (!camera || !light || !scene)
        return;
    std::shared_ptr<GridCamera> grid = getGridCamera();
    // Projection and view are read once, so every program and the culling use the same frame's
    // matrices.
    const VQ::Mat4 projection = camera->getProjection();
    const VQ::Mat4 view = camera->getView();

    auto lookUp = [this](const char* key) { return services.shader ? services.shader(key) : nullptr; };
    const std::shared_ptr<VQ::Shader> s1 = lookUp("vq.pers.shadowed");
    const std::shared_ptr<VQ::Shader> s2 = lookUp("vq.pers.textureshadowed");
    const std::shared_ptr<VQ::Shader> s3 = services.overlayShader ? services.overlayShader() : nullptr;
    const std::shared_ptr<VQ::Shader> s4 = lookUp("light");
    const std::shared_ptr<VQ::Shader> s5 = lookUp("shadow");
    // The by-name setters need the uniform locations, which the build finds.
    for (const auto& s : {s1, s2, s3, s4, s5})
        if (s)
            s->build();

    for (const auto& s : {s1, s2, s3})
        setMatrix(s, VQ::UniformRole::Projection, projection);
    for (const auto& s : {s1, s2, s3})
        setMatrix(s, VQ::UniformRole::View, view);
    // The light program gets the camera matrices but none of the sun's direction, colour or shadow
    // values.
    setMatrix(s4, VQ::UniformRole::Projection, projection);
    setMatrix(s4, VQ::UniformRole::View, view);
    for (const auto& s : {s1, s2})
        if (s)
            s->setVec3(s->getUniformLocation("diffuse_light_direction"), light->direction);
    for (const auto& s : {s1, s2})
        if (s)
            s->setColour(s->getUniformLocation("diffuse_light_colour"), light->colour);

    // Culling against the camera's frustum, once per frame for every tree.
    const VQ::Vec3 eye = grid->getEyePosition();
    const VQ::Frustum frustum = cullingFrustum(projection, view);
    for (VQ::Scene::Node* tree : scene->getRoots()) {
        // Each tree's transforms are recomputed from the identity before it is tested. Children
        // then get the parent's result, so culling follows the tree.
        tree->updateTransforms(VQ::Mat4(), true);
        tree->culled = tree->isOutside(frustum);
        for (VQ::Scene::Node* child : tree->children)
            child->cull(frustum, tree->culled);
    }

    // The shadow volume follows the camera over the ground.
    light->position = {eye.x, eye.y, -2.0f};

    std::shared_ptr<VQ::GraphicsEngine> graphics = services.graphics ? services.graphics() : nullptr;
    // The view fills the window: its own background behind the grid, not the
    // engine's white. The engine's colour is put back for the 2-D screens.
    const std::array<float, 4> engineClear = graphics ? graphics->getClearColour() : std::array<float, 4>{};
    if (graphics)
        graphics->setClearColour(background.r, background.g, background.b, background.a);
    // beginShadowPass runs only when a shadow map and a graphics engine exist. If it fails, the
    // frame falls through to the plain clear with no shadows.
    const bool shadowed = light->getShadowMap() && graphics && light->beginShadowPass(s5);
    if (shadowed) {
        scene->drawPass(ShadowPass);
        // The shadow pass drew into its own framebuffer, so the window target, viewport and
        // culling are restored before the lit passes.
        graphics->bindDefaultFramebuffer();
        graphics->applyViewport();
        graphics->enableFaceCulling();
        // The depth-only map turned colour writes off for its pass; they must
        // be back on before the clear, or the clear leaves the colour alone.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        graphics->clear();
        // Blending is switched on here only on the shadowed path.
        graphics->enableBlending();
        for (const auto& s : {s1, s2}) {
            if (!s)
                continue;
            // Only the two shadowed programs sample the shadow map.
            s->setTexture(s->getSamplerLocation("SHADOW_MAP_SUN"), light->getShadowMap()->getTexture());
        }
        for (const auto& s : {s1, s2})
            if (s)
                s->setFloat(s->getUniformLocation("SHADOW_MAP_SUN_VALUE"), light->getShadowValue());
        for (const auto& s : {s1, s2}) {
            setNamedMatrix(s, "SHADOW_MAP_SUN_PROJECTION", light->getProjection());
            setNamedMatrix(s, "SHADOW_MAP_SUN_VIEW", light->getView());
        }
    }
    else if (graphics) {
        graphics->clear();
    }
    // The clear has already used the background, so putting the engine's colour back now does not
    // affect this frame.
    if (graphics)
        graphics->setClearColour(engineClear[0], engineClear[1], engineClear[2], engineClear[3]);
    // The lit passes run whether or not the shadow pass ran.
    scene->drawPass(LitPass);
    scene->drawPass(LatePass);
}

} // namespace Game

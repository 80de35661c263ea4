// Helpers of the world-view tests.
#include "ViewTestSupport.h"

#include "engine/audio/SoundEngine.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Scene.h"
#include "game/sound/SoundDefinition.h"

namespace ViewTest {

VQ::Scene::Node* RecordingMeshes::createNode(VQ::Scene::Scene& scene, VQ::Scene::Node* parent,
                                             const std::string& meshId)
{
    // Every requested id is recorded before the filter, so tests can see requests even for meshes
    // that end up with no node.
    created.push_back(meshId);
    // An empty known set accepts every id; otherwise an id outside it yields null, as an unknown
    // mesh would.
    if (!known.empty() && known.count(meshId) == 0)
        return nullptr;
    VQ::Scene::Node* node = scene.addNode(parent, nullptr, {-0.3f, -0.3f, 0.0f}, {0.3f, 0.3f, 0.6f}, {});
    // A child part, as real meshes have, so hiding and showing reach it.
    scene.addNode(node, nullptr, {-0.1f, -0.1f, 0.0f}, {0.1f, 0.1f, 0.2f}, {});
    return node;
}

void RecordingMeshes::runAnimation(VQ::Scene::Scene& scene, VQ::Scene::Node* node, const std::string& meshId,
                                   const std::string& animation, bool loop)
{
    // Any running animation on the node is stopped before recording, so only the latest run is
    // live in the scene while runs keeps the whole history.
    scene.stopAnimations(node);
    runs.push_back({node, meshId, animation, loop});
}

// Builds view services that need no window or GPU: the screen is fixed at the given size with
// scale 1, and shaders, textures and the graphics engine all come back null.
Game::ViewServices headlessServices(uint32_t width, uint32_t height, std::shared_ptr<Game::MeshNodeSource> meshes)
{
    Game::ViewServices s;
    s.screen = [width, height] { return Game::ScreenMetrics{width, height, 1.0f}; };
    s.shader = [](const std::string&) { return std::shared_ptr<VQ::Shader>(); };
    s.overlayShader = [] { return std::shared_ptr<VQ::Shader>(); };
    s.meshes = [meshes] { return meshes; };
    s.texture = [](const std::string&) { return std::shared_ptr<VQ::BaseTexture>(); };
    s.graphics = [] { return std::shared_ptr<VQ::GraphicsEngine>(); };
    return s;
}

// Sets up a sound scape over a fake engine, a seeded random generator and an 800x600 view whose
// camera points at the origin.
SoundScapeRig::SoundScapeRig(uint32_t seed)
    : engine(std::make_shared<AudioTest::FakeSoundEngine>()), random(std::make_shared<VQ::RandomNumber>(seed))
{
    engine->initialise();
    view = std::make_shared<PlainHexView>(headlessServices(800, 600));
    play = std::make_shared<Game::PlayCameraController>();
    view->getCamera()->setController(play);
    play->setPoint({0.0f, 0.0f, 0.0f});

    Game::SoundScapeServices s;
    // The lookup takes libraryMutex so it cannot race addSound; a missing id returns null but
    // still sets made.
    s.sound = [this](const std::string& id, bool& made) -> std::shared_ptr<Game::SoundDefinition> {
        made = true;
        std::lock_guard<std::mutex> lock(libraryMutex);
        auto found = library.find(id);
        return found == library.end() ? nullptr : found->second;
    };
    // The engine is captured weakly, as the view is below, so the scape's services do not keep it
    // alive and return null once it is released.
    std::weak_ptr<VQ::SoundEngine> weakEngine = engine;
    s.engine = [weakEngine] { return weakEngine.lock(); };
    auto generator = random;
    s.random = [generator] { return generator->next(); };
    std::weak_ptr<PlainHexView> weakView = view;
    s.view = [weakView] { return std::shared_ptr<Game::HexView>(weakView.lock()); };
    s.screen = [] { return Game::ScreenMetrics{800, 600, 1.0f}; };
    scape = std::make_shared<Game::SoundScape>(s);
}

// The scape is shut down and dropped before the view and engine it uses are released, and the
// engine is uninitialised last.
SoundScapeRig::~SoundScapeRig()
{
    scape->shutdown();
    scape.reset();
    view.reset();
    engine->uninitialise();
}

void SoundScapeRig::addSound(const std::string& id, float volume)
{
    std::lock_guard<std::mutex> lock(libraryMutex);
    library[id] = std::make_shared<Game::AssetSoundDefinition>(engine, id + ".wav", volume);
}

std::shared_ptr<AudioTest::FakeEffectLog> SoundScapeRig::effect(int32_t engineId)
{
    // Engine ids count from FirstSoundId, so FirstSoundId+2 maps to effects[2]; widening to int64
    // keeps the subtraction from overflowing, and ids out of range give null.
    const int64_t index = static_cast<int64_t>(engineId) - VQ::SoundEngine::FirstSoundId;
    if (index < 0 || index >= static_cast<int64_t>(engine->effects.size()))
        return nullptr;
    return engine->effects[static_cast<size_t>(index)];
}

} // namespace ViewTest

// Helpers of the world-view tests: headless view services (no GL, no engine),
// a plain hex view, a recording mesh library that makes plain nodes, and a
// soundscape on a fake sound engine with a fixed-seed generator.
#pragma once

#include "engine/core/RandomNumber.h"
#include "game/shell/HexView.h"
#include "game/shell/SoundScape.h"
#include "tests/engine/audio/FakeSoundEngine.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ViewTest {

// A hex view without animations of its own.
class PlainHexView : public Game::HexView {
public:
    using Game::HexView::HexView;
    void show() override {}
    void hide() override {}
};

// Makes one plain node per known mesh id and records every call.
class RecordingMeshes : public Game::MeshNodeSource {
public:
    VQ::Scene::Node* createNode(VQ::Scene::Scene& scene, VQ::Scene::Node* parent,
                                const std::string& meshId) override;
    void runAnimation(VQ::Scene::Scene& scene, VQ::Scene::Node* node, const std::string& meshId,
                      const std::string& animation, bool loop) override;

    std::set<std::string> known;  // ids the library has; every id when empty
    std::vector<std::string> created;
    struct Run {
        VQ::Scene::Node* node;
        std::string meshId;
        std::string animation;
        bool loop;
    };
    std::vector<Run> runs;
};

// Services of a screen of the given size with no shaders and no engine.
Game::ViewServices headlessServices(uint32_t width, uint32_t height,
                                    std::shared_ptr<Game::MeshNodeSource> meshes = nullptr);

// A soundscape over a fake engine, a made-up library and a top-down view
// whose camera looks at the origin from 4 units above.
struct SoundScapeRig {
    explicit SoundScapeRig(uint32_t seed = 7);
    ~SoundScapeRig();

    // Adds a sound of the library at that volume.
    void addSound(const std::string& id, float volume = 1.0f);
    // The effect log of the engine id (engine ids count up from FirstSoundId).
    std::shared_ptr<AudioTest::FakeEffectLog> effect(int32_t engineId);

    std::shared_ptr<AudioTest::FakeSoundEngine> engine;
    std::mutex libraryMutex;
    std::map<std::string, std::shared_ptr<Game::SoundDefinition>> library;
    std::shared_ptr<VQ::RandomNumber> random;
    std::shared_ptr<PlainHexView> view;
    std::shared_ptr<Game::PlayCameraController> play;
    std::shared_ptr<Game::SoundScape> scape;
};

} // namespace ViewTest

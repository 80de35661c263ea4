// The route view and the soundscape driven from their three threads while a
// shipped route plays: the tick thread ticks the route (which queues view
// work and triggers world sounds) and the soundscape, and flushes the view's
// batch; the draw thread runs the batches and animates; the main thread casts
// rays, swipes the human piece, asks to wait, pauses and resumes the sounds.
// Also: a world point projected on one thread while another changes frames
// lands where one whole frame puts it.
#include "ViewTestSupport.h"

#include "engine/audio/SoundEngine.h"
#include "game/shell/GridCamera.h"
#include "game/shell/RouteView.h"
#include "game/shell/SoundScape.h"
#include "game/sound/SoundDefinition.h"
#include "game/world/GamePiece.h"
#include "game/world/WorldSound.h"
#include "tests/game/world/RouteTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

class ThreadPorts : public Game::WorldPorts {
public:
    std::shared_ptr<Game::RouteView> route;
    std::shared_ptr<Game::SoundScape> sound;
    std::shared_ptr<Game::MeshBoundsPort> bounds;
    std::shared_ptr<Game::RouteViewPort> routeView() override { return route; }
    std::shared_ptr<Game::CityViewPort> cityView() override { return nullptr; }
    std::shared_ptr<Game::SoundScapePort> soundScape() override { return sound; }
    std::shared_ptr<const Game::MeshBoundsPort> meshes() override { return bounds; }
};

class BoxBounds : public Game::MeshBoundsPort {
public:
    std::optional<Game::MeshBounds> meshBounds(const std::string&) const override
    {
        return Game::MeshBounds{{-0.2f, -0.2f, 0.0f}, {0.2f, 0.2f, 0.6f}};
    }
};

TEST(WorldViewsThreadTest, RouteViewAndSoundscapeOnTheirThreadsWhileARoutePlays)
{
    RouteTest::ScratchPreferences prefs;
    RouteTest::World world;
    world.loadShipped();

    auto engine = std::make_shared<AudioTest::FakeSoundEngine>();
    engine->initialise();
    std::map<std::string, std::shared_ptr<Game::SoundDefinition>> library;
    for (const char* id : {"step", "bell", "traffic", "birds"})
        library[id] = std::make_shared<Game::AssetSoundDefinition>(engine, std::string(id) + ".wav", 0.8f);

    // This thread is the draw thread: the view is made here.
    auto meshes = std::make_shared<ViewTest::RecordingMeshes>();
    ThreadPorts ports;
    ports.bounds = std::make_shared<BoxBounds>();
    ports.route = Game::makeView<Game::RouteView>(ViewTest::headlessServices(800, 600, meshes));
    Game::SoundScapeServices ss;
    ss.sound = [&library](const std::string& id, bool& made) -> std::shared_ptr<Game::SoundDefinition> {
        made = true;
        auto found = library.find(id);
        return found == library.end() ? library.at("bell") : found->second;
    };
    ss.engine = [engine] { return std::shared_ptr<VQ::SoundEngine>(engine); };
    auto random = std::make_shared<VQ::RandomNumber>(3);
    ss.random = [random] { return random->next(); };
    std::weak_ptr<Game::RouteView> weakView = ports.route;
    ss.view = [weakView] { return std::shared_ptr<Game::HexView>(weakView.lock()); };
    ss.screen = [] { return Game::ScreenMetrics{800, 600, 1.0f}; };
    ports.sound = std::make_shared<Game::SoundScape>(ss);

    Game::RouteServices services = world.services();
    services.ports = &ports;
    services.screenSize = [] { return VQ::Vec2{800.0f, 600.0f}; };
    const std::string routeId = "intro_2";
    auto route = std::make_unique<Game::Route>(world.routes->getStory(world.storyOf(routeId)),
                                               world.routes->getStoryRoute(routeId), services);
    ASSERT_TRUE(route->initialise());
    ports.route->show();
    for (int i = 0; i < 30; ++i)
        ports.route->update(0.02);
    route->start(true);
    ports.sound->startFadingIn(1.5);
    ports.sound->registerHandlers();

    // The three threads take their turns in rounds, so that each round's
    // calls come from all three at once.
    constexpr int rounds = 400;
    std::barrier round(3);
    std::atomic<int> ticks{0};
    std::thread tick([&] {
        for (int i = 0; i < rounds; ++i) {
            ports.sound->update(0.02);
            route->tick(0.02);
            if (i % 7 == 0)
                Game::playWorldSound(i % 9, "step", {static_cast<float>(i % 5), 1.0f, 0.0f});
            ports.route->flushQueuedWork();
            ++ticks;
            round.arrive_and_wait();
        }
    });
    std::thread mainThread([&] {
        for (int i = 0; i < rounds; ++i) {
            const VQ::Vec2 centre{400.0f, 300.0f};
            (void)ports.route->screenPointToRay(centre);
            (void)ports.route->worldToScreen({1.0f, 1.0f, 0.0f});
            (void)ports.sound->getVolume();
            route->swipe(centre, static_cast<float>((i % 6) * 3.14159265 / 3.0));
            if (i % 5 == 0)
                route->keyReleased(1);
            if (i % 40 == 10)
                ports.sound->pause();
            if (i % 40 == 20)
                ports.sound->resume();
            round.arrive_and_wait();
        }
    });
    // The draw loop.
    for (int frame = 0; frame < rounds; ++frame) {
        ports.route->update(0.016);
        if (frame % 50 == 0)
            ports.route->queueKeepPieceOnScreen({2.0f, 1.0f, 0.0f});
        round.arrive_and_wait();
    }
    tick.join();
    mainThread.join();
    ports.route->update(0.016);

    EXPECT_EQ(ticks.load(), 400);
    // The swipes go where the threads' timing takes them: the walker may be
    // run down in the first round, which ends the route there.
    EXPECT_TRUE(route->roundCounter() > 1 || !route->isStarted())
        << "the waits and swipes played rounds, or the route ended in its first";
    EXPECT_GE(route->roundCounter(), 1);
    EXPECT_FALSE(ports.route->getPieceNodes().empty());
    EXPECT_LE(ports.sound->worldSoundCount(), Game::SoundScape::MaxWorldSounds);
    ports.sound->shutdown();
    route.reset();
    ports.sound.reset();
    ports.route.reset();
    engine->uninitialise();
}

// A camera whose projection and view change together, as one frame's do.
class FrameCamera : public Game::GridCamera {
public:
    FrameCamera() : GridCamera([] { return Game::ScreenMetrics{800, 600, 1.0f}; }) {}
    void setFrame(const VQ::Mat4& p, const VQ::Mat4& v)
    {
        std::lock_guard<std::mutex> lock(mutex);
        projection = p;
        view = v;
    }
};

TEST(WorldViewsThreadTest, AProjectedPointComesFromOneFrame)
{
    // Frame A puts the point at x 440, frame B at 680; A's projection with
    // B's view would give 540, B's with A's 480.
    const VQ::Mat4 projections[2] = {VQ::Mat4::identity(), VQ::Mat4::scaling({2, 1, 1})};
    const VQ::Mat4 views[2] = {VQ::Mat4::identity(), VQ::Mat4::translation({0.25f, 0, 0})};
    auto camera = std::make_shared<FrameCamera>();
    camera->setFrame(projections[0], views[0]);
    ASSERT_NEAR(camera->worldToScreen({0.1f, 0, 0}).x, 440.0f, 0.01f);

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread draw([&] {
        for (int i = 1; !stop.load(); ++i) {
            camera->setFrame(projections[i % 2], views[i % 2]);
            frames.fetch_add(1);
        }
    });
    // The draw thread is stopped and joined however the test ends.
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join()
        {
            stop.store(true);
            thread.join();
        }
    } join{stop, draw};
    // Both waits end at a deadline, so a draw thread that never gets going
    // fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (frames.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GT(frames.load(), 0) << "the draw thread made no frame";
    // Enough projections, and enough frame changes among them, that both
    // threads have certainly been at work together.
    const int firstFrame = frames.load();
    int mixed = 0;
    int projected = 0;
    while ((projected < 300000 || frames.load() - firstFrame < 300000) && std::chrono::steady_clock::now() < deadline) {
        const float x = camera->worldToScreen({0.1f, 0, 0}).x;
        if (std::fabs(x - 440.0f) > 0.01f && std::fabs(x - 680.0f) > 0.01f)
            ++mixed;
        ++projected;
    }
    const int changes = frames.load() - firstFrame;
    EXPECT_GE(projected, 300000);
    EXPECT_GE(changes, 300000) << "the frames changed too seldom while the points were projected";
    EXPECT_EQ(mixed, 0) << "of " << projected << " projections over " << changes << " frames";
}

} // namespace

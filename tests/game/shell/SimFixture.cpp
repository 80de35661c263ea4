// The game object fixture.
#include "SimFixture.h"

#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/ThreadIdentity.h"
#include "game/data/GameEvents.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"

#include <cstdlib>

namespace Game {

// listenerOwner gets its id in the initialiser list because both immediate listeners below are
// registered under it, and the destructor removes them by that same id.
SimFixture::SimFixture() : listenerOwner(VQ::takeObjectId())
{
    // The result is discarded; the call only makes sure the engine instance exists before
    // listeners are added and before the destructor uses its event dispatcher.
    VQ::Engine::instance();
    // mkdtemp rewrites the six X's in place and creates the directory, so the template must be a
    // writable array, not a string literal.
    char pattern[] = "/tmp/trambeo-sim-XXXXXX";
    preferences = mkdtemp(pattern);
    // The two global folders are saved here and restored in the destructor, so the next test sees
    // the values it had before this one.
    savedAssets = VQ::assetsFolder;
    savedPreferences = VQ::preferencesFolder;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    VQ::preferencesFolder = preferences.string();
    // Both lambdas capture this, so they must be removed before the fixture's members go away; the
    // destructor removes them first.
    VQ::ThreadEventListeners<TransitionFromInitialisation>::addImmediateListener(
        listenerOwner, [this](TransitionFromInitialisation& e) { fromInitialisation.push_back(e.playIntro); });
    VQ::ThreadEventListeners<ShowConfirmation>::addImmediateListener(
        listenerOwner, [this](ShowConfirmation& e) { confirmations.push_back(e); });
    // The factory writes into the fixture's journal, and the route view's show and hide animations
    // are given 0.2 s each.
    factory = std::make_shared<FakeFactory>(journal);
    factory->routeShow = 0.2;
    factory->routeHide = 0.2;
    screens = std::make_shared<FakeScreenStack>();
}

SimFixture::~SimFixture()
{
    // Listeners go first, so nothing triggered while the game shuts down can reach a
    // half-destroyed fixture.
    VQ::ThreadEventListeners<TransitionFromInitialisation>::immediateListeners.removeListener(listenerOwner);
    VQ::ThreadEventListeners<ShowConfirmation>::immediateListeners.removeListener(listenerOwner);
    // The game is dropped before both queues are drained, so work it queued on the way out runs
    // while the globals still point at the test folders.
    sim.reset();
    runDrawQueue();
    VQ::Engine::instance().eventDispatcher->runTickQueue();
    VQ::assetsFolder = savedAssets;
    VQ::preferencesFolder = savedPreferences;
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(preferences, ignored);
}

void SimFixture::makeSim(std::function<void()> beforeLoading, std::function<void(Libraries&)> content)
{
    TrambeoSim::Parts parts;
    parts.factory = factory;
    parts.screens = screens;
    // The closure copies both functions, so they stay valid after makeSim returns; it runs only
    // when the game loads, and loads counts each run.
    parts.loadContent = [this, beforeLoading, content](Libraries& libraries) {
        loads.fetch_add(1);
        if (beforeLoading)
            beforeLoading();
        if (content)
            content(libraries);
        else
            loadLibraries(libraries);
    };
    sim = std::make_unique<TrambeoSim>(std::move(parts));
}

// It needs the constructor's folders: the route library loads from the test assets, and save()
// writes into the fresh preferences folder.
void SimFixture::writeProgressWithIntroCompleted()
{
    auto routes = std::make_shared<RouteLibrary>();
    routes->load();
    Player player;
    player.setRouteLibrary(routes);
    player.recordRouteResult("intro_1", RouteRunStats{3, 7, {}});
    ASSERT_TRUE(player.save());
    // Drains the draw queue, so any work the save posted there has run before the test goes on.
    runDrawQueue();
}

void SimFixture::startAndArrive()
{
    sim->initialise();
    // One 0.02 s tick runs the data load, which calls the loadContent closure set up by makeSim;
    // makeSim must therefore have run first.
    sim->tick(0.02);
    runDrawQueue();
    // At most 50 frames of 0.1 s (5 s of game time); the assertion after the loop fails the test
    // if the flow has still not arrived.
    for (int frame = 0; frame < 50 && sim->screenFlow()->transitionState() != TSViewManager::Arrived; ++frame)
        frames(1);
    ASSERT_EQ(sim->screenFlow()->transitionState(), TSViewManager::Arrived);
}

void SimFixture::frames(int count, double dt)
{
    for (int i = 0; i < count; ++i) {
        // The draw queue runs before each update, so work queued by the previous update is handled
        // before the game moves on.
        runDrawQueue();
        sim->update(dt);
    }
}

} // namespace Game

// The game object the engine runs: owner of the data libraries, the localised
// texts, the screen flow, the player's progress, the current game space
// (city map or route) and its soundscape. It sequences start-up (initialise
// on the main thread, the data loaded by the first tick), drives the space
// from the tick thread, forwards drawing and input, reacts to the window,
// makes and ends spaces for the screen flow, and answers the rules' questions
// about the current views.
//
// Locks, always taken in this order: loadMutex, tickMutex, spaceMutex, the
// screen flow's mutex; portsMutex and afterTickMutex are leaves under all of
// them. Nothing waits for another process (a save for another copy's lock)
// while holding any of them but loadMutex, which only shutdown takes, after
// the engine has ended such waits.
#pragma once

#include "engine/core/Game.h"
#include "engine/core/RandomNumber.h"
#include "game/shell/Libraries.h"
#include "game/shell/ScreenFlowParts.h"
#include "game/world/WorldPorts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VQ {
class LocalisationLibrary;
}

namespace Game {

class GameSpace;
class Player;
class Shaders;
class TSViewManager;

class TrambeoSim : public VQ::Game, public WorldPorts, public SpaceHost {
public:
    enum State : int32_t { Created = 0, Initialised = 1, Running = 2, ShutDown = 3 };

    // What the game is made of besides its own members; the program passes
    // the real parts, tests their fakes.
    struct Parts {
        std::shared_ptr<ShellFactory> factory;
        // Empty: the screens go on the screen flow's UI stack.
        std::shared_ptr<ScreenStack> screens;
        std::function<void(Libraries&)> loadContent = [](Libraries& libraries) { loadLibraries(libraries); };
        // Where "xml/strings.xml" is read from; empty skips it (tests).
        std::string stringsFile = "xml/strings.xml";
    };

    // Main thread; needs no window.
    explicit TrambeoSim(Parts parts);
    ~TrambeoSim() override;

    // VQ::Game.
    void initialise() override;
    bool windowCloseRequested() override;
    void shutdown() override;
    void invalidateGraphics() override;
    void restoreGraphics() override;
    void windowIconified() override;
    void windowRestored() override;
    void windowFocusLost() override;
    void windowFocusGained() override;
    void update(double elapsedSeconds) override;
    void draw() override;
    // State 1 loads the data (under tickMutex, but for the player's
    // progress, whose read may wait for another copy of the game); state 2,
    // under tickMutex, drives the soundscape and the space (unless it has
    // been ended) and then closes the current view's batch of work, and
    // once the locks are let go runs what the space asked to run after the
    // tick (the save at a route's end).
    void tick(double elapsedSeconds) override;
    // Main thread. Escape answers the topmost question with Cancel or closes
    // the topmost box (ClosesOnEscape); with neither showing, it asks
    // whether to leave.
    void handleInput(VQ::Input& input) override;
    std::string localise(const std::string& textId) override;
    // The screen flow; null after shutdown. Any thread.
    VQ::ViewManager* getViewManager() override;
    // The game's table first (which knows the engine's programs too); an
    // unknown key is fatal.
    std::shared_ptr<VQ::Shader> getShader(const std::string& key) override;

    // The rules' view of the game (WorldPorts). Any thread.
    std::shared_ptr<RouteViewPort> routeView() override;
    std::shared_ptr<CityViewPort> cityView() override;
    std::shared_ptr<SoundScapePort> soundScape() override;
    std::shared_ptr<const MeshBoundsPort> meshes() override;

    // The screen flow's view of the game (SpaceHost).
    void endGameSpace() override;
    void dropGameSpace() override;
    void initialiseRouteSpace(const std::string& storyId, const std::string& routeId) override;
    void initialiseCitySpace(const std::string& storyId) override;
    void startGameSpace(bool skipIntro) override;

    // Services for the views and screens. Any thread.
    int32_t state() const { return state_.load(); }
    // The current view of the screen flow as T; empty when there is none or
    // it is of another kind. Takes the screen flow's mutex.
    template <typename T>
    std::shared_ptr<T> getView();
    // A copy of the current space; empty when there is none.
    std::shared_ptr<GameSpace> currentSpace();
    VQ::RandomNumber& random() { return random_; }
    // Filled by the first tick; only read afterwards.
    const Libraries& libraries() const { return libraries_; }
    // Made with the game, released by its destructor.
    const std::shared_ptr<Shaders>& shaders() const { return shaders_; }
    std::shared_ptr<Player> player() const { return player_; }
    // Empty after shutdown.
    TSViewManager* screenFlow() const { return flow_.get(); }
    // Reads "SystemVolume" (default 1) into the sound engine.
    void applySystemVolume();

private:
    void loadGameData();
    std::shared_ptr<WorldView> currentWorldView();

    const uint64_t secondObjectId_;
    VQ::RandomNumber random_;
    Libraries libraries_;
    Parts parts_;
    std::shared_ptr<Shaders> shaders_;
    std::shared_ptr<VQ::LocalisationLibrary> localisation_;
    std::shared_ptr<TSViewManager> flow_;
    std::shared_ptr<Player> player_;

    std::mutex spaceMutex_;
    std::shared_ptr<GameSpace> space_;                // guarded by spaceMutex_
    std::shared_ptr<ShellSoundScape> soundScape_;      // guarded by spaceMutex_ and portsMutex_
    bool spaceEnded_ = false;                          // guarded by spaceMutex_
    // Lets the rules reach the soundscape while the space is being set up
    // under spaceMutex.
    std::mutex portsMutex_;

    std::atomic<int32_t> state_{Created};
    std::atomic<bool> firstFrameDrawn_{false};
    std::mutex tickMutex_;
    // Held through the first tick's loading of the data and the progress,
    // which shutdown waits for. Minimising does not: the progress's read may
    // wait for another copy of the game.
    std::mutex loadMutex_;
    // Work a tick asked to run once it has let go of the game's locks; a
    // leaf under every other lock.
    std::mutex afterTickMutex_;
    std::vector<std::function<void()>> afterTick_; // guarded by afterTickMutex_
};

// The running game as the game object; null when the engine runs none (or
// another kind). Any thread.
TrambeoSim* currentSim();

} // namespace Game

#include "game/shell/TSViewManager.h"

namespace Game {

template <typename T>
std::shared_ptr<T> TrambeoSim::getView()
{
    return std::dynamic_pointer_cast<T>(currentWorldView());
}

} // namespace Game

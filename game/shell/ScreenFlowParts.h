// What the screen flow works with, as small interfaces: the world view (the
// city or route view), the screens and the stack they are shown on, the
// soundscape, and one factory that makes them all. The views, the HUD and the
// screens implement them; tests pass fakes. The program's factory is the
// screens' (game/screens), over the shell's own parts (GameShellFactory).
#pragma once

#include "game/world/WorldPorts.h"

#include <memory>
#include <string>
#include <vector>

namespace VQ {
class Input;
}

namespace Game {

class PlayerPauseLock;
struct ShowConfirmation;
struct ShowLevelCompleteScreen;
struct ShowStoryComplete;

// A 3-D view of a hex world, owned by the screen flow. A route view also is a
// RouteViewPort and a city view a CityViewPort (the rules find them by cast).
class WorldView {
public:
    virtual ~WorldView() = default;

    // Draw thread: runs the tick's batch of view work and animates.
    virtual void update(double dt) = 0;
    virtual void draw() = 0;
    // Main thread: input that no screen took.
    virtual void handleInput(VQ::Input& input) = 0;
    // Draw thread: start the leaving / entering animation; its length shows
    // in transitionTimer.
    virtual void hide() = 0;
    virtual void show() = 0;
    // Seconds left of the running hide or show animation; 0 when none runs.
    // Any thread.
    virtual double getTransitionTimer() const = 0;
    // Draw thread.
    virtual void invalidateGraphics() = 0;
    virtual void restoreGraphics() = 0;
    // Tick thread, at the end of each tick: closes the batch of view work
    // that the tick queued, so the draw thread runs it as one.
    virtual void flushQueuedWork() = 0;
};

// One screen of the user interface, known by its controller name.
class ShellScreen {
public:
    virtual ~ShellScreen() = default;
    virtual std::string screenName() const = 0;
};

// The stack the screens are shown on, top last. push, pop, remove and clear
// may be called from any thread; the others run on the threads named.
class ScreenStack {
public:
    virtual ~ScreenStack() = default;

    virtual void push(std::shared_ptr<ShellScreen> screen) = 0;
    // Removes every screen of that controller name.
    virtual void pop(const std::string& screenName) = 0;
    // Removes that screen alone; others of its name stay.
    virtual void remove(const std::shared_ptr<ShellScreen>& screen) = 0;
    virtual void clear() = 0;
    // Draw thread.
    virtual void update(double dt) = 0;
    virtual void draw() = 0;
    virtual void invalidateGraphics() = 0;
    virtual void restoreGraphics() = 0;
    // Main thread: offered to the screens top down.
    virtual void handleInput(VQ::Input& input) = 0;
};

// The world sounds of a route.
class ShellSoundScape : public SoundScapePort {
public:
    // Tick thread.
    virtual void update(double dt) = 0;
    // Main thread (window handlers).
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Stops every sound of the scape; the route is being left.
    virtual void shutdown() = 0;
    // Draw thread, when the route starts: fades the scape in over `seconds`.
    virtual void startFadingIn(double seconds) = 0;
    // Draw thread, when the route starts: from now on the scape hears the
    // rules' world sound events.
    virtual void registerHandlers() = 0;
};

// Makes the views, the soundscape and the shell's own screens (loading,
// confirmation, the messages). A maker that gives nothing means "not
// available": the flow goes on without it. Draw thread, except
// makeLoadingScreen (main thread).
class ShellPartsFactory {
public:
    virtual ~ShellPartsFactory() = default;

    virtual std::shared_ptr<WorldView> makeRouteView() = 0;
    virtual std::shared_ptr<WorldView> makeCityView() = 0;
    virtual std::shared_ptr<ShellSoundScape> makeSoundScape() = 0;

    virtual std::shared_ptr<ShellScreen> makeLoadingScreen() = 0;
    virtual std::shared_ptr<ShellScreen> makeConfirmation(const ShowConfirmation& event) = 0;
    // A message that goes by itself after displaySeconds; with an infinite
    // time it stays until taken down (the flow times its messages itself).
    virtual std::shared_ptr<ShellScreen> makeMessage(const std::string& message,
                                                     const std::vector<std::string>& arguments,
                                                     double displaySeconds) = 0;
    // The message of a save's wait: named waitMessageName, the name the flow
    // takes it down by, and with no time of its own: it stays until the flow
    // pops it.
    virtual std::shared_ptr<ShellScreen> makeWaitMessage(const std::string& message) = 0;
};

// The screen name of the message that a save's wait keeps up.
inline constexpr char waitMessageName[] = "WaitMessage";

// Everything the screen flow makes: the shell's parts and the game's own
// screens (the HUD, the map screen, the results and pop-ups, about and the
// screen settings). Draw thread.
class ShellFactory : public ShellPartsFactory {
public:
    virtual std::shared_ptr<ShellScreen> makeHUD() = 0;
    virtual std::shared_ptr<ShellScreen> makeMapScreen() = 0;
    virtual std::shared_ptr<ShellScreen> makeLevelComplete(const ShowLevelCompleteScreen& event) = 0;
    virtual std::shared_ptr<ShellScreen> makeStoryComplete(const ShowStoryComplete& event) = 0;
    virtual std::shared_ptr<ShellScreen> makeCollectedItem(const std::string& itemId,
                                                           std::shared_ptr<PlayerPauseLock> pauseLock) = 0;
    virtual std::shared_ptr<ShellScreen> makeAbilityUnlocked(const std::string& ability,
                                                             std::shared_ptr<PlayerPauseLock> pauseLock) = 0;
    virtual std::shared_ptr<ShellScreen> makeAbout() = 0;
    virtual std::shared_ptr<ShellScreen> makeScreenSettings() = 0;
};

// What the screen flow asks of the game object: the game spaces it makes,
// starts, ends and drops. Every call takes the game's space mutex itself, so
// the flow must not hold its own mutex when it calls.
class SpaceHost {
public:
    virtual ~SpaceHost() = default;

    // Ends the current space (its soundscape stops, the space is told to
    // leave and ticks no more); both stay alive until dropGameSpace.
    virtual void endGameSpace() = 0;
    // Releases the current space and soundscape.
    virtual void dropGameSpace() = 0;
    // Draw thread: makes and initialises the route (with a new soundscape) or
    // the city map as the current space.
    virtual void initialiseRouteSpace(const std::string& storyId, const std::string& routeId) = 0;
    virtual void initialiseCitySpace(const std::string& storyId) = 0;
    // Draw thread: starts the current space and fades its soundscape in.
    virtual void startGameSpace(bool skipIntro) = 0;
};

} // namespace Game

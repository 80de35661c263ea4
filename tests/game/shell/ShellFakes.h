// Fakes for what the screen flow and the game object work with: views whose
// hide and show animations last as long as a test says and count down in
// update, screens that are only names, a soundscape and a space host that
// write each call into one journal, and a factory that makes them.
#pragma once

#include "engine/core/Input.h"
#include "game/shell/ScreenFlowParts.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Game {

// A view that draws nothing; every operation of the rules is accepted and
// dropped.
class BlankRouteView : public WorldView, public RouteViewPort {
public:
    // Per-frame update, draw and input do nothing here. FakeRouteView overrides them to count and
    // to tick its timer.
    void update(double) override {}
    void draw() override {}
    void handleInput(VQ::Input&) override {}
    void hide() override {}
    void show() override {}
    // Zero means no hide or show animation is running, so any wait on this view's transition ends
    // at once.
    double getTransitionTimer() const override { return 0.0; }
    void invalidateGraphics() override {}
    void restoreGraphics() override {}
    void flushQueuedWork() override {}

    // No ray is ever produced, so pointing at the world never hits anything.
    std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2&) override { return std::nullopt; }
    void setLight(const VQ::Vec3&, const RGBA&) override {}
    void buildRoute(const std::vector<std::vector<std::shared_ptr<HexCell>>>&,
                    const std::shared_ptr<HexGrid>&) override
    {
    }
    void setCameraSpeed(float, float) override {}
    void jumpCameraTo(const VQ::Vec3&) override {}
    void moveCameraTo(const VQ::Vec3&) override {}
    void queueSwitchToPlayCamera() override {}
    void playIntroCutscene(const std::vector<CutscenePoint>&) override {}
    void queueKeepPieceOnScreen(const VQ::Vec3&) override {}
    void queueKeepPieceInSight(const VQ::Vec3&) override {}
    // The interface is never reported as covering a point.
    bool interfaceCovers(const VQ::Vec2&) override { return false; }
    void setTileMesh(int32_t, const std::string&) override {}
    void playTileAnimation(int32_t, const std::string&, const std::string&, bool) override {}
    void addPieceNode(uint64_t) override {}
    void setPieceMesh(uint64_t, const PieceStateDefinition&) override {}
    void setPieceTransform(uint64_t, const VQ::Vec3&, const VQ::Quaternion&) override {}
    void playPieceAnimation(uint64_t, const std::string&, const std::string&, bool) override {}
    void removePiece(uint64_t) override {}
    void showExitOverlay(int32_t) override {}
    void showStepsRemainingOverlay(int32_t, bool) override {}
    void removeOverlay(int32_t) override {}
    void clearOverlays() override {}
    void clearTemporaryOverlays() override {}
    void clearMovementOverlay() override {}
    void showMovementOverlay(const std::vector<MovementOverlayEntry>&) override {}
};

// The city counterpart of BlankRouteView: every view and port call is accepted and does nothing,
// and the transition timer is always 0.0.
class BlankCityView : public WorldView, public CityViewPort {
public:
    void update(double) override {}
    void draw() override {}
    void handleInput(VQ::Input&) override {}
    void hide() override {}
    void show() override {}
    double getTransitionTimer() const override { return 0.0; }
    void invalidateGraphics() override {}
    void restoreGraphics() override {}
    void flushQueuedWork() override {}

    std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2&) override { return std::nullopt; }
    void setLight(const VQ::Vec3&, const RGBA&) override {}
    void resetCamera() override {}
    void addTileNode(const std::string&, const VQ::Vec3&, uint32_t) override {}
    void removeTileNode(uint32_t, double) override {}
    void animateTile(uint32_t, const VQ::Vec3&, const std::vector<int32_t>&) override {}
    void setTileMarker(uint32_t, const std::string&) override {}
    void moveCameraTo(const VQ::Vec3&) override {}
};

// A screen that is only its name.
class NamedScreen : public ShellScreen {
public:
    // The name given here is the only state, and screenName returns it unchanged.
    explicit NamedScreen(std::string name) : name_(std::move(name)) {}
    std::string screenName() const override { return name_; }

private:
    std::string name_;
};

// The screens in push order, top last. Any thread; takes its mutex.
class ListScreenStack : public ScreenStack {
public:
    // Appends at the back, which is the top of the stack.
    void push(std::shared_ptr<ShellScreen> screen) override;
    // Takes a name, not a pointer, and removes every match.
    void pop(const std::string& screenName) override;
    void remove(const std::shared_ptr<ShellScreen>& screen) override;
    void clear() override;
    void update(double) override {}
    void draw() override {}
    void invalidateGraphics() override {}
    void restoreGraphics() override {}
    void handleInput(VQ::Input&) override {}

    // The names, bottom first.
    std::vector<std::string> names() const;

private:
    // Mutable so that the const names() can still lock it.
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ShellScreen>> screens_; // guarded by mutex_
};

// One ordered record of the calls made on the fakes. Tests read it with lines, count or take, and
// take also empties it.
class Journal {
public:
    void add(std::string line);
    std::vector<std::string> take();
    std::vector<std::string> lines() const;
    size_t count(const std::string& line) const;

private:
    mutable std::mutex mutex_;
    // Guarded by mutex_. Every member function locks it first.
    std::vector<std::string> lines_;
};

// Hide and show set the animation timer; update counts it down.
struct FakeViewTimer {
    // Not owned. The journal must outlive the view that writes to it.
    Journal* journal = nullptr;
    std::string name;
    double hideSeconds = 0.0;
    double showSeconds = 0.0;
    // Atomic, so getTransitionTimer can read it while update ticks it down without a torn value.
    std::atomic<double> timer{0.0};
    // flushes counts flushQueuedWork calls and inputs counts handleInput calls. Only FakeRouteView
    // and FakeCityView increment them.
    std::atomic<int> flushes{0};
    std::atomic<int> inputs{0};

    // Lowers the timer by dt and stops at 0.0.
    void tick(double dt);
};

class FakeRouteView : public BlankRouteView {
public:
    FakeRouteView(Journal& journal, double hideSeconds, double showSeconds);
    // Each update counts the animation down by the frame's dt, so a show of 0.5 seconds ends after
    // frames adding up to 0.5.
    void update(double dt) override { timing.tick(dt); }
    void hide() override;
    void show() override;
    double getTransitionTimer() const override { return timing.timer.load(); }
    void flushQueuedWork() override { timing.flushes.fetch_add(1); }
    void handleInput(VQ::Input&) override { timing.inputs.fetch_add(1); }
    // Public so that tests can read the counts and the timer directly.
    FakeViewTimer timing;
};

class FakeCityView : public BlankCityView {
public:
    FakeCityView(Journal& journal, double hideSeconds, double showSeconds);
    void update(double dt) override { timing.tick(dt); }
    void hide() override;
    void show() override;
    double getTransitionTimer() const override { return timing.timer.load(); }
    void flushQueuedWork() override { timing.flushes.fetch_add(1); }
    void handleInput(VQ::Input&) override { timing.inputs.fetch_add(1); }
    FakeViewTimer timing;
};

// Lifecycle calls are journalled as lines. addAmbient and update are only counted in atomics, so
// per-frame calls add nothing to the journal.
class FakeSoundScape : public ShellSoundScape {
public:
    explicit FakeSoundScape(Journal& journal) : journal_(journal) {}
    void addAmbient(const RouteAmbient&, const HexGrid&) override { ambients.fetch_add(1); }
    void update(double) override { updates.fetch_add(1); }
    void pause() override { journal_.add("soundscape pause"); }
    void resume() override { journal_.add("soundscape resume"); }
    void shutdown() override { journal_.add("soundscape shutdown"); }
    void startFadingIn(double seconds) override;
    void registerHandlers() override { journal_.add("soundscape hears world sounds"); }

    std::atomic<int> updates{0};
    std::atomic<int> ambients{0};

private:
    // Not owned. It must outlive the soundscape.
    Journal& journal_;
};

// Screens are named screens; each one made is journalled ("make HUD").
class FakeFactory : public ShellFactory {
public:
    // Every view, soundscape and screen it makes writes into this one journal.
    explicit FakeFactory(Journal& journal) : journal_(journal) {}

    // The animation lengths of the views it makes.
    double routeHide = 0.0, routeShow = 0.0, cityHide = 0.0, cityShow = 0.0;
    // When false, makeSoundScape returns null, so the code under test runs without a soundscape.
    bool withSoundScape = true;

    std::shared_ptr<WorldView> makeRouteView() override;
    std::shared_ptr<WorldView> makeCityView() override;
    std::shared_ptr<ShellSoundScape> makeSoundScape() override;
    std::shared_ptr<ShellScreen> makeHUD() override { return made("HUD"); }
    std::shared_ptr<ShellScreen> makeMapScreen() override { return made("MapScreen"); }
    std::shared_ptr<ShellScreen> makeLoadingScreen() override { return made("LoadingScreen"); }
    std::shared_ptr<ShellScreen> makeConfirmation(const ShowConfirmation& event) override;
    std::shared_ptr<ShellScreen> makeMessage(const std::string& message, const std::vector<std::string>& arguments,
                                             double displaySeconds) override;
    // Journalled as "make " followed by waitMessageName and the message.
    std::shared_ptr<ShellScreen> makeWaitMessage(const std::string& message) override
    {
        return made(waitMessageName, message);
    }
    std::shared_ptr<ShellScreen> makeLevelComplete(const ShowLevelCompleteScreen& event) override;
    std::shared_ptr<ShellScreen> makeStoryComplete(const ShowStoryComplete& event) override;
    std::shared_ptr<ShellScreen> makeCollectedItem(const std::string& itemId,
                                                   std::shared_ptr<PlayerPauseLock> pauseLock) override;
    std::shared_ptr<ShellScreen> makeAbilityUnlocked(const std::string& ability,
                                                     std::shared_ptr<PlayerPauseLock> pauseLock) override;
    std::shared_ptr<ShellScreen> makeAbout() override { return made("About"); }
    std::shared_ptr<ShellScreen> makeScreenSettings() override { return made("Screen"); }

    // The last views and soundscape made.
    std::shared_ptr<FakeRouteView> routeView;
    // Replaced on each makeCityView, like routeView.
    std::shared_ptr<FakeCityView> cityView;
    std::shared_ptr<FakeSoundScape> soundScape;
    // Keeps every pause lock passed to makeCollectedItem or makeAbilityUnlocked, so each one stays
    // held while the factory lives.
    std::vector<std::shared_ptr<PlayerPauseLock>> locksHeld;

private:
    // Journals the making of a screen and returns a NamedScreen that holds only the name.
    std::shared_ptr<ShellScreen> made(const std::string& name, const std::string& detail = {});
    Journal& journal_;
};

// A screen stack that also counts the input offered to it and may claim it.
class FakeScreenStack : public ListScreenStack {
public:
    // Counts the offer, then claims the input if claimant is set.
    void handleInput(VQ::Input& input) override;
    // Counted separately from the FakeViewTimer counters, so a test can tell the input offered to
    // the screens from the input offered to the views.
    std::atomic<int> inputs{0};
    // Set: the stack claims every input it is offered.
    std::shared_ptr<VQ::InputOwner> claimant;
};

// The game's side of the screen flow, journalled.
class FakeSpaceHost : public SpaceHost {
public:
    // Each call only journals a line. No game space is built or torn down.
    explicit FakeSpaceHost(Journal& journal) : journal_(journal) {}
    void endGameSpace() override { journal_.add("end space"); }
    void dropGameSpace() override { journal_.add("drop space"); }
    void initialiseRouteSpace(const std::string& storyId, const std::string& routeId) override
    {
        journal_.add("route space " + storyId + " " + routeId);
    }
    // The id is quoted, so an empty story id shows as "city space ''".
    void initialiseCitySpace(const std::string& storyId) override { journal_.add("city space '" + storyId + "'"); }
    // The skipIntro flag picks between two distinct journal lines, so tests can check which path
    // was taken.
    void startGameSpace(bool skipIntro) override { journal_.add(skipIntro ? "start space skip" : "start space"); }

private:
    Journal& journal_;
};

// Delivers everything queued for the draw-thread listener sets.
void runDrawQueue();

} // namespace Game

// The screen flow: owns the world view (city or route) and the screen stack,
// forwards update, draw and input to them, and runs the transitions between
// the city map and a route (hide the old view, wait for its animation, drop
// the old world, build the new one, wait for its show animation, start it)
// and the screens pushed on request, with the message of a save's wait kept
// over them while the wait lasts, and plain messages shown one at a time.
// Its event handlers run on the draw thread; it makes and drops game spaces
// through the game object.
#pragma once

#include "engine/ui/UIStack.h"
#include "game/shell/ScreenFlowParts.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Game {

struct SaveWaitEnded;
struct SaveWaitStarted;
struct ShowConfirmation;
struct ShowLevelCompleteScreen;
struct ShowStoryComplete;
struct ShowTemporaryMessageEvent;
struct TransitionFromInitialisation;
struct TransitionInScreen;
struct TransitionOutScreen;
struct TransitionToMap;
struct TransitionToRoute;

// Screens that wait until the map screen asks for them, first in first out.
// Any thread; takes its mutex only around the list.
class ScreenWaitQueue {
public:
    void append(std::shared_ptr<ShellScreen> screen);
    // The first waiting screen, taken out; empty when none waits.
    std::shared_ptr<ShellScreen> takeFirst();
    size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ShellScreen>> screens_; // guarded by mutex_
};

// The engine's view-manager base gives it the UI stack that the screens pop
// themselves from; the world view is kept here, as the flow's own kind.
class TSViewManager : public VQ::ViewManager {
public:
    // 0 idle, 1 entering, 2 leaving, 3 arrived.
    enum TransitionState : int32_t { Idle = 0, Entering = 1, Leaving = 2, Arrived = 3 };

    // The factory and the host outlive the view manager. Without a screen
    // stack of its own the flow shows its screens on the base's UI stack.
    TSViewManager(ShellFactory& factory, SpaceHost& host, std::shared_ptr<ScreenStack> screens = nullptr);
    // Removes its listeners (a delivery running on another thread is waited
    // for), then releases the wait queue, the screens and the view.
    ~TSViewManager() override;
    TSViewManager(const TSViewManager&) = delete;
    TSViewManager& operator=(const TSViewManager&) = delete;

    // Registers the eleven handlers below in the draw-thread sets of their
    // events under ownerId. Any thread, once.
    void listen();
    uint64_t ownerId() const { return ownerId_; }

    // Draw thread: the view's update, one step of a running transition once
    // the view's animation is over, the time of the message shown, then the
    // screens' update.
    void update(double dt) override;
    // Draw thread: the view, then the screens.
    void draw() override;
    // Main thread: the screens first, then the view when no owner claimed it.
    void handleInput(VQ::Input& input) override;
    // Draw thread.
    void invalidateGraphics();
    void restoreGraphics();

    // Draw thread: start a transition. One requested while another runs
    // (entering or leaving) is ignored with a logged warning: a double click
    // on a results button or a reset during a route's entry asks twice.
    void transitionToRoute(const std::string& storyId, const std::string& routeId, bool skipIntro);
    void transitionToMap(const std::string& storyId);
    // Draw thread: one step of the running transition (called by update).
    void advanceTransition();
    // Shows the first waiting screen; true when there was one. Draw thread
    // (the map screen's update).
    bool showNextWaitingScreen();

    // The handlers. Draw thread.
    void onTransitionFromInitialisation(const TransitionFromInitialisation& event);
    void onTransitionToRoute(const TransitionToRoute& event);
    void onTransitionToMap(const TransitionToMap& event);
    void onTransitionInScreen(const TransitionInScreen& event);
    void onTransitionOutScreen(const TransitionOutScreen& event);
    void onShowLevelCompleteScreen(const ShowLevelCompleteScreen& event);
    // Plain messages show one at a time, in the order they came, each for
    // its full time (counted in update from the frame after the one it
    // showed in; it goes on the first frame its time left is below 0, and
    // the next shows then). A transition's clear brings the one shown back
    // on top with the time it had left.
    void onShowTemporaryMessage(const ShowTemporaryMessageEvent& event);
    void onShowStoryComplete(const ShowStoryComplete& event);
    void onShowConfirmation(const ShowConfirmation& event);
    // A save's wait: its message stands on top, and again on top of each
    // screen a transition puts on a cleared stack, until the end of the
    // last wait started; the end pops that message only. Plain messages
    // wait meanwhile: one shown when a wait starts is taken down, and shows
    // again first, with its full time, when the wait ends.
    void onSaveWaitStarted(const SaveWaitStarted& event);
    void onSaveWaitEnded(const SaveWaitEnded& event);

    // The current world view, copied under the mutex. Any thread.
    std::shared_ptr<WorldView> currentView() const;
    // Any thread.
    int32_t transitionState() const { return state_.load(); }
    ScreenStack& screens() { return *screens_; }
    ScreenWaitQueue& waitQueue() { return *waitQueue_; }

private:
    void startTransition(bool toRoute, const std::string& storyId, const std::string& routeId, bool skipIntro);
    void setView(std::shared_ptr<WorldView> view);
    void push(std::shared_ptr<ShellScreen> screen);
    // Draw thread: the wait's message, or the plain message shown, again
    // after the stack was cleared.
    void pushStandingMessages();
    // Draw thread: the first waiting plain message, unless one shows or a
    // save waits.
    void showNextMessage();
    // Draw thread: counts the shown message's time down (see update).
    void timeMessage(double dt);

    ShellFactory& factory_;
    SpaceHost& host_;
    const uint64_t ownerId_;
    std::shared_ptr<ScreenStack> screens_;
    std::shared_ptr<ScreenWaitQueue> waitQueue_;
    bool listening_ = false;

    // Taken after the game's tick and space mutexes, never before them.
    mutable std::mutex viewMutex_;
    std::shared_ptr<WorldView> view_; // guarded by viewMutex_

    // The transition; written on the draw thread only.
    std::atomic<int32_t> state_{Idle};
    bool toRoute_ = false;
    std::string storyId_;
    std::string routeId_;
    bool skipIntro_ = false;

    // The saves waiting for another copy of the game, and the message that
    // stands while one does; draw thread only.
    int32_t saveWaits_ = 0;
    std::string waitMessage_;

    // A plain message; its screen is made when it first shows and kept
    // until it ends, so that it is made (and logged) once.
    struct PlainMessage {
        std::string message;
        std::vector<std::string> arguments;
        std::shared_ptr<ShellScreen> screen;
    };
    // The messages waiting, first shown next, and the one shown with the
    // seconds it has left; draw thread only.
    std::deque<PlainMessage> messages_;
    std::optional<PlainMessage> shownMessage_;
    double messageLeft_ = 0.0;
    // Shown by an event of this frame; its time has not begun.
    bool messageFresh_ = false;
};

} // namespace Game

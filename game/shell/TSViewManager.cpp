// The screen flow: transitions, screens on request, the wait queue.
#include "game/shell/TSViewManager.h"

#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/ThreadIdentity.h"
#include "game/data/GameEvents.h"
#include "game/shell/UIScreenStack.h"
#include "game/world/RouteEvents.h"

#include <limits>

namespace Game {

namespace {

// Where a player who has not finished the introduction starts.
constexpr const char* introStoryId = "intro";
constexpr const char* introRouteId = "intro_1";
// How long a plain message stays.
constexpr double messageSeconds = 3.0;

// Takes the owner out of all three listener sets of the event type, immediate, tick and draw,
// although listen adds it only to the draw set.
template <typename E>
void forget(uint64_t owner)
{
    VQ::ThreadEventListeners<E>::immediateListeners.removeListener(owner);
    VQ::ThreadEventListeners<E>::tickListeners.removeListener(owner);
    VQ::ThreadEventListeners<E>::drawListeners.removeListener(owner);
}

} // namespace

void ScreenWaitQueue::append(std::shared_ptr<ShellScreen> screen)
{
    std::lock_guard lock(mutex_);
    screens_.push_back(std::move(screen));
}

// First in, first out: the front is moved out and erased, so the vector's remaining screens shift
// down by one.
std::shared_ptr<ShellScreen> ScreenWaitQueue::takeFirst()
{
    std::lock_guard lock(mutex_);
    if (screens_.empty())
        return nullptr;
    auto first = std::move(screens_.front());
    screens_.erase(screens_.begin());
    return first;
}

size_t ScreenWaitQueue::size() const
{
    std::lock_guard lock(mutex_);
    return screens_.size();
}

// takeObjectId supplies the owner id under which listen registers the handlers. Without a stack
// from the caller, a UIScreenStack is built over the base's uiStack.
TSViewManager::TSViewManager(ShellFactory& factory, SpaceHost& host, std::shared_ptr<ScreenStack> screens)
    : factory_(factory), host_(host), ownerId_(VQ::takeObjectId()),
      screens_(screens ? std::move(screens) : std::make_shared<UIScreenStack>(uiStack)),
      waitQueue_(std::make_shared<ScreenWaitQueue>())
{
}

TSViewManager::~TSViewManager()
{
    // The handlers capture a raw this, so they are removed before any member is released; this
    // happens only if listen ran.
    if (listening_) {
        forget<TransitionFromInitialisation>(ownerId_);
        forget<TransitionToRoute>(ownerId_);
        forget<TransitionToMap>(ownerId_);
        forget<TransitionInScreen>(ownerId_);
        forget<TransitionOutScreen>(ownerId_);
        forget<ShowLevelCompleteScreen>(ownerId_);
        forget<ShowTemporaryMessageEvent>(ownerId_);
        forget<ShowStoryComplete>(ownerId_);
        forget<ShowConfirmation>(ownerId_);
        forget<SaveWaitStarted>(ownerId_);
        forget<SaveWaitEnded>(ownerId_);
    }
    waitQueue_.reset();
    screens_.reset();
    // view_ is reset under viewMutex_ because currentView may read it from any thread.
    std::lock_guard lock(viewMutex_);
    view_.reset();
}

void TSViewManager::listen()
{
    // A second call returns here, so no handler is registered twice under the same owner.
    if (listening_)
        return;
    listening_ = true;
    using VQ::ThreadEventListeners;
    ThreadEventListeners<TransitionFromInitialisation>::addDrawListener(
        ownerId_, [this](TransitionFromInitialisation& e) { onTransitionFromInitialisation(e); });
    ThreadEventListeners<TransitionToRoute>::addDrawListener(ownerId_,
                                                             [this](TransitionToRoute& e) { onTransitionToRoute(e); });
    ThreadEventListeners<TransitionToMap>::addDrawListener(ownerId_,
                                                           [this](TransitionToMap& e) { onTransitionToMap(e); });
    ThreadEventListeners<TransitionInScreen>::addDrawListener(
        ownerId_, [this](TransitionInScreen& e) { onTransitionInScreen(e); });
    ThreadEventListeners<TransitionOutScreen>::addDrawListener(
        ownerId_, [this](TransitionOutScreen& e) { onTransitionOutScreen(e); });
    ThreadEventListeners<ShowLevelCompleteScreen>::addDrawListener(
        ownerId_, [this](ShowLevelCompleteScreen& e) { onShowLevelCompleteScreen(e); });
    ThreadEventListeners<ShowTemporaryMessageEvent>::addDrawListener(
        ownerId_, [this](ShowTemporaryMessageEvent& e) { onShowTemporaryMessage(e); });
    ThreadEventListeners<ShowStoryComplete>::addDrawListener(
        ownerId_, [this](ShowStoryComplete& e) { onShowStoryComplete(e); });
    ThreadEventListeners<ShowConfirmation>::addDrawListener(
        ownerId_, [this](ShowConfirmation& e) { onShowConfirmation(e); });
    ThreadEventListeners<SaveWaitStarted>::addDrawListener(ownerId_,
                                                           [this](SaveWaitStarted& e) { onSaveWaitStarted(e); });
    ThreadEventListeners<SaveWaitEnded>::addDrawListener(ownerId_, [this](SaveWaitEnded& e) { onSaveWaitEnded(e); });
}

std::shared_ptr<WorldView> TSViewManager::currentView() const
{
    std::lock_guard lock(viewMutex_);
    return view_;
}

void TSViewManager::setView(std::shared_ptr<WorldView> view)
{
    // The base keeps the same view when it is one of the engine's drawables.
    setCurrentView(std::dynamic_pointer_cast<VQ::Drawable>(view));
    // view_ is written even when the cast gave null and the base was given no drawable.
    std::lock_guard lock(viewMutex_);
    view_ = std::move(view);
}

void TSViewManager::push(std::shared_ptr<ShellScreen> screen)
{
    // A null screen, for instance from a factory that made nothing, is skipped.
    if (screen)
        screens_->push(std::move(screen));
}

void TSViewManager::pushStandingMessages()
{
    // The wait message is made afresh, since the cleared stack dropped the old one. The plain
    // message reuses its kept screen and keeps messageLeft_.
    if (saveWaits_ > 0)
        push(factory_.makeWaitMessage(waitMessage_));
    if (shownMessage_)
        push(shownMessage_->screen);
}

void TSViewManager::showNextMessage()
{
    // A message whose screen cannot be made is dropped and the next is tried. The loop stops once
    // one shows, a save waits, or none is left.
    while (!shownMessage_ && saveWaits_ == 0 && !messages_.empty()) {
        PlainMessage next = std::move(messages_.front());
        messages_.pop_front();
        // No time of its own: the flow takes it down when its time is over.
        if (!next.screen)
            next.screen = factory_.makeMessage(next.message, next.arguments, std::numeric_limits<double>::infinity());
        if (!next.screen)
            continue;
        push(next.screen);
        shownMessage_ = std::move(next);
        // The fresh flag makes the next timeMessage skip its countdown. With dt 1 each frame, the
        // frame after showing skips, the next frames leave 2, 1 and 0, and the frame after those
        // takes the message down at -1.
        messageLeft_ = messageSeconds;
        messageFresh_ = true;
    }
}

void TSViewManager::timeMessage(double dt)
{
    if (!shownMessage_)
        return;
    // Shown by this frame's events, it was not up for the frame's time,
    // which began at the frame before: it counts from the next frame.
    if (messageFresh_) {
        messageFresh_ = false;
        return;
    }
    messageLeft_ -= dt;
    if (messageLeft_ >= 0.0)
        return;
    // Removing that exact screen, rather than popping by name, leaves any screens pushed above it
    // in place.
    screens_->remove(shownMessage_->screen);
    shownMessage_.reset();
    showNextMessage();
    // The next frame's time is all the new one's.
    messageFresh_ = false;
}

void TSViewManager::update(double dt)
{
    // The view is copied once, so a setView on another thread cannot swap it partway through this
    // update.
    auto view = currentView();
    if (view)
        view->update(dt);
    const int32_t state = state_.load();
    // At most one transition step runs per update, and only once the view's transition timer is at
    // or below 0. Without a view, the step is not held back. Leaving becomes Entering in one
    // frame; Entering becomes Arrived in a later frame, after the new view's show timer has run
    // out.
    if ((state == Entering || state == Leaving) && (!view || view->getTransitionTimer() <= 0.0))
        advanceTransition();
    timeMessage(dt);
    screens_->update(dt);
}

void TSViewManager::draw()
{
    if (auto view = currentView())
        view->draw();
    screens_->draw();
}

void TSViewManager::handleInput(VQ::Input& input)
{
    screens_->handleInput(input);
    auto view = currentView();
    // The view sees input only when no screen has claimed it as an active owner.
    if (view && !input.hasActiveOwners())
        view->handleInput(input);
}

void TSViewManager::invalidateGraphics()
{
    if (auto view = currentView())
        view->invalidateGraphics();
    screens_->invalidateGraphics();
}

void TSViewManager::restoreGraphics()
{
    if (auto view = currentView())
        view->restoreGraphics();
    screens_->restoreGraphics();
}

void TSViewManager::transitionToRoute(const std::string& storyId, const std::string& routeId, bool skipIntro)
{
    startTransition(true, storyId, routeId, skipIntro);
}

void TSViewManager::transitionToMap(const std::string& storyId)
{
    startTransition(false, storyId, "", false);
}

void TSViewManager::startTransition(bool toRoute, const std::string& storyId, const std::string& routeId,
                                    bool skipIntro)
{
    const int32_t state = state_.load();
    // Idle and Arrived both accept a new transition; only Entering and Leaving refuse one.
    if (state == Entering || state == Leaving) {
        VQ::logMessage(VQ::LogProblem,
                       "TSViewManager: A transition to %s was asked for while one runs; ignored.",
                       toRoute ? routeId.c_str() : "the map");
        return;
    }
    // Hiding starts the view's animation. update then holds the Leaving step until its transition
    // timer runs out.
    if (auto view = currentView()) {
        view->hide();
        VQ::ThreadEventListeners<TransitionOutUI>::trigger(TransitionOutUI{});
    }
    state_.store(Leaving);
    toRoute_ = toRoute;
    storyId_ = storyId;
    routeId_ = routeId;
    skipIntro_ = skipIntro;
    // The old space is only ended here. It is dropped later, in the Leaving step, after the hide
    // has finished.
    host_.endGameSpace();
}

void TSViewManager::advanceTransition()
{
    const int32_t state = state_.load();
    if (state == Leaving) {
        // The stack is cleared and the old space dropped before the new view and space are made,
        // so the old and new worlds never exist together.
        screens_->clear();
        host_.dropGameSpace();
        setView(nullptr);
        std::shared_ptr<WorldView> view;
        if (toRoute_) {
            view = factory_.makeRouteView();
            setView(view);
            // The new view is current before the host initialises the route space.
            host_.initialiseRouteSpace(storyId_, routeId_);
            push(factory_.makeHUD());
            VQ::logMessage(VQ::LogInfo, "TSViewManager: entering route %s of story %s.", routeId_.c_str(),
                           storyId_.c_str());
        } else {
            view = factory_.makeCityView();
            setView(view);
            host_.initialiseCitySpace(storyId_);
            push(factory_.makeMapScreen());
            VQ::logMessage(VQ::LogInfo, "TSViewManager: entering the city map.");
        }
        // A save may still wait (the tick that ends a route saves): the
        // player is told why the new screen answers nothing yet. A message
        // shown keeps the time it had left.
        pushStandingMessages();
        if (view)
            view->show();
        state_.store(Entering);
    } else if (state == Entering) {
        // If the factory made no view, the flow settles at Idle and never starts the space.
        if (!currentView()) {
            state_.store(Idle);
            return;
        }
        // Play starts only after the new view's show timer has run out.
        host_.startGameSpace(skipIntro_);
        state_.store(Arrived);
        VQ::logMessage(VQ::LogInfo, "TSViewManager: arrived; play starts.");
    }
}

bool TSViewManager::showNextWaitingScreen()
{
    auto screen = waitQueue_->takeFirst();
    if (!screen)
        return false;
    screens_->push(std::move(screen));
    return true;
}

void TSViewManager::onTransitionFromInitialisation(const TransitionFromInitialisation& event)
{
    // The transition started below clears the stack again in its Leaving step and pushes the
    // standing messages once more.
    screens_->clear();
    pushStandingMessages();
    if (event.playIntro)
        transitionToRoute(introStoryId, introRouteId, false);
    else
        transitionToMap("");
}

void TSViewManager::onTransitionToRoute(const TransitionToRoute& event)
{
    transitionToRoute(event.storyId, event.routeId, event.skipCutscene);
}

void TSViewManager::onTransitionToMap(const TransitionToMap& event)
{
    // skipTileFocus passes an empty story id to the map transition.
    transitionToMap(event.skipTileFocus ? std::string() : event.storyId);
}

void TSViewManager::onTransitionInScreen(const TransitionInScreen& event)
{
    const std::string& name = event.screenName;
    if (name == "ItemCollected") {
        push(factory_.makeCollectedItem(event.screenData, event.pauseLock));
    } else if (name == "AbilityUnlocked") {
        push(factory_.makeAbilityUnlocked(event.screenData, event.pauseLock));
    } else if (name == "About") {
        // Popping by name first keeps at most one About screen, and likewise one Screen settings
        // screen, on the stack. Unknown screen names are ignored.
        screens_->pop("About");
        push(factory_.makeAbout());
    } else if (name == "Screen") {
        screens_->pop("Screen");
        push(factory_.makeScreenSettings());
    }
}

void TSViewManager::onTransitionOutScreen(const TransitionOutScreen& event)
{
    screens_->pop(event.screenName);
}

void TSViewManager::onShowLevelCompleteScreen(const ShowLevelCompleteScreen& event)
{
    push(factory_.makeLevelComplete(event));
}

void TSViewManager::onShowTemporaryMessage(const ShowTemporaryMessageEvent& event)
{
    // The message is queued without a screen; showNextMessage makes the screen when the message
    // first shows.
    messages_.push_back(PlainMessage{event.message, event.arguments, nullptr});
    showNextMessage();
}

void TSViewManager::onShowStoryComplete(const ShowStoryComplete& event)
{
    // The screen waits in the queue until showNextWaitingScreen pushes it. A null screen is not
    // queued.
    if (auto screen = factory_.makeStoryComplete(event))
        waitQueue_->append(std::move(screen));
}

void TSViewManager::onShowConfirmation(const ShowConfirmation& event)
{
    push(factory_.makeConfirmation(event));
}

void TSViewManager::onSaveWaitStarted(const SaveWaitStarted& event)
{
    // Waits that overlap (two threads saving) keep one message up until
    // the last of them ends.
    if (saveWaits_++ > 0)
        return;
    waitMessage_ = event.message;
    // The two never cover each other: the message shown waits for the
    // wait's end, first in line and with its full time again.
    if (shownMessage_) {
        screens_->remove(shownMessage_->screen);
        // Putting it at the front makes it the next to show. showNextMessage resets messageLeft_
        // to the full time, and the kept screen is reused.
        messages_.push_front(std::move(*shownMessage_));
        shownMessage_.reset();
    }
    push(factory_.makeWaitMessage(waitMessage_));
}

void TSViewManager::onSaveWaitEnded(const SaveWaitEnded&)
{
    // An end without a start the flow heard of has no message to take down.
    if (saveWaits_ == 0 || --saveWaits_ > 0)
        return;
    waitMessage_.clear();
    // Popping by waitMessageName takes down only the wait's message, leaving the other screens in
    // place.
    screens_->pop(waitMessageName);
    // Plain messages held back during the wait resume here, the one taken down first.
    showNextMessage();
}

} // namespace Game

// The stack of screens drawn over the world view: bottom to top for drawing
// (with its own screen-space camera), top down for input until a screen that
// blocks input. The list changes only on the draw thread under the stack
// mutex; other threads post their pushes, pops and clears to it.
//
// Lock order: the stack mutex before any element's mutex (input handling and
// drawing walk the screens under it). So a push, pop or clear made on the
// draw thread while the caller holds an element's mutex (an action callback
// during an update pass) is not carried out at once: it waits until the end
// of the stack's update, outside every element lock.
#pragma once

#include "engine/core/EngineEvents.h"
#include "engine/graphics/Drawable.h"
#include "engine/ui/UIController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VQ {

class UIStack : public Drawable {
public:
    UIStack();
    ~UIStack() override;

    // Any thread; never while holding an element's mutex on another thread
    // than the draw thread. Builds (lays out) the screen on the calling
    // thread at once; it joins the stack on the draw thread (at once there,
    // else at the start of a later frame, in posting order).
    void push(const std::shared_ptr<UIController>& screen);
    // Any thread, same hand-off: an empty name removes the top screen, any
    // other every screen of that name. No callback of the removed screens runs.
    void pop(const std::string& name);
    // Any thread, same hand-off: removes that screen alone, wherever it
    // stands; the others of its name stay, and nothing changes when it is
    // not on the stack. No callback of the removed screen runs.
    void remove(const std::shared_ptr<UIController>& screen);
    // Any thread, same hand-off: removes every screen, without callbacks.
    void clear();
    // Draw thread: re-targets the camera to the graphics engine's pixel size.
    void onScreenSizeChanged(ScreenSizeChangedEvent& event);

    // Main thread: offered top down, stopping after a blocking screen. A
    // press (any button) that no element took, begun where the screens
    // cover the point (coversPoint), is then taken by the stack itself, so
    // nothing under the interface (the world view, the game space) sees it
    // begin: what the interface covers, it catches. Elements may still take
    // the record later, as they may any other.
    void handleInput(Input& input) override;
    // Whether the screens, top down as input reaches them, cover the point
    // (UI units from the bottom-left corner): a shown picture of one stands
    // there (an image, a sprite, a sliced or tiled image, a filled shape:
    // what every button, panel and tip is drawn with), or one takes every
    // input. Bare panes and texts leave what is under them in sight. Main
    // thread; may be called while an input record's lock is held (a drop
    // ends a drag under it), so it reads a copy of the list kept under a
    // leaf mutex of its own, never the stack mutex, which input handling
    // holds while it takes records' locks.
    bool coversPoint(Vec2 point);
    // The same for a pointer's position as input records hold it (device
    // pixels from the bottom-left corner), turned into UI units: the one
    // conversion that both the stack's own catch of presses and a drop on
    // the interface go by. Main thread, as coversPoint.
    bool coversPointer(Vec2 pointerPosition);
    // Draw thread.
    void invalidateGraphics() override;
    void restoreGraphics() override;
    // Draw thread: each screen, bottom first, is told whether a screen
    // stands above it (UIController::isCovered) and updated.
    void update(double dt) override;
    void draw() override;

    // Any thread; takes the stack mutex.
    std::vector<std::shared_ptr<UIController>> getScreens();
    std::uint64_t getListenerId() const { return listenerId; }

private:
    // Runs the list change now when allowed, else hands it on (see above);
    // the copy coversPoint reads follows each change.
    void changeList(std::function<void()> work);
    // Draw thread, by changeList: `take` moves the screens that go from the
    // list to `removed` under the stack mutex; they are logged as closed
    // and dropped outside it.
    void takeOff(std::function<void(std::vector<std::shared_ptr<UIController>>& list,
        std::vector<std::shared_ptr<UIController>>& removed)>
            take);
    // Draw thread: the copy of the list after a change.
    void copyListForCovers();
    // The topmost screen that covers the point, as coversPoint tells it;
    // null when none does. Main thread.
    std::shared_ptr<UIController> screenCovering(Vec2 point);
    // Main thread, with no lock held: the catch described at handleInput.
    void keepPressFromTheWorld(Input& input);
    void runDeferred();

    const std::uint64_t listenerId;
    std::vector<std::shared_ptr<UIController>> screens; // guarded by mutex
    std::mutex mutex;
    std::mutex deferredMutex;
    std::vector<std::function<void()>> deferred; // guarded by deferredMutex
    // A leaf under every other lock, records' locks included.
    std::mutex coversMutex;
    std::vector<std::shared_ptr<UIController>> screensForCovers; // guarded by coversMutex
};

// The engine's base of the game's view manager: the current world view and
// the UI stack. Lives as long as the game object.
class ViewManager {
public:
    ViewManager();
    ViewManager(const ViewManager&) = delete;
    ViewManager& operator=(const ViewManager&) = delete;
    virtual ~ViewManager();

    // Draw thread.
    virtual void update(double dt) = 0;
    virtual void draw() = 0;
    // Main thread: the stack first, the world view when no owner took it.
    virtual void handleInput(Input& input) = 0;

    // Any thread.
    const std::shared_ptr<UIStack>& getUIStack() const { return uiStack; }
    std::shared_ptr<Drawable> getCurrentView();
    void setCurrentView(std::shared_ptr<Drawable> view);

protected:
    std::mutex mutex;
    std::shared_ptr<Drawable> currentView; // guarded by mutex
    std::shared_ptr<UIStack> uiStack;
};

} // namespace VQ

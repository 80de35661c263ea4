// The UI stack and the view-manager base.
#include "engine/ui/UIStack.h"

#include "engine/core/AppServices.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/GraphicsEngine.h"
#include "engine/ui/WidgetSupport.h"

#include <algorithm>

namespace VQ {

namespace {
void aimCamera(Camera& camera)
{
    // Without a current graphics engine, the camera keeps its previous screen size.
    if (GraphicsEngine* graphics = currentGraphics()) {
        camera.setScreenSize(static_cast<uint32_t>(graphics->getPixelWidth()),
            static_cast<uint32_t>(graphics->getPixelHeight()), graphics->getDisplayScale());
    }
}
// A log read with a bug report shows every screen that came and went.
void logShown(const UIController& screen)
{
    logMessage(LogInfo, "UIStack: %s shown.", screen.getName().empty() ? "a screen" : screen.getName().c_str());
}
// Moves the screens that match from the list to `removed`, in order.
template <class Matches>
void moveMatching(std::vector<std::shared_ptr<UIController>>& list, std::vector<std::shared_ptr<UIController>>& removed,
    Matches matches)
{
    // The screens that stay keep their order at the front, and the matches keep their order in
    // removed.
    const auto kept = std::stable_partition(list.begin(), list.end(), [&](const auto& s) { return !matches(s); });
    removed.assign(kept, list.end());
    list.erase(kept, list.end());
}
// A pointer's position (device pixels) in UI units.
Vec2 uiPoint(Vec2 pointerPosition)
{
    // With a display scale of 2, the pixel point (300, 100) becomes (150, 50). A non-positive
    // scale leaves the point as it is.
    const float scale = currentDisplayScale();
    return scale > 0.0f ? Vec2{pointerPosition.x / scale, pointerPosition.y / scale} : pointerPosition;
}
void logClosed(const std::vector<std::shared_ptr<UIController>>& removed)
{
    for (const auto& screen : removed)
        logMessage(LogInfo, "UIStack: %s closed.", screen->getName().empty() ? "a screen" : screen->getName().c_str());
}
} // namespace

UIStack::UIStack() : Drawable(std::make_shared<ScreenOrthoCamera>()), listenerId(takeObjectId())
{
    // Screen-size changes are handled on the draw thread. The camera is also aimed once here, for
    // the screen size at construction.
    ThreadEventListeners<ScreenSizeChangedEvent>::addDrawListener(
        listenerId, [this](ScreenSizeChangedEvent& event) { onScreenSizeChanged(event); });
    aimCamera(*camera);
}

UIStack::~UIStack()
{
    // The listener is removed from all three lists, whichever one it was added to.
    ThreadEventListeners<ScreenSizeChangedEvent>::immediateListeners.removeListener(listenerId);
    ThreadEventListeners<ScreenSizeChangedEvent>::tickListeners.removeListener(listenerId);
    ThreadEventListeners<ScreenSizeChangedEvent>::drawListeners.removeListener(listenerId);
}

void UIStack::onScreenSizeChanged(ScreenSizeChangedEvent&) { aimCamera(*camera); }

void UIStack::changeList(std::function<void()> change)
{
    std::weak_ptr<UIStack> self = std::dynamic_pointer_cast<UIStack>(InputOwner::shared_from_this());
    // After every list change, the copy used by the cover tests is refreshed.
    std::function<void()> work = [self, change = std::move(change)] {
        change();
        if (auto stack = self.lock())
            stack->copyListForCovers();
    };
    if (onRenderThread()) {
        // A change asked for while a UI element lock is held is queued for runDeferred instead of
        // running inside that lock. Off the render thread, the change is posted to it.
        if (holdsUIElementLock()) {
            std::lock_guard lock(deferredMutex);
            deferred.push_back(std::move(work));
        } else {
            work();
        }
        return;
    }
    postToRenderThread(std::move(work));
}

void UIStack::runDeferred()
{
    // The queue is swapped out under its mutex and run without it. Work that queues further
    // changes is therefore run at the next call.
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(deferredMutex);
        work.swap(deferred);
    }
    for (auto& w : work)
        w();
}

void UIStack::push(const std::shared_ptr<UIController>& screen)
{
    if (!screen)
        return;
    // The screen is built immediately on the calling thread. It joins the list only when the
    // queued change runs.
    screen->build(camera->getLogicalSize());
    // The stack lives as long as the view manager, which outlives the draw
    // thread's work queue only until shutdown: hold it weakly.
    std::weak_ptr<UIStack> self = std::dynamic_pointer_cast<UIStack>(InputOwner::shared_from_this());
    changeList([self, screen] {
        if (auto stack = self.lock()) {
            std::lock_guard lock(stack->mutex);
            stack->screens.push_back(screen);
            // onPush runs after the screen is on the list and while the stack's mutex is held.
            screen->onPush();
            logShown(*screen);
        }
    });
}

void UIStack::takeOff(
    std::function<void(std::vector<std::shared_ptr<UIController>>& list, std::vector<std::shared_ptr<UIController>>& removed)>
        take)
{
    std::weak_ptr<UIStack> self = std::dynamic_pointer_cast<UIStack>(InputOwner::shared_from_this());
    changeList([self, take = std::move(take)] {
        auto stack = self.lock();
        if (!stack)
            return;
        // The removed screens are logged after the mutex is released, and released when the change
        // returns.
        std::vector<std::shared_ptr<UIController>> removed; // destroyed outside the mutex
        {
            std::lock_guard lock(stack->mutex);
            take(stack->screens, removed);
        }
        logClosed(removed);
    });
}

void UIStack::pop(const std::string& name)
{
    takeOff([name](auto& list, auto& removed) {
        // A name removes every screen with that name. An empty name removes only the top screen,
        // and an empty list is left unchanged.
        if (!name.empty()) {
            moveMatching(list, removed, [&name](const auto& screen) { return screen->getName() == name; });
        } else if (!list.empty()) {
            removed.push_back(list.back());
            list.pop_back();
        }
    });
}

void UIStack::remove(const std::shared_ptr<UIController>& screen)
{
    if (!screen)
        return;
    takeOff([screen](auto& list, auto& removed) {
        moveMatching(list, removed, [&screen](const auto& on) { return on == screen; });
    });
}

void UIStack::clear()
{
    // Swapping moves every screen into removed and leaves the list empty.
    takeOff([](auto& list, auto& removed) { removed.swap(list); });
}

std::vector<std::shared_ptr<UIController>> UIStack::getScreens()
{
    std::lock_guard lock(mutex);
    return screens;
}

void UIStack::handleInput(Input& input)
{
    {
        std::lock_guard lock(mutex);
        // Input goes from the top screen down. It stops after the first screen that blocks input,
        // so screens below it never see that input.
        for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
            (*it)->getRoot()->handleInput(input);
            if ((*it)->blocksInput())
                break;
        }
    }
    keepPressFromTheWorld(input);
}

void UIStack::keepPressFromTheWorld(Input& input)
{
    // Only a press, as it is first offered: the hovering cursor (id -1) and
    // the later offers of a press that began elsewhere stay as they are.
    if (input.getType() != 0 && input.getType() != Input::typeMouse)
        return;
    auto* pointer = dynamic_cast<MouseInput*>(&input);
    // Only a press with an id of 0 or more that has not begun and has no active owner qualifies.
    // If a shown screen covers it, the stack takes the press for itself.
    if (!pointer || pointer->getId() < 0 || pointer->hasBegun() || input.hasActiveOwners())
        return;
    const std::shared_ptr<UIController> screen = screenCovering(uiPoint(pointer->getPosition()));
    if (!screen)
        return;
    input.addOwner(InputOwner::weak_from_this(), true);
    const std::string& name = screen->getName();
    logMessage(LogInfo, "UIStack: a press on %s stays there.", name.empty() ? "a screen" : name.c_str());
}

void UIStack::copyListForCovers()
{
    // The cover tests read this separate copy under their own mutex, never the main list's mutex.
    // The old copy is released after coversMutex is unlocked.
    std::vector<std::shared_ptr<UIController>> copy = getScreens();
    {
        std::lock_guard lock(coversMutex);
        screensForCovers.swap(copy);
    }
    // What the copy held before goes here, outside the lock.
}

bool UIStack::coversPoint(Vec2 point)
{
    return screenCovering(point) != nullptr;
}

bool UIStack::coversPointer(Vec2 pointerPosition)
{
    return coversPoint(uiPoint(pointerPosition));
}

std::shared_ptr<UIController> UIStack::screenCovering(Vec2 point)
{
    std::vector<std::shared_ptr<UIController>> shown;
    {
        std::lock_guard lock(coversMutex);
        shown = screensForCovers;
    }
    // The search runs from the top down. The first screen whose tree shows a picture at the point
    // wins, and a blocking screen ends the search even where it shows nothing.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (pictureShownAt(*(*it)->getRoot(), point, true))
            return *it;
        if ((*it)->blocksInput())
            break;
    }
    return nullptr;
}

void UIStack::invalidateGraphics()
{
    std::lock_guard lock(mutex);
    for (auto& screen : screens)
        screen->getRoot()->invalidate();
}

void UIStack::restoreGraphics()
{
    std::lock_guard lock(mutex);
    for (auto& screen : screens)
        screen->getRoot()->prepare();
}

void UIStack::update(double dt)
{
    // Queued changes run first, so update sees the list as last asked for.
    runDeferred();
    std::vector<std::weak_ptr<UIController>> walked;
    {
        std::lock_guard lock(mutex);
        // Screens are held weakly, and update runs without the mutex, so a screen removed
        // meanwhile is skipped.
        walked.assign(screens.begin(), screens.end());
    }
    for (std::size_t i = 0; i < walked.size(); ++i) {
        if (auto screen = walked[i].lock()) {
            // Every screen except the top one is marked covered. Of three screens, the first two
            // are covered.
            screen->setCovered(i + 1 < walked.size());
            screen->update(dt);
        }
    }
    // List changes asked for from inside the screens' update passes.
    runDeferred();
}

void UIStack::draw()
{
    const Mat4 projection = camera->getProjection();
    GraphicsEngine* graphics = currentGraphics();
    // The depth test is off while the UI draws, so drawing order alone decides overlap: bottom
    // screen first, top screen last.
    if (graphics)
        graphics->disableDepthTest();
    {
        std::lock_guard lock(mutex);
        for (auto& screen : screens)
            screen->getRoot()->drawTree(projection, Mat4::identity(), 1.0f);
    }
    if (graphics)
        graphics->enableDepthTest();
}

// --- ViewManager --------------------------------------------------------------

ViewManager::ViewManager() : uiStack(std::make_shared<UIStack>()) {}

ViewManager::~ViewManager() = default;

std::shared_ptr<Drawable> ViewManager::getCurrentView()
{
    std::lock_guard lock(mutex);
    return currentView;
}

void ViewManager::setCurrentView(std::shared_ptr<Drawable> view)
{
    std::lock_guard lock(mutex);
    currentView = std::move(view);
}

} // namespace VQ

// Screens: construction from a layout file, the state machine, layout on
// build and on screen-size changes.
#include "engine/ui/UIController.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/ui/UIStack.h"

namespace VQ {

UIController::UIController(std::string screenName, const std::string& layoutPath, UINodeTypes extraNodeTypes)
    : name(std::move(screenName))
{
    if (!layoutPath.empty()) {
        root = loadUIFromXML(layoutPath, nullptr, std::move(extraNodeTypes));
        // Update, draw and layout all need the root; stop here, where the
        // screen and the file can still be named.
        if (!root)
            fatalError("UIController: screen %s: layout %s yields no root element.", name.c_str(),
                layoutPath.c_str());
    } else {
        root = std::make_shared<UIElement>();
    }
    ThreadEventListeners<ScreenSizeChangedEvent>::addDrawListener(
        listener.id, [this](ScreenSizeChangedEvent& event) { onScreenSizeChanged(event); });
}

UIController::~UIController()
{
    ThreadEventListeners<ScreenSizeChangedEvent>::immediateListeners.removeListener(listener.id);
    ThreadEventListeners<ScreenSizeChangedEvent>::tickListeners.removeListener(listener.id);
    ThreadEventListeners<ScreenSizeChangedEvent>::drawListeners.removeListener(listener.id);
}

void UIController::layoutRoot(Vec2 screenSize)
{
    // Before the first frame the screen has no size, and rules with
    // minimums would find no fit: the first size event lays it out instead.
    if (!(screenSize.x > 0.0f && screenSize.y > 0.0f))
        return;
    root->setSize(screenSize);
    root->layout();
}

void UIController::build(Vec2 screenSize) { layoutRoot(screenSize); }

void UIController::onPush() { state.store(stateEntering); }
void UIController::onPop() { state.store(stateLeaving); }
void UIController::onShown() { state.store(stateShown); }
void UIController::onHidden() { state.store(stateIdle); }
bool UIController::isExitFinished() { return true; }
bool UIController::isEntryFinished() { return true; }
void UIController::onRemoved() {}

void UIController::update(double dt)
{
    root->updateTree(dt);
    if (state.load() == stateEntering && isEntryFinished())
        onShown();
    if (state.load() == stateLeaving && isExitFinished()) {
        onHidden();
        onRemoved();
        Game* game = currentGame();
        ViewManager* views = game ? game->getViewManager() : nullptr;
        if (views)
            views->getUIStack()->pop(name);
    }
}

void UIController::onScreenSizeChanged(ScreenSizeChangedEvent& event) { layoutRoot(Vec2{event.width, event.height}); }

} // namespace VQ

// The screen flow's stack over the UI stack.
#include "game/shell/UIScreenStack.h"

#include "engine/core/Log.h"
#include "engine/ui/UIStack.h"

namespace Game {

UIScreenStack::UIScreenStack(std::shared_ptr<VQ::UIStack> stack) : stack_(std::move(stack)) {}

void UIScreenStack::push(std::shared_ptr<ShellScreen> screen)
{
    // Only a ControllerScreen reaches the UI stack, as its controller; one whose controller is
    // null is dropped without a log entry.
    if (auto controller = std::dynamic_pointer_cast<ControllerScreen>(screen)) {
        if (controller->getController())
            stack_->push(controller->getController());
        return;
    }
    // Any other screen that is not null is logged and never shown; a null screen is skipped
    // silently.
    if (screen)
        VQ::logMessage(VQ::LogProblem, "UIScreenStack: %s is not a screen of the UI toolkit; not shown.",
                       screen->screenName().c_str());
}

void UIScreenStack::pop(const std::string& screenName)
{
    stack_->pop(screenName);
}

void UIScreenStack::remove(const std::shared_ptr<ShellScreen>& screen)
{
    // Only controller screens were ever pushed, so a screen of any other kind has nothing to
    // remove and is ignored.
    if (auto controller = std::dynamic_pointer_cast<ControllerScreen>(screen))
        stack_->remove(controller->getController());
}

void UIScreenStack::clear()
{
    stack_->clear();
}

void UIScreenStack::update(double dt)
{
    stack_->update(dt);
}

void UIScreenStack::draw()
{
    stack_->draw();
}

void UIScreenStack::invalidateGraphics()
{
    stack_->invalidateGraphics();
}

void UIScreenStack::restoreGraphics()
{
    stack_->restoreGraphics();
}

void UIScreenStack::handleInput(VQ::Input& input)
{
    stack_->handleInput(input);
}

} // namespace Game

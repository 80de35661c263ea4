// The UI toolkit's screens as the screen flow sees them.
#include "game/shell/ControllerScreen.h"

#include "engine/ui/UIController.h"

namespace Game {

ControllerScreen::ControllerScreen(std::shared_ptr<VQ::UIController> controller) : controller_(std::move(controller))
{
}

std::string ControllerScreen::screenName() const
{
    return controller_ ? controller_->getName() : std::string();
}

} // namespace Game

// The UI toolkit's screens as the screen flow sees them.
#include "game/shell/ControllerScreen.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/ui/UIController.h"

namespace Game {

ControllerScreen::ControllerScreen(std::shared_ptr<VQ::UIController> controller) : controller_(std::move(controller))
{
}

std::string ControllerScreen::screenName() const
{
    return controller_ ? controller_->getName() : std::string();
}

bool layoutAvailable(const char* path)
{
    if (VQ::openFile(path))
        return true;
    VQ::logMessage(VQ::LogProblem, "Screens: layout %s is missing; the screen is not shown.", path);
    return false;
}

} // namespace Game

// The program's screen flow parts.
#include "game/shell/GameShellFactory.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/ui/UIStack.h"
#include "game/shell/ControllerScreen.h"
#include "game/shell/ShellScreens.h"
#include "game/shell/WorldViewParts.h"

#include <limits>

namespace Game {

namespace {

// Every message, whatever keeps it up, is logged by its text's key.
void logMessageMade(const std::string& message, const std::vector<std::string>& arguments)
{
    // Builds the arguments suffix. For example, {"3", "x"} gives " (3, x)", and no arguments give
    // an empty string, so the line reads "Screens: Message key.".
    std::string filled;
    for (const auto& argument : arguments)
        filled += (filled.empty() ? " (" : ", ") + argument;
    if (!filled.empty())
        filled += ")";
    VQ::logMessage(VQ::LogInfo, "Screens: Message %s%s.", message.c_str(), filled.c_str());
}

} // namespace

// The route and city views and the soundscape come straight from the game's make functions; this
// factory adds no logging or checks to them.
std::shared_ptr<WorldView> GameShellFactory::makeRouteView()
{
    return makeGameRouteView();
}

std::shared_ptr<WorldView> GameShellFactory::makeCityView()
{
    return makeGameCityView();
}

std::shared_ptr<ShellSoundScape> GameShellFactory::makeSoundScape()
{
    return makeGameSoundScape();
}

std::shared_ptr<ShellScreen> GameShellFactory::makeLoadingScreen()
{
    VQ::logMessage(VQ::LogInfo, "Screens: LoadingScreen.");
    // The loading screen, like every screen here, is wrapped in a ControllerScreen so the flow's
    // stack can hold it.
    return std::make_shared<ControllerScreen>(std::make_shared<LoadingScreen>());
}

std::shared_ptr<ShellScreen> GameShellFactory::makeConfirmation(const ShowConfirmation& event)
{
    // One question at a time: one asked before the last was answered (two
    // presses of Escape within a frame, Escape beside Restart) is not put
    // over it.
    VQ::Game* game = VQ::currentGame();
    // Without a current game or view manager the check is skipped, and the confirmation is always
    // made.
    VQ::ViewManager* views = game ? game->getViewManager() : nullptr;
    if (views) {
        if (auto showing = ConfirmationScreen::showingOn(*views->getUIStack())) {
            VQ::logMessage(VQ::LogInfo, "Screens: %s is not asked while %s shows.", event.messageId.c_str(),
                           showing->getMessageId().c_str());
            // An empty pointer stands for "no screen"; both message ids are logged so the dropped
            // question can be traced.
            return nullptr;
        }
    }
    VQ::logMessage(VQ::LogInfo, "Screens: Confirmation %s.", event.messageId.c_str());
    return std::make_shared<ControllerScreen>(std::make_shared<ConfirmationScreen>(event));
}

std::shared_ptr<ShellScreen> GameShellFactory::makeMessage(const std::string& message,
    const std::vector<std::string>& arguments, double displaySeconds)
{
    logMessageMade(message, arguments);
    return std::make_shared<ControllerScreen>(std::make_shared<MessageScreen>(message, arguments, displaySeconds));
}

// A wait message takes no arguments and is shown for an infinite time, so no display timer ends
// it. It is made under waitMessageName.
std::shared_ptr<ShellScreen> GameShellFactory::makeWaitMessage(const std::string& message)
{
    logMessageMade(message, {});
    return std::make_shared<ControllerScreen>(std::make_shared<MessageScreen>(
        waitMessageName, message, std::vector<std::string>{}, std::numeric_limits<double>::infinity()));
}

} // namespace Game

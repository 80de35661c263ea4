// The shell's own parts of the program's screen flow: the route and city
// views, the route's soundscape, and the loading, message and confirmation
// screens of the UI toolkit. The game's other screens come from the screens'
// factory, which the program puts over this one. A screen whose layout file
// is missing from the assets stops the program, naming the file.
#pragma once

#include "game/shell/ScreenFlowParts.h"

namespace Game {

class GameShellFactory : public ShellPartsFactory {
public:
    std::shared_ptr<WorldView> makeRouteView() override;
    std::shared_ptr<WorldView> makeCityView() override;
    std::shared_ptr<ShellSoundScape> makeSoundScape() override;
    std::shared_ptr<ShellScreen> makeLoadingScreen() override;
    std::shared_ptr<ShellScreen> makeConfirmation(const ShowConfirmation& event) override;
    std::shared_ptr<ShellScreen> makeMessage(const std::string& message, const std::vector<std::string>& arguments,
                                             double displaySeconds) override;
    std::shared_ptr<ShellScreen> makeWaitMessage(const std::string& message) override;
};

} // namespace Game

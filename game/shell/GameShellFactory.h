// What the program builds its screen flow from: the route and city views
// and the soundscape, the loading, message and confirmation screens of the
// UI toolkit, and, from the blank factory, the game's other screens as
// names only (the screens' own factory makes the real ones). A screen whose
// layout file is missing from the assets stops the program, naming the file.
#pragma once

#include "game/shell/BlankShellParts.h"

namespace Game {

class GameShellFactory : public BlankShellFactory {
public:
    // The route and city views and the route's soundscape.
    std::shared_ptr<WorldView> makeRouteView() override;
    std::shared_ptr<WorldView> makeCityView() override;
    std::shared_ptr<ShellSoundScape> makeSoundScape() override;
    std::shared_ptr<ShellScreen> makeLoadingScreen() override;
    std::shared_ptr<ShellScreen> makeConfirmation(const ShowConfirmation& event) override;
    std::shared_ptr<ShellScreen> makeMessage(const std::string& message, double displaySeconds) override;
};

} // namespace Game

// The screen flow's maker with the game's own screens: the HUD, the map
// screen, the results, the pop-ups, story complete, about and screen
// settings. The views, the soundscape and the shell's loading, message and
// confirmation screens come from the shell's factory it is given. A screen
// whose layout is missing from the assets stops the program, naming the
// file: without its screens the game cannot be left or restarted.
#pragma once

#include "game/shell/ScreenFlowParts.h"

#include <memory>

namespace Game {

class ScreensShellFactory : public ShellFactory {
public:
    // `shell` makes everything but the game's screens.
    explicit ScreensShellFactory(std::shared_ptr<ShellPartsFactory> shell);

    std::shared_ptr<WorldView> makeRouteView() override;
    std::shared_ptr<WorldView> makeCityView() override;
    std::shared_ptr<ShellSoundScape> makeSoundScape() override;
    std::shared_ptr<ShellScreen> makeLoadingScreen() override;
    std::shared_ptr<ShellScreen> makeConfirmation(const ShowConfirmation& event) override;
    std::shared_ptr<ShellScreen> makeMessage(const std::string& message, const std::vector<std::string>& arguments,
                                             double displaySeconds) override;
    std::shared_ptr<ShellScreen> makeWaitMessage(const std::string& message) override;

    std::shared_ptr<ShellScreen> makeHUD() override;
    std::shared_ptr<ShellScreen> makeMapScreen() override;
    std::shared_ptr<ShellScreen> makeLevelComplete(const ShowLevelCompleteScreen& event) override;
    std::shared_ptr<ShellScreen> makeStoryComplete(const ShowStoryComplete& event) override;
    std::shared_ptr<ShellScreen> makeCollectedItem(const std::string& itemId,
                                                   std::shared_ptr<PlayerPauseLock> pauseLock) override;
    std::shared_ptr<ShellScreen> makeAbilityUnlocked(const std::string& ability,
                                                     std::shared_ptr<PlayerPauseLock> pauseLock) override;
    std::shared_ptr<ShellScreen> makeAbout() override;
    std::shared_ptr<ShellScreen> makeScreenSettings() override;

private:
    std::shared_ptr<ShellPartsFactory> shell_;
};

} // namespace Game

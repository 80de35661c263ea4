// The screen flow's maker with the game's own screens: the HUD, the map
// screen, the results, the pop-ups, story complete, about and screen
// settings, over the shell's loading, message and confirmation screens and
// its stand-in views. A screen whose layout is missing from the assets falls
// back to the shell's stand-in, with a warning naming the file.
#pragma once

#include "game/shell/GameShellFactory.h"

namespace Game {

class ScreensShellFactory : public GameShellFactory {
public:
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
};

} // namespace Game

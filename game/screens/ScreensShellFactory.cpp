/*
 * Builds the game's own screens and passes every other request unchanged to the shell parts
 * factory held in shell_. Each game screen is logged by name, with its route, story, item or
 * ability id where it has one. It is then built as its controller class and wrapped in a
 * ControllerScreen, which is what the screen flow receives. Views, the soundscape and the loading,
 * message, wait-message and confirmation screens come from shell_ and are not logged here.
 */
#include "game/screens/ScreensShellFactory.h"

#include "engine/core/Log.h"
#include "game/data/GameEvents.h"
#include "game/screens/HUD.h"
#include "game/screens/InfoScreens.h"
#include "game/screens/LevelCompleteScreen.h"
#include "game/screens/MapScreen.h"
#include "game/screens/PopupScreens.h"
#include "game/shell/ControllerScreen.h"

namespace Game {

namespace {

// Each screen made is named in the log, so a run's log tells which screens
// it showed.
void logScreen(const char* name, const std::string& detail = {}) {
    // With a detail this prints "Screens: LevelComplete <route id>.", without one "Screens: HUD.";
    // the separating space appears only when a detail is given. The blank factory's named() logs
    // in the same form.
    VQ::logMessage(VQ::LogInfo, "Screens: %s%s%s.", name, detail.empty() ? "" : " ", detail.c_str());
}

// Builds the controller S from the forwarded arguments and wraps it in a ControllerScreen,
// returned as the ShellScreen the flow expects.
template <class S, class... Args>
std::shared_ptr<ShellScreen> controller(Args&&... args) {
    return std::make_shared<ControllerScreen>(std::make_shared<S>(std::forward<Args>(args)...));
}

} // namespace

// shell must not be empty: every forwarding method below calls through it without a check.
ScreensShellFactory::ScreensShellFactory(std::shared_ptr<ShellPartsFactory> shell) : shell_(std::move(shell)) {}

std::shared_ptr<WorldView> ScreensShellFactory::makeRouteView() {
    return shell_->makeRouteView();
}

std::shared_ptr<WorldView> ScreensShellFactory::makeCityView() {
    return shell_->makeCityView();
}

std::shared_ptr<ShellSoundScape> ScreensShellFactory::makeSoundScape() {
    return shell_->makeSoundScape();
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeLoadingScreen() {
    return shell_->makeLoadingScreen();
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeConfirmation(const ShowConfirmation& event) {
    return shell_->makeConfirmation(event);
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeMessage(const std::string& message,
                                                              const std::vector<std::string>& arguments,
                                                              double displaySeconds) {
    return shell_->makeMessage(message, arguments, displaySeconds);
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeWaitMessage(const std::string& message) {
    return shell_->makeWaitMessage(message);
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeHUD() {
    logScreen("HUD");
    return controller<HUD>();
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeMapScreen() {
    logScreen("MapScreen");
    return controller<MapScreen>();
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeLevelComplete(const ShowLevelCompleteScreen& event) {
    logScreen("LevelComplete", event.routeId);
    return controller<LevelCompleteScreen>(event);
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeStoryComplete(const ShowStoryComplete& event) {
    logScreen("StoryComplete", event.storyId);
    // The screen gets the story id and the unlocked story ids, not the event itself.
    return controller<StoryComplete>(event.storyId, event.unlockedStoryIds);
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeCollectedItem(const std::string& itemId,
                                                                    std::shared_ptr<PlayerPauseLock> pauseLock) {
    logScreen("CollectedItem", itemId);
    // The pause lock is moved into the screen, which from then on holds this share of it.
    return controller<CollectedItemScreen>(itemId, std::move(pauseLock));
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeAbilityUnlocked(const std::string& ability,
                                                                      std::shared_ptr<PlayerPauseLock> pauseLock) {
    logScreen("AbilityUnlocked", ability);
    return controller<AbilityUnlockedScreen>(ability, std::move(pauseLock));
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeAbout() {
    logScreen("About");
    return controller<AboutScreen>();
}

std::shared_ptr<ShellScreen> ScreensShellFactory::makeScreenSettings() {
    logScreen("Screen");
    return controller<ScreenScreen>();
}

} // namespace Game

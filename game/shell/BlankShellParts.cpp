// The stand-in views, screens and stack.
#include "game/shell/BlankShellParts.h"

#include "engine/core/Log.h"
#include "game/data/GameEvents.h"
#include "game/world/RouteEvents.h"

#include <algorithm>

namespace Game {

namespace {

std::shared_ptr<ShellScreen> named(const char* name, const std::string& detail = {})
{
    // Logs in the same form as the real screen factory, "Screens: <name> <detail>." or "Screens:
    // <name>." when the detail is empty, then returns a screen that is only that name.
    VQ::logMessage(VQ::LogInfo, "Screens: %s%s%s.", name, detail.empty() ? "" : " ", detail.c_str());
    return std::make_shared<NamedScreen>(name);
}

} // namespace

void ListScreenStack::push(std::shared_ptr<ShellScreen> screen)
{
    std::lock_guard lock(mutex_);
    screens_.push_back(std::move(screen));
}

void ListScreenStack::pop(const std::string& screenName)
{
    std::vector<std::shared_ptr<ShellScreen>> removed; // released outside the lock
    // Locals are destroyed in reverse order, so the lock is released before removed goes out of
    // scope and frees the popped screens.
    std::lock_guard lock(mutex_);
    // Every screen with that name is removed, not just the top one, and stable_partition keeps the
    // others in push order. Example: [HUD, Message, Map, Message] popped of "Message" leaves [HUD,
    // Map]; a name not on the stack changes nothing.
    auto keep = std::stable_partition(screens_.begin(), screens_.end(),
                                      [&](const auto& s) { return s->screenName() != screenName; });
    removed.assign(keep, screens_.end());
    screens_.erase(keep, screens_.end());
}

void ListScreenStack::clear()
{
    std::vector<std::shared_ptr<ShellScreen>> removed;
    std::lock_guard lock(mutex_);
    // Swapping moves all screens into removed, which frees them after the lock is released, as in
    // pop.
    removed.swap(screens_);
}

std::vector<std::string> ListScreenStack::names() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    // Reads the names under the lock, so a concurrent push or pop never changes the list mid-walk.
    for (const auto& s : screens_)
        result.push_back(s->screenName());
    return result;
}

std::shared_ptr<WorldView> BlankShellFactory::makeRouteView()
{
    return std::make_shared<BlankRouteView>();
}

std::shared_ptr<WorldView> BlankShellFactory::makeCityView()
{
    return std::make_shared<BlankCityView>();
}

std::shared_ptr<ShellScreen> BlankShellFactory::makeHUD()
{
    return named("HUD");
}

std::shared_ptr<ShellScreen> BlankShellFactory::makeMapScreen()
{
    return named("MapScreen");
}

std::shared_ptr<ShellScreen> BlankShellFactory::makeLoadingScreen()
{
    return named("LoadingScreen");
}

std::shared_ptr<ShellScreen> BlankShellFactory::makeConfirmation(const ShowConfirmation& event)
{
    return named("Confirmation", event.messageId);
}

// The display time is not used: a named screen stays on the stack until it is popped or the stack
// is cleared.
std::shared_ptr<ShellScreen> BlankShellFactory::makeMessage(const std::string& message, double)
{
    return named("Message", message);
}

std::shared_ptr<ShellScreen> BlankShellFactory::makeLevelComplete(const ShowLevelCompleteScreen& event)
{
    return named("LevelComplete", event.routeId);
}

std::shared_ptr<ShellScreen> BlankShellFactory::makeStoryComplete(const ShowStoryComplete& event)
{
    return named("StoryComplete", event.storyId);
}

std::shared_ptr<ShellScreen> BlankShellFactory::makeCollectedItem(const std::string& itemId,
                                                                  std::shared_ptr<PlayerPauseLock>)
{
    // The pause lock is let go at once: nothing on screen could release it.
    return named("CollectedItem", itemId);
}

std::shared_ptr<ShellScreen> BlankShellFactory::makeAbilityUnlocked(const std::string& ability,
                                                                    std::shared_ptr<PlayerPauseLock>)
{
    // As with collected items, the pause lock parameter is released when this returns.
    return named("AbilityUnlocked", ability);
}

std::shared_ptr<ShellScreen> BlankShellFactory::makeAbout()
{
    return named("About");
}

std::shared_ptr<ShellScreen> BlankShellFactory::makeScreenSettings()
{
    return named("Screen");
}

} // namespace Game

// The fakes of ShellFakes.h.
#include "ShellFakes.h"

#include "engine/app/Engine.h"
#include "engine/core/Input.h"
#include "game/data/GameEvents.h"
#include "game/world/RouteEvents.h"

#include <algorithm>
#include <cstdio>

namespace Game {

// Appends under the mutex, so fakes called from different threads share one journal, and its order
// is the order in which the calls took the lock.
void Journal::add(std::string line)
{
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

// Swaps the whole list out under the lock and leaves the journal empty. After three adds, take
// returns those three lines and a second take returns none.
std::vector<std::string> Journal::take()
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(lines_);
    return taken;
}

// Returns a copy of every line and leaves the journal as it was, unlike take.
std::vector<std::string> Journal::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

// Counts only lines equal to the whole string, so counting "make HUD" does not match "make HUD
// extra".
size_t Journal::count(const std::string& line) const
{
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

void ListScreenStack::push(std::shared_ptr<ShellScreen> screen)
{
    std::lock_guard lock(mutex_);
    screens_.push_back(std::move(screen));
}

// Removes every screen with that name, wherever it sits in the stack, not just the top one.
// Because removed is declared before the lock_guard, it is destroyed after the lock is released.
void ListScreenStack::pop(const std::string& screenName)
{
    std::vector<std::shared_ptr<ShellScreen>> removed; // released outside the lock
    std::lock_guard lock(mutex_);
    // stable_partition keeps the order of the screens that stay. For names A,B,A,C, popping A
    // leaves B,C, and the two A screens move to the tail that is then erased.
    auto keep = std::stable_partition(screens_.begin(), screens_.end(),
                                      [&](const auto& s) { return s->screenName() != screenName; });
    removed.assign(keep, screens_.end());
    screens_.erase(keep, screens_.end());
}

// Matches by pointer identity, so another screen with the same name stays in the stack.
void ListScreenStack::remove(const std::shared_ptr<ShellScreen>& screen)
{
    std::vector<std::shared_ptr<ShellScreen>> removed;
    std::lock_guard lock(mutex_);
    auto keep = std::stable_partition(screens_.begin(), screens_.end(), [&](const auto& s) { return s != screen; });
    removed.assign(keep, screens_.end());
    screens_.erase(keep, screens_.end());
}

// Swapping into the local hands every screen to removed, whose destruction comes after the lock is
// released.
void ListScreenStack::clear()
{
    std::vector<std::shared_ptr<ShellScreen>> removed;
    std::lock_guard lock(mutex_);
    removed.swap(screens_);
}

// Copies the names under the lock. The first name is the bottom of the stack and the last is the
// top.
std::vector<std::string> ListScreenStack::names() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& s : screens_)
        result.push_back(s->screenName());
    return result;
}

// Clamps the timer at zero. With 0.3 left and dt 0.5 it stores 0.0, not -0.2, so
// getTransitionTimer never goes negative.
void FakeViewTimer::tick(double dt)
{
    const double left = timer.load() - dt;
    timer.store(left > 0.0 ? left : 0.0);
}

// The timer starts at 0.0, so the view reports no running animation until hide or show is called.
FakeRouteView::FakeRouteView(Journal& journal, double hideSeconds, double showSeconds)
{
    timing.journal = &journal;
    timing.hideSeconds = hideSeconds;
    timing.showSeconds = showSeconds;
}

// Journals the call, then restarts the timer at hideSeconds, even if a show animation still had
// time left.
void FakeRouteView::hide()
{
    timing.journal->add("route view hide");
    timing.timer.store(timing.hideSeconds);
}

void FakeRouteView::show()
{
    timing.journal->add("route view show");
    timing.timer.store(timing.showSeconds);
}

FakeCityView::FakeCityView(Journal& journal, double hideSeconds, double showSeconds)
{
    timing.journal = &journal;
    timing.hideSeconds = hideSeconds;
    timing.showSeconds = showSeconds;
}

void FakeCityView::hide()
{
    timing.journal->add("city view hide");
    timing.timer.store(timing.hideSeconds);
}

void FakeCityView::show()
{
    timing.journal->add("city view show");
    timing.timer.store(timing.showSeconds);
}

// Two decimals in the line: a fade of 1.5 seconds is journalled as "soundscape fade in 1.50".
void FakeSoundScape::startFadingIn(double seconds)
{
    char line[64];
    std::snprintf(line, sizeof line, "soundscape fade in %.2f", seconds);
    journal_.add(line);
}

// Journals before it builds the view. Each call replaces routeView, so the factory keeps only the
// newest route view.
std::shared_ptr<WorldView> FakeFactory::makeRouteView()
{
    journal_.add("make route view");
    routeView = std::make_shared<FakeRouteView>(journal_, routeHide, routeShow);
    return routeView;
}

std::shared_ptr<WorldView> FakeFactory::makeCityView()
{
    journal_.add("make city view");
    cityView = std::make_shared<FakeCityView>(journal_, cityHide, cityShow);
    return cityView;
}

// With withSoundScape false it returns null, journals nothing and leaves soundScape as it was.
std::shared_ptr<ShellSoundScape> FakeFactory::makeSoundScape()
{
    if (!withSoundScape)
        return nullptr;
    journal_.add("make soundscape");
    soundScape = std::make_shared<FakeSoundScape>(journal_);
    return soundScape;
}

// The line is "make <name>", plus " <detail>" when detail is not empty, for example "make HUD" or
// "make StoryComplete s1".
std::shared_ptr<ShellScreen> FakeFactory::made(const std::string& name, const std::string& detail)
{
    journal_.add("make " + name + (detail.empty() ? "" : " " + detail));
    return std::make_shared<NamedScreen>(name);
}

std::shared_ptr<ShellScreen> FakeFactory::makeConfirmation(const ShowConfirmation& event)
{
    return made("Confirmation", event.messageId + " " + event.confirmLabelId + " " + event.cancelLabelId);
}

// For message "SAVE" with arguments {"a","b"} and 2.0 seconds, the journal gets "make Message SAVE
// a b 2.0". With no arguments it gets "make Message SAVE 2.0".
std::shared_ptr<ShellScreen> FakeFactory::makeMessage(const std::string& message,
    const std::vector<std::string>& arguments, double displaySeconds)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", displaySeconds);
    std::string filled;
    for (const auto& argument : arguments)
        filled += " " + argument;
    return made("Message", message + filled + " " + seconds);
}

std::shared_ptr<ShellScreen> FakeFactory::makeLevelComplete(const ShowLevelCompleteScreen& event)
{
    return made("LevelComplete", event.storyId + " " + event.routeId);
}

std::shared_ptr<ShellScreen> FakeFactory::makeStoryComplete(const ShowStoryComplete& event)
{
    return made("StoryComplete", event.storyId);
}

// The pause lock is stored in locksHeld, so it stays alive as long as the factory, or until a test
// empties that list.
std::shared_ptr<ShellScreen> FakeFactory::makeCollectedItem(const std::string& itemId,
                                                           std::shared_ptr<PlayerPauseLock> pauseLock)
{
    locksHeld.push_back(std::move(pauseLock));
    return made("CollectedItem", itemId);
}

std::shared_ptr<ShellScreen> FakeFactory::makeAbilityUnlocked(const std::string& ability,
                                                             std::shared_ptr<PlayerPauseLock> pauseLock)
{
    locksHeld.push_back(std::move(pauseLock));
    return made("AbilityUnlocked", ability);
}

// Counts every offer, and when a claimant is set it adds the claimant to the input as an owner
// with the flag true.
void FakeScreenStack::handleInput(VQ::Input& input)
{
    inputs.fetch_add(1);
    if (claimant)
        input.addOwner(claimant, true);
}

// Goes through the engine singleton, so the engine and its event dispatcher must already exist
// when a test calls this.
void runDrawQueue()
{
    VQ::Engine::instance().eventDispatcher->runDrawQueue();
}

} // namespace Game

// The route tests' helpers: content, scratch folder, event tape.
#include "RouteTestSupport.h"

#include "engine/app/Engine.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Files.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/core/XMLParser.h"
#include "game/data/GameEvents.h"
#include "game/world/RouteEvents.h"
#include "tools/datatool/SourceCompilers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace RouteTest {

using namespace Game;

// Saves the current preferences folder so the destructor can put it back, then points preferences
// at a new folder under the system temp directory. The name joins a random number with a counter,
// so two instances in one process, or two test processes sharing the temp directory, do not get
// the same folder.
ScratchPreferences::ScratchPreferences() : saved_(VQ::preferencesFolder)
{
    // Static and atomic, so it keeps climbing across every ScratchPreferences in the process, even
    // when fixtures are built on different threads.
    static std::atomic<int> counter{0};
    std::random_device seed;
    folder_ = std::filesystem::temp_directory_path() /
              ("vq_route_test_" + std::to_string(seed()) + "_" + std::to_string(counter++));
    // This overload of create_directories throws when the folder cannot be made, so a failure ends
    // the constructor before the preferences folder is changed.
    std::filesystem::create_directories(folder_);
    VQ::preferencesFolder = folder_.string();
}

ScratchPreferences::~ScratchPreferences()
{
    // The old folder is restored before the scratch folder is deleted, so nothing is left pointing
    // at a removed path.
    VQ::preferencesFolder = saved_;
    // The error_code overload of remove_all does not throw, so a folder that cannot be removed
    // does not throw from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void World::loadShipped()
{
    // The assets folder points at the build's test assets only while the three libraries load,
    // then goes back to its earlier value. The libraries are loaded in the order tiles, pieces,
    // then routes.
    std::string savedAssets = VQ::assetsFolder;
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    tiles->load();
    pieces->load();
    routes->load();
    VQ::assetsFolder = savedAssets;
    player->setRouteLibrary(routes);
}

void World::loadText(const std::string& tilesXml, const std::string& piecesXml, const std::string& layouts,
                     const std::string& storyRoutes, const std::string& storiesXml)
{
    auto tileRoot = VQ::XMLParser::parseText(tilesXml);
    auto pieceRoot = VQ::XMLParser::parseText(piecesXml);
    auto storyRoot = VQ::XMLParser::parseText(storiesXml);
    // ASSERT_TRUE returns from this void function on failure, so no library is loaded from a
    // failed parse.
    ASSERT_TRUE(tileRoot && pieceRoot && storyRoot);
    tiles->loadFrom(*tileRoot, "tiles.xml");
    pieces->loadFrom(*pieceRoot, "pieces.xml");
    // The layouts and story routes come in as data tool source text and are compiled here. The
    // stories XML is passed as the parsed root.
    routes->loadFrom(DataTool::compileRouteLayouts(layouts, "layouts"),
                     DataTool::compileStoryRoutes(storyRoutes, "story routes"), storyRoot.get());
    player->setRouteLibrary(routes);
}

RouteServices World::services()
{
    // The route gets the same shared libraries and player as the World, so changes to the player
    // (such as one-time events) are seen by both. The ports are passed by pointer, so the World
    // must outlive every route built from it.
    RouteServices s;
    s.routes = routes;
    s.tiles = tiles;
    s.pieces = pieces;
    s.player = player;
    s.ports = &ports;
    return s;
}

std::string World::storyOf(const std::string& routeId) const
{
    // Returns the id of the first story, in the container's iteration order, whose route set
    // contains routeId. It returns an empty string when no story holds the route.
    for (const auto& [id, story] : routes->getStories()) {
        if (story.routes.count(routeId))
            return id;
    }
    return {};
}

std::unique_ptr<Route> World::makeRoute(const std::string& storyId, const std::string& routeId)
{
    // The route is initialised here but not started; the caller must call start before ticking it.
    auto route = std::make_unique<Route>(routes->getStory(storyId), routes->getStoryRoute(routeId), services());
    route->initialise();
    return route;
}

namespace {

template <typename E, typename F>
void listen(uint64_t owner, F describeEvent, CallLog& log)
{
    // Each delivered event is turned into one line in the log when it arrives. The lambda holds
    // the log by reference, so the listener must be removed (see forget) before the log is
    // destroyed.
    VQ::ThreadEventListeners<E>::addDrawListener(owner, [&log, describeEvent](E& e) { log.add(describeEvent(e)); });
}

template <typename E>
void forget(uint64_t owner)
{
    // Removes this event type's draw listener registered under the owner id; it must be called for
    // every type passed to listen.
    VQ::ThreadEventListeners<E>::drawListeners.removeListener(owner);
}

std::string name(const char* text)
{
    // Gives the lambdas that return a fixed name a std::string return type, the same as the
    // lambdas that build a line.
    return text;
}

} // namespace

// One owner id groups all of this tape's listeners so the destructor can remove them together.
EventTape::EventTape() : owner_(VQ::takeObjectId())
{
    // Deliveries need the engine's queues; build the engine before any event.
    VQ::Engine::instance();
    // Every listener below writes into log_, and two of them also capture this. That is why the
    // tape cannot be copied, and why its destructor removes each one.
    listen<StepsTakenChanged>(owner_, [](auto& e) { return "StepsTaken " + std::to_string(e.stepsTaken); }, log_);
    listen<StepsRemainingChanged>(
        owner_, [](auto& e) { return "StepsRemaining " + std::to_string(e.stepsRemaining); }, log_);
    listen<EnergyChanged>(owner_, [](auto& e) { return "Energy " + std::to_string(e.energy); }, log_);
    listen<HumanPlayerTurnStarted>(owner_, [](auto&) { return name("HumanTurnStarted"); }, log_);
    listen<HumanPlayerTurnEnded>(owner_, [](auto&) { return name("HumanTurnEnded"); }, log_);
    listen<JerkPointsEarned>(owner_, [](auto& e) {
        return "JerkPoints " + std::to_string(e.kind) + " " + describe(e.position) + " " + std::to_string(e.totalScore);
    }, log_);
    listen<TileTooltip>(owner_, [](auto& e) { return "Tooltip " + e.messageId + " " + describe(e.position); }, log_);
    // Keeps the whole screen event in screens as well as writing its line; " locked" is added only
    // when pauseLock is set.
    listen<TransitionInScreen>(owner_, [this](auto& e) {
        screens.push_back(e);
        return "Screen " + e.screenName + " " + e.screenData + (e.pauseLock ? " locked" : "");
    }, log_);
    listen<InventoryChanged>(owner_, [](auto&) { return name("InventoryChanged"); }, log_);
    listen<RunUnlocked>(owner_, [](auto&) { return name("RunUnlocked"); }, log_);
    listen<StartPlay>(owner_, [](auto&) { return name("StartPlay"); }, log_);
    listen<SkipRequested>(owner_, [](auto&) { return name("SkipRequested"); }, log_);
    listen<RemoveOffscreenOverlays>(owner_, [](auto&) { return name("RemoveOffscreenOverlays"); }, log_);
    listen<AddOffscreenOverlay>(owner_, [](auto& e) { return "AddOffscreenOverlay " + std::to_string(e.cellIndex); },
                                log_);
    listen<PlayWorldSound>(owner_, [](auto& e) {
        return "Sound " + std::to_string(e.emitterId) + " " + e.soundId + " " + describe(e.position);
    }, log_);
    // Keeps the whole request in levelComplete, which tests read and clear directly. The line
    // carries a flag word only for each flag that is set.
    listen<ShowLevelCompleteScreen>(owner_, [this](auto& e) {
        levelComplete.push_back(e);
        return "LevelComplete " + e.routeId + (e.timeUp ? " timeUp" : "") +
               (e.completedBefore ? " completedBefore" : "") + (e.storyComplete ? " storyComplete" : "");
    }, log_);
}

EventTape::~EventTape()
{
    // This list must match the listen calls in the constructor. A listener left out would still
    // write into log_ after the tape is destroyed.
    forget<StepsTakenChanged>(owner_);
    forget<StepsRemainingChanged>(owner_);
    forget<EnergyChanged>(owner_);
    forget<HumanPlayerTurnStarted>(owner_);
    forget<HumanPlayerTurnEnded>(owner_);
    forget<JerkPointsEarned>(owner_);
    forget<TileTooltip>(owner_);
    forget<TransitionInScreen>(owner_);
    forget<InventoryChanged>(owner_);
    forget<RunUnlocked>(owner_);
    forget<StartPlay>(owner_);
    forget<SkipRequested>(owner_);
    forget<RemoveOffscreenOverlays>(owner_);
    forget<AddOffscreenOverlay>(owner_);
    forget<PlayWorldSound>(owner_);
    forget<ShowLevelCompleteScreen>(owner_);
}

std::vector<std::string> EventTape::take()
{
    // Pumping first means events queued by the last tick are on the tape before the log is
    // emptied.
    pumpEvents();
    return log_.take();
}

void pumpEvents()
{
    auto& dispatcher = *VQ::Engine::instance().eventDispatcher;
    // Runs eight rounds of the tick queue and then the draw queue. Events raised by a handler are
    // delivered in a later round, so any chain of events deeper than eight rounds stays queued.
    for (int i = 0; i < 8; ++i) {
        dispatcher.runTickQueue();
        dispatcher.runDrawQueue();
    }
}

void tickRoute(Route& route, int count)
{
    for (int i = 0; i < count; ++i) {
        // Requests queued since the last step are handled before the route advances.
        VQ::Engine::instance().eventDispatcher->runTickQueue();
        // Each step is 0.02 s of route time, so a count of 50 is one second. The draw queue then
        // delivers to the tape what this step raised.
        route.tick(0.02);
        VQ::Engine::instance().eventDispatcher->runDrawQueue();
    }
}

bool tickUntilResults(Route& route, const EventTape& tape, int limit)
{
    // Ticking stops as soon as a level-complete request is on the tape, so it returns true at once
    // if one is already there. The default limit of 5000 ticks is 100 s of route time.
    for (int i = 0; i < limit && tape.levelComplete.empty(); ++i)
        tickRoute(route, 1);
    return !tape.levelComplete.empty();
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> result;
    for (const auto& line : lines) {
        // A prefix can only match at position 0 here, so this is a starts-with test. An empty
        // prefix matches every line, and the lines keep their order.
        if (line.rfind(prefix, 0) == 0)
            result.push_back(line);
    }
    return result;
}

} // namespace RouteTest

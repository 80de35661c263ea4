// Helpers of the route tests: libraries built from readable text or loaded
// from the build's shipped content, a scratch preferences folder, a route
// made over recording views, and a tape of the events the rules trigger,
// delivered by pumping the event queues as the draw thread would.
#pragma once

#include "RecordingPorts.h"

#include "game/data/PieceLibrary.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/world/Route.h"
#include "game/world/RouteEvents.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace RouteTest {

// Points the preferences folder at a fresh empty folder while it lives.
class ScratchPreferences {
public:
    ScratchPreferences();
    ~ScratchPreferences();
    const std::filesystem::path& path() const { return folder_; }

private:
    std::string saved_;
    std::filesystem::path folder_;
};

// The libraries, the player and the recording views a route runs against.
struct World {
    std::shared_ptr<Game::TileLibrary> tiles = std::make_shared<Game::TileLibrary>();
    std::shared_ptr<Game::PieceLibrary> pieces = std::make_shared<Game::PieceLibrary>();
    std::shared_ptr<Game::RouteLibrary> routes = std::make_shared<Game::RouteLibrary>();
    std::shared_ptr<Game::Player> player = std::make_shared<Game::Player>();
    Game::RecordingPorts ports;

    // The shipped content from the build's assets folder.
    void loadShipped();
    // Content from text: tiles and pieces XML, the layout and story route
    // sources of the data tool, and the stories XML.
    void loadText(const std::string& tilesXml, const std::string& piecesXml, const std::string& layouts,
                  const std::string& storyRoutes, const std::string& storiesXml);

    Game::RouteServices services();
    // The story a story route belongs to (the first by id); empty when none.
    std::string storyOf(const std::string& routeId) const;
    // A route of the story, initialised (not started).
    std::unique_ptr<Game::Route> makeRoute(const std::string& storyId, const std::string& routeId);
};

// The rules' events as readable lines, in delivery order.
class EventTape {
public:
    EventTape();
    ~EventTape();
    EventTape(const EventTape&) = delete;
    EventTape& operator=(const EventTape&) = delete;

    // Runs the tick and draw queues until both are empty, then gives the
    // lines delivered so far (which are then forgotten).
    std::vector<std::string> take();
    // Every level-complete request delivered so far.
    std::vector<Game::ShowLevelCompleteScreen> levelComplete;
    std::vector<Game::TransitionInScreen> screens;

private:
    Game::CallLog log_;
    uint64_t owner_;
};

// Runs both event queues until nothing is left.
void pumpEvents();
// Ticks the route `count` times by 1/50 s, pumping the events after each.
void tickRoute(Game::Route& route, int count);
// Ticks an ended route until the tape has a level-complete request (the
// results wait for the pieces to rest); false when none comes within
// `limit` ticks.
bool tickUntilResults(Game::Route& route, const EventTape& tape, int limit = 5000);
// Lines of `lines` that start with `prefix`.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix);

} // namespace RouteTest

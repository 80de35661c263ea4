// Helpers of the city map tests: the shipped stories with a player loaded
// from "player.fb" in a scratch preferences folder, a city view whose camera
// looks straight down (100 pixels per world unit, so a cell's screen point is
// its centre times 100), and the sounds and city events as readable lines.
#pragma once

#include "RouteTestSupport.h"

#include "game/world/City.h"

#include <memory>
#include <string>
#include <vector>

namespace CityTest {

class TopDownCityView : public Game::RecordingCityView {
public:
    std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2& point) override;
};

// The screen point over the centre of a city cell.
VQ::Vec2 screenPointOf(Game::HexCoord coord);

// Progress kept in "player.fb" before the city is made.
enum class Progress { Fresh, IntroComplete };

struct CityWorld {
    RouteTest::ScratchPreferences prefs;
    RouteTest::World world;
    std::shared_ptr<TopDownCityView> view = std::make_shared<TopDownCityView>();
    Game::CallLog sounds;

    // Loads the shipped content, writes "player.fb" for the progress and
    // loads the world's player from it, as the game does at start.
    explicit CityWorld(Progress progress);
    // An initialised city over the top-down view; its initialise calls are
    // taken off the view's log.
    std::shared_ptr<Game::City> makeCity();
    // Loads the player again from the "player.fb" it last saved.
    void reloadPlayer();
};

// Records the city's events as lines while it lives ("selected story route",
// "deselected", "out", "toRoute story route skip").
class CityEventTape {
public:
    CityEventTape();
    ~CityEventTape();
    CityEventTape(const CityEventTape&) = delete;
    CityEventTape& operator=(const CityEventTape&) = delete;
    // Pumps the event queues, then gives the lines so far (then forgotten).
    std::vector<std::string> take();

private:
    Game::CallLog log_;
    uint64_t owner_;
};

} // namespace CityTest

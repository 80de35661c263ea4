// Helpers of the city map tests: shipped stories, a top-down camera, events.
#include "CityTestSupport.h"

#include "engine/core/ThreadIdentity.h"
#include "game/data/GameEvents.h"
#include "game/world/HexGrid.h"

#include <gtest/gtest.h>

using namespace Game;

namespace CityTest {

// Casts a ray from height 10 straight down the negative z axis, dividing the screen point by 100
// so that the ray's x and y are the world centre that screenPointOf scaled up.
std::optional<VQ::Ray> TopDownCityView::screenPointToRay(const VQ::Vec2& point)
{
    return VQ::Ray{VQ::Vec3{point.x / 100.0f, point.y / 100.0f, 10.0f}, VQ::Vec3{0.0f, 0.0f, -1.0f}};
}

VQ::Vec2 screenPointOf(HexCoord coord)
{
    // Scales the cell centre by 100 into screen pixels, the inverse of the top-down view's ray; a
    // centre at (1.5, 2) becomes the screen point (150, 200).
    const VQ::Vec3 p = HexGrid::coordToPoint(coord, true);
    return VQ::Vec2{p.x * 100.0f, p.y * 100.0f};
}

CityWorld::CityWorld(Progress progress)
{
    world.loadShipped();
    // The city made later reaches the recording top-down view through these ports.
    world.ports.city = view;
    if (progress == Progress::IntroComplete) {
        // A separate Player bound to the same route library writes the file, so the world's own
        // player only sees this progress through the load at the end.
        Player writer;
        writer.setRouteLibrary(world.routes);
        for (const char* route : {"intro_1", "intro_2"}) {
            StoryRouteResult result;
            // Each intro route counts as played once and fully completed.
            result.plays = 1;
            result.completion = 1;
            writer.routeResults[route] = result;
        }
        EXPECT_TRUE(writer.save());
    }
    // Runs for both kinds of progress; for a fresh world nothing is written to the file first.
    world.player->load();
}

void CityWorld::reloadPlayer()
{
    world.player->load();
}

std::shared_ptr<City> CityWorld::makeCity()
{
    CityServices services;
    services.routes = world.routes;
    services.player = world.player;
    services.ports = &world.ports;
    // The lambda captures this CityWorld, so a city must not outlive the CityWorld that made it.
    services.playSound = [this](const std::string& id) { sounds.add("sound " + id); };
    services.screenSize = [] { return VQ::Vec2{800.0f, 600.0f}; };
    auto city = std::make_shared<City>(services);
    EXPECT_TRUE(city->initialise());
    // Drops the view calls made by initialise, so a test's first take sees only its own calls.
    view->log.take();
    return city;
}

// One owner id is shared by all four listeners, so the destructor can remove each of them by it.
CityEventTape::CityEventTape() : owner_(VQ::takeObjectId())
{
    VQ::ThreadEventListeners<CityTileSelected>::addImmediateListener(owner_, [this](CityTileSelected& e) {
        log_.add("selected " + e.storyId + " " + e.routeId);
    });
    VQ::ThreadEventListeners<CityTileDeselected>::addImmediateListener(
        owner_, [this](CityTileDeselected&) { log_.add("deselected"); });
    VQ::ThreadEventListeners<TransitionOutUI>::addImmediateListener(owner_,
                                                                     [this](TransitionOutUI&) { log_.add("out"); });
    VQ::ThreadEventListeners<TransitionToRoute>::addImmediateListener(owner_, [this](TransitionToRoute& e) {
        log_.add("toRoute " + e.storyId + " " + e.routeId + (e.skipCutscene ? " skip" : " noskip"));
    });
}

// Removes the listeners whose lambdas capture this tape, so no later event reaches a destroyed
// tape.
CityEventTape::~CityEventTape()
{
    VQ::ThreadEventListeners<CityTileSelected>::immediateListeners.removeListener(owner_);
    VQ::ThreadEventListeners<CityTileDeselected>::immediateListeners.removeListener(owner_);
    VQ::ThreadEventListeners<TransitionOutUI>::immediateListeners.removeListener(owner_);
    VQ::ThreadEventListeners<TransitionToRoute>::immediateListeners.removeListener(owner_);
}

std::vector<std::string> CityEventTape::take()
{
    // Pumps first, so events still waiting in the queues are logged before the lines are handed
    // out.
    RouteTest::pumpEvents();
    return log_.take();
}

} // namespace CityTest

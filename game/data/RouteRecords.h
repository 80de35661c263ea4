// The records of the route library: route layouts (the ground of a route),
// story routes with everything placed on a layout, and stories. Plain values,
// filled once while the library loads and only read afterwards.
#pragma once

#include "engine/core/Maths.h"
#include "game/data/Grid2D.h"
#include "game/data/HexCoord.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace Game {

// ---- Route layouts -------------------------------------------------------

// One cell of a layout. An empty tileId means a hole.
struct RouteLayoutTile {
    std::string tileId;
    float rotation = 0.0f; // radians about the vertical axis
    std::string stateId = "idle";
};

struct RouteLayout {
    std::string id;
    Grid2D<RouteLayoutTile> tiles; // xsize columns by ysize rows
};

// ---- Lanes, waypoints, spawners, ambients --------------------------------

struct Lane {
    std::int32_t id = 0;
    std::vector<HexCoord> cells;
};

enum class PathingMode : std::int32_t {
    Direct = 0, // shortest path over free cells
    Lanes = 1,  // along cells of the waypoint's lanes
    Crowd = 2,  // counts cells held by movable pieces as passable
};
constexpr std::int32_t pathingModeCount = 3;

struct Waypoint {
    std::string id;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool exit = false;
    std::int32_t waitTurns = 0;
    float waitRotation = 0.0f; // radians
    PathingMode pathing = PathingMode::Direct;
    std::vector<std::int32_t> lanes;
};

struct Spawner {
    std::string id;
    std::string pieceId;
    std::string stateId;
    std::int32_t x = 0;
    std::int32_t y = 0;
    float rotation = 0.0f; // radians
    bool collectable = false;
    std::int32_t playerId = 0;
    std::int32_t count = 0;
    std::int32_t start = 0;
    std::vector<bool> cycle;
    std::vector<std::string> waypoints;
};

// A sound coming from a group of cells; the route's soundscape plays it.
struct RouteAmbient {
    std::string id;
    std::string soundId;
    std::vector<HexCoord> cells;
    bool playNearest = false;
    double initial = 0.0; // seconds
    double replay = 0.0;  // seconds; 0 loops
    double range = 0.0;   // seconds
};

// ---- Triggers and effects ------------------------------------------------

enum class TriggerType : std::int32_t {
    Enter = 0,
    Leave = 1,
    Tap = 2,
    AfterTurns = 3,
    EveryTurns = 4,
    Start = 5,
    End = 6,
};
constexpr std::int32_t triggerTypeCount = 7;

struct TriggerEffect {
    std::string soundId;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string exit;
    std::string msgId;
    std::string item;
    std::string onetimeEvent;
    std::string waypoint;
    bool waypointWait = false;
    std::string screenId;
    std::string screenData;
    std::int32_t energy = 0;
    bool unlockShoves = false;
    bool unlockSlips = false;
    bool unlockRun = false;
    bool cancelTriggers = false;
};

struct RouteLayoutTrigger {
    TriggerType type = TriggerType::Enter;
    std::int32_t playerId = -1; // -1: any side
    std::string pieceId;        // empty: any piece
    std::int32_t turns = 0;
    std::int32_t initial = 0;
    std::string collected;      // one-time event id that silences it
    std::vector<TriggerEffect> effects;
};

struct CellTrigger {
    std::int32_t x = 0;
    std::int32_t y = 0;
    RouteLayoutTrigger trigger;
};

// ---- Story routes --------------------------------------------------------

struct CameraIntroPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    double time = 0.0; // seconds
};

// The route view's directional light; the view turns it into its sun light.
struct RouteLight {
    VQ::Vec3 direction{0.0f, 0.0f, 0.0f};
    VQ::Colour colour{0.0f, 0.0f, 0.0f, 1.0f};
};

struct StoryRoute {
    std::string id;
    std::string routeLayoutId;
    std::string hexMesh;
    HexCoord hexCoord;
    std::string nameId;
    std::string descriptionId;
    std::vector<Spawner> spawners;
    std::map<std::string, Waypoint> waypoints;
    std::vector<std::int32_t> humanPlayerIds;
    std::vector<CameraIntroPoint> cameraIntro;
    RouteLight light;
    std::int32_t maxTurns = std::numeric_limits<std::int32_t>::max();
    std::vector<CellTrigger> cellTriggers;
    std::vector<RouteLayoutTrigger> triggers;
    std::map<std::string, bool> initialWaypoints;
    std::vector<Lane> lanes;
    std::vector<std::string> items;
    std::vector<RouteAmbient> ambients;
    std::int16_t parTurns = 0;
    std::int16_t parSteps = 0;
    std::int16_t parPoints = 0;
};

// ---- Stories -------------------------------------------------------------

// One of which must be satisfied.
using DependencyGroup = std::vector<std::string>;

struct Story {
    std::string id;
    HexCoord hexCoord;
    std::string hexMesh;
    std::string name;
    std::string description;
    std::vector<DependencyGroup> dependencies;               // story ids
    std::map<std::string, std::vector<DependencyGroup>> routes; // route id -> groups of route ids
};

} // namespace Game

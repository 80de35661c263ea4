// The route library's lookups and the readers of the two route files and the
// stories file (see RouteLibrary.h). Every required key is checked; broken
// data stops the program with a message naming file, entry and key.
#include "game/data/RouteLibrary.h"

#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"
#include "game/data/DataEntryReader.h"
#include "game/data/FileBlockLookup.h"

#include <string>

namespace Game {
namespace {

// Owner name passed to every DataEntryReader, so failure messages from field reads start with the
// library's name.
constexpr const char* owner = "RouteLibrary";

// Both route files must have a container as root, and each child of that container is one entry;
// any other root stops the program before an entry is read.
const VQ::ContainerBlock& rootContainer(const VQ::FileBlockFile& file, const char* fileName) {
    auto* root = dynamic_cast<const VQ::ContainerBlock*>(file.root.get());
    if (!root)
        VQ::fatalError("RouteLibrary: %s: the root block is not a container.", fileName);
    return *root;
}

// The id of a root child, for the messages and the map key.
std::string entryId(const std::shared_ptr<VQ::FileBlock>& block, const char* fileName, std::size_t index) {
    // Each entry must be a container holding a String "id". It is checked here, before a
    // DataEntryReader exists, so these failures can only name the entry by its index.
    auto* entry = dynamic_cast<const VQ::ContainerBlock*>(block.get());
    if (!entry)
        VQ::fatalError("RouteLibrary: %s: entry %zu is not a container block.", fileName, index);
    auto id = getFirstChild<VQ::StringBlock>(*entry, "id");
    if (!id)
        VQ::fatalError("RouteLibrary: %s: entry %zu: key \"id\" is missing or not a String block.", fileName, index);
    return id->value;
}

} // namespace

// Converts a count of sixth-turns into radians by going through degrees. For example, 2 steps
// gives 120 degrees, or about 2.0944 radians, and -3 gives -pi. The product is taken in double and
// then narrowed to float.
float RouteLibrary::sixtyDegreeStepsToRadians(std::int8_t steps) {
    const float degrees = static_cast<float>(steps) * 60.0f;
    return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295);
}

// Returns the fallback when the container itself is null or has no Short child under the key, so
// callers can pass an optional block straight in.
std::int16_t RouteLibrary::readShort(const VQ::ContainerBlock* container, const char* key, std::int16_t fallback) {
    if (!container)
        return fallback;
    auto block = getFirstChild<VQ::ShortBlock>(*container, key);
    return block ? block->value : fallback;
}

// ---- Lookups ---------------------------------------------------------------

const RouteLayout& RouteLibrary::getRouteLayout(const std::string& id) const {
    // Each lookup stops the program on an unknown id instead of returning a default record, so a
    // returned reference always points to a loaded entry.
    auto it = routeLayouts.find(id);
    if (it == routeLayouts.end())
        VQ::fatalError("RouteLibrary: invalid route '%s'", VQ::logExcerpt(id).c_str());
    return it->second;
}

const Story& RouteLibrary::getStory(const std::string& id) const {
    auto it = stories.find(id);
    if (it == stories.end())
        VQ::fatalError("RouteLibrary: invalid story '%s'", VQ::logExcerpt(id).c_str());
    return it->second;
}

const StoryRoute& RouteLibrary::getStoryRoute(const std::string& id) const {
    auto it = storyRoutes.find(id);
    if (it == storyRoutes.end())
        VQ::fatalError("RouteLibrary: invalid story route '%s'", VQ::logExcerpt(id).c_str());
    return it->second;
}

// The ids come out in the stories container's own iteration order. The vector is reserved up front
// because exactly one id is pushed per story.
std::vector<std::string> RouteLibrary::getStoryIds() const {
    std::vector<std::string> ids;
    ids.reserve(stories.size());
    for (const auto& entry : stories)
        ids.push_back(entry.first);
    return ids;
}

// ---- Loading ---------------------------------------------------------------

void RouteLibrary::loadFrom(const VQ::FileBlockFile& layouts, const VQ::FileBlockFile& storyRouteFile,
                            const VQ::XMLNode* storiesRoot) {
    // All three maps are emptied first, so a reload never keeps entries from an earlier load.
    routeLayouts.clear();
    stories.clear();
    storyRoutes.clear();
    // The story-routes file is read before the stories file, because the stories pass adds hex
    // mesh and coordinate data to the storyRoutes records by id. It creates a new record for any
    // id the routes file lacked.
    readLayoutsFile(layouts);
    readStoryRoutesFile(storyRouteFile);
    // The stories XML is optional. When it is null, the stories map stays empty and no story route
    // gets hex data.
    if (storiesRoot)
        readStoriesFile(*storiesRoot);
}

void RouteLibrary::readLayoutsFile(const VQ::FileBlockFile& file) {
    // The file name is copied into a std::string for the DataEntryReader, while the raw name still
    // goes to the pre-reader checks.
    const std::string fileName = routeLayoutsFile;
    const auto& root = rootContainer(file, routeLayoutsFile);
    for (std::size_t i = 0; i < root.children.size(); ++i) {
        const std::string id = entryId(root.children[i], routeLayoutsFile, i);
        DataEntryReader in(owner, fileName, id);
        // operator[] creates the record on first sight of an id. A later entry with the same id
        // reads into that same record again.
        readRouteLayout(routeLayouts[id], in, in.container(root.children[i], "the entry"));
    }
}

void RouteLibrary::readStoryRoutesFile(const VQ::FileBlockFile& file) {
    const std::string fileName = storyRouteLayoutsFile;
    const auto& root = rootContainer(file, storyRouteLayoutsFile);
    for (std::size_t i = 0; i < root.children.size(); ++i) {
        const std::string id = entryId(root.children[i], storyRouteLayoutsFile, i);
        DataEntryReader in(owner, fileName, id);
        // Same pattern as the layouts file: entries are validated one by one in file order, and
        // the first bad key stops the load.
        readStoryRouteLayout(storyRoutes[id], in, in.container(root.children[i], "the entry"));
    }
}

// ---- Route layouts ---------------------------------------------------------

void RouteLibrary::readRouteLayout(RouteLayout& record, const DataEntryReader& in, const VQ::ContainerBlock& entry) {
    // The id is read again through the reader, so a non-String id is caught with the reader's
    // file, entry and key message.
    record.id = in.requireString(entry, "id");
    const std::int32_t xsize = in.requireInt(entry, "xsize");
    const std::int32_t ysize = in.requireInt(entry, "ysize");
    // Both sides are checked before the grid is built. A zero or negative size would otherwise
    // wrap around when it is cast to size_t below.
    if (xsize < 1)
        in.fail("xsize", "must be at least 1");
    if (ysize < 1)
        in.fail("ysize", "must be at least 1");
    // A damaged size would make the grid claim gigabytes before the first
    // cell is read; no route comes near this many cells on a side.
    if (xsize > maxLayoutSide)
        in.fail("xsize", "must be at most 256");
    if (ysize > maxLayoutSide)
        in.fail("ysize", "must be at most 256");
    const auto& tiles = in.requireContainer(entry, "tiles");
    // Assigning a new grid throws away any tiles from an earlier entry with the same id.
    record.tiles = Grid2D<RouteLayoutTile>(static_cast<std::size_t>(xsize), static_cast<std::size_t>(ysize));
    // The tile children are laid out column by column: child i goes to (i / ysize, i % ysize). For
    // example, with ysize 4, child 5 lands at (1, 1) and child 8 at (2, 0).
    const auto rows = static_cast<std::size_t>(ysize);
    for (std::size_t i = 0; i < tiles.children.size(); ++i) {
        const auto& cell = in.child<VQ::ContainerBlock>(tiles.children[i], "tiles");
        readTile(record.tiles.at(i / rows, i % rows), in, cell);
    }
}

void RouteLibrary::readTile(RouteLayoutTile& cell, const DataEntryReader& in, const VQ::ContainerBlock& block) {
    // A tile without a String tile_id is an empty cell. Only its id is cleared, and rot is not
    // required for it.
    auto tileId = getFirstChild<VQ::StringBlock>(block, "tile_id");
    if (!tileId) {
        cell.tileId.clear();
        return;
    }
    cell.tileId = tileId->value;
    // rot is required only once a tile_id is present. state_id stays optional.
    cell.rotation = sixtyDegreeStepsToRadians(in.requireByte(block, "rot"));
    if (auto state = getFirstChild<VQ::StringBlock>(block, "state_id"))
        cell.stateId = state->value;
}

// ---- Story routes ----------------------------------------------------------

void RouteLibrary::readStoryRouteLayout(StoryRoute& record, const DataEntryReader& in, const VQ::ContainerBlock& entry) {
    record.id = in.requireString(entry, "id");
    record.nameId = in.requireString(entry, "nameId");
    record.descriptionId = in.requireString(entry, "descriptionId");
    record.routeLayoutId = in.requireString(entry, "route_layout_id");
    record.maxTurns = in.requireInt(entry, "max_turns");

    // The start coordinates count only as a pair. If either one is missing, the fallback point
    // below uses (3, 3).
    auto camStartX = getFirstChild<VQ::ShortBlock>(entry, "cam start x");
    auto camStartY = getFirstChild<VQ::ShortBlock>(entry, "cam start y");
    const auto introPoints = getChildren<VQ::ContainerBlock>(entry, "cam intro");
    // Each "cam intro" container adds one point, in file order, with x, y and time all required.
    // The float time is widened to double.
    for (const auto& point : introPoints) {
        CameraIntroPoint p;
        p.x = in.requireShort(*point, "x");
        p.y = in.requireShort(*point, "y");
        p.time = static_cast<double>(in.requireFloat(*point, "time"));
        record.cameraIntro.push_back(p);
    }
    // With no intro points, a single point at time 0 is added, so this function always adds at
    // least one camera point.
    if (introPoints.empty()) {
        CameraIntroPoint p;
        p.x = (camStartX && camStartY) ? camStartX->value : 3;
        p.y = (camStartX && camStartY) ? camStartY->value : 3;
        p.time = 0.0;
        record.cameraIntro.push_back(p);
    }

    const auto& light = in.requireContainer(entry, "light");
    record.light.direction.x = in.requireFloat(light, "x");
    record.light.direction.y = in.requireFloat(light, "y");
    record.light.direction.z = in.requireFloat(light, "z");
    record.light.colour.r = in.requireFloat(light, "r");
    record.light.colour.g = in.requireFloat(light, "g");
    record.light.colour.b = in.requireFloat(light, "b");
    // The file carries no alpha, so the light colour is always fully opaque.
    record.light.colour.a = 1.0f;

    record.humanPlayerIds.clear();
    // Every Byte child named "human" adds one player id, in file order.
    for (const auto& human : getChildren<VQ::ByteBlock>(entry, "human"))
        record.humanPlayerIds.push_back(static_cast<std::int8_t>(human->value));

    record.items.clear();
    for (const auto& item : getChildren<VQ::StringBlock>(entry, "item"))
        record.items.push_back(item->value);

    record.lanes.clear();
    for (const auto& block : getChildren<VQ::ContainerBlock>(entry, "lane")) {
        record.lanes.emplace_back();
        readLane(record.lanes.back(), in, *block);
    }

    record.waypoints.clear();
    for (const auto& block : getChildren<VQ::ContainerBlock>(entry, "waypoint")) {
        Waypoint waypoint;
        readWaypoint(waypoint, in, *block);
        // Waypoints are keyed by their id, so a later waypoint with the same id replaces the
        // earlier one.
        record.waypoints[waypoint.id] = waypoint;
        // Only the presence of a Bool "initial" child marks the waypoint. The value inside that
        // block is not read.
        if (getFirstChild<VQ::BoolBlock>(*block, "initial"))
            record.initialWaypoints[waypoint.id] = true;
    }

    record.spawners.clear();
    for (const auto& block : getChildren<VQ::ContainerBlock>(entry, "spawner")) {
        record.spawners.emplace_back();
        readSpawner(record.spawners.back(), in, *block);
    }

    record.ambients.clear();
    for (const auto& block : getChildren<VQ::ContainerBlock>(entry, "ambient")) {
        record.ambients.emplace_back();
        readAmbientSound(record.ambients.back(), in, *block);
    }

    record.cellTriggers.clear();
    record.triggers.clear();
    for (const auto& block : getChildren<VQ::ContainerBlock>(entry, "trigger")) {
        (void)getFirstChild<VQ::StringBlock>(*block, "id");
        // A trigger with a "cell" container is tied to that cell's x and y and goes into
        // cellTriggers. Any other trigger goes into the route-wide list.
        if (auto cell = getFirstChild<VQ::ContainerBlock>(*block, "cell")) {
            record.cellTriggers.emplace_back();
            CellTrigger& cellTrigger = record.cellTriggers.back();
            cellTrigger.x = in.requireShort(*cell, "x");
            cellTrigger.y = in.requireShort(*cell, "y");
            readTrigger(cellTrigger.trigger, in, *block);
        } else {
            record.triggers.emplace_back();
            readTrigger(record.triggers.back(), in, *block);
        }
    }

    // Par is optional. A missing container, or a missing key inside it, gives 32767, the largest
    // int16 value.
    auto par = getFirstChild<VQ::ContainerBlock>(entry, "Par");
    record.parTurns = readShort(par.get(), "Turns", 32767);
    record.parSteps = readShort(par.get(), "Steps", 32767);
    record.parPoints = readShort(par.get(), "Points", 32767);
}

// The container under the key is required, but it may be empty, which gives an empty list. Every
// child must itself be a container with Short x and y.
std::vector<HexCoord> RouteLibrary::readCells(const DataEntryReader& in, const VQ::ContainerBlock& block, const char* key) {
    std::vector<HexCoord> cells;
    for (const auto& child : in.requireContainer(block, key).children) {
        const auto& cell = in.child<VQ::ContainerBlock>(child, key);
        HexCoord c;
        c.x = in.requireShort(cell, "x");
        c.y = in.requireShort(cell, "y");
        cells.push_back(c);
    }
    return cells;
}

void RouteLibrary::readLane(Lane& lane, const DataEntryReader& in, const VQ::ContainerBlock& block) {
    // A lane's id is a byte. Waypoints refer to lanes by these byte ids.
    lane.id = in.requireByte(block, "id");
    lane.cells = readCells(in, block, "cells");
}

void RouteLibrary::readWaypoint(Waypoint& waypoint, const DataEntryReader& in, const VQ::ContainerBlock& block) {
    waypoint.id = in.requireString(block, "id");
    waypoint.x = in.requireShort(block, "x");
    waypoint.y = in.requireShort(block, "y");
    waypoint.exit = in.requireBool(block, "exit");
    waypoint.waitTurns = in.requireShort(block, "wait turns");
    waypoint.waitRotation = sixtyDegreeStepsToRadians(in.requireByte(block, "wait rot"));
    const std::int8_t pathing = in.requireByte(block, "pathing");
    // Rejects pathing bytes outside 0 to pathingModeCount - 1 before the cast, so PathingMode only
    // ever holds a listed mode.
    if (pathing < 0 || pathing >= pathingModeCount)
        in.fail("pathing", "is not a pathing mode (0 Direct, 1 Lanes, 2 Crowd)");
    waypoint.pathing = static_cast<PathingMode>(pathing);
    waypoint.lanes.clear();
    // The lanes list is optional, but when it is present, every child must be a Byte block.
    if (auto lanes = getFirstChild<VQ::ContainerBlock>(block, "lanes")) {
        for (const auto& child : lanes->children)
            waypoint.lanes.push_back(static_cast<std::int8_t>(in.child<VQ::ByteBlock>(child, "lanes").value));
    }
}

void RouteLibrary::readSpawner(Spawner& spawner, const DataEntryReader& in, const VQ::ContainerBlock& block) {
    spawner.id = in.requireString(block, "id");
    spawner.pieceId = in.requireString(block, "piece id");
    spawner.stateId = in.requireString(block, "state id");
    spawner.x = in.requireShort(block, "x");
    spawner.y = in.requireShort(block, "y");
    spawner.rotation = sixtyDegreeStepsToRadians(in.requireByte(block, "rot"));
    spawner.collectable = in.requireBool(block, "collectable");
    spawner.start = in.requireShort(block, "start");
    spawner.count = in.requireShort(block, "count");
    spawner.playerId = in.requireByte(block, "player id");
    spawner.cycle.clear();
    // Each character of the cycle string becomes one step: 'F' is false and any other character is
    // true. For example, "TFT" gives true, false, true.
    for (char c : in.requireString(block, "cycle"))
        spawner.cycle.push_back(c != 'F');
    // An empty cycle string becomes a single true step, so the cycle is never empty.
    if (spawner.cycle.empty())
        spawner.cycle.push_back(true);
    spawner.waypoints.clear();
    // The waypoints container is required but may be empty. Every child must be a String holding a
    // waypoint id.
    for (const auto& child : in.requireContainer(block, "waypoints").children)
        spawner.waypoints.push_back(in.child<VQ::StringBlock>(child, "waypoints").value);
}

void RouteLibrary::readAmbientSound(RouteAmbient& ambient, const DataEntryReader& in, const VQ::ContainerBlock& block) {
    ambient.id = in.requireString(block, "id");
    ambient.soundId = in.requireString(block, "sound id");
    // The timing and range values are stored as floats in the file and widened to double here.
    ambient.initial = static_cast<double>(in.requireFloat(block, "initial"));
    ambient.replay = static_cast<double>(in.requireFloat(block, "replay"));
    ambient.range = static_cast<double>(in.requireFloat(block, "range"));
    // Ambient sounds use the same cell-list format as lanes, so they share readCells.
    ambient.cells = readCells(in, block, "cells");
    ambient.playNearest = in.requireBool(block, "play nearest");
}

// ---- Triggers --------------------------------------------------------------

void RouteLibrary::readTrigger(RouteLayoutTrigger& trigger, const DataEntryReader& in, const VQ::ContainerBlock& block) {
    const std::int8_t type = in.requireByte(block, "type");
    // Trigger types are range-checked the same way as pathing modes, before the enum cast.
    if (type < 0 || type >= triggerTypeCount)
        in.fail("type", "is not a trigger type (0 to 6)");
    trigger.type = static_cast<TriggerType>(type);
    auto playerId = getFirstChild<VQ::ByteBlock>(block, "player id");
    // An absent player id is stored as -1.
    trigger.playerId = playerId ? static_cast<std::int8_t>(playerId->value) : -1;
    trigger.pieceId = in.requireString(block, "piece id");
    trigger.turns = in.requireShort(block, "turns");
    trigger.initial = in.requireShort(block, "initial");
    trigger.collected = in.optionalString(block, "collected");
    trigger.effects.clear();
    // The effects container is required. Its container children are read in order into effects.
    for (const auto& child : in.requireContainer(block, "effects").children) {
        trigger.effects.emplace_back();
        readTriggerEffect(trigger.effects.back(), in, in.child<VQ::ContainerBlock>(child, "effects"));
    }
}

void RouteLibrary::readTriggerEffect(TriggerEffect& effect, const DataEntryReader& in, const VQ::ContainerBlock& block) {
    effect.soundId = in.optionalString(block, "sound id");
    effect.x = in.requireShort(block, "x");
    effect.y = in.requireShort(block, "y");
    effect.exit = in.optionalString(block, "exit");
    effect.waypoint = in.optionalString(block, "waypoint");
    // "waypoint wait" is required only when the effect names a waypoint. Otherwise waypointWait
    // keeps whatever value the effect already had.
    if (getFirstChild<VQ::StringBlock>(block, "waypoint"))
        effect.waypointWait = in.requireBool(block, "waypoint wait");
    // The energy and unlock fields are always required, even for effects that only play a sound or
    // show a message.
    effect.energy = in.requireShort(block, "energy");
    effect.unlockShoves = in.requireBool(block, "unlock shoves");
    effect.unlockSlips = in.requireBool(block, "unlock slips");
    effect.unlockRun = in.requireBool(block, "unlock run");
    effect.cancelTriggers = in.requireBool(block, "cancel triggers");
    effect.msgId = in.optionalString(block, "msgId");
    effect.item = in.optionalString(block, "item");
    effect.onetimeEvent = in.optionalString(block, "onetime event");
    effect.screenId = in.optionalString(block, "screen id");
    effect.screenData = in.optionalString(block, "screen data");
}

// ---- Stories ---------------------------------------------------------------

void RouteLibrary::readStoriesFile(const VQ::XMLNode& root) {
    // Collects each StoryRoute's dependency groups by route id, so Story elements can copy them in
    // the second pass.
    std::map<std::string, std::vector<DependencyGroup>> routeGroups;
    // This pass has to finish before the Story pass, because Route children there look up
    // routeGroups. Each StoryRoute element reads into storyRoutes[id], creating a record if the
    // routes file had none for that id.
    for (const auto& element : root.getChildren("StoryRoute")) {
        const std::string id = element->getStringAttribute("Id");
        StoryRoute& route = storyRoutes[id];
        route.hexMesh = element->getStringAttribute("HexMesh");
        const auto coord = element->getIVec2Attribute("HexCoord");
        route.hexCoord = HexCoord{coord.x, coord.y};
        for (const auto& dependency : element->getChildren("Dependency"))
            routeGroups[id].push_back(VQ::splitString(dependency->getStringAttribute("ID"), ';'));
    }
    // Story elements fill the stories map, and a later Story with the same id writes into the same
    // record.
    for (const auto& element : root.getChildren("Story")) {
        const std::string id = element->getStringAttribute("Id");
        Story& story = stories[id];
        story.id = id;
        const auto coord = element->getIVec2Attribute("HexCoord");
        story.hexCoord = HexCoord{coord.x, coord.y};
        story.hexMesh = element->getStringAttribute("HexMesh");
        story.name = element->getStringAttribute("Name");
        story.description = element->getStringAttribute("Description");
        for (const auto& route : element->getChildren("Route")) {
            const std::string routeId = route->getStringAttribute("ID");
            auto groups = routeGroups.find(routeId);
            // Each Route child stores its own copy of that route's groups. A route id with no
            // StoryRoute element gets an empty list.
            story.routes[routeId] = groups == routeGroups.end() ? std::vector<DependencyGroup>{} : groups->second;
        }
        // A story's own Dependency children are split the same way and appended in order. The list
        // is not cleared here, because loadFrom has already emptied the stories map.
        for (const auto& dependency : element->getChildren("Dependency"))
            story.dependencies.push_back(VQ::splitString(dependency->getStringAttribute("ID"), ';'));
    }
}

} // namespace Game

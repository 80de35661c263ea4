// The route library: route layouts, story routes and stories, loaded once at
// start from "xml/route_layouts.fb", "xml/story_route_layouts.fb" and
// "xml/stories.xml", then only read (from any thread, without a lock).
#pragma once

#include "game/data/RouteRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VQ {
class ContainerBlock;
class FileBlock;
class FileBlockFile;
class XMLNode;
} // namespace VQ

namespace Game {

class DataEntryReader;

class RouteLibrary {
public:
    static constexpr const char* routeLayoutsFile = "xml/route_layouts.fb";
    static constexpr const char* storyRouteLayoutsFile = "xml/story_route_layouts.fb";
    static constexpr const char* storiesFile = "xml/stories.xml";
    // The most columns or rows a route layout may have.
    static constexpr std::int32_t maxLayoutSide = 256;

    // Fills the library from the three files (preferences folder first, then
    // the assets folder). Broken or missing data is fatal, naming the file,
    // the entry and the key. Tick thread, once, before any reader exists.
    void load();

    // The same from trees already in memory (the stories root may be null:
    // no stories). Exposed for tests and the data tool; the names are used
    // in messages only.
    void loadFrom(const VQ::FileBlockFile& layouts, const VQ::FileBlockFile& storyRoutes,
                  const VQ::XMLNode* storiesRoot);

    // Lookups; an unknown id is fatal.
    const RouteLayout& getRouteLayout(const std::string& id) const;
    const Story& getStory(const std::string& id) const;
    const StoryRoute& getStoryRoute(const std::string& id) const;
    // Every story id in id order.
    std::vector<std::string> getStoryIds() const;

    // The whole maps, in id order (for the content check and the city map).
    const std::map<std::string, RouteLayout>& getRouteLayouts() const { return routeLayouts; }
    const std::map<std::string, StoryRoute>& getStoryRoutes() const { return storyRoutes; }
    const std::map<std::string, Story>& getStories() const { return stories; }

private:
    void readLayoutsFile(const VQ::FileBlockFile& file);
    void readStoryRoutesFile(const VQ::FileBlockFile& file);
    void readStoriesFile(const VQ::XMLNode& root);

    void readRouteLayout(RouteLayout& record, const DataEntryReader& in, const VQ::ContainerBlock& entry);
    void readTile(RouteLayoutTile& cell, const DataEntryReader& in, const VQ::ContainerBlock& block);
    void readStoryRouteLayout(StoryRoute& record, const DataEntryReader& in, const VQ::ContainerBlock& entry);
    void readLane(Lane& lane, const DataEntryReader& in, const VQ::ContainerBlock& block);
    void readWaypoint(Waypoint& waypoint, const DataEntryReader& in, const VQ::ContainerBlock& block);
    void readSpawner(Spawner& spawner, const DataEntryReader& in, const VQ::ContainerBlock& block);
    void readAmbientSound(RouteAmbient& ambient, const DataEntryReader& in, const VQ::ContainerBlock& block);
    void readTrigger(RouteLayoutTrigger& trigger, const DataEntryReader& in, const VQ::ContainerBlock& block);
    void readTriggerEffect(TriggerEffect& effect, const DataEntryReader& in, const VQ::ContainerBlock& block);
    std::vector<HexCoord> readCells(const DataEntryReader& in, const VQ::ContainerBlock& block, const char* key);

public:
    // readShort: the value of `key` when `container` exists and its first
    // child of that name is a Short block, else `fallback`.
    static std::int16_t readShort(const VQ::ContainerBlock* container, const char* key, std::int16_t fallback);
    // A signed count of 60-degree steps in radians (float, as the files mean it).
    static float sixtyDegreeStepsToRadians(std::int8_t steps);

private:
    std::map<std::string, RouteLayout> routeLayouts;
    std::map<std::string, Story> stories;
    std::map<std::string, StoryRoute> storyRoutes;
};

} // namespace Game

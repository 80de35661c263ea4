// What a route tells the interface at its end, the statistics each side keeps
// for it, and the pause lock a screen holds to keep a side waiting.
// Plain records; the level-complete request is carried by its event channel.
#pragma once

#include "game/data/NameTables.h"
#include "game/data/Player.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Game {

// Held (strongly) by a screen opened by a trigger or an item pick-up; a side
// keeps only weak references and does nothing while any of them still locks.
class PlayerPauseLock {};

// One side's counts for the results of a route. Pieces are kept by their
// ids: the sets only tell which pieces, and never keep a piece alive.
struct SideRouteStats {
    std::set<uint64_t> pieces;
    std::set<uint64_t> finished;
    std::set<uint64_t> taken;
    std::set<uint64_t> arrested;
    // Turns taken: each counted as it ends, and the one in progress when
    // the route is won or lost counted at that end.
    int32_t turns = 0;
    int32_t pointShoves = 0;
    int32_t bumps = 0;
    int32_t shoves = 0;
    int32_t stepsTaken = 0;
    std::map<JerkKind, int32_t> jerkCounts;
    std::vector<std::string> collected;

    // Finished, taken and arrested together hold every piece.
    bool isOutOfPlay() const { return finished.size() + taken.size() + arrested.size() >= pieces.size(); }
};

// The route has ended; the screen flow shows the level-complete screen.
struct ShowLevelCompleteScreen {
    std::string storyId;
    std::string routeId;
    bool timeUp = false;
    bool completedBefore = false;
    bool storyComplete = false;
    std::set<std::string> newStoryIds;
    std::set<std::string> newRouteIds;
    std::map<int32_t, SideRouteStats> sides;
    StoryRouteResult result;
};

} // namespace Game

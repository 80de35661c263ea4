// The jerk score from the name tables' points per kind.
#include "game/world/JerkScoring.h"

#include "game/data/NameTables.h"
#include "game/world/RouteEvents.h"

namespace Game {

int32_t JerkScoring::score(const SideRouteStats& stats)
{
    int32_t total = 0;
    for (const auto& [kind, count] : stats.jerkCounts)
        total += count * jerkKindPoints.at(kind);
    return total;
}

} // namespace Game

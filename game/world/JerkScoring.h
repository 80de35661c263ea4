// The jerk score: the points of a side's rude acts, summed by kind.
#pragma once

#include <cstdint>

namespace Game {

struct SideRouteStats;

class JerkScoring {
public:
    // Sum over the jerk counts of count times the kind's points. A kind
    // without points throws std::out_of_range. Any thread.
    static int32_t score(const SideRouteStats& stats);
};

} // namespace Game

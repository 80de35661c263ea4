// A cell of a hex grid by column and row, as the data files and the rules
// name cells.
#pragma once

#include <cstdint>

namespace Game {

struct HexCoord {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const HexCoord&, const HexCoord&) = default;
    friend bool operator<(const HexCoord& a, const HexCoord& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    }
};

} // namespace Game

// The game's string hash (see HashString.h); the table is built at compile time.
#include "game/data/HashString.h"

#include <array>

namespace Game {
namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crcTable = makeCrcTable();

} // namespace

std::uint32_t hashString(std::string_view text) {
    std::uint32_t r = 0x12477CDFu;
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        r = (r >> 8) ^ crcTable[(r ^ b) & 0xFFu];
    }
    return r ^ 0xFFFFFFFFu;
}

} // namespace Game

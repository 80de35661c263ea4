// The game's string hash: turns string ids into 32-bit keys (sound emitters,
// scene nodes, city tiles) and route layout ids into random seeds.
#pragma once

#include <cstdint>
#include <string_view>

namespace Game {

// Reflected CRC-32 (polynomial 0xEDB88320) of the bytes, started from the
// register 0x12477CDF and complemented at the end. The empty string gives
// 0xEDB88320. Pure; any thread.
std::uint32_t hashString(std::string_view text);

} // namespace Game

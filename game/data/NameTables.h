// The game's fixed name tables and constants: kinds of jerk act with their
// names and points, tile groups, the hex grid spacing and the progress file
// name. Built before main() runs and never changed, so any thread reads them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Game {

// Kinds of jerk act; stored as int32 wherever a kind is held.
enum class JerkKind : std::int32_t {
    Blocked = 0,
    ReRouted = 1,
    Shoved = 2,
    WalkOnGrass = 3,
    WalkOnRoad = 4,
};
constexpr int jerkKindCount = 5;

// Name of each kind; names are compared byte for byte.
extern const std::map<JerkKind, std::string> jerkKindNames;
// Points of each kind (a shove counts 5, every other act 1). Lookup with
// at(): a kind without an entry throws std::out_of_range.
extern const std::map<JerkKind, std::int32_t> jerkKindPoints;

// Finds the kind whose name equals `name` exactly, searching the entries in
// kind order. False when no kind has that name.
bool jerkKindFromName(const std::string& name, JerkKind& kind);

// Group of a tile ("GroupId" of a tile, keys of a piece's "TileCost").
enum class TileGroup : std::int32_t {
    Sidewalk = 0,
    Road = 1,
    Scenery = 2,
    Crosswalk = 3,
};

// Group of each group name; iterates by name.
extern const std::map<std::string, TileGroup> tileGroupNames;

// The group of `name`; a name outside the table reads as Sidewalk.
TileGroup tileGroupFromName(const std::string& name);

// Distance between neighbouring cell centres along a row (sqrt(3)/2, single
// precision); rows lie 0.75 apart.
extern const float hexWidth;
// Half of hexWidth: the shift of every other row and the half-width of a cell.
extern const float hexHalfWidth;

// The player's progress file in the preferences folder.
extern const char* const playerFileName;

} // namespace Game

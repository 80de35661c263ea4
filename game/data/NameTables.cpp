// The game's fixed name tables and constants (see NameTables.h).
#include "game/data/NameTables.h"

#include <cmath>

namespace Game {

// Names are spelled exactly as the enumerators, and jerkKindFromName compares against these byte
// for byte.
const std::map<JerkKind, std::string> jerkKindNames = {
    {JerkKind::Blocked, "Blocked"},
    {JerkKind::ReRouted, "ReRouted"},
    {JerkKind::Shoved, "Shoved"},
    {JerkKind::WalkOnGrass, "WalkOnGrass"},
    {JerkKind::WalkOnRoad, "WalkOnRoad"},
};

const std::map<JerkKind, std::int32_t> jerkKindPoints = {
    {JerkKind::Blocked, 1},
    {JerkKind::ReRouted, 1},
    {JerkKind::Shoved, 5},
    {JerkKind::WalkOnGrass, 1},
    {JerkKind::WalkOnRoad, 1},
};

// A linear scan over the entries in kind order. `kind` is left untouched when nothing matches, so
// read it only after a true result.
bool jerkKindFromName(const std::string& name, JerkKind& kind) {
    for (const auto& [k, n] : jerkKindNames) {
        if (n == name) {
            kind = k;
            return true;
        }
    }
    return false;
}

const std::map<std::string, TileGroup> tileGroupNames = {
    {"Sidewalk", TileGroup::Sidewalk},
    {"Road", TileGroup::Road},
    {"Scenery", TileGroup::Scenery},
    {"Crosswalk", TileGroup::Crosswalk},
};

// The lookup is case-sensitive, so "road" matches nothing and reads as Sidewalk.
TileGroup tileGroupFromName(const std::string& name) {
    auto it = tileGroupNames.find(name);
    return it == tileGroupNames.end() ? TileGroup::Sidewalk : it->second;
}

// These come to about 0.866 and 0.433, computed with std::sqrt before main() runs.
const float hexWidth = std::sqrt(3.0f) * 0.5f;
const float hexHalfWidth = std::sqrt(3.0f) * 0.5f * 0.5f;

const char* const playerFileName = "player.fb";

} // namespace Game

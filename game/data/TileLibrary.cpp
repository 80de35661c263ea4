// Reads "xml/tiles.xml" into the tile library (see TileLibrary.h).
#include "game/data/TileLibrary.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"

#include <limits>

namespace Game {
namespace {

// "name:second" -> second piece; fatal when the text has no two pieces.
std::pair<std::string, std::string> splitPair(const std::string& text, const char* fileName, const std::string& tileId,
                                              const char* element, const char* attribute) {
    // Only the first two pieces are used, so with "bus:open:late" the third piece is ignored.
    const auto pieces = VQ::splitStringBy(text, ":");
    // A text without a ':' gives fewer than two pieces and is fatal, with the file, tile, element
    // and attribute in the message.
    if (pieces.size() < 2) {
        VQ::fatalError("TileLibrary: %s: tile '%s': %s \"%s\" '%s' needs the form name:id.", fileName,
                       VQ::logExcerpt(tileId).c_str(), element, attribute, VQ::logExcerpt(text).c_str());
    }
    // For a State id the first piece is the tile name, which the caller does not use; for an Exit
    // id it is the trigger name and becomes the key of the exit.
    return {pieces[0], pieces[1]};
}

} // namespace

void TileLibrary::loadFrom(const VQ::XMLNode& root, const char* fileName) {
    // Emptied first, so a second load replaces the library rather than adding to it.
    tiles.clear();
    for (const auto& tileElement : root.getChildren("Tile")) {
        const std::string id = tileElement->getStringAttribute("Id");
        // operator[] creates the entry on first sight. A repeated tile Id reuses it, so its group
        // is overwritten and its states are merged.
        TileDefinition& tile = tiles[id];
        tile.id = id;
        tile.group = tileGroupFromName(tileElement->getStringAttribute("GroupId"));
        for (const auto& stateElement : tileElement->getChildren("State")) {
            const auto [tileName, stateId] =
                splitPair(stateElement->getStringAttribute("Id"), fileName, id, "State", "Id");
            // States are keyed by the part after the ':'. A repeated state id overwrites that
            // state's attributes, but its exits merge.
            TileStateDefinition& state = tile.states[stateId];
            state.MeshId = stateElement->getStringAttribute("MeshId");
            state.AnimId = stateElement->getStringAttribute("AnimId");
            // Only the attribute's presence counts, so AnimLoops="false" still gives true.
            state.AnimLoops = stateElement->findAttribute("AnimLoops") != nullptr;
            state.SoundId = stateElement->getStringAttribute("SoundId");
            const int height = stateElement->getIntAttribute("Height", 0);
            state.Height = height < 0 ? std::numeric_limits<std::int32_t>::max() : height;
            state.Turns = stateElement->getIntAttribute("Turns", -1);
            state.Time = stateElement->getDoubleAttribute("Time", std::numeric_limits<double>::infinity());
            for (const auto& exitElement : stateElement->getChildren("Exit")) {
                // Exit elements read the attribute "ID", not the "Id" that Tile and State use.
                const auto [trigger, next] = splitPair(exitElement->getStringAttribute("ID"), fileName, id, "Exit", "ID");
                // If two exits share a trigger name, the later one wins.
                state.exits[trigger] = next;
            }
        }
    }
}

const TileDefinition& TileLibrary::getTile(const std::string& id) const {
    auto it = tiles.find(id);
    if (it == tiles.end())
        VQ::fatalError("TileLibrary: invalid tile '%s'", VQ::logExcerpt(id).c_str());
    return it->second;
}

} // namespace Game

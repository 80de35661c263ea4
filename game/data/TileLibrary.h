// The tile library: the kinds of city tile, each with a group and a small
// state machine, read once from "xml/tiles.xml" and then only read (any
// thread, no lock). Definitions stay at one address for the library's life.
#pragma once

#include "game/data/NameTables.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace VQ {
class XMLNode;
}

namespace Game {

struct TileStateDefinition {
    std::string MeshId;
    std::string AnimId;
    bool AnimLoops = false;
    std::string SoundId;
    std::int32_t Height = 0; // a negative value in the file is stored as the int32 maximum: never entered
    std::int32_t Turns = -1; // rounds before "turn" fires; negative: never
    double Time = std::numeric_limits<double>::infinity(); // seconds before "time" fires
    std::map<std::string, std::string> exits; // trigger name -> next state id
};

struct TileDefinition {
    std::string id;
    TileGroup group = TileGroup::Sidewalk;
    std::map<std::string, TileStateDefinition> states;
};

class TileLibrary {
public:
    static constexpr const char* tilesFile = "xml/tiles.xml";

    // Empties the library and reads "xml/tiles.xml". A file that cannot be
    // read, or a "tile:state" / "trigger:state" id without its ':', is fatal.
    // Tick thread, once at start-up.
    void load();
    // The same from a parsed root element; `fileName` is for messages.
    void loadFrom(const VQ::XMLNode& root, const char* fileName);

    // The definition with that id; an unknown id is fatal.
    const TileDefinition& getTile(const std::string& id) const;
    const std::map<std::string, TileDefinition>& getTiles() const { return tiles; }

private:
    std::map<std::string, TileDefinition> tiles;
};

} // namespace Game

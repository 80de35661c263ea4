// The piece library: every kind of piece (pedestrian, walkers, cars, bikers,
// police, stands, items on the ground) with its state machine, and the items
// the player can collect. Read once from "xml/pieces.xml", then only read
// (any thread, no lock). Records stay at one address for the library's life.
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

// Piece types ("Walker" and "FastWalker" are one type).
enum class PieceType : std::int32_t {
    Player = 0,
    Walker = 1,
    Car = 2,
    Biker = 3,
    Item = 4,
    Police = 5,
    Stand = 6,
};

// How a piece meets another; None is never read from the file.
enum class InteractionKind : std::int32_t {
    None = 0,
    BlockedBy = 1,
    Shove = 2,
    Hit = 3,
    Collect = 4,
    Order = 5,
    Arrest = 6,
    Arrested = 7,
};

enum class ItemType : std::int32_t { Collectable = 0, Useable = 1, Passive = 2 };
enum class ItemEffectType : std::int32_t { Energy = 0, Height = 1 };

struct PieceStateDefinition {
    std::string MeshId;
    std::string AnimId;
    bool AnimLoops = false;
    std::string SoundId;
    std::int32_t StepsPerTurn = 0;
    std::int32_t StateTurns = -1;
    double StateSeconds = std::numeric_limits<double>::infinity();
    std::map<std::string, std::string> exits;               // trigger name -> next state id
    std::map<PieceType, InteractionKind> interactions;     // other piece type -> interaction
    bool DeathState = false;
};

struct PieceDefinition {
    std::string id;
    PieceType type = PieceType::Walker;
    std::string itemId;
    std::map<TileGroup, std::int32_t> tileCosts; // empty: every cell costs 1
    std::map<std::string, PieceStateDefinition> states;
};

struct Item {
    std::string id;
    std::string Icon;
    std::string Name;        // localisation key
    std::string Description; // localisation key
    ItemType type = ItemType::Collectable;
    std::int32_t energy = 0;
    std::int32_t height = 0;
};

class PieceLibrary {
public:
    static constexpr const char* piecesFile = "xml/pieces.xml";

    // Empties both maps and reads "xml/pieces.xml". A file that cannot be
    // read, an id without its ':', or an unknown interaction, item type or
    // item effect name is fatal, naming the file, the entry and the key.
    // Tick thread, once at start-up.
    void load();
    // The same from a parsed root element; `fileName` is for messages.
    void loadFrom(const VQ::XMLNode& root, const char* fileName);

    // Lookups; an unknown id is fatal.
    const PieceDefinition& getPiece(const std::string& id) const;
    const Item& getItem(const std::string& id) const;
    const std::map<std::string, PieceDefinition>& getPieces() const { return pieces; }
    const std::map<std::string, Item>& getItems() const { return items; }

    // The name tables. A name the table lacks throws std::out_of_range.
    // Any thread.
    static std::int32_t interactionFromName(const std::string& name);
    static std::int32_t itemTypeFromName(const std::string& name);
    static std::int32_t itemEffectFromName(const std::string& name);
    // The piece type of a name; an unknown name gives Walker.
    static PieceType pieceTypeFromName(const std::string& name);

private:
    std::map<std::string, PieceDefinition> pieces;
    std::map<std::string, Item> items;
};

} // namespace Game

// Reads "xml/pieces.xml" into the piece library (see PieceLibrary.h).
#include "game/data/PieceLibrary.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"

#include <limits>
#include <stdexcept>

namespace Game {
namespace {

// Built on first call and kept for the program's life. "FastWalker" maps to the same type as
// "Walker", so only the piece ids tell them apart.
const std::map<std::string, PieceType>& pieceTypeNames() {
    static const std::map<std::string, PieceType> table = {
        {"Player", PieceType::Player}, {"Walker", PieceType::Walker}, {"FastWalker", PieceType::Walker},
        {"Car", PieceType::Car},       {"Biker", PieceType::Biker},   {"Item", PieceType::Item},
        {"Police", PieceType::Police}, {"Stand", PieceType::Stand},
    };
    return table;
}

// Values equal the InteractionKind enumerators, so readPiece casts them directly. None (0) has no
// name, so the file can never produce it.
const std::map<std::string, std::int32_t>& interactionNames() {
    static const std::map<std::string, std::int32_t> table = {
        {"BlockedBy", 1}, {"Shove", 2}, {"Hit", 3}, {"Collect", 4}, {"Order", 5}, {"Arrest", 6}, {"Arrested", 7},
    };
    return table;
}

// Values equal the ItemType enumerators, which readItem casts to.
const std::map<std::string, std::int32_t>& itemTypeNames() {
    static const std::map<std::string, std::int32_t> table = {{"Collectable", 0}, {"Useable", 1}, {"Passive", 2}};
    return table;
}

// Values equal the ItemEffectType enumerators. readItem relies on Energy being 0 to choose which
// field an effect sets.
const std::map<std::string, std::int32_t>& itemEffectNames() {
    static const std::map<std::string, std::int32_t> table = {{"Energy", 0}, {"Height", 1}};
    return table;
}

// Reads one entry of the file; every message names the file and the entry.
class EntryContext {
public:
    // Holds `id` by reference, so the string must outlive the context. loadFrom keeps its local id
    // alive for the whole readPiece or readItem call.
    EntryContext(const char* fileName, const char* kind, const std::string& id)
        : fileName_(fileName), kind_(kind), id_(id) {}

    std::pair<std::string, std::string> splitPair(const std::string& text, const char* element,
                                                  const char* attribute) const {
        // "Walker:Idle" gives "Walker" and "Idle". Fewer than two pieces is fatal, and any pieces
        // after the second are dropped.
        const auto pieces = VQ::splitStringBy(text, ":");
        if (pieces.size() < 2) {
            VQ::fatalError("PieceLibrary: %s: %s '%s': %s \"%s\" '%s' needs the form name:value.", fileName_, kind_,
                           VQ::logExcerpt(id_).c_str(), element, attribute, VQ::logExcerpt(text).c_str());
        }
        return {pieces[0], pieces[1]};
    }

    // Unlike interactionFromName and the other public lookups, which throw, an unknown name here
    // is fatal, and the message names the file, entry, element and attribute.
    std::int32_t lookup(const std::map<std::string, std::int32_t>& table, const std::string& name,
                        const char* element, const char* attribute) const {
        auto it = table.find(name);
        if (it == table.end()) {
            VQ::fatalError("PieceLibrary: %s: %s '%s': %s \"%s\" has the unknown name '%s'.", fileName_, kind_,
                           VQ::logExcerpt(id_).c_str(), element, attribute, VQ::logExcerpt(name).c_str());
        }
        return it->second;
    }

private:
    const char* fileName_;
    const char* kind_;
    const std::string& id_;
};

void readPiece(PieceDefinition& piece, const VQ::XMLNode& element, const EntryContext& in) {
    // An unknown or absent GroupId gives Walker rather than an error.
    piece.type = PieceLibrary::pieceTypeFromName(element.getStringAttribute("GroupId"));
    piece.itemId = element.getStringAttribute("ItemId");
    for (const auto& cost : element.getChildren("TileCost")) {
        const auto [group, value] = in.splitPair(cost->getStringAttribute("ID"), "TileCost", "ID");
        // A group name outside the table reads as Sidewalk and so sets the Sidewalk cost. A later
        // TileCost of the same group replaces an earlier one.
        piece.tileCosts[tileGroupFromName(group)] = VQ::stringToInt(value);
    }
    for (const auto& stateElement : element.getChildren("State")) {
        // States are keyed by the part after ':'. Two State elements with the same state id fill
        // one record, and the later one's values win.
        const auto [pieceName, stateId] = in.splitPair(stateElement->getStringAttribute("Id"), "State", "Id");
        PieceStateDefinition& state = piece.states[stateId];
        state.MeshId = stateElement->getStringAttribute("MeshId");
        state.AnimId = stateElement->getStringAttribute("AnimId");
        // True whenever the attribute is present, whatever its value; DeathState is read the same
        // way.
        state.AnimLoops = stateElement->findAttribute("AnimLoops") != nullptr;
        state.SoundId = stateElement->getStringAttribute("SoundId");
        state.StepsPerTurn = stateElement->getIntAttribute("StepsPerTurn", 0);
        // Absent attributes keep the struct defaults: StateTurns -1 and StateSeconds +infinity.
        state.StateTurns = stateElement->getIntAttribute("StateTurns", -1);
        state.StateSeconds =
            stateElement->getDoubleAttribute("StateSeconds", std::numeric_limits<double>::infinity());
        state.DeathState = stateElement->findAttribute("DeathState") != nullptr;
        for (const auto& exitElement : stateElement->getChildren("Exit")) {
            const auto [trigger, next] = in.splitPair(exitElement->getStringAttribute("ID"), "Exit", "ID");
            state.exits[trigger] = next;
        }
        for (const auto& interaction : stateElement->getChildren("Interaction")) {
            const auto [typeName, kindName] =
                in.splitPair(interaction->getStringAttribute("ID"), "Interaction", "ID");
            // The other piece's type name goes through pieceTypeFromName, so an unknown name sets
            // the Walker entry. A later Interaction for the same type replaces the earlier one.
            state.interactions[PieceLibrary::pieceTypeFromName(typeName)] =
                static_cast<InteractionKind>(in.lookup(interactionNames(), kindName, "Interaction", "ID"));
        }
    }
}

void readItem(Item& item, const VQ::XMLNode& element, const EntryContext& in) {
    item.Icon = element.getStringAttribute("Icon");
    item.Name = element.getStringAttribute("Name");
    item.Description = element.getStringAttribute("Description");
    item.type = static_cast<ItemType>(in.lookup(itemTypeNames(), element.getStringAttribute("Type"), "Item", "Type"));
    for (const auto& effect : element.getChildren("ItemEffect")) {
        const auto type = static_cast<ItemEffectType>(
            in.lookup(itemEffectNames(), effect->getStringAttribute("Type"), "ItemEffect", "Type"));
        // Any effect that is not Energy is taken as Height. Repeated effects of one type keep the
        // last value.
        const int value = effect->getIntAttribute("Value", 0);
        if (type == ItemEffectType::Energy)
            item.energy = value;
        else
            item.height = value;
    }
}

} // namespace

PieceType PieceLibrary::pieceTypeFromName(const std::string& name) {
    const auto& table = pieceTypeNames();
    auto it = table.find(name);
    return it == table.end() ? PieceType::Walker : it->second;
}

std::int32_t PieceLibrary::interactionFromName(const std::string& name) {
    return interactionNames().at(name);
}

std::int32_t PieceLibrary::itemTypeFromName(const std::string& name) {
    return itemTypeNames().at(name);
}

std::int32_t PieceLibrary::itemEffectFromName(const std::string& name) {
    return itemEffectNames().at(name);
}

void PieceLibrary::loadFrom(const VQ::XMLNode& root, const char* fileName) {
    // Both maps are cleared first, so a second load replaces the library instead of adding to it.
    // A repeated Id reads into the same record, overwriting the fields and map keys it sets and
    // keeping the rest.
    pieces.clear();
    items.clear();
    for (const auto& element : root.getChildren("Piece")) {
        const std::string id = element->getStringAttribute("Id");
        PieceDefinition& piece = pieces[id];
        piece.id = id;
        readPiece(piece, *element, EntryContext(fileName, "piece", id));
    }
    for (const auto& element : root.getChildren("Item")) {
        const std::string id = element->getStringAttribute("Id");
        Item& item = items[id];
        item.id = id;
        readItem(item, *element, EntryContext(fileName, "item", id));
    }
}

// The returned reference points into the map and stays valid until the next load clears it.
const PieceDefinition& PieceLibrary::getPiece(const std::string& id) const {
    auto it = pieces.find(id);
    if (it == pieces.end())
        VQ::fatalError("PieceLibrary: invalid piece '%s'", VQ::logExcerpt(id).c_str());
    return it->second;
}

const Item& PieceLibrary::getItem(const std::string& id) const {
    auto it = items.find(id);
    if (it == items.end())
        VQ::fatalError("PieceLibrary: invalid item '%s'", VQ::logExcerpt(id).c_str());
    return it->second;
}

} // namespace Game

// The tile and piece libraries read from small XML texts: defaults, name
// tables, merging of repeated ids, and broken data.
#include "DataTestSupport.h"

#include "game/data/PieceLibrary.h"
#include "game/data/TileLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using namespace Game;
using testing::ExitedWithCode;

TileLibrary tilesFrom(const std::string& xml) {
    TileLibrary library;
    library.loadFrom(*DataTest::xmlFromText(xml), "xml/tiles.xml");
    return library;
}

PieceLibrary piecesFrom(const std::string& xml) {
    PieceLibrary library;
    library.loadFrom(*DataTest::xmlFromText(xml), "xml/pieces.xml");
    return library;
}

// Each case builds a one-tile document. A missing GroupId falls back to Sidewalk, and so does any
// name not spelled exactly as listed: "Park" is unknown, and "road" shows that case counts.
TEST(TileLibrary, GroupsByName) {
    const struct {
        const char* attribute;
        TileGroup group;
    } cases[] = {
        {"", TileGroup::Sidewalk},
        {R"(GroupId="Road")", TileGroup::Road},
        {R"(GroupId="Scenery")", TileGroup::Scenery},
        {R"(GroupId="Crosswalk")", TileGroup::Crosswalk},
        {R"(GroupId="Sidewalk")", TileGroup::Sidewalk},
        {R"(GroupId="Park")", TileGroup::Sidewalk},
        {R"(GroupId="road")", TileGroup::Sidewalk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        // The tile has no State children, so its states stay empty whatever the group.
        auto library = tilesFrom(std::string("<Tiles><Tile Id=\"t\" ") + c.attribute + "/></Tiles>");
        EXPECT_EQ(library.getTile("t").group, c.group);
        EXPECT_EQ(library.getTile("t").id, "t");
        EXPECT_TRUE(library.getTile("t").states.empty());
    }
}

// Pins the defaults of a state and how its attributes are read. The defaults are Height 0, Turns
// -1, an infinite Time and AnimLoops false. The name before the colon in a State Id is not checked
// against the tile's id: "anything:idle" still files the state under "idle".
TEST(TileLibrary, StateFields) {
    auto library = tilesFrom(R"(<Tiles>
      <Tile Id="t" GroupId="Road">
        <State Id="anything:idle"/>
        <State Id="t:high" Height="-1" Turns="0" Time="2.5" AnimLoops="false" MeshId="m" AnimId="a" SoundId="s">
          <Exit ID="time:idle"/><Exit ID="enter:open"/><Exit ID="time:high"/>
        </State>
        <State Id="t:raised" Height="2" Turns="-5" Time=""/>
      </Tile>
      <NotATile Id="x"/>
    </Tiles>)");
    // Only Tile elements make tiles; NotATile is passed over, so one tile remains.
    EXPECT_EQ(library.getTiles().size(), 1u);
    const auto& states = library.getTile("t").states;
    const auto& idle = states.at("idle");
    EXPECT_EQ(idle.Height, 0);
    EXPECT_EQ(idle.Turns, -1);
    EXPECT_TRUE(std::isinf(idle.Time));
    EXPECT_FALSE(idle.AnimLoops);
    EXPECT_TRUE(idle.exits.empty());
    const auto& high = states.at("high");
    // A Height of -1 is stored as the int32 maximum rather than as -1.
    EXPECT_EQ(high.Height, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(high.Turns, 0);
    EXPECT_EQ(high.Time, 2.5);
    EXPECT_TRUE(high.AnimLoops);
    EXPECT_EQ(high.MeshId, "m");
    EXPECT_EQ(high.AnimId, "a");
    EXPECT_EQ(high.SoundId, "s");
    // Exits are keyed by the part before the colon, so the later "time:high" replaces "time:idle"
    // and leaves two entries.
    EXPECT_EQ(high.exits, (std::map<std::string, std::string>{{"time", "high"}, {"enter", "open"}}));
    EXPECT_EQ(states.at("raised").Height, 2);
    // An empty Time reads as infinite, the same as a missing one.
    EXPECT_TRUE(std::isinf(states.at("raised").Time));
}

// A second Tile with the same id replaces the group and adds its new states to the earlier ones.
// The root element's name ("T") is not checked.
TEST(TileLibrary, RepeatedTileMergesStates) {
    auto library = tilesFrom(R"(<T>
      <Tile Id="t" GroupId="Road"><State Id="t:a" Height="1"/><State Id="t:b"/></Tile>
      <Tile Id="t" GroupId="Scenery"><State Id="t:a" MeshId="x"/><State Id="t:c"/></Tile>
    </T>)");
    const auto& t = library.getTile("t");
    EXPECT_EQ(t.group, TileGroup::Scenery);
    // The states are a, b and c: b is kept from the first element and c comes from the second.
    EXPECT_EQ(t.states.size(), 3u);
    // State "a" is read afresh from the second element, so its Height goes back to the default 0
    // rather than keeping 1.
    EXPECT_EQ(t.states.at("a").Height, 0); // every field assigned again
    EXPECT_EQ(t.states.at("a").MeshId, "x");
}

// Broken tile data ends the process with exit code 1. The regex is anchored at both ends, so the
// whole message must match, file name and tile id included.
TEST(TileLibraryDeathTest, BrokenData) {
    EXPECT_EXIT(tilesFrom(R"(<T><Tile Id="door"><State Id="idle"/></Tile></T>)"), ExitedWithCode(1),
                R"(^TileLibrary: xml/tiles.xml: tile 'door': State "Id" 'idle' needs the form name:id\.)" "\n$");
    EXPECT_EXIT(tilesFrom(R"(<T><Tile Id="door"><State Id="door:idle"><Exit ID="enter"/></State></Tile></T>)"),
                ExitedWithCode(1), R"(^TileLibrary: xml/tiles.xml: tile 'door': Exit "ID" 'enter' needs the form name:id\.)" "\n$");
    TileLibrary empty;
    // Asking for an unknown tile also exits rather than throwing.
    EXPECT_EXIT(empty.getTile("road"), ExitedWithCode(1), "^TileLibrary: invalid tile 'road'\n$");
}

// The three number lookups throw std::out_of_range on any name not in their tables, the empty name
// included. pieceTypeFromName never throws: unknown or empty names, such as "Tram", give Walker.
TEST(PieceLibrary, NameTables) {
    EXPECT_EQ(PieceLibrary::interactionFromName("BlockedBy"), 1);
    EXPECT_EQ(PieceLibrary::interactionFromName("Arrested"), 7);
    EXPECT_EQ(PieceLibrary::itemTypeFromName("Passive"), 2);
    EXPECT_EQ(PieceLibrary::itemEffectFromName("Height"), 1);
    EXPECT_THROW(PieceLibrary::interactionFromName("Tickle"), std::out_of_range);
    EXPECT_THROW(PieceLibrary::itemTypeFromName(""), std::out_of_range);
    EXPECT_THROW(PieceLibrary::itemEffectFromName("energy"), std::out_of_range);
    const struct {
        const char* name;
        PieceType type;
    } types[] = {{"Player", PieceType::Player}, {"Walker", PieceType::Walker}, {"FastWalker", PieceType::Walker},
                 {"Car", PieceType::Car},       {"Biker", PieceType::Biker},   {"Item", PieceType::Item},
                 {"Police", PieceType::Police}, {"Stand", PieceType::Stand},   {"", PieceType::Walker},
                 {"Tram", PieceType::Walker}};
    for (const auto& t : types)
        EXPECT_EQ(PieceLibrary::pieceTypeFromName(t.name), t.type) << t.name;
}

// "FastWalker" as GroupId gives a Walker piece, and the piece keeps its ItemId as text.
TEST(PieceLibrary, PiecesAndStates) {
    auto library = piecesFrom(R"(<Pieces>
      <Item Id="i" Type="Collectable"/>
      <Piece Id="p" GroupId="FastWalker" ItemId="i">
        <TileCost ID="Road:3"/><TileCost ID="Road:4"/><TileCost ID="Lawn:2"/>
        <State Id="x:idle" StepsPerTurn="2" DeathState="no">
          <Exit ID="move:walk"/>
          <Interaction ID="Player:Shove"/><Interaction ID="Tram:Hit"/><Interaction ID="Walker:BlockedBy"/>
        </State>
        <State Id="x:walk" StateTurns="0" StateSeconds="0.3" AnimLoops=""/>
      </Piece>
      <Piece Id="q"/>
    </Pieces>)");
    const auto& p = library.getPiece("p");
    EXPECT_EQ(p.type, PieceType::Walker);
    EXPECT_EQ(p.itemId, "i");
    // A repeated TileCost group keeps its last value (Road 3, then 4). "Lawn" is no group name, so
    // it falls to Sidewalk, as unknown tile groups do.
    EXPECT_EQ(p.tileCosts, (std::map<TileGroup, std::int32_t>{{TileGroup::Road, 4}, {TileGroup::Sidewalk, 2}}));
    const auto& idle = p.states.at("idle");
    EXPECT_EQ(idle.StepsPerTurn, 2);
    // A state with no StateTurns gets -1 and an infinite StateSeconds; StepsPerTurn defaults to 0,
    // as walk shows.
    EXPECT_EQ(idle.StateTurns, -1);
    EXPECT_TRUE(std::isinf(idle.StateSeconds));
    EXPECT_TRUE(idle.DeathState);
    EXPECT_FALSE(idle.AnimLoops);
    // "Tram" reads as Walker, so the later "Walker:BlockedBy" overwrites "Tram:Hit" under the same
    // key, leaving two entries.
    EXPECT_EQ(idle.interactions, (std::map<PieceType, InteractionKind>{{PieceType::Player, InteractionKind::Shove},
                                                                        {PieceType::Walker, InteractionKind::BlockedBy}}));
    const auto& walk = p.states.at("walk");
    EXPECT_EQ(walk.StepsPerTurn, 0);
    EXPECT_EQ(walk.StateTurns, 0);
    EXPECT_EQ(walk.StateSeconds, 0.3);
    EXPECT_TRUE(walk.AnimLoops);
    EXPECT_FALSE(walk.DeathState);
    // A piece with no attributes at all still loads, as a Walker with no tile costs.
    const auto& q = library.getPiece("q");
    EXPECT_EQ(q.type, PieceType::Walker);
    EXPECT_TRUE(q.tileCosts.empty());
}

// Repeated effects of one type are not added together: the last Value wins. That gives 5 for bar,
// and 2 for stool after a Height with no Value.
TEST(PieceLibrary, Items) {
    auto library = piecesFrom(R"(<P>
      <Item Id="plain" Type="Collectable" Icon="ic" Name="N" Description="D"/>
      <Item Id="bar" Type="Useable"><ItemEffect Type="Energy" Value="2"/><ItemEffect Type="Energy" Value="5"/></Item>
      <Item Id="stool" Type="Passive"><ItemEffect Type="Height"/><ItemEffect Type="Height" Value="2"/></Item>
    </P>)");
    const auto& plain = library.getItem("plain");
    EXPECT_EQ(plain.type, ItemType::Collectable);
    EXPECT_EQ(plain.energy, 0);
    EXPECT_EQ(plain.height, 0);
    EXPECT_EQ(plain.Icon, "ic");
    EXPECT_EQ(plain.Name, "N");
    EXPECT_EQ(plain.Description, "D");
    EXPECT_EQ(library.getItem("bar").energy, 5);
    EXPECT_EQ(library.getItem("bar").type, ItemType::Useable);
    EXPECT_EQ(library.getItem("stool").height, 2);
}

// One broken piece document. name becomes the test's name; message is the whole expected output,
// without its trailing newline.
struct BrokenPieces {
    const char* name;
    const char* xml;
    const char* message;
};

class PieceLibraryBrokenData : public testing::TestWithParam<BrokenPieces> {};

TEST_P(PieceLibraryBrokenData, StopsNamingFileEntryAndKey) {
    // The Eq matcher needs the process's whole error output to equal the message and newline
    // exactly, not just a part of it.
    EXPECT_EXIT(piecesFrom(GetParam().xml), ExitedWithCode(1), ::testing::Eq(std::string(GetParam().message) + "\n"));
}

const BrokenPieces brokenPieces[] = {
    {"ItemWithoutType", R"(<P><Item Id="i"/></P>)",
     R"(PieceLibrary: xml/pieces.xml: item 'i': Item "Type" has the unknown name ''.)"},
    {"UnknownItemType", R"(<P><Item Id="i" Type="Edible"/></P>)", R"(PieceLibrary: xml/pieces.xml: item 'i': Item "Type" has the unknown name 'Edible'.)"},
    {"UnknownEffect", R"(<P><Item Id="i" Type="Passive"><ItemEffect Type="Speed"/></Item></P>)",
     R"(PieceLibrary: xml/pieces.xml: item 'i': ItemEffect "Type" has the unknown name 'Speed'.)"},
    {"UnknownInteraction", R"(<P><Piece Id="p"><State Id="p:s"><Interaction ID="Car:Tickle"/></State></Piece></P>)",
     R"(PieceLibrary: xml/pieces.xml: piece 'p': Interaction "ID" has the unknown name 'Tickle'.)"},
    {"StateWithoutColon", R"(<P><Piece Id="p"><State Id="idle"/></Piece></P>)",
     R"(PieceLibrary: xml/pieces.xml: piece 'p': State "Id" 'idle' needs the form name:value.)"},
    {"ExitWithoutColon", R"(<P><Piece Id="p"><State Id="p:s"><Exit ID="move"/></State></Piece></P>)",
     R"(PieceLibrary: xml/pieces.xml: piece 'p': Exit "ID" 'move' needs the form name:value.)"},
    {"CostWithoutColon", R"(<P><Piece Id="p"><TileCost ID="Road"/></Piece></P>)",
     R"(PieceLibrary: xml/pieces.xml: piece 'p': TileCost "ID" 'Road' needs the form name:value.)"},
};

// Each case's name is used as the test's name, so the names must be distinct and usable as test
// names.
INSTANTIATE_TEST_SUITE_P(Cases, PieceLibraryBrokenData, testing::ValuesIn(brokenPieces),
                         [](const testing::TestParamInfo<BrokenPieces>& param) { return std::string(param.param.name); });

// Unknown piece and item ids both exit with code 1 and a message naming the id.
TEST(PieceLibraryDeathTest, UnknownIds) {
    PieceLibrary empty;
    EXPECT_EXIT(empty.getPiece("car"), ExitedWithCode(1), "^PieceLibrary: invalid piece 'car'\n$");
    EXPECT_EXIT(empty.getItem("key"), ExitedWithCode(1), "^PieceLibrary: invalid item 'key'\n$");
}

} // namespace

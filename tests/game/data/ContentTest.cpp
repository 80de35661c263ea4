// The shipped content, loaded from the build's assets folder the way the
// game loads it, and every link in it checked: tiles, pieces, states,
// exits, waypoints, lanes, items, screens, sound ids, localisation keys,
// cells on the grid and not holes. Also checks that the content uses every
// rule the data can express.
#include "DataTestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/LocalisationLibrary.h"
#include "engine/core/XMLFile.h"
#include "game/data/PieceLibrary.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

using namespace Game;
namespace fs = std::filesystem;

// Sounds the rule data may name (tiles, pieces, trigger effects).
const std::set<std::string> ruleSoundIds = {
    "step_sidewalk", "step_road", "step_grass", "car_horn", "bike_bell", "police_whistle",
    "pickup",        "shove",     "bump",       "door",     "crossing_beep", "splash",
};
// Sounds the code plays itself; the data must not need them, but they exist.
const std::set<std::string> codeSoundIds = {"button2", "page_turn", "points", "finish", "tile unlock", "tile slide"};
// Ambients a route may name.
const std::set<std::string> ambientIds = {"ambient_traffic", "ambient_park", "ambient_birds"};

// Localisation keys the code looks up.
const std::set<std::string> codeKeys = {
    "LOADING_LOADING", "UI_OK", "UI_CANCEL", "UI_CONFIRM_EXIT", "UI_CONFIRM_RESET", "SETTINGS_SOUNDON",
    "SETTINGS_SOUNDOFF", "SCREEN_FULLSCREEN_ON", "SCREEN_FULLSCREEN_OFF", "STORY_NOSTORIES_UNLOCKED",
    "ROUTE_RETRY", "ROUTE_REPLAY", "ROUTE_RETURN_TO_MAP", "ROUTE_CONTINUE_STORY", "ROUTE_RESULTS_NA",
    "ROUTE_NOTHING_COLLECABLE", "ROUTE_DIED", "ROUTE_TIME_UP", "ROUTE_ARRESTED", "ENERGY_UNLOCK_TITLE",
    "ENERGY_UNLOCK", "SHOVE_UNLOCK_TITLE", "SHOVE_UNLOCK", "SHOVE_POLICE_TITLE", "SHOVE_POLICE",
    "SLIP_UNLOCK_TITLE", "SLIP_UNLOCK", "RUN_UNLOCK_TITLE", "RUN_UNLOCK_DESC",
};

// Screens a trigger effect may open, and the data "AbilityUnlocked" takes.
const std::set<std::string> screenIds = {"ItemCollected", "AbilityUnlocked", "About", "Screen"};
// These are the screenData values an "AbilityUnlocked" screen effect may carry (checked in
// StoryRoutesLinkUp).
const std::set<std::string> abilityNames = {"energy", "shove", "shove_police", "slip", "run"};

// Every test of the suite reads the same libraries, loaded once in SetUpTestSuite. No test may
// change them, or later tests would see the change.
class Content : public testing::Test {
protected:
    static void SetUpTestSuite() {
        savedAssets = VQ::assetsFolder;
        // The assets folder must point at the build's assets before any library loads, because
        // every load below uses paths relative to it.
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        prefs = new DataTest::ScratchPreferences; // nothing there: the assets are read
        tiles.load();
        pieces.load();
        routes = std::make_shared<RouteLibrary>();
        routes->load();
        // The texts as the game reads them: a key counts when the default
        // language gives it a text.
        VQ::LocalisationLibrary localisation;
        // Only the load, the language switch and getString are used here. A key counts as present
        // only when the enCA text is not empty, so an id whose text is blank is treated as
        // missing.
        localisation.load("xml/strings.xml");
        localisation.setLanguage("enCA");
        for (const auto& language : localisation.getLanguages())
            languages.insert(language.first);
        auto strings = VQ::XMLFile::load("xml/strings.xml");
        // In a static set-up, a failed ASSERT only returns early. The keys set then stays empty,
        // and the Localisation tests report every key.
        ASSERT_TRUE(strings);
        for (const auto& text : strings->getChildren("String")) {
            const std::string id = text->getStringAttribute("Id");
            if (!localisation.getString(id).empty())
                keys.insert(id);
        }
    }
    // The teardown reverses the set-up: it frees the scratch preferences and restores the assets
    // folder the suite found.
    static void TearDownTestSuite() {
        delete prefs;
        VQ::assetsFolder = savedAssets;
    }

    // The coordinates are signed. The checks against 0 come first, so a negative value is never
    // cast to a huge size_t. A hole, meaning a cell with an empty tile id, counts as off the grid.
    static bool onGrid(const RouteLayout& layout, std::int32_t x, std::int32_t y) {
        return x >= 0 && y >= 0 && static_cast<std::size_t>(x) < layout.tiles.xsize() &&
               static_cast<std::size_t>(y) < layout.tiles.ysize() &&
               !layout.tiles.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)).tileId.empty();
    }
    // No bounds check is done here, so callers must check onGrid first (the exit check uses ASSERT
    // for this). An unknown tile id goes to getTile unchecked.
    static const TileDefinition& tileAt(const RouteLayout& layout, std::int32_t x, std::int32_t y) {
        return tiles.getTile(layout.tiles.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)).tileId);
    }

    static inline std::string savedAssets;
    static inline DataTest::ScratchPreferences* prefs = nullptr;
    static inline TileLibrary tiles;
    static inline PieceLibrary pieces;
    static inline std::shared_ptr<RouteLibrary> routes;
    static inline std::set<std::string> languages;
    static inline std::set<std::string> keys;
};

// The reader takes files without an XML declaration: no XML file of the
// assets folder carries one, and every one parses.
TEST_F(Content, XmlFilesParseAndCarryNoDeclaration) {
    // Each of these files must turn up exactly once in the walk below.
    const std::set<std::string> ownFiles = {"xml/tiles.xml", "xml/pieces.xml", "xml/stories.xml", "xml/strings.xml"};
    std::set<std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(VQ_TEST_ASSETS_DIR)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".xml")
            continue;
        // generic_string gives '/' separators on every platform, so the path matches the relative
        // names the loader and ownFiles use.
        const auto relative = fs::relative(entry.path(), VQ_TEST_ASSETS_DIR).generic_string();
        seen.insert(relative);
        EXPECT_TRUE(VQ::XMLFile::load(relative)) << relative;
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Any "<?" anywhere in the text fails the test, not only one at the start.
        EXPECT_EQ(text.find("<?"), std::string::npos) << relative;
    }
    for (const auto& file : ownFiles)
        EXPECT_EQ(seen.count(file), 1u) << file;
    // The sound library's file, when it is there, defines every id the data names.
    if (seen.count("xml/sound.xml")) {
        auto sounds = VQ::XMLFile::load("xml/sound.xml");
        ASSERT_TRUE(sounds);
        std::set<std::string> soundIds, ambientEntries;
        for (const auto& sound : sounds->getChildren("Sound"))
            soundIds.insert(sound->getStringAttribute("ID"));
        for (const auto& ambient : sounds->getChildren("Ambient"))
            ambientEntries.insert(ambient->getStringAttribute("ID"));
        for (const auto& id : ruleSoundIds)
            EXPECT_EQ(soundIds.count(id), 1u) << id;
        for (const auto& id : codeSoundIds)
            EXPECT_EQ(soundIds.count(id), 1u) << id;
        for (const auto& id : ambientIds)
            EXPECT_EQ(ambientEntries.count(id), 1u) << id;
    }
}

TEST_F(Content, Localisation) {
    EXPECT_EQ(languages.count("enCA"), 1u);
    for (const auto& key : codeKeys) {
        EXPECT_EQ(keys.count(key), 1u) << key;
    }
    // An item's Name and Description are localisation keys, not display text, so each must have an
    // enCA text.
    for (const auto& [id, item] : pieces.getItems()) {
        EXPECT_EQ(keys.count(item.Name), 1u) << "item " << id << " name " << item.Name;
        EXPECT_EQ(keys.count(item.Description), 1u) << "item " << id << " description " << item.Description;
        EXPECT_FALSE(item.Icon.empty()) << id;
    }
    for (const auto& [id, story] : routes->getStories()) {
        EXPECT_EQ(keys.count(story.name), 1u) << "story " << id << " name " << story.name;
        EXPECT_EQ(keys.count(story.description), 1u) << "story " << id << " description " << story.description;
    }
    for (const auto& [id, route] : routes->getStoryRoutes()) {
        EXPECT_EQ(keys.count(route.nameId), 1u) << "route " << id << " name " << route.nameId;
        EXPECT_EQ(keys.count(route.descriptionId), 1u) << "route " << id << " description " << route.descriptionId;
    }
}

TEST_F(Content, TilesAreConsistent) {
    std::set<TileGroup> groups;
    bool slippable = false, tooHigh = false, neverEntered = false, byTime = false, byTurns = false, enterState = false;
    // The loop also records which rules the tiles use, so the checks after it can require each
    // rule at least once.
    for (const auto& [id, tile] : tiles.getTiles()) {
        groups.insert(tile.group);
        EXPECT_EQ(tile.states.count("idle"), 1u) << id;
        for (const auto& [stateId, state] : tile.states) {
            SCOPED_TRACE(id + ":" + stateId);
            enterState |= stateId == "enter";
            if (!state.SoundId.empty()) {
                EXPECT_EQ(ruleSoundIds.count(state.SoundId), 1u) << state.SoundId;
            }
            for (const auto& [trigger, next] : state.exits) {
                EXPECT_EQ(tile.states.count(next), 1u) << trigger << " -> " << next;
            }
            // "turn" and "time" changes need their exit and their count.
            EXPECT_EQ(state.Turns >= 0, state.exits.count("turn") == 1);
            // In the same way, a finite Time must go with a "time" exit, and an infinite or NaN
            // Time with none.
            EXPECT_EQ(std::isfinite(state.Time), state.exits.count("time") == 1);
            byTime |= state.exits.count("time") == 1;
            byTurns |= state.exits.count("turn") == 1;
            // Heights fall into classes: 1 is slippable, 2 up to INT32_MAX - 1 is too high to step
            // on, and INT32_MAX is never entered. Height 0 is plain ground, the only height
            // reachableOnFoot accepts.
            slippable |= state.Height == 1;
            tooHigh |= state.Height > 1 && state.Height < std::numeric_limits<std::int32_t>::max();
            neverEntered |= state.Height == std::numeric_limits<std::int32_t>::max();
        }
    }
    // Exactly four distinct tile groups must appear among the tiles.
    EXPECT_EQ(groups.size(), 4u);
    EXPECT_TRUE(slippable);
    EXPECT_TRUE(tooHigh);
    EXPECT_TRUE(neverEntered);
    EXPECT_TRUE(byTime);
    EXPECT_TRUE(byTurns);
    EXPECT_TRUE(enterState);
}

TEST_F(Content, PiecesAndItemsAreConsistent) {
    std::set<PieceType> types;
    std::set<InteractionKind> kinds;
    bool human = false;
    for (const auto& [id, piece] : pieces.getPieces()) {
        types.insert(piece.type);
        human |= piece.type == PieceType::Player;
        EXPECT_EQ(piece.states.count("idle"), 1u) << id;
        if (piece.type == PieceType::Item) {
            // An item piece must name an item that exists in the item table.
            EXPECT_EQ(pieces.getItems().count(piece.itemId), 1u) << id << " stands for " << piece.itemId;
        }
        for (const auto& [stateId, state] : piece.states) {
            SCOPED_TRACE(id + ":" + stateId);
            if (!state.SoundId.empty()) {
                EXPECT_EQ(ruleSoundIds.count(state.SoundId), 1u) << state.SoundId;
            }
            for (const auto& [trigger, next] : state.exits) {
                EXPECT_EQ(piece.states.count(next), 1u) << trigger << " -> " << next;
            }
            // A finite StateSeconds is allowed only with a "time" exit or on a death state. An
            // infinite one is allowed only with neither.
            EXPECT_EQ(std::isfinite(state.StateSeconds), state.exits.count("time") == 1 || state.DeathState);
            for (const auto& entry : state.interactions)
                kinds.insert(entry.second);
        }
    }
    EXPECT_TRUE(human);
    // Seven distinct piece types and seven interaction kinds must both be in use.
    EXPECT_EQ(types.size(), 7u);
    EXPECT_EQ(kinds.size(), 7u);
    // "FastWalker" shares the walkers' type; the file must use the name.
    auto xml = VQ::XMLFile::load("xml/pieces.xml");
    std::set<std::string> typeNames;
    for (const auto& piece : xml->getChildren("Piece"))
        typeNames.insert(piece->getStringAttribute("GroupId"));
    EXPECT_EQ(typeNames, (std::set<std::string>{"Player", "Walker", "FastWalker", "Car", "Biker", "Police", "Stand",
                                                "Item"}));
    std::set<ItemType> itemTypes;
    bool energy = false, height = false;
    for (const auto& [id, item] : pieces.getItems()) {
        itemTypes.insert(item.type);
        // Content must include a Useable item that gives energy and a Passive item that raises
        // height above 1.
        energy |= item.type == ItemType::Useable && item.energy > 0;
        height |= item.type == ItemType::Passive && item.height > 1;
    }
    EXPECT_EQ(itemTypes.size(), 3u);
    EXPECT_TRUE(energy);
    EXPECT_TRUE(height);
}

TEST_F(Content, LayoutsNameTilesAndStates) {
    bool holes = false;
    for (const auto& [id, layout] : routes->getRouteLayouts()) {
        for (std::size_t x = 0; x < layout.tiles.xsize(); ++x) {
            for (std::size_t y = 0; y < layout.tiles.ysize(); ++y) {
                const auto& cell = layout.tiles.at(x, y);
                // A hole is an empty tile id. At least one is required, so the hole rules are
                // exercised.
                if (cell.tileId.empty()) {
                    holes = true;
                    continue;
                }
                // ASSERT stops the test here, because the next line calls getTile with this id.
                ASSERT_EQ(tiles.getTiles().count(cell.tileId), 1u) << id << " " << cell.tileId;
                EXPECT_EQ(tiles.getTile(cell.tileId).states.count(cell.stateId), 1u) << id << " " << cell.stateId;
            }
        }
    }
    EXPECT_TRUE(holes);
}

// Every link of every story route, and every kind of rule used somewhere.
TEST_F(Content, StoryRoutesLinkUp) {
    std::set<TriggerType> triggerTypes;
    std::set<std::string> effectKinds;
    bool waits = false, initial = false, startLater = false, counted = false, cycled = false, collectable = false;
    bool lanesUsed = false, ambients = false, intro = false;
    for (const auto& [id, route] : routes->getStoryRoutes()) {
        SCOPED_TRACE("route " + id);
        // ASSERT because getRouteLayout is called next with this id.
        ASSERT_EQ(routes->getRouteLayouts().count(route.routeLayoutId), 1u) << route.routeLayoutId;
        const RouteLayout& layout = routes->getRouteLayout(route.routeLayoutId);
        ASSERT_FALSE(route.humanPlayerIds.empty());
        // The light direction must not be the zero vector. The sum of the absolute components is
        // greater than 0 exactly when one component is non-zero.
        EXPECT_GT(std::abs(route.light.direction.x) + std::abs(route.light.direction.y) +
                      std::abs(route.light.direction.z),
                  0.0f);
        EXPECT_GT(route.maxTurns, 0);
        // A camera intro counts as used only with two or more points. A single point is just a
        // starting view.
        intro |= route.cameraIntro.size() > 1;
        for (const auto& point : route.cameraIntro) {
            EXPECT_TRUE(onGrid(layout, point.x, point.y)) << "camera " << point.x << "," << point.y;
        }
        for (const auto& item : route.items) {
            EXPECT_EQ(pieces.getItems().count(item), 1u) << item;
        }

        // Lane ids are gathered per route before the waypoints are read, so a waypoint may only
        // name lanes of its own route.
        std::set<std::int32_t> laneIds;
        for (const auto& lane : route.lanes) {
            laneIds.insert(lane.id);
            EXPECT_FALSE(lane.cells.empty());
            for (const auto& c : lane.cells) {
                EXPECT_TRUE(onGrid(layout, c.x, c.y)) << "lane " << lane.id << " " << c.x << "," << c.y;
            }
        }
        // The map key must equal the id stored in the waypoint.
        for (const auto& [wid, w] : route.waypoints) {
            EXPECT_EQ(wid, w.id);
            EXPECT_TRUE(onGrid(layout, w.x, w.y)) << "waypoint " << wid;
            for (std::int32_t lane : w.lanes) {
                EXPECT_EQ(laneIds.count(lane), 1u) << "waypoint " << wid << " lane " << lane;
            }
            if (w.pathing == PathingMode::Lanes) {
                EXPECT_FALSE(w.lanes.empty()) << wid;
                lanesUsed = true;
            }
            waits |= w.waitTurns > 0;
        }
        // Each entry maps a waypoint id to a held flag. At least one route must hold an initial
        // waypoint.
        for (const auto& [wid, held] : route.initialWaypoints) {
            EXPECT_EQ(route.waypoints.count(wid), 1u) << wid;
            initial |= held;
        }

        bool humanStartsAndLeaves = false;
        for (const auto& s : route.spawners) {
            SCOPED_TRACE("spawner " + s.id);
            EXPECT_TRUE(onGrid(layout, s.x, s.y));
            // ASSERT because getPiece is called next with this id.
            ASSERT_EQ(pieces.getPieces().count(s.pieceId), 1u) << s.pieceId;
            const PieceDefinition& piece = pieces.getPiece(s.pieceId);
            EXPECT_EQ(piece.states.count(s.stateId), 1u) << s.stateId;
            bool exits = false;
            for (const auto& w : s.waypoints) {
                // ASSERT because at() is called next. A spawner reaches an exit if any one of its
                // waypoints is marked exit.
                ASSERT_EQ(route.waypoints.count(w), 1u) << w;
                exits |= route.waypoints.at(w).exit;
            }
            // A spawner is on the human side when its player id is among the route's human player
            // ids. Its piece must then be the Player type.
            const bool humanSide = std::find(route.humanPlayerIds.begin(), route.humanPlayerIds.end(), s.playerId) !=
                                   route.humanPlayerIds.end();
            if (humanSide) {
                EXPECT_EQ(piece.type, PieceType::Player);
                humanStartsAndLeaves |= exits && s.count >= 1;
            }
            if (s.collectable) {
                EXPECT_EQ(piece.type, PieceType::Item);
            }
            startLater |= s.start > 0;
            counted |= s.count != 1;
            // A cycle counts as used only when it has at least one false entry, meaning the
            // spawner skips some turns.
            cycled |= std::find(s.cycle.begin(), s.cycle.end(), false) != s.cycle.end();
            collectable |= s.collectable;
        }
        EXPECT_TRUE(humanStartsAndLeaves) << "the human side needs a spawner and a goal";

        for (const auto& a : route.ambients) {
            EXPECT_EQ(ambientIds.count(a.soundId), 1u) << a.soundId;
            EXPECT_FALSE(a.cells.empty());
            for (const auto& c : a.cells) {
                EXPECT_TRUE(onGrid(layout, c.x, c.y)) << "ambient " << a.id;
            }
            ambients = true;
        }

        // This lambda is shared by cell triggers and route-wide triggers. Besides checking links,
        // it records each trigger type and effect kind so the totals after the loop can require
        // all of them.
        auto checkTrigger = [&](const RouteLayoutTrigger& t) {
            triggerTypes.insert(t.type);
            if (!t.pieceId.empty()) {
                EXPECT_EQ(pieces.getPieces().count(t.pieceId), 1u) << t.pieceId;
            }
            for (const auto& e : t.effects) {
                if (!e.soundId.empty()) {
                    EXPECT_EQ(ruleSoundIds.count(e.soundId), 1u) << e.soundId;
                    effectKinds.insert("sound");
                }
                if (!e.exit.empty()) {
                    // ASSERT because tileAt does no bounds check. The exit name may belong to any
                    // state of that tile, not only the state the cell starts in.
                    ASSERT_TRUE(onGrid(layout, e.x, e.y)) << "exit at " << e.x << "," << e.y;
                    bool known = false;
                    for (const auto& state : tileAt(layout, e.x, e.y).states)
                        known |= state.second.exits.count(e.exit) == 1;
                    EXPECT_TRUE(known) << "exit " << e.exit << " at " << e.x << "," << e.y;
                    effectKinds.insert("exit");
                }
                if (!e.msgId.empty()) {
                    EXPECT_TRUE(onGrid(layout, e.x, e.y)) << "message at " << e.x << "," << e.y;
                    EXPECT_EQ(keys.count(e.msgId), 1u) << e.msgId;
                    effectKinds.insert("message");
                }
                if (!e.item.empty()) {
                    EXPECT_EQ(pieces.getItems().count(e.item), 1u) << e.item;
                    effectKinds.insert("item");
                }
                if (!e.onetimeEvent.empty())
                    effectKinds.insert("onetime");
                if (!e.waypoint.empty()) {
                    EXPECT_EQ(route.waypoints.count(e.waypoint), 1u) << e.waypoint;
                    effectKinds.insert("waypoint");
                }
                if (!e.screenId.empty()) {
                    EXPECT_EQ(screenIds.count(e.screenId), 1u) << e.screenId;
                    // screenData means different things per screen: an ability name for
                    // AbilityUnlocked, and an item id for ItemCollected. Other screens are not
                    // checked.
                    if (e.screenId == "AbilityUnlocked") {
                        EXPECT_EQ(abilityNames.count(e.screenData), 1u) << e.screenData;
                    }
                    if (e.screenId == "ItemCollected") {
                        EXPECT_EQ(pieces.getItems().count(e.screenData), 1u) << e.screenData;
                    }
                    effectKinds.insert("screen");
                }
                if (e.energy != 0)
                    effectKinds.insert("energy");
                if (e.unlockShoves)
                    effectKinds.insert("shoves");
                if (e.unlockSlips)
                    effectKinds.insert("slips");
                if (e.unlockRun)
                    effectKinds.insert("run");
                if (e.cancelTriggers) {
                    EXPECT_TRUE(onGrid(layout, e.x, e.y)) << "cancel at " << e.x << "," << e.y;
                    effectKinds.insert("cancel");
                }
            }
        };
        for (const auto& c : route.cellTriggers) {
            EXPECT_TRUE(onGrid(layout, c.x, c.y)) << "trigger at " << c.x << "," << c.y;
            // This depends on the order of the TriggerType enumerators. Cell triggers must be of
            // types up to Tap, and route-wide triggers of types from AfterTurns on.
            EXPECT_LE(static_cast<int>(c.trigger.type), static_cast<int>(TriggerType::Tap));
            checkTrigger(c.trigger);
        }
        for (const auto& t : route.triggers) {
            EXPECT_GE(static_cast<int>(t.type), static_cast<int>(TriggerType::AfterTurns));
            checkTrigger(t);
        }
    }
    // Across all story routes, seven distinct trigger types must be in use.
    EXPECT_EQ(triggerTypes.size(), 7u);
    // This is set equality, so every effect kind listed must appear somewhere in the content.
    EXPECT_EQ(effectKinds, (std::set<std::string>{"sound", "exit", "message", "item", "onetime", "waypoint", "screen",
                                                  "energy", "shoves", "slips", "run", "cancel"}));
    EXPECT_TRUE(waits);
    EXPECT_TRUE(initial);
    EXPECT_TRUE(startLater);
    EXPECT_TRUE(counted);
    EXPECT_TRUE(cycled);
    EXPECT_TRUE(collectable);
    EXPECT_TRUE(lanesUsed);
    EXPECT_TRUE(ambients);
    EXPECT_TRUE(intro);
}

// A route that teaches an ability that spends energy (it unlocks the ability
// or opens its pop-up) gives energy on every walk of it, with no one-time
// hold, so the lesson can be tried where it is taught, on a walk after the
// first as well.
TEST_F(Content, ARouteThatTeachesAnAbilityGivesTheEnergyItNeeds) {
    // The pop-ups' names of the abilities that spend one energy each.
    const std::set<std::string> spendEnergy = {"run", "shove", "shove_police", "slip"};
    int lessons = 0;
    for (const auto& [id, route] : routes->getStoryRoutes()) {
        SCOPED_TRACE("route " + id);
        std::set<std::string> taught;
        bool everyWalkGivesEnergy = false;
        // A route passes if any trigger on it gives energy with an empty collected list. That
        // trigger need not be the one that teaches the ability.
        auto read = [&](const RouteLayoutTrigger& t) {
            for (const auto& e : t.effects) {
                if (e.unlockRun)
                    taught.insert("run");
                if (e.unlockShoves)
                    taught.insert("shove");
                if (e.unlockSlips)
                    taught.insert("slip");
                // shove_police can only be taught through the screen, since no unlock flag for it
                // is read here.
                if (e.screenId == "AbilityUnlocked" && spendEnergy.count(e.screenData))
                    taught.insert(e.screenData);
                everyWalkGivesEnergy |= e.energy > 0 && t.collected.empty();
            }
        };
        for (const auto& c : route.cellTriggers)
            read(c.trigger);
        for (const auto& t : route.triggers)
            read(t);
        // Each taught ability is one lesson. The lesson count checked after the loop ensures the
        // test did not pass by finding nothing to check.
        for (const auto& lesson : taught) {
            EXPECT_TRUE(everyWalkGivesEnergy) << "teaches " << lesson << " but gives no energy on every walk";
            ++lessons;
        }
    }
    EXPECT_GT(lessons, 0) << "a shipped route teaches an ability";
}

// Cells a pedestrian walks onto without slipping: on the grid, not a hole,
// not raised in the cell's start state, and of a group the piece may enter.
std::set<HexCoord> reachableOnFoot(const RouteLayout& layout, const TileLibrary& tiles, const PieceDefinition& walker,
                                   HexCoord start) {
    // These are neighbour offsets for hex grids stored by rows, with odd rows shifted right. For
    // example, (2,2) has neighbours (3,2), (2,3), (1,3), (1,2), (1,1) and (2,1), while (2,3) has
    // (3,3), (3,4), (2,4), (1,3), (2,2) and (3,2).
    static const int even[6][2] = {{1, 0}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}};
    static const int odd[6][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {0, -1}, {1, -1}};
    auto walkable = [&](HexCoord c) {
        if (c.x < 0 || c.y < 0 || static_cast<std::size_t>(c.x) >= layout.tiles.xsize() ||
            static_cast<std::size_t>(c.y) >= layout.tiles.ysize())
            return false;
        const auto& cell = layout.tiles.at(static_cast<std::size_t>(c.x), static_cast<std::size_t>(c.y));
        if (cell.tileId.empty())
            return false;
        const TileDefinition& tile = tiles.getTile(cell.tileId);
        // An empty tileCosts table lets the piece enter every group.
        if (!walker.tileCosts.empty() && walker.tileCosts.count(tile.group) == 0)
            return false;
        // Only the cell's start state is considered, so a tile that lowers later still blocks
        // here. at() throws if the state id is unknown.
        return tile.states.at(cell.stateId).Height == 0;
    };
    // This is a depth-first fill with a stack. The start cell is always in the result, whether or
    // not it is walkable itself.
    std::set<HexCoord> seen{start};
    std::vector<HexCoord> open{start};
    while (!open.empty()) {
        const HexCoord c = open.back();
        open.pop_back();
        const auto& offsets = (c.y & 1) ? odd : even;
        for (const auto& d : offsets) {
            const HexCoord n{c.x + d[0], c.y + d[1]};
            // insert().second is true only the first time a cell is seen, so each cell is pushed
            // at most once and the loop ends.
            if (walkable(n) && seen.insert(n).second)
                open.push_back(n);
        }
    }
    return seen;
}

TEST_F(Content, TheHumanCanWalkToItsGoal) {
    for (const auto& [id, route] : routes->getStoryRoutes()) {
        const RouteLayout& layout = routes->getRouteLayout(route.routeLayoutId);
        for (const auto& s : route.spawners) {
            const PieceDefinition& piece = pieces.getPiece(s.pieceId);
            if (piece.type != PieceType::Player)
                continue;
            // Reachability uses static terrain only. Other pieces, triggers and state changes
            // during play are ignored.
            const auto reachable = reachableOnFoot(layout, tiles, piece, HexCoord{s.x, s.y});
            for (const auto& w : s.waypoints) {
                const Waypoint& goal = route.waypoints.at(w);
                EXPECT_EQ(reachable.count(HexCoord{goal.x, goal.y}), 1u)
                    << id << ": " << s.id << " cannot walk to " << w;
            }
        }
    }
}

TEST_F(Content, StoriesAndAFreshProfile) {
    for (const auto& [id, story] : routes->getStories()) {
        SCOPED_TRACE("story " + id);
        EXPECT_FALSE(story.routes.empty());
        // Each route maps to groups of prerequisite routes, and every member must be a route of
        // the same story.
        for (const auto& [routeId, groups] : story.routes) {
            ASSERT_EQ(routes->getStoryRoutes().count(routeId), 1u) << routeId;
            EXPECT_FALSE(routes->getStoryRoute(routeId).routeLayoutId.empty()) << routeId << " has no entry";
            for (const auto& group : groups)
                for (const auto& member : group) {
                    EXPECT_EQ(story.routes.count(member), 1u) << routeId << " waits for " << member;
                }
        }
        // A story's dependency groups name other stories, and each must exist.
        for (const auto& group : story.dependencies)
            for (const auto& member : group) {
                EXPECT_EQ(routes->getStories().count(member), 1u) << member;
            }
    }
    // Every story route with an entry belongs to a story.
    for (const auto& [routeId, route] : routes->getStoryRoutes()) {
        bool owned = false;
        for (const auto& entry : routes->getStories())
            owned |= entry.second.routes.count(routeId) == 1;
        EXPECT_TRUE(owned) << routeId;
    }

    ASSERT_EQ(routes->getStories().count("intro"), 1u);
    EXPECT_GE(routes->getStory("intro").routes.size(), 2u);
    EXPECT_EQ(routes->getStory("intro").routes.count("intro_1"), 1u);
    int withDependencies = 0;
    for (const auto& entry : routes->getStories())
        withDependencies += entry.second.dependencies.empty() ? 0 : 1;
    EXPECT_GE(withDependencies, 2);

    // A new Player that has only the route library should see only the "intro" story and its first
    // route.
    Player fresh;
    fresh.setRouteLibrary(routes);
    EXPECT_FALSE(fresh.hasCompletedRoute("intro_1"));
    EXPECT_EQ(fresh.getAvailableStories(), std::set<std::string>{"intro"});
    EXPECT_EQ(fresh.getAvailableRoutes("intro"), std::set<std::string>{"intro_1"});
    // The first route is short: a few moves.
    const auto& first = routes->getStoryRoute("intro_1");
    EXPECT_LE(first.parSteps, 8);
    EXPECT_EQ(first.cameraIntro.size(), 1u);

    // Playing every route in story order opens everything.
    for (int round = 0; round < 10; ++round) {
        for (const auto& story : fresh.getAvailableStories())
            for (const auto& route : fresh.getAvailableRoutes(story))
                if (!fresh.hasCompletedRoute(route))
                    fresh.recordRouteResult(route, RouteRunStats{1, 1, {}});
    }
    // After the rounds, every story must be available and complete.
    EXPECT_EQ(fresh.getAvailableStories().size(), routes->getStories().size());
    for (const auto& entry : routes->getStories()) {
        EXPECT_TRUE(fresh.isStoryComplete(entry.first)) << entry.first;
    }
}

} // namespace

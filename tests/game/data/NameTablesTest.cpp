// The fixed name tables and constants of the game.
#include "game/data/NameTables.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Game::JerkKind;

TEST(NameTables, JerkKindsNamesAndPoints) {
    struct Row {
        std::int32_t value;
        const char* name;
        std::int32_t points;
    };
    const Row rows[] = {
        {0, "Blocked", 1}, {1, "ReRouted", 1}, {2, "Shoved", 5}, {3, "WalkOnGrass", 1}, {4, "WalkOnRoad", 1},
    };
    ASSERT_EQ(Game::jerkKindNames.size(), std::size(rows));
    ASSERT_EQ(Game::jerkKindPoints.size(), std::size(rows));
    for (const Row& r : rows) {
        const auto kind = static_cast<JerkKind>(r.value);
        EXPECT_EQ(Game::jerkKindNames.at(kind), r.name);
        EXPECT_EQ(Game::jerkKindPoints.at(kind), r.points);
        JerkKind found{};
        ASSERT_TRUE(Game::jerkKindFromName(r.name, found));
        EXPECT_EQ(found, kind);
    }
    EXPECT_THROW(Game::jerkKindPoints.at(static_cast<JerkKind>(5)), std::out_of_range);
}

TEST(NameTables, JerkNamesAreComparedExactly) {
    for (const char* name : {"walkongrass", "WALKONGRASS", "WalkOnGrass ", "", "Walk"}) {
        JerkKind found = JerkKind::Blocked;
        EXPECT_FALSE(Game::jerkKindFromName(name, found)) << name;
    }
}

TEST(NameTables, TileGroups) {
    EXPECT_EQ(Game::tileGroupNames.at("Sidewalk"), Game::TileGroup::Sidewalk);
    EXPECT_EQ(Game::tileGroupNames.at("Road"), Game::TileGroup::Road);
    EXPECT_EQ(Game::tileGroupNames.at("Scenery"), Game::TileGroup::Scenery);
    EXPECT_EQ(static_cast<int>(Game::tileGroupNames.at("Crosswalk")), 3);
    EXPECT_EQ(Game::tileGroupNames.count("Park"), 0u);
    // Iteration is by name.
    std::vector<std::string> order;
    for (const auto& entry : Game::tileGroupNames)
        order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<std::string>{"Crosswalk", "Road", "Scenery", "Sidewalk"}));
    EXPECT_EQ(Game::tileGroupFromName("Park"), Game::TileGroup::Sidewalk);
    EXPECT_EQ(Game::tileGroupFromName("road"), Game::TileGroup::Sidewalk);
}

TEST(NameTables, HexConstants) {
    EXPECT_FLOAT_EQ(Game::hexWidth, 0.866025388f);
    EXPECT_EQ(Game::hexHalfWidth, Game::hexWidth / 2.0f);
    EXPECT_EQ(Game::hexHalfWidth, 0.433012694f);
    EXPECT_STREQ(Game::playerFileName, "player.fb");
}

} // namespace

// The library bootstrap: the six libraries are made in their order, each
// stored before it loads; a missing sprites file gives an empty sprite
// library instead of nothing; asking for a library before it exists stops
// the program.
#include "ShellFakes.h"

#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/XMLNode.h"
#include "game/data/PieceLibrary.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/shell/Libraries.h"
#include "game/shell/SpriteLibrary.h"
#include "game/world/WorldPorts.h"
#include "game/sound/SoundLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace Game {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A copy of the build's assets as the assets folder, and an empty
// preferences folder.
class LibrariesTest : public ::testing::Test {
protected:
    LibrariesTest()
    {
        VQ::Engine::instance();
        char pattern[] = "/tmp/trambeo-libraries-XXXXXX";
        root = mkdtemp(pattern);
        fs::copy(VQ_TEST_ASSETS_DIR, root / "assets", fs::copy_options::recursive);
        fs::create_directories(root / "preferences");
        savedAssets = VQ::assetsFolder;
        savedPreferences = VQ::preferencesFolder;
        VQ::assetsFolder = (root / "assets").string();
        VQ::preferencesFolder = (root / "preferences").string();
    }
    ~LibrariesTest() override
    {
        VQ::assetsFolder = savedAssets;
        VQ::preferencesFolder = savedPreferences;
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    std::string savedAssets, savedPreferences;
};

// What each library slot holds, as one letter each (m s S t p r; '-' empty).
std::string filled(const Libraries& l)
{
    std::string s;
    s += l.meshNodes ? 'm' : '-';
    s += l.sprites ? 's' : '-';
    s += l.sounds ? 'S' : '-';
    s += l.tiles ? 't' : '-';
    s += l.pieces ? 'p' : '-';
    s += l.routes ? 'r' : '-';
    return s;
}

TEST_F(LibrariesTest, LoadsInOrderEachStoredBeforeItLoads)
{
    Lines journal;
    Libraries libraries;
    // Earlier libraries are released first.
    libraries.routes = std::make_shared<RouteLibrary>();
    loadLibraries(libraries, [&](const char* name) { journal.push_back(std::string(name) + " " + filled(libraries)); });
    journal.push_back("done " + filled(libraries));
    EXPECT_EQ(journal, (Lines{"meshes ------", "sprites m-----", "sounds ms----", "tiles msS---", "pieces msSt--",
                              "routes msStp-", "done msStpr"}));
    EXPECT_FALSE(libraries.getRoutes().getStories().empty());
    EXPECT_FALSE(libraries.getTiles().getTiles().empty());
    // The rules find the pieces' bounds through the block.
    ASSERT_TRUE(libraries.meshBounds);
    EXPECT_TRUE(libraries.meshBounds->meshBounds("Invalid"));
    EXPECT_FALSE(libraries.meshBounds->meshBounds("no such mesh"));
    libraries.release();
    EXPECT_EQ(filled(libraries), "------");
    EXPECT_FALSE(libraries.meshBounds);
}

TEST_F(LibrariesTest, AMissingSpritesFileGivesAnEmptySpriteLibrary)
{
    fs::remove(root / "assets" / SpritesFile);
    Libraries libraries;
    loadLibraries(libraries);
    ASSERT_TRUE(libraries.sprites);
    EXPECT_TRUE(libraries.sprites->getSprites().empty());
    EXPECT_EQ(filled(libraries), "msStpr");
}

TEST(LibrariesDeathTest, AskingForALibraryBeforeItIsMadeStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Libraries empty;
    EXPECT_DEATH(empty.getMeshes(), "Attempting to get mesh library before initialisation\\.");
    EXPECT_DEATH(empty.getSounds(), "Attempting to get sounds library before initialisation\\.");
    EXPECT_DEATH(empty.getTiles(), "Attempting to get tiles library before initialisation\\.");
    EXPECT_DEATH(empty.getPieces(), "Attempting to get pieces library before initialisation\\.");
    EXPECT_DEATH(empty.getRoutes(), "Attempting to get routes library before initialisation\\.");
}

} // namespace
} // namespace Game

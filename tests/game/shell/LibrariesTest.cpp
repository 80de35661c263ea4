// The library bootstrap: the six libraries are made in their order, each
// stored before it loads; the sprite definitions' file is read by the
// bootstrap, and a missing one gives an empty list with a warning instead of
// nothing at all; asking for a library before it exists stops the program.
#include "ShellFakes.h"

#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/XMLNode.h"
#include "game/data/PieceLibrary.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/shell/Libraries.h"
#include "game/sound/SoundLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Game {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A copy of the build's assets (without any sprites file) as the assets
// folder, and an empty preferences folder.
class LibrariesTest : public ::testing::Test {
protected:
    LibrariesTest()
    {
        VQ::Engine::instance();
        char pattern[] = "/tmp/trambeo-libraries-XXXXXX";
        root = mkdtemp(pattern);
        fs::copy(VQ_TEST_ASSETS_DIR, root / "assets", fs::copy_options::recursive);
        fs::remove(root / "assets" / spritesFile);
        fs::create_directories(root / "preferences");
        savedAssets = VQ::assetsFolder;
        savedPreferences = VQ::preferencesFolder;
        VQ::assetsFolder = (root / "assets").string();
        VQ::preferencesFolder = (root / "preferences").string();
    }
    ~LibrariesTest() override
    {
        setContentLoaders({});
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

TEST_F(LibrariesTest, LoadsInOrderAndReadsTheSpritesFileForItsLoader)
{
    struct Case {
        const char* name;
        const char* spritesXml; // null: no file
        Lines expected;
    };
    const Case cases[] = {
        {"no sprites file", nullptr, {"meshes ------", "sprites m----- Sprites 0", "done msStpr"}},
        {"a sprites file",
         "<Sprites><Sprite ID=\"spark\" XSize=\"8\"><Frame Texture=\"a.png\"/></Sprite>"
         "<Sprite ID=\"dust\"/></Sprites>",
         {"meshes ------", "sprites m----- Sprites 2", "done msStpr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.spritesXml)
            std::ofstream(root / "assets" / spritesFile) << c.spritesXml;
        Lines journal;
        ContentLoaders loaders;
        loaders.meshNodes = [&journal](Libraries& l) {
            journal.push_back("meshes " + filled(l));
            // Stands in for the mesh-node library: any object will do.
            l.meshNodes = std::shared_ptr<MeshNodeLibrary>(reinterpret_cast<MeshNodeLibrary*>(new int(0)),
                                                           [](MeshNodeLibrary* p) { delete reinterpret_cast<int*>(p); });
        };
        loaders.sprites = [&journal](Libraries& l, const VQ::XMLNode& spritesRoot) {
            journal.push_back("sprites " + filled(l) + " " + spritesRoot.name + " "
                              + std::to_string(spritesRoot.getChildren("Sprite").size()));
            l.sprites = std::shared_ptr<SpriteLibrary>(reinterpret_cast<SpriteLibrary*>(new int(0)),
                                                       [](SpriteLibrary* p) { delete reinterpret_cast<int*>(p); });
        };
        setContentLoaders(loaders);
        Libraries libraries;
        // Earlier libraries are released first.
        libraries.routes = std::make_shared<RouteLibrary>();
        loadLibraries(libraries);
        journal.push_back("done " + filled(libraries));
        EXPECT_EQ(journal, c.expected);
        EXPECT_FALSE(libraries.getRoutes().getStories().empty());
        EXPECT_FALSE(libraries.getTiles().getTiles().empty());
        libraries.release();
        EXPECT_EQ(filled(libraries), "------");
    }
}

TEST_F(LibrariesTest, WithoutTheMeshLoadersTheOthersStillLoad)
{
    Libraries libraries;
    loadLibraries(libraries);
    EXPECT_EQ(filled(libraries), "--Stpr");
    EXPECT_FALSE(libraries.meshBounds);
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

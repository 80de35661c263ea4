// The sprite definitions: attribute defaults, repeated ids, and a missing
// file.
#include "MeshTestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "game/shell/SpriteLibrary.h"

#include <gtest/gtest.h>

namespace {

// The reader reads the string's own bytes without copying them, so text must stay alive until
// parse returns; the returned tree is all that outlives it.
std::shared_ptr<VQ::XMLNode> parseXML(const std::string& text)
{
    VQ::MemoryReader reader(text.data(), text.size());
    return VQ::XMLFile::parse(reader);
}

TEST(SpriteLibrary, ReadsSizesAndFramesWithTheirDefaults)
{
    // YSize is present but empty, the second frame has no Time or offsets, and "bare" has no
    // attributes or frames, so every default is checked.
    auto document = parseXML(R"X(<Sprites>
        <Sprite ID="spin" XSize="32" YSize="">
          <Frame Texture="a.png" Time="0.25" OffsetX="3" OffsetY="-4"/>
          <Frame Texture="b.png"/>
        </Sprite>
        <Sprite ID="bare"/>
      </Sprites>)X");
    ASSERT_TRUE(document);
    Game::SpriteLibrary library;
    // load reports true for a well-formed document; a sprite id not in it is looked up at the end
    // and gives null.
    EXPECT_TRUE(library.load(*document));
    const Game::SpriteDefinition* spin = library.find("spin");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->width, 32);
    EXPECT_EQ(spin->height, 0) << "an empty size reads 0";
    ASSERT_EQ(spin->frames.size(), 2u);
    EXPECT_EQ(spin->frames[0].texturePath, "a.png");
    EXPECT_DOUBLE_EQ(spin->frames[0].duration, 0.25);
    EXPECT_EQ(spin->frames[0].offsetX, 3);
    EXPECT_EQ(spin->frames[0].offsetY, -4);
    EXPECT_EQ(spin->frames[1].duration, 0.0) << "a frame without a time lasts 0 s";
    EXPECT_EQ(spin->frames[1].offsetX, 0);
    const Game::SpriteDefinition* bare = library.find("bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->width, 0);
    EXPECT_TRUE(bare->frames.empty());
    EXPECT_EQ(library.find("nothing"), nullptr);
}

TEST(SpriteLibrary, ALaterSpriteWithTheSameIdWinsAndLoadingEmptiesFirst)
{
    Game::SpriteLibrary library;
    // The first load leaves "old" in the library; the second load must empty it before it reads
    // its own sprites.
    library.load(*parseXML(R"X(<S><Sprite ID="old"/></S>)X"));
    // Two sprites share id x; the later one, with XSize 2, replaces the first, so the library ends
    // with one sprite.
    library.load(*parseXML(R"X(<S><Sprite ID="x" XSize="1"/><Sprite ID="x" XSize="2"/></S>)X"));
    EXPECT_EQ(library.getSprites().size(), 1u);
    EXPECT_EQ(library.find("x")->width, 2);
}

TEST(SpriteLibrary, AMissingFileGivesAnEmptyLibraryAndAWarning)
{
    // With an empty assets folder, xml/sprites.xml cannot be read; makeSpriteLibrary still returns
    // a library, with no sprites and one logged warning.
    MeshTest::useEmptyAssets();
    MeshTest::LoggedProblems problems;
    auto library = Game::makeSpriteLibrary();
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->getSprites().empty());
    EXPECT_EQ(problems.count("SpriteLibrary: xml/sprites.xml cannot be read"), 1);
}

TEST(SpriteLibrary, TheShippedFileLoads)
{
    // The built assets hold the shipped sprites file; it must give at least one sprite and log no
    // problems at all.
    MeshTest::useBuiltAssets();
    MeshTest::LoggedProblems problems;
    auto library = Game::makeSpriteLibrary();
    EXPECT_FALSE(library->getSprites().empty());
    EXPECT_TRUE(problems.lines().empty());
}

} // namespace

// Images and sprites without a display: sizes from textures and their scale,
// texture coordinates under flips, library use counts, and sprite timing.
#include "UITestSupport.h"

#include "engine/graphics/Texture.h"
#include "engine/graphics/TextureLibrary.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

namespace {

using VQ::Vec2;

// Fixture for each test. SetUp registers the UI node types so loadUIFromXML can build Image and
// Sprite elements, writes every PNG the tests read, and sets the bad-texture path. The PNG sizes
// differ so tests can tell the textures apart by size alone. The per-test services.textures is the
// library whose use counts the tests read.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VQ::registerUINodeTypes();
        VQTest::writePNG("img/wide.png", 64, 32, {255, 0, 0, 255});
        VQTest::writePNG("img/a.png", 4, 4, {255, 0, 0, 255});
        VQTest::writePNG("img/b.png", 8, 2, {0, 255, 0, 255});
        VQTest::writePNG("engine/images/bad.png", 2, 2, {255, 0, 255, 255});
        // MissingFileShowsTheFallback relies on this path: a missing file yields the 2x2 image
        // written just above.
        services.textures.setBadTexturePath("engine/images/bad.png");
    }
    std::shared_ptr<VQ::UIElement> build(const std::string& xml)
    {
        // Each layout is written under the running test's name, so layouts from different tests
        // never overwrite one another.
        return VQ::loadUIFromXML(VQTest::writeLayout(name() + ".xml", xml));
    }
    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    VQTest::TestServices services;
};

// A created image takes its texture's pixel size (64x32). Inside a layout it keeps that size until
// layout() runs. Then the UILayout's XSIZE and YSIZE set it to 10x20.
TEST_F(ImageTest, SizedToTheTextureThenToTheLayout)
{
    auto image = VQ::Image::create("img/wide.png");
    EXPECT_EQ(image->getSize(), (Vec2{64, 32}));
    auto root = build("<l><Pane><Image TAG=\"i\" FILE=\"img/wide.png\"><UILayout XSIZE=\"10\" YSIZE=\"20\"/>"
                      "</Image></Pane></l>");
    auto placed = root->findDescendantByTag<VQ::Image>("i");
    EXPECT_EQ(placed->getSize(), (Vec2{64, 32})) << "before layout";
    root->setSize({100, 100});
    root->layout();
    EXPECT_EQ(placed->getSize(), (Vec2{10, 20}));
}

// With scales {1, 2} and a display scale of 2, asking for img/hi.png loads the 64-pixel hi2.png.
// The image's size is the texture's pixels divided by the scale: 64/2 = 32 and 32/2 = 16. The
// library is set back to scale 1 before the checks, so the size must already be fixed at create
// time.
TEST_F(ImageTest, ScaleTwoTextureShowsAtHalfItsPixels)
{
    VQTest::writePNG("img/hi2.png", 64, 32, {0, 0, 255, 255});
    VQTest::writePNG("img/hi.png", 32, 16, {0, 0, 255, 255});
    VQ::TextureLibrary& library = services.textures;
    library.setScales({1, 2});
    library.setDisplayScaleSource([] { return 2.0f; });
    auto image = VQ::Image::create("img/hi.png");
    library.setDisplayScaleSource([] { return 1.0f; });
    library.setScales({1});
    ASSERT_TRUE(image->getTexture());
    EXPECT_EQ(image->getTexture()->getWidth(), 64u);
    EXPECT_EQ(image->getSize(), (Vec2{32, 16}));
}

// An unflipped image has v = 1 at the bottom. FLIPX swaps u and FLIPY swaps v. FLIPX="" and
// FLIPY="no" both flip, so the attribute's presence turns a flip on, whatever its value.
TEST_F(ImageTest, FlipsMirrorTheCoordinates)
{
    struct Case {
        const char* attributes;
        std::vector<Vec2> uv; // bottom-left, bottom-right, top-left, top-right
    };
    const Case cases[] = {
        {"", {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
        {"FLIPX=\"\"", {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
        {"FLIPY=\"no\"", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"FLIPX=\"1\" FLIPY=\"1\"", {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
    };
    int n = 0;
    // The Image is the layout's root element, so the root itself is cast. Each case writes its own
    // numbered file.
    for (const Case& c : cases) {
        auto root = VQ::loadUIFromXML(VQTest::writeLayout("flip" + std::to_string(n++) + ".xml",
            std::string("<l><Image FILE=\"img/a.png\" ") + c.attributes + "/></l>"));
        auto image = std::dynamic_pointer_cast<VQ::Image>(root);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getTexCoords(), c.uv) << c.attributes;
    }
}

// With no FILE there is no texture and the size stays 0x0. COLOUR components given as 0-255 become
// 0-1 floats: 255 gives 1.0 and 128 gives 128/255, about 0.502.
TEST_F(ImageTest, WithoutFileNoTextureAndSizeKept)
{
    auto root = build("<l><Image COLOUR=\"(255,0,0,128)\"/></l>");
    auto image = std::dynamic_pointer_cast<VQ::Image>(root);
    EXPECT_FALSE(image->getTexture());
    EXPECT_EQ(image->getSize(), (Vec2{0, 0}));
    const VQ::Colour c = image->getColour();
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_NEAR(c.a, 128.0f / 255.0f, 1e-6);
}

// create takes one use of the texture. Reloading the same file takes a new use and returns the old
// one, so the count is unchanged. Leaving the block destroys the image and returns its use, so the
// count drops by one. The texture pointer held outside the block keeps the object alive, so its
// count can still be read.
TEST_F(ImageTest, TexturesAreReturnedToTheLibrary)
{
    VQ::TextureLibrary& library = services.textures;
    std::shared_ptr<VQ::BaseTexture> texture;
    int before = 0;
    {
        auto image = VQ::Image::create("img/b.png");
        texture = image->getTexture();
        before = library.getUserCount(texture.get());
        image->loadTexture("img/b.png", false);
        EXPECT_EQ(library.getUserCount(texture.get()), before) << "the old use went back";
        EXPECT_EQ(image->getSize(), (Vec2{8, 2}));
    }
    EXPECT_EQ(library.getUserCount(texture.get()), before - 1);
}

// A file that does not exist still gives a texture: the 2x2 fallback. The image takes that
// texture's size.
TEST_F(ImageTest, MissingFileShowsTheFallback)
{
    services.textures.loadBadTexture("engine/images/bad.png");
    auto image = VQ::Image::create("img/missing.png");
    ASSERT_TRUE(image->getTexture());
    EXPECT_EQ(image->getSize(), (Vec2{2, 2}));
}

// Sprites.

struct SpriteStep {
    // One update of dt seconds, followed by the frame index and the time spent in that frame that
    // are expected afterwards.
    double dt;
    int frame;
    double timeInFrame;
};

// Traces with 0.1 s frames. A 0.35 s step passes 0.1, 0.2 and 0.3, so it lands in frame 3 with
// 0.05 s used. A 0.15 s step lands in frame 1 at 0.05 s; another 0.1 s reaches 0.15 and wraps past
// the last frame to frame 0 at 0.05 s. The frame with no Time holds: 10 s later it is still frame
// 1, and its time stays at 0.05 s.
TEST_F(ImageTest, SpriteTiming)
{
    struct Case {
        const char* what;
        const char* frames;
        std::vector<SpriteStep> steps;
    };
    const Case cases[] = {
        {"0.1 s frames, one long step skips three",
            "<Frame Texture=\"img/a.png\" Time=\"0.1\"/><Frame Texture=\"img/b.png\" Time=\"0.1\"/>"
            "<Frame Texture=\"img/a.png\" Time=\"0.1\"/><Frame Texture=\"img/b.png\" Time=\"0.1\"/>",
            {{0.35, 3, 0.05}}},
        {"wraps to the first frame", "<Frame Texture=\"img/a.png\" Time=\"0.1\"/><Frame Texture=\"img/b.png\" Time=\"0.1\"/>",
            {{0.15, 1, 0.05}, {0.1, 0, 0.05}}},
        {"a frame without Time holds", "<Frame Texture=\"img/a.png\" Time=\"0.1\"/><Frame Texture=\"img/b.png\"/>"
                                       "<Frame Texture=\"img/a.png\" Time=\"0.1\"/>",
            {{0.15, 1, 0.05}, {10.0, 1, 0.05}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The Sprite is the layout root. Each case gets its own numbered layout file.
        auto root = VQ::loadUIFromXML(VQTest::writeLayout(
            "sprite" + std::to_string(n++) + ".xml", std::string("<l><Sprite>") + c.frames + "</Sprite></l>"));
        auto sprite = std::dynamic_pointer_cast<VQ::Sprite>(root);
        ASSERT_TRUE(sprite);
        for (const SpriteStep& s : c.steps) {
            sprite->updateTree(s.dt);
            EXPECT_EQ(sprite->getFrameIndex(), s.frame) << c.what;
            EXPECT_NEAR(sprite->getTimeInFrame(), s.timeInFrame, 1e-9) << c.what;
        }
    }
}

// Two frames are read from XML, and an empty OffsetX is accepted. SpriteFrame::create takes a
// file, a duration and an x and y offset. The frame's size comes from its texture (8x2), and its
// offset becomes a translation matrix.
TEST_F(ImageTest, SpriteFramesSizeAndOffset)
{
    auto root = build("<l><Sprite><Frame Texture=\"img/b.png\" OffsetX=\"3\" OffsetY=\"-2\"/>"
                      "<Frame Texture=\"img/a.png\" OffsetX=\"\"/></Sprite></l>");
    auto sprite = std::dynamic_pointer_cast<VQ::Sprite>(root);
    ASSERT_EQ(sprite->getFrameCount(), 2u);
    auto frame = VQ::SpriteFrame::create("img/b.png", 0.5, 3, -2);
    EXPECT_EQ(frame->getSize(), (Vec2{8, 2}));
    EXPECT_EQ(frame->getOffset(), VQ::Mat4::translation({3, -2, 0}));
    EXPECT_DOUBLE_EQ(frame->getDuration(), 0.5);
}

// After 0.35 s the sprite is in frame 3 of 4. Clearing and adding one frame resets the index and
// the time to 0. configure with a bare Sprite node leaves no frames. The final update then runs on
// an empty frame list.
TEST_F(ImageTest, ChangingFramesRestartsTheAnimation)
{
    auto sprite = std::make_shared<VQ::Sprite>();
    for (int i = 0; i < 4; ++i)
        sprite->addFrame("img/a.png", 0.1, 0, 0);
    sprite->updateTree(0.35);
    ASSERT_EQ(sprite->getFrameIndex(), 3);
    sprite->clearFrames();
    sprite->addFrame("img/b.png", 0.1, 0, 0);
    EXPECT_EQ(sprite->getFrameIndex(), 0) << "never past the end of a shorter list";
    EXPECT_EQ(sprite->getTimeInFrame(), 0.0);
    sprite->updateTree(0.05);
    sprite->configure(*VQTest::node("Sprite"));
    EXPECT_EQ(sprite->getFrameCount(), 0u);
    EXPECT_EQ(sprite->getFrameIndex(), 0);
    sprite->updateTree(1.0);
}

} // namespace

// The texture library's paths, scale choice, user counts and fallback, with
// PNG files written into a scratch assets folder. No GL: textures are
// decoded but never prepared.
#include "LogWatch.h"
#include "engine/core/Files.h"
#include "engine/graphics/TextureLibrary.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A scale other than 1 goes between the file name and its extension, with any point in it written
// as _ (1.5 gives 1_5). An @ suffix on the file name is dropped before the new suffix is added,
// but an @ in a folder name stays. A dot in a folder does not count as an extension, and a path
// with no extension comes back unchanged.
TEST(TextureLibrary, ScaledPaths)
{
    const struct {
        const char* path;
        float scale;
        const char* expected;
    } cases[] = {
        {"ui/ok.png", 2.0f, "ui/ok2.png"},
        {"ui/ok.png", 1.5f, "ui/ok1_5.png"},
        {"ui/ok.png", 0.75f, "ui/ok0_75.png"},
        {"ui/ok.png", 1.0f, "ui/ok.png"},
        {"ui/ok.png", 3.0f, "ui/ok3.png"},
        {"ui/ok@3.png", 1.0f, "ui/ok.png"},
        {"ui/ok@3.png", 2.0f, "ui/ok2.png"},
        {"ui@2/ok.png", 2.0f, "ui@2/ok2.png"},
        {"noextension", 2.0f, "noextension"},
        {"", 2.0f, ""},
        {"a.b/c.png", 4.0f, "a.b/c4.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VQ::TextureLibrary::scaledPathFor(c.path, c.scale), c.expected) << c.path << " @ " << c.scale;
    }
}

TEST(TextureLibrary, ScaleChoice)
{
    // The cases expect an exact match to win. Otherwise the smallest registered scale that is a
    // whole multiple of the display wins (1.5 gives 3, 0.75 gives 3, 0.1 gives 1). With none, the
    // largest scale below the display wins (2.5 gives 2, 5 gives 4).
    const std::vector<float> registered = {1, 2, 3, 4};
    const struct {
        float display;
        float expected;
    } cases[] = {{1, 1}, {2, 2}, {1.5f, 3}, {0.75f, 3}, {5, 4}, {0.5f, 1}, {2.5f, 2}, {0.1f, 1}, {3.5f, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(VQ::TextureLibrary::chooseScaleFor(c.display, registered), c.expected) << c.display;
    }
    // With nothing registered, the display scale is used as it is.
    EXPECT_EQ(VQ::TextureLibrary::chooseScaleFor(1.25f, {}), 1.25f);

    VQ::TextureLibrary library;
    float display = 1.5f;
    // The display scale is read through the callback on every call, so changing display below
    // changes what chooseScale and scaledPath return.
    library.setDisplayScaleSource([&] { return display; });
    EXPECT_EQ(library.chooseScale(), 1.5f) << "no scales registered: the display scale";
    // Scales may be registered in any order: {4, 2, 3, 1} gives the same choice as the sorted
    // list.
    library.setScales({4, 2, 3, 1});
    EXPECT_EQ(library.chooseScale(), 3.0f);
    display = 0.75f;
    EXPECT_EQ(library.chooseScale(), 3.0f);
    display = 2.0f;
    EXPECT_EQ(library.scaledPath("images/x.png"), "images/x2.png");
}

// Writes a w by h RGBA PNG with every byte set to 200 through libpng's simplified API, creating
// the folders first. On failure the ASSERT returns only from this helper.
void writePNG(const fs::path& path, uint32_t w, uint32_t h)
{
    fs::create_directories(path.parent_path());
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(w * h * 4, 200);
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
}

class TextureLibraryFiles : public ::testing::Test {
protected:
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void SetUp() override
    {
        // One folder per process: the test runner runs cases side by side.
        root = fs::path(VQ_TEST_BINARY_DIR) / ("texture-library-test-" + std::to_string(::getpid()));
        // Leftovers from an earlier run are removed before the files are written. x has a 2x
        // variant, y has none, and broken.png holds plain text.
        fs::remove_all(root);
        writePNG(root / "assets/engine/images/bad.png", 2, 2);
        writePNG(root / "assets/images/x.png", 4, 4);
        writePNG(root / "assets/images/x2.png", 8, 8);
        writePNG(root / "assets/images/y.png", 3, 3);
        std::ofstream(root / "assets/images/broken.png") << "not a png";
        // The library finds files through these process-wide folders, so they are pointed at the
        // scratch tree before any get.
        VQ::assetsFolder = (root / "assets").string();
        VQ::preferencesFolder = (root / "prefs").string();
        library.setBadTexturePath("engine/images/bad.png");
        // The callback reads the fixture's display field, so a test changes the chosen scale by
        // assigning to it.
        library.setDisplayScaleSource([this] { return display; });
        library.setScales({1, 2, 3, 4});
        // The bad texture is fetched once here, so its user count is already 1 when each test
        // starts.
        bad = library.get("engine/images/bad.png");
        ASSERT_TRUE(bad);
    }
    fs::path root;
    float display = 1.0f;
    VQ::TextureLibrary library;
    std::shared_ptr<VQ::BaseTexture> bad;
};

TEST_F(TextureLibraryFiles, SamePathSameTextureWithUserCounts)
{
    auto a = library.get("images/y.png");
    auto b = library.get("images/y.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    // Each get adds a user, and release takes one off, stopping at 0. A texture at 0 users stays
    // cached and is handed back again.
    EXPECT_EQ(library.getUserCount(a.get()), 2);
    library.release(a.get());
    library.release(a.get());
    EXPECT_EQ(library.getUserCount(a.get()), 0);
    library.release(a.get());
    EXPECT_EQ(library.getUserCount(a.get()), 0) << "never below 0";
    EXPECT_TRUE(library.isCached("images/y.png"));
    EXPECT_EQ(library.get("images/y.png"), a);
}

TEST_F(TextureLibraryFiles, MissingFilesGetTheBadTextureAndAreNotRemembered)
{
    for (int i = 0; i < 2; ++i) {
        // Two gets of the missing file plus one of the empty path add three users to the bad
        // texture's 1 from SetUp, giving 4. The missing path is never cached.
        EXPECT_EQ(library.get("images/missing.png"), bad);
        EXPECT_FALSE(library.isCached("images/missing.png"));
    }
    EXPECT_EQ(library.get(""), bad);
    EXPECT_EQ(library.getUserCount(bad.get()), 4);
    VQ::TextureLibrary empty;
    // A library with no bad texture loaded has nothing to fall back on and returns an empty
    // pointer.
    EXPECT_FALSE(empty.get("images/missing.png")) << "no bad texture loaded: empty";
}

TEST_F(TextureLibraryFiles, ScaleVariantsAreReadWhenPresent)
{
    // At display 2 the library picks scale 2, finds x2.png and reads it (8 pixels wide), while
    // keeping the asked-for path. y has no 2x file, so its plain file is read at scale 1.
    display = 2.0f;
    auto x = std::dynamic_pointer_cast<VQ::PNGTexture>(library.get("images/x.png"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->getFilePath(), "images/x2.png");
    EXPECT_EQ(x->getRequestedPath(), "images/x.png");
    EXPECT_EQ(x->getScale(), 2.0f);
    EXPECT_EQ(x->getWidth(), 8u);
    auto y = std::dynamic_pointer_cast<VQ::PNGTexture>(library.get("images/y.png"));
    EXPECT_EQ(y->getFilePath(), "images/y.png");
    EXPECT_EQ(y->getScale(), 1.0f);
}

TEST_F(TextureLibraryFiles, APresentFileThatFailsToDecodeIsKeptWithItsFlag)
{
    // A file that exists but cannot be decoded is cached as its own texture, not the bad one,
    // flagged and with no pixels. A good PNG gets NearestMag as its flags.
    auto t = std::dynamic_pointer_cast<VQ::PNGTexture>(library.get("images/broken.png"));
    ASSERT_TRUE(t);
    EXPECT_NE(std::static_pointer_cast<VQ::BaseTexture>(t), bad);
    EXPECT_TRUE(t->hasDecodeFailed());
    EXPECT_TRUE(t->getPixels().empty());
    auto good = std::dynamic_pointer_cast<VQ::PNGTexture>(library.get("images/y.png"));
    EXPECT_FALSE(good->hasDecodeFailed());
    EXPECT_EQ(good->getFlags(), VQ::TextureFlags::NearestMag);
    EXPECT_TRUE(good->isInvalid()) << "no GL texture yet";
}

// A button or overlay whose picture is missing or damaged falls back, and
// the log says once which file and what is wrong, however often it is asked
// for.
TEST_F(TextureLibraryFiles, AFileThatCannotBeUsedIsLoggedOnceByName)
{
    const struct {
        const char* path;
        const char* logged;
    } cases[] = {
        {"images/missing.png", "TextureLibrary: images/missing.png is missing; the fallback texture engine/images/bad.png is drawn instead."},
        {"images/broken.png", "TextureLibrary: images/broken.png cannot be used (not a PNG file (no PNG signature)); it is drawn as nothing."},
    };
    // Three gets of each unusable file must leave exactly one problem line naming the file and the
    // reason. A missing file gets the fallback, while a damaged one is drawn as nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        VQTest::LogWatch log;
        for (int i = 0; i < 3; ++i)
            library.get(c.path);
        ASSERT_EQ(log.problems().size(), 1u);
        EXPECT_EQ(log.problems()[0], c.logged);
    }
    // A PNG cut short names what libpng met.
    std::ifstream whole(root / "assets/images/x2.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    std::ofstream(root / "assets/images/cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    VQTest::LogWatch log;
    library.get("images/cut.png");
    ASSERT_EQ(log.problems().size(), 1u);
    EXPECT_EQ(log.problems()[0].rfind("TextureLibrary: images/cut.png cannot be used (damaged PNG: ", 0), 0u)
        << log.problems()[0];
    // A good file fetched afterwards adds no problem line.
    EXPECT_TRUE(library.get("images/y.png"));
    EXPECT_EQ(log.problems().size(), 1u) << "a good file says nothing";
}

TEST_F(TextureLibraryFiles, ClearEmptiesBothMaps)
{
    auto y = library.get("images/y.png");
    // clear empties the cache and the user counts alike, leaving no texture for forEachTexture to
    // visit.
    library.clear();
    EXPECT_FALSE(library.isCached("images/y.png"));
    EXPECT_EQ(library.getUserCount(y.get()), 0);
    int count = 0;
    library.forEachTexture([&](VQ::BaseTexture&) { ++count; });
    EXPECT_EQ(count, 0);
}

} // namespace

namespace {

TEST_F(TextureLibraryFiles, StartUpStopsWithoutTheBadTexture)
{
    VQ::TextureLibrary fresh;
    fresh.loadBadTexture("engine/images/bad.png");
    // loadBadTexture counts as one user and the fallback for the missing file as another, so the
    // count is 2.
    EXPECT_EQ(fresh.getUserCount(fresh.get("images/missing.png").get()), 2);
    // A bad texture that is missing or does not decode ends the process with exit code 1 and the
    // path in the message, checked in a child process.
    EXPECT_EXIT(VQ::TextureLibrary().loadBadTexture("engine/images/none.png"), ::testing::ExitedWithCode(1),
        "^Invalid bad texture: engine/images/none\\.png\n$");
    EXPECT_EXIT(VQ::TextureLibrary().loadBadTexture("images/broken.png"), ::testing::ExitedWithCode(1),
        "^Invalid bad texture: images/broken\\.png\n$");
}

} // namespace

// The window icon: pixels handed to the window are always 8-bit RGBA (an RGB
// image is expanded with opaque alpha, anything else gives no icon), and the
// program's icon asset decodes.
#include "engine/core/Files.h"
#include "engine/app/MainThread.h"
#include "engine/app/WindowSettings.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(WindowIconTest, PixelsBecomeRGBA)
{
    struct Case {
        const char* name;
        Bytes pixels;
        int width, height, channels;
        Bytes expected;
    };
    const Case cases[] = {
        {"RGB expanded with opaque alpha", {1, 2, 3, 4, 5, 6}, 2, 1, 3, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"RGBA kept", {1, 2, 3, 4, 5, 6, 7, 8}, 1, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"RGBA with extra bytes cut to size", {1, 2, 3, 4, 9}, 1, 1, 4, {1, 2, 3, 4}},
        {"too few RGB bytes", {1, 2, 3, 4, 5}, 2, 1, 3, {}},
        {"too few RGBA bytes", {1, 2, 3}, 1, 1, 4, {}},
        {"grey is not expected", {7, 8}, 2, 1, 1, {}},
        {"no size", {}, 0, 0, 4, {}},
        {"negative size", {1, 2, 3, 4}, -1, 1, 4, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VQ::iconPixelsRGBA(c.pixels, c.width, c.height, c.channels), c.expected) << c.name;
}

TEST(WindowIconTest, TheIconAssetDecodes)
{
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    Bytes pixels;
    int width = 0, height = 0, channels = 0;
    ASSERT_TRUE(VQ::decodeWindowIcon("images/icon_picture.png", pixels, width, height, channels));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(VQ::iconPixelsRGBA(pixels, width, height, channels).size(), 32u * 32u * 4u);
    EXPECT_FALSE(VQ::decodeWindowIcon("images/no_such_icon.png", pixels, width, height, channels));
}

} // namespace

// Where the picture lands on desktops and windows of common and awkward sizes.
#include <gtest/gtest.h>

#include "platform/PictureRect.h"

namespace {

// One desktop size and the whole-number factor fitPicture is expected to pick for a 640x480 page.
struct Desktop {
    int width, height, factor;
};

}  // namespace

// The factor is the largest whole number whose page still fits both ways. For 1920x1080, factor 2
// gives 1280x960 and fits, while 3 gives 1440 rows, too tall. For 1279x960, factor 2 needs 1280
// columns, one too many, so it stays 1. For 2560x1440, factor 3 fills the height exactly.
TEST(PictureRect, DesktopsGetTheLargestWholeFactorCentred) {
    const Desktop desktops[] = {
        {640, 480, 1},  {1366, 768, 1}, {1920, 1080, 2}, {3840, 2160, 4},
        {1280, 960, 2}, {1279, 960, 1}, {2560, 1440, 3},
    };
    for (const Desktop& d : desktops) {
        SCOPED_TRACE(testing::Message() << d.width << "x" << d.height);
        const platform::PictureRect r = platform::fitPicture(d.width, d.height, 640, 480);
        EXPECT_EQ(r.factor, d.factor);
        EXPECT_EQ(r.width, 640 * d.factor);
        EXPECT_EQ(r.height, 480 * d.factor);
        // Bars of equal size each side (to the pixel, an odd leftover goes right or down).
        EXPECT_EQ(r.x, (d.width - r.width) / 2);
        EXPECT_EQ(r.y, (d.height - r.height) / 2);
        // Integer halving leaves 0 or 1 pixels over. For 1279 wide, 639 is left, x is 319, and one
        // column remains on the right.
        EXPECT_LE(d.width - r.width - 2 * r.x, 1);
        EXPECT_LE(d.height - r.height - 2 * r.y, 1);
    }
}

TEST(PictureRect, OddWindowSizesKeepTheAspect) {
    const int sizes[][2] = {{1001, 777}, {641, 1999}, {3001, 481}, {639, 479},
                            {333, 777},  {1000, 301}, {1, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        const platform::PictureRect r = platform::fitPicture(size[0], size[1], 640, 480);
        ASSERT_GT(r.width, 0);
        ASSERT_GT(r.height, 0);
        EXPECT_LE(r.x + r.width, size[0]);
        EXPECT_LE(r.y + r.height, size[1]);
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        // 4:3 to within the rounding of one pixel.
        EXPECT_LE(std::abs(r.width * 3 - r.height * 4), 4);
        // Only a result with factor 0 is checked for touching an edge. Enlarged results are only
        // checked for aspect and bounds.
        if (r.factor == 0) {
            // Shrunk: it touches two opposite edges.
            EXPECT_TRUE(r.width == size[0] || r.height == size[1]);
        }
    }
}

// A zero or negative size, of either the area or the page, yields a zero-width picture.
TEST(PictureRect, NothingToShowOnAnEmptyArea) {
    EXPECT_EQ(platform::fitPicture(0, 480, 640, 480).width, 0);
    EXPECT_EQ(platform::fitPicture(640, -1, 640, 480).width, 0);
    EXPECT_EQ(platform::fitPicture(640, 480, 0, 480).width, 0);
}

// The last argument caps the factor. 3840x2100 could hold four pages but gets 2. 1366x728 can't
// hold 960 rows, so it gets 1, and so does 600x400, which holds no whole page at all.
TEST(PictureRect, WindowStartsAtTwiceThePageWhereTheDesktopHoldsIt) {
    EXPECT_EQ(platform::windowFactor(1920, 1040, 640, 480, 2), 2);
    EXPECT_EQ(platform::windowFactor(3840, 2100, 640, 480, 2), 2);
    EXPECT_EQ(platform::windowFactor(1366, 728, 640, 480, 2), 1);
    EXPECT_EQ(platform::windowFactor(600, 400, 640, 480, 2), 1);
}

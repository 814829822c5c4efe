// Full screen on a screen larger than the picture, on a bare X server with no window manager
// (a kiosk, `startx` with only the game): the whole picture must fill the screen at the
// largest whole factor, not sit in a page-sized window in the middle.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/Surface.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"

namespace {

using e2e::Page;

constexpr int kWidth = 1280, kHeight = 960;

// Every second pixel of every second row: the page as the game drew it, if shown at 2x.
Page halved(const Page& shot) {
    Page page(640 * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            page[static_cast<size_t>(y) * 640 + x] =
                shot[static_cast<size_t>(2 * y) * kWidth + 2 * x];
        }
    }
    return page;
}

uint16_t big(const Page& shot, int x, int y) {
    return shot[static_cast<size_t>(y) * kWidth + x];
}

TEST(E2eBigScreenTest, FullScreenWithoutAWindowManagerFillsTheScreenAtTwice) {
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    ASSERT_EQ(e2e::missingTools(), "");

    e2e::GameScreens screens;
    const Surface& smallLogo = *screens.smallLogo;

    e2e::XServer x(kWidth, kHeight);
    ASSERT_TRUE(x.ok()) << "no X server could be started on a free display";
    e2e::Game game(x, "bigscreen");
    ASSERT_TRUE(game.started());

    const auto isTitle = [&](const Page& shot) { return screens.title(halved(shot)); };
    ASSERT_TRUE(e2e::waitForScreen(x, isTitle, 120000)) << "no title at 2x; " << game.state(x);

    const auto isMenu = [&](const Page& shot) { return screens.logoOnSky(halved(shot)); };
    x.press("Escape");
    Page menu;
    ASSERT_TRUE(
        e2e::waitForScreen(x, isMenu, 30000, {.last = &menu, .nudge = [&] { x.press("Escape"); }}))
        << "no menu at 2x; " << game.state(x);

    // The small logo's hotspot is its centre; at 2x it lands on (640, 200) of the screen, and
    // every page pixel is a 2 x 2 square.
    const uint16_t centre =
        smallLogo
            .pixels[static_cast<size_t>(smallLogo.hotspotY) * smallLogo.width + smallLogo.hotspotX];
    EXPECT_EQ(big(menu, 640, 200), centre);
    EXPECT_EQ(big(menu, 641, 201), centre);
    int squares = 0;
    for (int sy = 0; sy < kHeight; sy += 34) {
        for (int sx = 0; sx < kWidth; sx += 26) {
            const uint16_t p = big(menu, sx, sy);
            squares += big(menu, sx ^ 1, sy) == p && big(menu, sx, sy ^ 1) == p &&
                       big(menu, sx ^ 1, sy ^ 1) == p;
        }
    }
    EXPECT_EQ(squares, ((kHeight + 33) / 34) * ((kWidth + 25) / 26));
    // No black bars and no uncovered desktop: the sky reaches the top corners, the sea the
    // bottom ones.
    const int corners[4][2] = {
        {0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}};
    for (const auto& corner : corners) {
        EXPECT_NE(big(menu, corner[0], corner[1]), 0) << corner[0] << "," << corner[1];
    }
    EXPECT_EQ(big(menu, kWidth - 1, 0), screens.skyColour);
}

}  // namespace

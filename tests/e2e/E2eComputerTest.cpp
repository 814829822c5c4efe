// The real binary in a real window with the computer on both sides: set up in the menu with
// the keys, one war day plays out without a key, and the end screen hands back to the menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics/Surface.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"

namespace {

using e2e::at;
using e2e::Game;
using e2e::overlap;
using e2e::Page;
using e2e::regionDiffers;
using e2e::waitForScreen;
using e2e::XServer;

// Two computers need at most 1677 frames for a day (the longest of 120 headless matches), a
// little over a minute at 38 ms a frame with the phase screens; four times that is allowed.
constexpr int kMatchBoundMs = 300000;

TEST(E2eComputerTest, TwoComputersPlayOneWarDayToTheEndScreenOnTheirOwn) {
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    ASSERT_FALSE(e2e::findOnPath("xdotool").empty()) << "xdotool is needed to press keys";
    ASSERT_FALSE(e2e::findOnPath("import").empty()) << "ImageMagick's import is needed";

    e2e::PackImages pack;
    const auto logo = pack.image("gfx/logo.bmp");
    const auto smallLogo = pack.image("gfx/smalllogo_0.bmp");
    const auto arrow = pack.image("gfx/arrow_8.bmp");
    const uint16_t skyColour = pack.image("gfx/sky.bmp")->pixels[0];

    XServer x;
    ASSERT_TRUE(x.ok()) << "no X server could be started on a free display";
    Game game(x, "computer");
    ASSERT_TRUE(game.started());

    const auto isTitle = [&](const Page& shot) {
        return overlap(shot, *logo, (640 - logo->width) / 2 + logo->hotspotX,
                       (480 - logo->height) / 2 + logo->hotspotY) > 0.9;
    };
    ASSERT_TRUE(waitForScreen(x, isTitle, 120000)) << "no title; " << game.state(x);

    // The menu and the end screen share the sky, the sea and the small logo; only the menu
    // has the arrows. Gliding halves the distance with truncation, so arrows that came down
    // to a line rest one pixel above it; the first line is reached from below, exactly.
    const auto logoOnSky = [&](const Page& shot) {
        return at(shot, 0, 0) == skyColour && overlap(shot, *smallLogo, 320, 100) > 0.9;
    };
    const auto arrowOnLine = [&](int line) {
        return [&, line](const Page& shot) {
            return logoOnSky(shot) &&
                   overlap(shot, *arrow, 140, line == 0 ? 224 : 223 + 40 * line, {.step = 1}) > 0.9;
        };
    };
    x.press("Escape");
    ASSERT_TRUE(waitForScreen(x, arrowOnLine(0), 30000, {.nudge = [&] { x.press("Escape"); }}))
        << "the menu did not appear";

    // Values are drawn from x 350 on each line's own 40-pixel band.
    const auto valueChangesAfter = [&](int line, const std::string& key) {
        Page before = x.screenshot();
        x.press(key);
        return waitForScreen(
            x,
            [&](const Page& shot) {
                return regionDiffers(shot, before, 350, 204 + 40 * line, 470, 238 + 40 * line);
            },
            10000);
    };
    // Right player: human becomes computer (the left one is the computer already).
    x.press("Down");
    ASSERT_TRUE(waitForScreen(x, arrowOnLine(1), 10000));
    ASSERT_TRUE(valueChangesAfter(1, "Right")) << "right player unchanged";
    // War days: 5 down to 1, one visible step per key; a fifth key finds the lower limit.
    x.press("Down");
    ASSERT_TRUE(waitForScreen(x, arrowOnLine(2), 10000));
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(valueChangesAfter(2, "Left")) << "war days step " << step;
    }
    Page atOne = x.screenshot();
    x.press("Left");
    e2e::sleepMs(1000);
    EXPECT_FALSE(regionDiffers(x.screenshot(), atOne, 350, 284, 470, 318)) << "not at 1 day";

    x.press("Down");
    ASSERT_TRUE(waitForScreen(x, arrowOnLine(3), 10000));
    x.press("Down");
    ASSERT_TRUE(waitForScreen(x, arrowOnLine(4), 10000));
    x.press("Return");
    const auto inMatch = [&](const Page& shot) { return !logoOnSky(shot); };
    ASSERT_TRUE(waitForScreen(x, inMatch, 20000)) << "the match did not start";

    // No key from here on: the computers play the morning, noon and afternoon alone.
    const int64_t started = e2e::wallMs();
    const auto isEndScreen = [&](const Page& shot) {
        return logoOnSky(shot) && overlap(shot, *arrow, 140, 383, {.step = 1}) < 0.5;
    };
    ASSERT_TRUE(waitForScreen(x, isEndScreen, kMatchBoundMs)) << "no end screen in time";
    std::printf("one war day between two computers took %lld ms of wall time\n",
                static_cast<long long>(e2e::wallMs() - started));

    // Any key after its first 20 frames hands the screen back to the menu, still on "start!".
    ASSERT_TRUE(waitForScreen(x, arrowOnLine(4), 20000, {.nudge = [&] { x.press("space"); }}))
        << "the end screen did not hand back to the menu";

    // Leave: Escape, Y, then a key for each closing picture.
    x.press("Escape");
    e2e::sleepMs(1000);
    x.press("y");
    std::optional<int> status;
    for (int attempt = 0; attempt < 20 && !status.has_value(); ++attempt) {
        e2e::sleepMs(1000);
        x.press("space");
        status = game.waitExit(500);
    }
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
}

}  // namespace

// The real binary in a real window with the computer on both sides: set up in the menu with
// the keys, one war day plays out without a key, and the end screen hands back to the menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"

namespace {

using e2e::Game;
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
    ASSERT_EQ(e2e::missingTools(), "");
    e2e::GameScreens screens;
    XServer x;
    ASSERT_TRUE(x.ok()) << "no X server could be started on a free display";
    Game game(x, "computer");
    ASSERT_TRUE(game.started());

    const auto isTitle = [&](const Page& shot) { return screens.title(shot); };
    ASSERT_TRUE(waitForScreen(x, isTitle, 120000)) << "no title; " << game.state(x);
    x.press("Escape");
    ASSERT_TRUE(
        waitForScreen(x, screens.menuOnLine(0), 30000, {.nudge = [&] { x.press("Escape"); }}))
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
    ASSERT_TRUE(waitForScreen(x, screens.menuOnLine(1), 10000));
    ASSERT_TRUE(valueChangesAfter(1, "Right")) << "right player unchanged";
    // War days: 5 down to 1, one visible step per key; a fifth key finds the lower limit.
    x.press("Down");
    ASSERT_TRUE(waitForScreen(x, screens.menuOnLine(2), 10000));
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(valueChangesAfter(2, "Left")) << "war days step " << step;
    }
    Page atOne = x.screenshot();
    x.press("Left");
    // Keys are taken in order: once the arrows have moved on, the fifth Left has been seen.
    x.press("Down");
    Page onLine3;
    ASSERT_TRUE(waitForScreen(x, screens.menuOnLine(3), 10000, {.last = &onLine3}));
    EXPECT_FALSE(regionDiffers(onLine3, atOne, 350, 284, 470, 318)) << "not at 1 day";
    x.press("Down");
    ASSERT_TRUE(waitForScreen(x, screens.menuOnLine(4), 10000));
    x.press("Return");
    const auto inMatch = [&](const Page& shot) { return !screens.logoOnSky(shot); };
    ASSERT_TRUE(waitForScreen(x, inMatch, 20000)) << "the match did not start";

    // No key from here on: the computers play the morning, noon and afternoon alone.
    const int64_t started = e2e::wallMs();
    const auto isEndScreen = [&](const Page& shot) { return screens.endScreen(shot); };
    ASSERT_TRUE(waitForScreen(x, isEndScreen, kMatchBoundMs)) << "no end screen in time";
    std::printf("one war day between two computers took %lld ms of wall time\n",
                static_cast<long long>(e2e::wallMs() - started));

    // Any key after its first 20 frames hands the screen back to the menu, still on "start!".
    ASSERT_TRUE(
        waitForScreen(x, screens.menuOnLine(4), 20000, {.nudge = [&] { x.press("space"); }}))
        << "the end screen did not hand back to the menu";

    const std::optional<int> status = e2e::leaveFromMenu(x, game, screens);
    ASSERT_TRUE(status.has_value()) << "the program did not end; " << game.state(x);
    EXPECT_EQ(*status, 0);
}

}  // namespace

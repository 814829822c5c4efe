// The README's picture of a match, made by the real program under Xvfb. It only runs when
// asked (CORVANA_SCREENSHOT names the PNG to write, e.g. docs/screenshot.png), so a normal
// test run never rewrites a committed file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"
#include "tests/support/Paths.h"

TEST(E2eScreenshot, MatchPictureForTheReadme) {
    const char* target = std::getenv("CORVANA_SCREENSHOT");
    if (target == nullptr || *target == '\0') {
        GTEST_SKIP() << "set CORVANA_SCREENSHOT=<file.png> to make the README picture";
    }
    if (e2e::findOnPath("Xvfb").empty() || e2e::findOnPath("xdotool").empty() ||
        e2e::findOnPath("import").empty()) {
        GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    }
    std::string path = target;
    if (path[0] != '/') {
        path = testpaths::sourceDir() + "/" + path;
    }

    e2e::XServer x;
    ASSERT_TRUE(x.ok());
    e2e::Game game(x, "shot");
    ASSERT_TRUE(game.started());

    e2e::GameScreens screens;
    const auto isTitle = [&](const e2e::Page& shot) { return screens.title(shot); };
    ASSERT_TRUE(e2e::waitForScreen(x, isTitle, 120000)) << "no title; " << game.state(x);
    x.press("Escape");
    ASSERT_TRUE(
        e2e::waitForScreen(x, screens.menuOnLine(0), 30000, {.nudge = [&] { x.press("Escape"); }}))
        << "no menu; " << game.state(x);
    // Down to "start!" and start; both sides are human and fly on their own for a while.
    for (int line = 1; line <= 4; ++line) {
        x.press("Down");
        ASSERT_TRUE(e2e::waitForScreen(x, screens.menuOnLine(line), 10000));
    }
    x.press("Return");
    const auto inPlay = [&](const e2e::Page& shot) { return screens.inPlay(shot); };
    ASSERT_TRUE(e2e::waitForScreen(x, inPlay, 30000)) << "no match; " << game.state(x);
    e2e::sleepMs(7000);
    x.press("w", 600);
    x.press("Left", 300);
    e2e::sleepMs(1200);

    const std::string command = "import -display " + x.display() + " -window root \"" + path + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(game.running());
}

// The README's picture of a match, made by the real program under Xvfb. It only runs when
// asked (CORVANA_SCREENSHOT names the PNG to write, e.g. docs/screenshot.png), so a normal
// test run never rewrites a committed file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/E2eHarness.h"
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

    // Title, intro and menu take their time on a loaded machine; Escape skips to the menu.
    e2e::sleepMs(8000);
    for (int i = 0; i < 3; ++i) {
        x.press("Escape");
        e2e::sleepMs(1500);
    }
    // Down to "start!" and start; both sides are human and fly on their own for a while.
    for (int i = 0; i < 4; ++i) {
        x.press("Down");
        e2e::sleepMs(400);
    }
    x.press("Return");
    e2e::sleepMs(9000);
    x.press("w", 600);
    x.press("Left", 300);
    e2e::sleepMs(1200);

    const std::string command = "import -display " + x.display() + " -window root \"" + path + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(game.running());
}

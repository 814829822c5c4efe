// A match for the keyboard in the real binary and a real window: started from the menu, seen
// through its phase intro and its status bars, ended with Escape on the end screen, and back
// to the menu. Pixels are compared with the pack's own images, decoded by the engine.
#include <gtest/gtest.h>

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
using e2e::waitForScreen;
using e2e::XServer;

// Screenshots back to back: the phase intro stands for only two seconds.
bool waitBackToBack(const e2e::XServer& x, const std::function<bool(const Page&)>& test,
                    int timeoutMs, const std::function<void()>& nudge = nullptr) {
    return waitForScreen(x, test, timeoutMs, {.nudge = nudge, .pauseMs = 0});
}

TEST(E2eMatchTest, MenuStartsAMatchThatEscapeEndsOnTheEndScreenAndAKeyReturnsToTheMenu) {
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    ASSERT_EQ(e2e::missingTools(), "");

    e2e::GameScreens screens;
    // The morning's units as the intro shows them: the left plane heading right, the cannon.
    const auto plane = screens.image("gfx/plane_8.bmp");
    const auto cannon = screens.image("gfx/cannon_16.bmp");

    XServer x;
    ASSERT_TRUE(x.ok()) << "no X server could be started on a free display";
    Game game(x, "match");
    ASSERT_TRUE(game.started());

    const auto isTitle = [&](const Page& shot) { return screens.title(shot); };
    ASSERT_TRUE(waitBackToBack(x, isTitle, 60000)) << "no title; " << game.state(x);
    x.press("Escape");
    ASSERT_TRUE(waitBackToBack(x, screens.menuOnLine(0), 20000, [&] { x.press("Escape"); }))
        << "the menu did not appear";
    for (int line = 1; line <= 4; ++line) {
        x.press("Down");
        ASSERT_TRUE(waitBackToBack(x, screens.menuOnLine(line), 10000))
            << "arrows not on line " << line;
    }

    // "start!": the phase intro, both units on the sky above the players' names.
    const auto isIntro = [&](const Page& shot) {
        return at(shot, 0, 0) == screens.skyColour &&
               overlap(shot, *plane, 160, 240, {.step = 1}) > 0.95 &&
               overlap(shot, *cannon, 480, 240, {.step = 1}) > 0.95;
    };
    x.press("Return", 150);
    ASSERT_TRUE(waitBackToBack(x, isIntro, 8000)) << "no phase intro after \"start!\"";
    const auto inPlay = [&](const Page& shot) { return !isIntro(shot) && screens.inPlay(shot); };
    ASSERT_TRUE(waitBackToBack(x, inPlay, 15000)) << "no status bars in play";

    // Escape: the end screen, the small logo at the top and no arrows. No second Escape: one
    // that came after the end screen's first 20 frames would leave it for the menu.
    const auto isEndScreen = [&](const Page& shot) { return screens.endScreen(shot); };
    x.press("Escape");
    ASSERT_TRUE(waitBackToBack(x, isEndScreen, 15000)) << "Escape did not end the match";

    // A key after its first 20 frames hands back to the menu, still on "start!".
    ASSERT_TRUE(waitBackToBack(x, screens.menuOnLine(4), 15000, [&] { x.press("space"); }))
        << "the end screen did not hand back to the menu";

    // The program still leaves cleanly after a match.
    const std::optional<int> status = e2e::leaveFromMenu(x, game, screens);
    ASSERT_TRUE(status.has_value()) << "the program did not end; " << game.state(x);
    EXPECT_EQ(*status, 0) << game.output();
    EXPECT_EQ(game.output().find("KorDX Error"), std::string::npos) << game.output();
}

}  // namespace

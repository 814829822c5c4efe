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

// Denser than the default sampling; the phase intro's pictures are small.
constexpr e2e::Sampling kFine{.step = 2};

// Screenshots back to back: the phase intro stands for only two seconds.
bool waitBackToBack(const e2e::XServer& x, const std::function<bool(const Page&)>& test,
                    int timeoutMs, const std::function<void()>& nudge = nullptr) {
    return waitForScreen(x, test, timeoutMs, {.nudge = nudge, .pauseMs = 0});
}

TEST(E2eMatchTest, MenuStartsAMatchThatEscapeEndsOnTheEndScreenAndAKeyReturnsToTheMenu) {
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    ASSERT_FALSE(e2e::findOnPath("xdotool").empty()) << "xdotool is needed to press keys";
    ASSERT_FALSE(e2e::findOnPath("import").empty()) << "ImageMagick's import is needed";

    e2e::PackImages pack;
    const auto logo = pack.image("gfx/logo.bmp");
    const auto smallLogo = pack.image("gfx/smalllogo_0.bmp");
    const auto arrow = pack.image("gfx/arrow_8.bmp");
    // The morning's units as the intro shows them: the left plane heading right, the cannon.
    const auto plane = pack.image("gfx/plane_8.bmp");
    const auto cannon = pack.image("gfx/cannon_16.bmp");
    const auto gradient = pack.image("gfx/firegradient.bmp");
    const uint16_t skyColour = pack.image("gfx/sky.bmp")->pixels[0];

    XServer x;
    ASSERT_TRUE(x.ok()) << "no X server could be started on a free display";
    Game game(x, "match");
    ASSERT_TRUE(game.started());

    const auto isTitle = [&](const Page& shot) {
        return overlap(shot, *logo, (640 - logo->width) / 2 + logo->hotspotX,
                       (480 - logo->height) / 2 + logo->hotspotY) > 0.9;
    };
    ASSERT_TRUE(waitBackToBack(x, isTitle, 60000)) << "no title; " << game.state(x);

    // The menu and the end screen share the sky and the small logo; only the menu has the
    // arrows. Gliding halves the distance with truncation, so arrows that came down to a line
    // rest one pixel above it.
    const auto logoOnSky = [&](const Page& shot) {
        return at(shot, 0, 0) == skyColour && overlap(shot, *smallLogo, 320, 100, kFine) > 0.9;
    };
    const auto arrowAt = [&](const Page& shot, int line) {
        return overlap(shot, *arrow, 140, line == 0 ? 224 : 223 + 40 * line, {.step = 1}) > 0.9;
    };
    const auto menuOnLine = [&](int line) {
        return [&, line](const Page& shot) { return logoOnSky(shot) && arrowAt(shot, line); };
    };
    x.press("Escape");
    ASSERT_TRUE(waitBackToBack(x, menuOnLine(0), 20000, [&] { x.press("Escape"); }))
        << "the menu did not appear";
    for (int line = 1; line <= 4; ++line) {
        x.press("Down");
        ASSERT_TRUE(waitBackToBack(x, menuOnLine(line), 10000)) << "arrows not on line " << line;
    }

    // "start!": the phase intro, both units on the sky above the players' names.
    const auto isIntro = [&](const Page& shot) {
        return at(shot, 0, 0) == skyColour && overlap(shot, *plane, 160, 240, {.step = 1}) > 0.95 &&
               overlap(shot, *cannon, 480, 240, {.step = 1}) > 0.95;
    };
    x.press("Return", 150);
    ASSERT_TRUE(waitBackToBack(x, isIntro, 8000)) << "no phase intro after \"start!\"";

    // In play each side's health bar is the gradient cut to the health, inside a white
    // frame two pixels out. Only the first columns are compared: the computer on the left
    // may already have done some damage.
    const auto healthBar = [&](const Page& shot, int left) {
        if (at(shot, left - 2, 9) != 0xFFFF) {
            return false;
        }
        for (int y = 0; y < 8; ++y) {
            for (int x0 = 0; x0 < 10; ++x0) {
                const uint16_t p = gradient->pixels[static_cast<size_t>(y) * gradient->width + x0];
                if (p != 0 && at(shot, left + x0, 5 + y) != p) {
                    return false;
                }
            }
        }
        return true;
    };
    const auto inPlay = [&](const Page& shot) {
        return !isIntro(shot) && healthBar(shot, 15) && healthBar(shot, 525);
    };
    ASSERT_TRUE(waitBackToBack(x, inPlay, 15000)) << "no status bars in play";

    // Escape: the end screen, the small logo at the top and no arrows. No second Escape: one
    // that came after the end screen's first 20 frames would leave it for the menu.
    const auto isEndScreen = [&](const Page& shot) {
        return logoOnSky(shot) && overlap(shot, *arrow, 140, 383, {.step = 1}) < 0.5 &&
               overlap(shot, *arrow, 140, 224, {.step = 1}) < 0.5;
    };
    x.press("Escape");
    ASSERT_TRUE(waitBackToBack(x, isEndScreen, 15000)) << "Escape did not end the match";

    // A key after its first 20 frames hands back to the menu, still on "start!".
    ASSERT_TRUE(waitBackToBack(x, menuOnLine(4), 15000, [&] { x.press("space"); }))
        << "the end screen did not hand back to the menu";

    // The program still leaves cleanly after a match: Escape, Y, a key per closing picture.
    x.press("Escape");
    e2e::sleepMs(800);
    x.press("y");
    std::optional<int> status;
    for (int attempt = 0; attempt < 15 && !status.has_value(); ++attempt) {
        e2e::sleepMs(800);
        x.press("space");
        status = game.waitExit(300);
    }
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << game.output();
    EXPECT_EQ(game.output().find("KorDX Error"), std::string::npos) << game.output();
}

}  // namespace

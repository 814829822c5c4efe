// The real binary in a real window: an X server of our own, keys through xdotool, pixels
// from screenshots compared with the pack's own images.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/graphics/Surface.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"
#include "tests/support/Paths.h"

namespace {

using e2e::Game;
using e2e::XServer;

using e2e::at;
using e2e::centred;
using e2e::overlap;
using e2e::Page;
using e2e::regionDiffers;
using e2e::waitForScreen;

TEST(E2eProgramTest, WithoutAPackItEndsThroughTheErrorPath) {
    e2e::TempFolder empty;
    ASSERT_FALSE(empty.path().empty());
    Game game(empty.path(), "nopack");
    ASSERT_TRUE(game.started());
    const auto status = game.waitExit(60000);
    ASSERT_TRUE(status.has_value()) << "still running after 60 s";
    EXPECT_EQ(*status, 255);
    EXPECT_NE(game.output().find("Function KorDX::checkFile() failed with error: 'Cannot open "
                                 "file Corvana.dat', error code: -1 (No description)"),
              std::string::npos)
        << game.output();
}

TEST(E2eProgramTest, StartsUnderTheDummyVideoDriver) {
    // No window system at all: the window layer itself delivers the first activation and
    // paint, so the program loads and plays its intro instead of waiting for them.
    Game game(testpaths::binaryDir(), "dummy");
    ASSERT_TRUE(game.started());
    // Loading reads the assets out of the pack; then the intro waits for keys that never
    // come.
    const auto packBytes = static_cast<int64_t>(std::filesystem::file_size(testpaths::pack()));
    const auto bytesRead = [&] {
        std::ifstream io("/proc/" + std::to_string(game.pid()) + "/io");
        std::string key;
        int64_t value = 0;
        while (io >> key >> value) {
            if (key == "rchar:") {
                return value;
            }
        }
        return int64_t{0};
    };
    const int64_t until = e2e::wallMs() + 90000;
    while (game.running() && bytesRead() < packBytes / 2 && e2e::wallMs() < until) {
        e2e::sleepMs(100);
    }
    EXPECT_GE(bytesRead(), packBytes / 2);
    EXPECT_FALSE(game.waitExit(500).has_value()) << game.output();
    EXPECT_EQ(game.output().find("KorDX Error"), std::string::npos) << game.output();
}

TEST(E2eProgramTest, TitleMenuExitQuestionAndClosingPicturesInARealWindow) {
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    ASSERT_FALSE(e2e::findOnPath("xdotool").empty()) << "xdotool is needed to press keys";
    ASSERT_FALSE(e2e::findOnPath("import").empty()) << "ImageMagick's import is needed";

    e2e::PackImages pack;
    auto logo = pack.image("gfx/logo.bmp");
    auto sky = pack.image("gfx/sky.bmp");
    auto sea = pack.image("gfx/sea540.bmp");
    auto smallLogo = pack.image("gfx/smalllogo_0.bmp");
    auto arrow = pack.image("gfx/arrow_8.bmp");
    auto apologies = pack.image("gfx/apologies.bmp");
    auto copyright = pack.image("gfx/copyright.bmp");
    const uint16_t skyColour = sky->pixels[0];

    XServer x;
    ASSERT_TRUE(x.ok()) << "no X server could be started on a free display";
    Game game(x, "window");
    ASSERT_TRUE(game.started());

    // The title picture, under the blinking prompt.
    const auto isTitle = [&](const Page& shot) { return centred(shot, *logo, 395, 440) > 0.95; };
    ASSERT_TRUE(waitForScreen(x, isTitle, 120000)) << "no title; " << game.state(x);

    // Escape leaves the title for the menu; a press the title loop's sampling misses is
    // simply repeated.
    const auto isMenu = [&](const Page& shot) {
        if (at(shot, 0, 0) != skyColour || overlap(shot, *smallLogo, 320, 100) < 0.95) {
            return false;
        }
        // The sea tiles from world x -6400, so screen x shows column (x + 460) mod 540.
        int equal = 0;
        int compared = 0;
        for (int sy = 380; sy < 480; sy += 7) {
            for (int sx = 0; sx < 640; sx += 11) {
                const uint16_t p =
                    sea->pixels[static_cast<size_t>(sy - 360) * sea->width + (sx + 460) % 540];
                if (p != 0) {
                    ++compared;
                    equal += at(shot, sx, sy) == p;
                }
            }
        }
        return compared > 0 && equal > compared * 9 / 10;
    };
    x.press("Escape");
    Page menu;
    ASSERT_TRUE(
        waitForScreen(x, isMenu, 30000, {.last = &menu, .nudge = [&] { x.press("Escape"); }}))
        << "the menu did not appear";

    // The page is presented without OpenGL: loading it (a software rasteriser on a server
    // without a GPU) would cost about a second of start-up and 80 MB.
    {
        std::ifstream maps("/proc/" + std::to_string(game.pid()) + "/maps");
        std::string line;
        while (std::getline(maps, line)) {
            EXPECT_EQ(line.find("libGL"), std::string::npos) << line;
            EXPECT_EQ(line.find("LLVM"), std::string::npos) << line;
        }
    }

    // Down twice: the arrows glide to "war days" (y 304, where halving with truncation
    // leaves them at 303); right: its value changes.
    x.press("Down");
    e2e::sleepMs(300);
    x.press("Down");
    const auto arrowOnWarDays = [&](const Page& shot) {
        return overlap(shot, *arrow, 140, 303, {.step = 1}) > 0.9;
    };
    Page beforeChange;
    ASSERT_TRUE(waitForScreen(x, arrowOnWarDays, 20000, {.last = &beforeChange}));
    x.press("Right");
    Page afterChange;
    ASSERT_TRUE(waitForScreen(
        x, [&](const Page& shot) { return regionDiffers(shot, beforeChange, 350, 284, 420, 318); },
        20000, {.last = &afterChange}))
        << "the war days value did not change";
    EXPECT_FALSE(regionDiffers(afterChange, beforeChange, 350, 244, 470, 278));

    // Escape asks; the question is drawn on the sky colour where the logo was.
    const auto isQuestion = [&](const Page& shot) {
        return at(shot, 320, 100) == skyColour && at(shot, 0, 0) == skyColour &&
               at(shot, 320, 240) == skyColour;
    };
    x.press("Escape");
    ASSERT_TRUE(waitForScreen(x, isQuestion, 20000));

    // Y: the two closing pictures, each waiting for a key of its own.
    x.press("y");
    ASSERT_TRUE(waitForScreen(
        x, [&](const Page& shot) { return centred(shot, *apologies) > 0.95; }, 20000));
    x.press("space");
    ASSERT_TRUE(waitForScreen(
        x, [&](const Page& shot) { return centred(shot, *copyright) > 0.95; }, 20000));
    x.press("space");
    const auto status = game.waitExit(20000);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << game.output();
}

}  // namespace

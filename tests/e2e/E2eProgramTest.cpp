// The real binary in a real window: an X server of our own, keys through xdotool, pixels
// from screenshots compared with the pack's own images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "engine/graphics/Surface.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"
#include "tests/support/Paths.h"

namespace {

using e2e::Game;
using e2e::XServer;

using e2e::at;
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
    ASSERT_EQ(e2e::missingTools(), "");

    e2e::GameScreens screens;
    const auto sea = screens.image("gfx/sea540.bmp");

    XServer x;
    ASSERT_TRUE(x.ok()) << "no X server could be started on a free display";
    Game game(x, "window");
    ASSERT_TRUE(game.started());

    const auto isTitle = [&](const Page& shot) { return screens.title(shot); };
    ASSERT_TRUE(waitForScreen(x, isTitle, 120000)) << "no title; " << game.state(x);

    // Another client clears the window to black behind the game's back, with no exposure
    // event, as a window system that dropped the game's pictures would leave it. Only the
    // blinking prompt changes on the title, yet the whole title is back within seconds.
    {
        e2e::TempFolder scratch;
        const std::string black = scratch.path() + "/black.png";
        ASSERT_EQ(std::system(("convert -size 640x480 xc:black " + black).c_str()), 0);
        // display ends with status 1 even when it has drawn, so only its end is awaited.
        const std::string command =
            "display -window \"$(xdotool search --name Corvana | head -n 1)\" " + black;
        e2e::Child clear({"/bin/sh", "-c", command}, scratch.path(), {{"DISPLAY", x.display()}},
                         scratch.path() + "/clear.log");
        ASSERT_TRUE(clear.waitExit(20000).has_value()) << "the window was not cleared";
        ASSERT_TRUE(waitForScreen(x, isTitle, 5000))
            << "the title did not come back; " << game.state(x);
    }

    // Escape leaves the title for the menu; a press the title loop's sampling misses is
    // simply repeated.
    const auto isMenu = [&](const Page& shot) {
        if (!screens.menuOnLine(0)(shot)) {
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
    ASSERT_TRUE(waitForScreen(x, isMenu, 30000, {.nudge = [&] { x.press("Escape"); }}))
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

    // Down twice: the arrows glide to "war days"; right: its value changes, and only its.
    x.press("Down");
    ASSERT_TRUE(waitForScreen(x, screens.menuOnLine(1), 20000));
    x.press("Down");
    Page beforeChange;
    ASSERT_TRUE(waitForScreen(x, screens.menuOnLine(2), 20000, {.last = &beforeChange}));
    x.press("Right");
    Page afterChange;
    ASSERT_TRUE(waitForScreen(
        x, [&](const Page& shot) { return regionDiffers(shot, beforeChange, 350, 284, 420, 318); },
        20000, {.last = &afterChange}))
        << "the war days value did not change";
    EXPECT_FALSE(regionDiffers(afterChange, beforeChange, 350, 244, 470, 278));

    // Escape asks, Y shows the two closing pictures, each waiting for a key of its own.
    const std::optional<int> status = e2e::leaveFromMenu(x, game, screens);
    ASSERT_TRUE(status.has_value()) << "the program did not end; " << game.state(x);
    EXPECT_EQ(*status, 0) << game.output();
}

}  // namespace

// Ending the real program from outside: termination signals and a window manager's close
// request, on a title card, in the menu and in a match; and a start with no display at all.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics/Surface.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"
#include "tests/support/Paths.h"

namespace {

using e2e::Child;
using e2e::Game;
using e2e::overlap;
using e2e::Page;
using e2e::waitForScreen;
using e2e::XServer;

enum class Stage { Title, Menu, Match };
constexpr int kCloseRequest = 0;  // in place of a signal number: wmctrl -c

struct Case {
    const char* name;
    Stage stage;
    int signo;  // or kCloseRequest
    int exitCode;
};

// Every stage meets a signal and the close request; every signal is sent once.
constexpr Case kCases[] = {
    {"title card, SIGTERM", Stage::Title, SIGTERM, 128 + SIGTERM},
    {"title card, close request", Stage::Title, kCloseRequest, 0},
    {"menu, SIGINT", Stage::Menu, SIGINT, 128 + SIGINT},
    {"menu, close request", Stage::Menu, kCloseRequest, 0},
    {"match, SIGHUP", Stage::Match, SIGHUP, 128 + SIGHUP},
    {"match, close request", Stage::Match, kCloseRequest, 0},
};

TEST(E2eStopTest, SignalsAndTheCloseRequestEndTheGameWithinASecond) {
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    for (const char* tool : {"xdotool", "import", "openbox", "wmctrl"}) {
        ASSERT_FALSE(e2e::findOnPath(tool).empty()) << tool << " is needed";
    }
    e2e::GameScreens screens;
    const auto plane = screens.image("gfx/plane_8.bmp");
    const auto isTitle = [&](const Page& shot) { return screens.title(shot); };
    const auto menuOnLine = [&](int line) { return screens.menuOnLine(line); };
    // Past the phase intro's first picture: the left plane is no longer where it stood.
    const auto inMatch = [&](const Page& shot) {
        return e2e::at(shot, 0, 0) == screens.skyColour && e2e::at(shot, 13, 9) == 0xFFFF &&
               overlap(shot, *plane, 160, 240, {.step = 1}) < 0.95;
    };
    XServer x;
    ASSERT_TRUE(x.ok()) << "no X server could be started on a free display";
    e2e::TempFolder scratch;
    // A window mapped while the manager is still starting may wait for it for good; wmctrl -m
    // answers once the manager has announced itself. A manager that gave up is started again.
    const std::string wmLog = scratch.path() + "/openbox.log";
    std::optional<Child> wm;
    bool managed = false;
    for (int attempt = 0; attempt < 100 && !managed; ++attempt) {
        if (!wm.has_value() || !wm->running()) {
            wm.emplace(std::vector<std::string>{e2e::findOnPath("openbox")}, scratch.path(),
                       std::map<std::string, std::string>{{"DISPLAY", x.display()}}, wmLog);
        }
        Child ask({e2e::findOnPath("wmctrl"), "-m"}, scratch.path(), {{"DISPLAY", x.display()}},
                  scratch.path() + "/wmctrl-m.log");
        managed = ask.waitExit(5000) == std::optional<int>(0);
        if (!managed) {
            e2e::sleepMs(200);
        }
    }
    std::ifstream wmOutput(wmLog);
    ASSERT_TRUE(managed) << "openbox did not start: " << wmOutput.rdbuf();

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Game game(x, "stop");
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(waitForScreen(x, isTitle, 60000, {.pauseMs = 0})) << game.state(x);
        if (c.stage != Stage::Title) {
            x.press("Escape");
            ASSERT_TRUE(waitForScreen(x, menuOnLine(0), 20000,
                                      {.nudge = [&] { x.press("Escape"); }, .pauseMs = 0}))
                << "no menu; " << game.state(x);
        }
        if (c.stage == Stage::Match) {
            for (int line = 1; line <= 4; ++line) {
                x.press("Down");
                ASSERT_TRUE(waitForScreen(x, menuOnLine(line), 10000, {.pauseMs = 0}))
                    << "arrows not on line " << line;
            }
            x.press("Return", 150);
            ASSERT_TRUE(waitForScreen(x, inMatch, 15000, {.pauseMs = 0}))
                << "no match; " << game.state(x);
        }
        int64_t sent = 0;
        if (c.signo == kCloseRequest) {
            // Timed from wmctrl's end: the request is out by then, and starting the tool
            // itself is no part of the game's time.
            Child close({e2e::findOnPath("wmctrl"), "-c", "Corvana!"}, scratch.path(),
                        {{"DISPLAY", x.display()}}, scratch.path() + "/wmctrl.log");
            ASSERT_TRUE(close.started());
            ASSERT_EQ(close.waitExit(5000), std::optional<int>(0)) << "wmctrl found no window";
            sent = e2e::wallMs();
        } else {
            sent = e2e::wallMs();
            ASSERT_EQ(::kill(game.pid(), c.signo), 0);
        }
        const std::optional<int> status = game.waitExit(5000);
        const int64_t tookMs = e2e::wallMs() - sent;
        ASSERT_TRUE(status.has_value()) << "still running 5 s later; " << game.state(x);
        EXPECT_EQ(*status, c.exitCode) << game.output();
        EXPECT_LT(tookMs, 1000) << game.output();
    }
}

TEST(E2eStopTest, WithoutADisplayItEndsAtOnceNamingWhatItLookedFor) {
    // A display named where no server listens: SDL would go on with an invisible driver.
    std::string nowhere = ":4711";
    for (int n = 4711; std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++n) {
        nowhere = ":" + std::to_string(n + 1);
    }
    struct Display {
        const char* name;
        std::string display;
        const char* says;
        int64_t withinMs;  // a named display is tried for a second
    };
    const Display cases[] = {
        {"no display named", "", "DISPLAY nor WAYLAND_DISPLAY", 2000},
        {"a display nobody serves", nowhere, "cannot be opened", 3000},
    };
    for (const Display& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempFolder folder;
        const std::string log = folder.path() + "/out.log";
        const int64_t started = e2e::wallMs();
        Child game({testpaths::binaryDir() + "/corvana"}, testpaths::binaryDir(),
                   {{"DISPLAY", c.display},
                    {"WAYLAND_DISPLAY", ""},
                    {"SDL_VIDEODRIVER", ""},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"XDG_CONFIG_HOME", folder.path()}},
                   log);
        ASSERT_TRUE(game.started());
        const std::optional<int> status = game.waitExit(10000);
        ASSERT_TRUE(status.has_value()) << "still running 10 s later";
        // The program's own part is a few tens of milliseconds; the rest is starting a process
        // and loading its libraries, which a busy machine stretches.
        EXPECT_LT(e2e::wallMs() - started, c.withinMs);
        EXPECT_EQ(*status, 255);
        const std::vector<uint8_t> bytes = testpaths::readFixture(log);
        const std::string output(bytes.begin(), bytes.end());
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_NE(output.find("KorDX::KorDX()"), std::string::npos) << output;
    }
}

}  // namespace

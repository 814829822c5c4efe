// Three real programs, each in its own X server, over loopback: a host and a joiner play a
// match, and a third program starts watching in the middle of it. The watcher catches up,
// follows live, sees the players' end screen, writes the host's journal and waits for the
// next match; the players never hear of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics/Surface.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eNetFixture.h"
#include "tests/e2e/E2eScreen.h"
#include "tests/support/Paths.h"

namespace {

using e2e::at;
using e2e::Game;
using e2e::Page;
using e2e::waitForOutput;
using e2e::waitForScreen;
using e2e::XServer;

// The two players' programs in their X servers, from start-up to "start!" chosen on the
// host's menu with the joiner waiting for it.
void playersStartAMatch(const e2e::GameScreens& screens, const XServer& hostX, const XServer& joinX,
                        Game& host, Game& joiner) {
    ASSERT_TRUE(host.started() && joiner.started());
    const auto menuOn = [&screens](int line) { return screens.menuOnLine(line); };
    ASSERT_TRUE(waitForScreen(hostX, menuOn(0), 60000, {.nudge = [&] { hostX.press("Escape"); }}))
        << host.state(hostX);
    ASSERT_TRUE(waitForOutput(host, "the other player has joined", 30000, [&] {
        joinX.press("Escape");
    })) << host.output();
    ASSERT_TRUE(waitForOutput(joiner, "connected to the host", 20000)) << joiner.output();
    // The joiner past its intro, waiting for "start!": sky and sea, no title, no menu.
    const auto joinerWaiting = [&screens](const Page& shot) {
        const Surface& logo = *screens.logo;
        return at(shot, 0, 0) == screens.skyColour && at(shot, 320, 420) != screens.skyColour &&
               e2e::overlap(shot, logo, (640 - logo.width) / 2 + logo.hotspotX,
                            (480 - logo.height) / 2 + logo.hotspotY) < 0.5 &&
               !screens.menuOnLine(0)(shot) && !screens.menuOnLine(4)(shot);
    };
    ASSERT_TRUE(
        waitForScreen(joinX, joinerWaiting, 60000, {.nudge = [&] { joinX.press("Escape"); }}))
        << joiner.state(joinX);
    for (int line = 1; line <= 4; ++line) {
        hostX.press("Down");
        ASSERT_TRUE(waitForScreen(hostX, menuOn(line), 10000)) << "arrows not on line " << line;
    }
    hostX.press("Return", 150);
}

TEST(E2eWatchTest, AWatcherThatComesMidMatchCatchesUpAndSeesThePlayersEndScreen) {
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    const e2e::GameScreens screens;
    XServer hostX;
    XServer joinX;
    XServer watchX;
    ASSERT_TRUE(hostX.ok() && joinX.ok() && watchX.ok()) << "no X servers could be started";
    const std::vector<int> ports = e2e::freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    const int port = ports[0];
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    const std::string where = "127.0.0.1:" + std::to_string(port);

    Game host(hostX, "watch-host", {"--host", std::to_string(port), "--record", dir + "/host.cvr"});
    Game joiner(joinX, "watch-join", {"--join", where});
    playersStartAMatch(screens, hostX, joinX, host, joiner);
    if (HasFatalFailure()) {
        return;
    }
    e2e::sleepMs(6000);

    // Six seconds in, a watcher comes; Escape through its intro (and no further: in the
    // match Escape stops watching).
    Game watcher(watchX, "watch-watch", {"--watch", where, "--record", dir + "/watch.cvr"});
    ASSERT_TRUE(watcher.started());
    ASSERT_TRUE(waitForOutput(watcher, "watching a match", 60000, [&] {
        if (watcher.output().find("watching a match") == std::string::npos) {
            watchX.press("Escape");
        }
    })) << watcher.output();
    ASSERT_TRUE(waitForOutput(watcher, "caught up with the players", 30000))
        << watcher.output() << "\n--- host:\n"
        << host.output();
    EXPECT_NE(host.output().find("a watcher has joined"), std::string::npos) << host.output();
    e2e::sleepMs(2000);

    // The joiner's Escape ends the match; the watcher shows the end screen the players do.
    joinX.press("Escape");
    Page hostEnd;
    ASSERT_TRUE(waitForScreen(hostX,
                              [&screens](const Page& shot) { return screens.endScreen(shot); },
                              20000, {.last = &hostEnd}))
        << host.state(hostX);
    // The watcher is a few frames behind: its screen is one the host showed a moment before.
    std::vector<Page> hostShots{hostEnd};
    bool same = false;
    for (const int64_t end = e2e::wallMs() + 10000; !same && e2e::wallMs() < end;) {
        hostShots.push_back(hostX.screenshot());
        const Page shown = watchX.screenshot();
        same = std::find(hostShots.begin(), hostShots.end(), shown) != hostShots.end();
    }
    EXPECT_TRUE(same) << "the watcher's screen is never the host's end screen; "
                      << watcher.state(watchX);
    const auto nudge = [&] {
        if (host.output().find("network session:") == std::string::npos) {
            hostX.press("space", 100);
        }
        if (joiner.output().find("network session:") == std::string::npos) {
            joinX.press("space", 100);
        }
    };
    ASSERT_TRUE(waitForOutput(host, "network session:", 20000, nudge)) << host.output();
    ASSERT_TRUE(waitForOutput(watcher, "watched a match:", 20000)) << watcher.output();
    EXPECT_NE(watcher.output().find("checked in step with the players"), std::string::npos)
        << watcher.output();
    EXPECT_EQ(watcher.output().find("out of step"), std::string::npos) << watcher.output();
    EXPECT_TRUE(host.running() && joiner.running() && watcher.running());

    std::printf("watcher: %s\n", watcher.output().c_str());  // how fast it caught up

    // The watcher wrote the host's journal.
    std::vector<std::string> argv{testpaths::binaryDir() + "/corvana-journal-diff",
                                  dir + "/host.cvr", dir + "/watch.cvr"};
    e2e::Child diff(argv, testpaths::binaryDir(), {{"DISPLAY", ""}}, dir + "/diff");
    EXPECT_EQ(diff.waitExit(60000).value_or(-1), 0);
}

}  // namespace

namespace {

// As many watchers as a host takes, from the start of a match, each in an X server of its own
// (the title waits for Escape); one of them is killed in the middle of the match. The players
// play on and end with the same journal, and the seven others follow to the end, in step
// with the players.
TEST(E2eWatchTest, EightWatchersOneKilledTheOthersSeeTheEnd) {
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    constexpr std::size_t kWatchers = 8;
    const e2e::GameScreens screens;
    XServer hostX;
    XServer joinX;
    std::vector<std::unique_ptr<XServer>> watchXs;
    for (std::size_t i = 0; i < kWatchers; ++i) {
        watchXs.push_back(std::make_unique<XServer>());
        ASSERT_TRUE(watchXs.back()->ok()) << "no X server for watcher " << i;
    }
    ASSERT_TRUE(hostX.ok() && joinX.ok()) << "no X servers could be started";
    const std::vector<int> ports = e2e::freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    const int port = ports[0];
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    const std::string where = "127.0.0.1:" + std::to_string(port);

    Game host(hostX, "watch8-host",
              {"--host", std::to_string(port), "--record", dir + "/host.cvr"});
    Game joiner(joinX, "watch8-join", {"--join", where, "--record", dir + "/join.cvr"});
    std::vector<std::unique_ptr<Game>> watchers;
    for (std::size_t i = 0; i < kWatchers; ++i) {
        watchers.push_back(std::make_unique<Game>(*watchXs[i], "watch8-" + std::to_string(i),
                                                  std::vector<std::string>{"--watch", where}));
        ASSERT_TRUE(watchers.back()->started());
    }
    playersStartAMatch(screens, hostX, joinX, host, joiner);
    if (HasFatalFailure()) {
        return;
    }
    // Escape through each watcher's title, and no further: in the match it stops watching.
    const auto watching = [](const Game& watcher) {
        return watcher.output().find("watching a match") != std::string::npos;
    };
    for (const int64_t end = e2e::wallMs() + 60000; e2e::wallMs() < end;) {
        bool all = true;
        for (std::size_t i = 0; i < kWatchers; ++i) {
            if (!watching(*watchers[i])) {
                all = false;
                watchXs[i]->press("Escape", 100);
            }
        }
        if (all) {
            break;
        }
        e2e::sleepMs(500);
    }
    for (const auto& watcher : watchers) {
        ASSERT_TRUE(watching(*watcher)) << watcher->output();
    }
    e2e::sleepMs(2000);

    ASSERT_EQ(::kill(watchers[0]->pid(), SIGKILL), 0);
    EXPECT_TRUE(waitForOutput(host, "a watcher has left", 10000)) << host.output();
    e2e::sleepMs(1000);

    joinX.press("Escape");
    const auto nudge = [&] {
        if (host.output().find("network session:") == std::string::npos) {
            hostX.press("space", 100);
        }
        if (joiner.output().find("network session:") == std::string::npos) {
            joinX.press("space", 100);
        }
    };
    ASSERT_TRUE(waitForOutput(host, "network session:", 30000, nudge)) << host.output();
    ASSERT_TRUE(waitForOutput(joiner, "network session:", 20000, nudge)) << joiner.output();
    for (std::size_t i = 1; i < watchers.size(); ++i) {
        Game& watcher = *watchers[i];
        ASSERT_TRUE(waitForOutput(watcher, "watched a match:", 20000)) << watcher.output();
        EXPECT_NE(watcher.output().find("checked in step with the players"), std::string::npos)
            << watcher.output();
        EXPECT_TRUE(watcher.running()) << watcher.output();
    }
    EXPECT_TRUE(host.running() && joiner.running());
    std::printf("host: %s\n", host.output().c_str());

    e2e::Child diff(
        {testpaths::binaryDir() + "/corvana-journal-diff", dir + "/host.cvr", dir + "/join.cvr"},
        testpaths::binaryDir(), {{"DISPLAY", ""}}, dir + "/diff");
    EXPECT_EQ(diff.waitExit(60000).value_or(-1), 0);
}

}  // namespace

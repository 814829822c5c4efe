// The pause, the volumes and the players' keys in the real binary and a real window: a match
// paused and let go with P, the music turned off and still off after a restart, and the left
// player's fire given another key that works after a restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/replay/Journal.h"
#include "game/Replays.h"
#include "platform/KeyCodes.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"

namespace {

using e2e::Game;
using e2e::Page;
using e2e::waitForScreen;
using e2e::XServer;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class E2eOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (e2e::findOnPath("Xvfb").empty()) {
            GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
        }
        ASSERT_EQ(e2e::missingTools(), "");
        ASSERT_TRUE(x_.ok()) << "no X server could be started on a free display";
    }

    // From the title to the menu's first line.
    void toMenu(Game& game) {
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(waitForScreen(
            x_, [&](const Page& s) { return screens_.title(s); }, 60000))
            << "no title; " << game.state(x_);
        x_.press("Escape");
        ASSERT_TRUE(waitForScreen(x_, screens_.menuOnLine(0), 20000,
                                  {.nudge = [&] { x_.press("Escape"); }}))
            << "the menu did not appear";
    }
    // From the menu's first line to play, started with `startKey`.
    void toPlay(const std::string& startKey) {
        for (int line = 1; line <= 4; ++line) {
            x_.press("Down");
            ASSERT_TRUE(waitForScreen(x_, screens_.menuOnLine(line), 10000));
        }
        x_.press(startKey, 150);
        ASSERT_TRUE(waitForScreen(x_, [&](const Page& s) { return screens_.inPlay(s); }, 20000,
                                  {.pauseMs = 0}))
            << "no match after \"start!\"";
    }
    // A key pressed and let go, with the next press far enough behind for the game to see it
    // up in between (it samples the keyboard once a frame).
    void tap(const std::string& key) {
        x_.press(key);
        e2e::sleepMs(120);
    }
    void leave(Game& game) {
        const std::optional<int> status = e2e::leaveFromMenu(x_, game, screens_);
        ASSERT_TRUE(status.has_value()) << "the program did not end; " << game.state(x_);
        EXPECT_EQ(*status, 0) << game.output();
    }
    // Two screenshots in a row alike (`still`) or not.
    bool waitStill(bool still, int timeoutMs) {
        Page previous;
        return waitForScreen(x_,
                             [&](const Page& shot) {
                                 const bool same = !previous.empty() && shot == previous;
                                 previous = shot;
                                 return same == still;
                             },
                             timeoutMs, {.pauseMs = 300});
    }

    e2e::GameScreens screens_;
    XServer x_;
};

TEST_F(E2eOptionsTest, PIsPauseAndGoOn) {
    Game game(x_, "pause");
    toMenu(game);
    toPlay("Return");
    ASSERT_TRUE(waitStill(false, 5000)) << "the match does not move";
    x_.press("p");
    EXPECT_TRUE(waitStill(true, 5000)) << "the match did not stand still";
    x_.press("p");
    EXPECT_TRUE(waitStill(false, 5000)) << "the match did not go on";
    x_.press("Escape");
    ASSERT_TRUE(
        waitForScreen(x_, screens_.menuOnLine(4), 15000, {.nudge = [&] { x_.press("space"); }}));
    leave(game);
}

TEST_F(E2eOptionsTest, MusicTurnedOffStaysOffAfterARestart) {
    e2e::TempFolder config;
    const std::string settings = config.path() + "/corvana/settings";
    {
        Game game(x_, "music-off", {}, config.path());
        toMenu(game);
        for (int press = 0; press < 4; ++press) {
            tap("F10");
        }
        leave(game);
    }
    EXPECT_NE(readFile(settings).find("music-volume = 0\n"), std::string::npos)
        << readFile(settings);
    {
        // The next run starts with the music off: one more press brings it back in full.
        Game game(x_, "music-off-again", {}, config.path());
        toMenu(game);
        x_.press("F10");
        leave(game);
    }
    EXPECT_NE(readFile(settings).find("music-volume = 100\n"), std::string::npos)
        << readFile(settings);
}

TEST_F(E2eOptionsTest, LeftFireOnANewKeyAfterARestart) {
    e2e::TempFolder config;
    const std::string settings = config.path() + "/corvana/settings";
    {
        Game game(x_, "keys", {}, config.path());
        toMenu(game);
        x_.press("F2");
        // The options screen: the sky colour over the whole page (no sea), no logo.
        const auto optionsShown = [&](const Page& s) {
            return e2e::at(s, 0, 0) == screens_.skyColour &&
                   e2e::at(s, 5, 470) == screens_.skyColour && !screens_.logoOnSky(s);
        };
        ASSERT_TRUE(waitForScreen(x_, optionsShown, 10000)) << "no options screen";
        if (const char* picture = std::getenv("CORVANA_OPTIONS_PICTURE")) {
            x_.savePicture(picture);
        }
        for (int line = 0; line < 4; ++line) {
            tap("Down");
        }
        tap("Return");
        tap("j");
        tap("Escape");
        ASSERT_TRUE(waitForScreen(x_, screens_.menuOnLine(0), 10000)) << "not back in the menu";
        leave(game);
    }
    ASSERT_NE(readFile(settings).find("left-key-fire = J\n"), std::string::npos)
        << readFile(settings);

    // The next run: J starts the match as the left fire key does, and fires in it. The
    // journal holds the design's fire key wherever J was pressed.
    const std::string journalPath = config.path() + "/keys.cvr";
    Game game(x_, "keys-again", {"--record", journalPath}, config.path());
    toMenu(game);
    tap("Left");  // the left player is a human
    toPlay("j");
    for (int shot = 0; shot < 3; ++shot) {
        tap("j");
    }
    x_.press("Escape");
    ASSERT_TRUE(
        waitForScreen(x_, screens_.menuOnLine(4), 15000, {.nudge = [&] { x_.press("space"); }}));
    leave(game);

    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(replays::loadJournal(journalPath, bytes, error)) << error;
    journal::Reader reader;
    ASSERT_TRUE(reader.open(bytes, error)) << error;
    int fireDown = 0;
    bool jDown = false;
    bool lastFire = false;
    for (int guard = 0; guard < 10000000; ++guard) {
        const auto item = reader.next();
        if (item == journal::Reader::Item::Poll) {
            const bool fire = (reader.keys()[DIK_LSHIFT] & 0x80) != 0;
            fireDown += fire && !lastFire ? 1 : 0;
            lastFire = fire;
            jDown = jDown || (reader.keys()[DIK_J] & 0x80) != 0;
        } else if (item != journal::Reader::Item::Frame) {
            EXPECT_EQ(item, journal::Reader::Item::End) << reader.error();
            break;
        }
    }
    EXPECT_EQ(fireDown, 4);  // "start!" and three shots
    EXPECT_FALSE(jDown);
}

}  // namespace

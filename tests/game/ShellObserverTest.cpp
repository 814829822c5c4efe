// What runs around the game follows the main form as one of a list of observers: each hears
// every frame, the first that takes a menu frame or "start!" keeps it from the rest, and a
// match started with settings and a seed plays those whatever the menu shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/EndScreen.h"
#include "game/GameShell.h"
#include "game/ShellObserver.h"
#include "tests/game/MatchFixture.h"

namespace {

class CountingObserver final : public ShellObserver {
public:
    bool menuFrame() override {
        ++menuFrames;
        return takeMenuFrames;
    }
    bool startChosen() override {
        ++starts;
        return takeStart;
    }
    void drawOverlay() override { ++overlays; }
    void frameEnded() override { ++frameEnds; }

    bool takeMenuFrames = false;
    bool takeStart = false;
    int menuFrames = 0;
    int starts = 0;
    int overlays = 0;
    int frameEnds = 0;
};

class ShellObserverTest : public MatchFixture {
protected:
    // One pass of the main loop, its observers' end included.
    void loopFrame() {
        frame();
        form().notifyFrameEnded();
    }
    // Taps a key in the next frame; it is let go at that frame's poll.
    void frameWithKey(uint8_t code) {
        keys().queue({{code}, {}});
        dx()->input->poll();
        frame();
    }
};

TEST_F(ShellObserverTest, EveryObserverHearsEveryFrameUntilRemoved) {
    CountingObserver recorder;
    CountingObserver session;
    GameShell& shell = form();
    shell.addObserver(recorder);
    shell.addObserver(session);
    shell.addObserver(session);  // once is enough
    for (int i = 0; i < 3; ++i) {
        loopFrame();
    }
    EXPECT_EQ(recorder.frameEnds, 3);
    EXPECT_EQ(session.frameEnds, 3);
    EXPECT_EQ(recorder.overlays, 3);
    EXPECT_EQ(session.overlays, 3);
    EXPECT_EQ(session.menuFrames, 3);

    shell.removeObserver(recorder);
    loopFrame();
    EXPECT_EQ(recorder.frameEnds, 3);
    EXPECT_EQ(session.frameEnds, 4);
}

TEST_F(ShellObserverTest, TheFirstObserverToTakeAMenuFrameKeepsItFromTheMenuAndTheRest) {
    CountingObserver first;
    CountingObserver second;
    first.takeMenuFrames = true;
    form().addObserver(first);
    form().addObserver(second);
    keys().queue({{DIK_DOWN}, {}});
    dx()->input->poll();
    loopFrame();
    EXPECT_EQ(first.menuFrames, 1);
    EXPECT_EQ(second.menuFrames, 0);
    EXPECT_EQ(form().menu->selected, 0);  // the menu did not run
    EXPECT_EQ(second.frameEnds, 1);       // but the frame's end reaches everyone

    first.takeMenuFrames = false;
    keys().queue({{DIK_DOWN}, {}});
    dx()->input->poll();
    loopFrame();
    EXPECT_EQ(second.menuFrames, 1);
    EXPECT_EQ(form().menu->selected, 1);
}

TEST_F(ShellObserverTest, StartTakenByAnObserverKeepsTheMenuUpAndOtherwiseStartsALocalMatch) {
    CountingObserver host;
    host.takeStart = true;
    form().addObserver(host);
    chooseStart(0, 4, 6, kSeed);
    frame();
    EXPECT_EQ(host.starts, 1);
    EXPECT_EQ(form().controller, nullptr);
    EXPECT_TRUE(form().inMenu());

    host.takeStart = false;
    keys().queue({{DIK_RETURN}, {}});
    dx()->input->poll();
    frame();
    ASSERT_NE(form().controller, nullptr);
    EXPECT_EQ(form().controller->settings, form().menu->settings());
    EXPECT_EQ(form().controller->settings.palmTrees, 6);
}

// A network match, or its replay, starts from the menu with settings of its own: those are
// played, the menu keeps what it shows, and nothing of the match before remains.
TEST_F(ShellObserverTest, ASeededMatchPlaysItsOwnSettingsFromAFreshStart) {
    startMatch(1, 3);
    frameWithKey(DIK_ESCAPE);
    for (int i = 0; i < 21 && !form().inMenu(); ++i) {
        frameWithKey(DIK_SPACE);
    }
    ASSERT_TRUE(form().inMenu());
    ASSERT_TRUE(form().lastScores().has_value());

    MatchSettings played;
    played.leftComputer = false;
    played.rightComputer = false;
    played.warDays = 7;
    played.palmTrees = 9;
    form().startSeededMatch(played, 99);
    ASSERT_NE(form().controller, nullptr);
    EXPECT_EQ(form().controller->settings, played);
    EXPECT_EQ(form().controller->players[1]->palmCount(), 9);
    EXPECT_EQ(form().endScreen, nullptr);
    EXPECT_EQ(form().menu->warDays, 1);
    EXPECT_EQ(form().menu->palmTrees, 3);
    EXPECT_FALSE(form().lastScores().has_value());
}

}  // namespace

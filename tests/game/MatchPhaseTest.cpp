/*
 * Runs whole matches on the headless platform, phase by phase. Each war day has a morning, noon
 * and afternoon, and the test checks which side flies a plane and which stands as a cannon in
 * each. A phase ends 35 frames after a crash or 50 frames after a side's last palm falls. Felled
 * palms stay down until the next morning, Escape ends the match with the points so far, and the
 * camera is clamped.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "engine/media/Sound.h"
#include "game/Cannon.h"
#include "game/EndScreen.h"
#include "game/Messenger.h"
#include "game/Palm.h"
#include "game/Plane.h"
#include "tests/game/MatchFixture.h"

namespace {

class MatchPhaseTest : public MatchFixture {
protected:
    // Sends the plane of `side` into the sea in the next frame, runs that frame and returns.
    void sink(int side) {
        Vehicle& plane = unit(side);
        ASSERT_NE(dynamic_cast<Plane*>(&plane), nullptr);
        // Just above the sea and heading straight down, the plane reaches the water within one
        // frame.
        plane.posY = 369.5;
        plane.heading = 128;
        frame();
        // A failed fatal assertion here returns only from this helper, so the calling test goes on
        // running.
        ASSERT_EQ(plane.state, Vehicle::State::Sunk);
    }
    // Sinks a plane and runs the phase out.
    void finishPhase() {
        // In the afternoon both sides fly, and the left plane is the one sunk.
        sink(dynamic_cast<Plane*>(&unit(0)) != nullptr ? 0 : 1);
        frames(35);
    }
    bool playing(int index) {
        return dx()->sound->directSound->isPlaying(form().sounds[index]->buffer);
    }
};

TEST_F(MatchPhaseTest, OneWarDayIsMorningNoonAfternoonEachEndingThirtyFiveFramesAfterACrash) {
    startMatch(1, 3);
    struct Expected {
        const char* message;
        bool leftFlies;
        bool rightFlies;
        int sinking;
    };
    // The side that sinks must be the one flying a plane. In the afternoon either would do, and
    // the right plane is chosen.
    const Expected day[] = {
        {"morning of day 1", true, false, 0},
        {"noon of day 1", false, true, 1},
        {"afternoon of day 1", true, true, 1},
    };
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(day[p].message);
        ASSERT_EQ(match().phase, p);
        EXPECT_EQ(form().messenger->text, day[p].message);
        EXPECT_EQ(dynamic_cast<Plane*>(&unit(0)) != nullptr, day[p].leftFlies);
        EXPECT_EQ(dynamic_cast<Cannon*>(&unit(0)) != nullptr, !day[p].leftFlies);
        EXPECT_EQ(dynamic_cast<Plane*>(&unit(1)) != nullptr, day[p].rightFlies);
        EXPECT_EQ(dynamic_cast<Cannon*>(&unit(1)) != nullptr, !day[p].rightFlies);

        sink(day[p].sinking);
        // The crash sets the countdown to 35. The phase still holds after 34 more frames and
        // changes on the 35th.
        EXPECT_EQ(match().endCountdown, 35);
        frames(34);
        EXPECT_EQ(match().phase, p);
        EXPECT_TRUE(linked(&match()));
        frame();
    }
    // The change after the last afternoon finds no day left and ends the match.
    EXPECT_FALSE(linked(&match()));
    ASSERT_NE(form().endScreen, nullptr);
    EXPECT_TRUE(linked(form().endScreen.get()));
    // The left side earns 3 for each right plane sunk at noon and in the afternoon, and the right
    // side earns 3 for the left plane sunk in the morning.
    EXPECT_EQ(form().endScreen->leftPoints, 3 + 3);
    EXPECT_EQ(form().endScreen->rightPoints, 3);
}

TEST_F(MatchPhaseTest, LastTreeEndsThePhaseAfterFiftyFramesACrashAfterwardsAfterThirtyFive) {
    startMatch(5, 1);
    player(1).palms[0]->destroyed = true;
    frame();
    // The countdown starts at 50 in the frame that sees the last tree down.
    EXPECT_EQ(match().endCountdown, 50);
    frames(49);  // the palm check repeats every frame without restarting the countdown
    EXPECT_EQ(match().phase, 0);
    frame();
    ASSERT_EQ(match().phase, 1);

    // Noon: the left side defends. Its last tree falls, then the plane crashes 10 frames later.
    player(0).palms[0]->destroyed = true;
    // Ten frames after the tree falls, 40 frames would remain. The crash then sets the countdown
    // to 35 instead.
    frame();
    EXPECT_EQ(match().endCountdown, 50);
    frames(9);
    sink(1);
    EXPECT_EQ(match().endCountdown, 35);
    frames(34);
    EXPECT_EQ(match().phase, 1);
    frame();
    EXPECT_EQ(match().phase, 2);
}

TEST_F(MatchPhaseTest, TreesFelledInTheMorningStayDownUntilTheNextMorning) {
    startMatch(2, 3);
    // Keeping the pointer shows that the same palm object, still felled, carries through noon and
    // the afternoon.
    Palm* felled = player(1).palms[0].get();
    felled->destroyed = true;
    finishPhase();
    for (int p = 1; p <= 2; ++p) {
        ASSERT_EQ(match().phase, p);
        EXPECT_EQ(player(1).palms[0].get(), felled);
        EXPECT_TRUE(felled->destroyed);
        EXPECT_GT(felled->fallFrame, 0);
        finishPhase();
    }
    ASSERT_EQ(match().day, 2);
    ASSERT_EQ(match().phase, 0);
    EXPECT_EQ(form().messenger->text, "morning of day 2");
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 3; ++i) {
            // The next morning brings every tree of both sides back up, with its fall frame reset
            // to 0.
            EXPECT_FALSE(player(side).palms[i]->destroyed) << side << " " << i;
            EXPECT_EQ(player(side).palms[i]->fallFrame, 0);
        }
    }
}

TEST_F(MatchPhaseTest, EscapeEndsTheMatchWithThePointsSoFar) {
    startMatch();
    sink(0);
    // Sinking the left plane has already given the right side 3 points, which the end screen must
    // carry.
    ASSERT_EQ(player(1).points, 3);
    keys().queue({{DIK_ESCAPE}, {}});
    dx()->input->poll();
    frame();

    EXPECT_FALSE(linked(&match()));
    EXPECT_FALSE(linked(form().messenger.get()));
    ASSERT_NE(form().endScreen, nullptr);
    EXPECT_TRUE(linked(form().endScreen.get()));
    EXPECT_EQ(form().endScreen->leftPoints, 0);
    EXPECT_EQ(form().endScreen->rightPoints, 3);
    // Sound 16 is playing on the end screen while sound 0 is silent.
    EXPECT_TRUE(playing(16));
    EXPECT_FALSE(playing(0));
}

TEST_F(MatchPhaseTest, CameraFollowsTheMidpointWithinTheSeaAndLeftLimits) {
    startMatch();
    Vehicle& plane = unit(0);
    const Vehicle& cannon = unit(1);
    plane.heading = 0;

    plane.posX = 900;
    plane.posY = -1000;
    frame();
    // The camera centres on the midpoint of the two units, offset by 320 and 240.
    EXPECT_EQ(dx()->scrollX, static_cast<int32_t>((plane.posX + cannon.posX) * 0.5 - 320));
    EXPECT_EQ(dx()->scrollY, static_cast<int32_t>((plane.posY + cannon.posY) * 0.5 - 240));

    plane.posX = -20000;
    frame();
    // A plane at x -20000 would put the view far to the left, so scrollX is clamped at -6400.
    EXPECT_EQ(dx()->scrollX, -6400);

    plane.posY = 360;  // the midpoint view would look below the sea line
    frame();
    // With the plane at y 360 the midpoint view would reach below the sea line, so scrollY is held
    // at 0.
    EXPECT_EQ(dx()->scrollY, 0);
}

}  // namespace

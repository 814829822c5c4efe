#include <gtest/gtest.h>

#include <cstdint>

#include "game/Palm.h"
#include "game/Plane.h"
#include "tests/game/MatchFixture.h"

namespace {

// The computer marks its presses with 0xFF, the keyboard with 0x80; after a frame the poll
// has moved the frame's key state into previousKeys, so both can be told apart there.
constexpr uint8_t kComputerPress = 0xFF;

class ComputerControlTest : public MatchFixture {
protected:
    void setComputer(bool left, bool right) {
        player(0).computer = left;
        player(1).computer = right;
    }
    // What the computer pressed during the frame just run.
    bool pressed(uint8_t code) { return dx()->input->previousKeys[code] == kComputerPress; }

    // Keeps the morning going however the computers play: the plane cannot be shot down and
    // the trees stand again, so no deciding event ends the phase under the test.
    void keepMorningAlive() {
        unit(0).health = 100;
        for (int i = 0; i < player(1).palmCount(); ++i) {
            player(1).palms[i]->destroyed = false;
        }
    }
};

TEST_F(ComputerControlTest, CannonAnswersTheComputerPlanesFireInTheSameFrame) {
    startMatch();
    setComputer(true, true);
    int planeFrames = 0;
    int answered = 0;
    int quietFrames = 0;
    int firedUnasked = 0;
    for (int i = 0; i < 1500 && match().phase == 0; ++i) {
        keepMorningAlive();
        frame();
        const bool cannonFired = pressed(DIK_RSHIFT);
        if (pressed(DIK_LSHIFT)) {
            ++planeFrames;
            answered += cannonFired ? 1 : 0;
        } else {
            ++quietFrames;
            firedUnasked += cannonFired ? 1 : 0;
        }
    }
    ASSERT_EQ(match().phase, 0);
    // One in three against one in twenty: only a cannon that sees the press made earlier in
    // the same frame shows the higher rate in exactly the frames the plane fired.
    ASSERT_GE(planeFrames, 60);
    ASSERT_GE(quietFrames, 600);
    EXPECT_GT(answered * 5, planeFrames) << answered << " of " << planeFrames;
    EXPECT_LT(firedUnasked * 10, quietFrames) << firedUnasked << " of " << quietFrames;
}

TEST_F(ComputerControlTest, FireKeyAHumanHoldsGivesTheComputerNoFreshPress) {
    startMatch();
    setComputer(true, false);
    Vehicle& plane = unit(0);
    // Energy after a frame: +1 up to 100, less 20 for a bomb. Counts the frames with a bomb.
    auto run = [&](int frameCount, int& computerPresses) {
        int bombs = 0;
        for (int i = 0; i < frameCount; ++i) {
            keepMorningAlive();
            const int regained = std::min(plane.energy + 1, 100);
            frame();
            computerPresses += pressed(DIK_LSHIFT) ? 1 : 0;
            bombs += plane.energy != regained ? 1 : 0;
        }
        return bombs;
    };

    hold({DIK_LSHIFT});
    int presses = 0;
    EXPECT_EQ(run(1, presses), 1);  // the human's own press
    presses = 0;
    EXPECT_EQ(run(300, presses), 0);
    EXPECT_GT(presses, 10);  // the computer did press, in vain

    releaseKeys();
    presses = 0;
    EXPECT_GT(run(300, presses), 5);
}

TEST_F(ComputerControlTest, CourseTowardsTheSeaEndsTheChaseAndAimsHigh) {
    startMatch();
    setComputer(true, false);
    auto& plane = dynamic_cast<Plane&>(unit(0));
    const Vehicle& cannon = unit(1);  // the opponent, far to the right at (1320, 340)
    struct Case {
        double posY;
        int32_t heading;
        double speed;
        bool chasing;
        bool avoids;
    };
    const Case cases[] = {
        {300, 128, 10, true, true},    // straight down: 400 in 10 frames
        {300, 128, 10, false, true},   // roaming too
        {271, 128, 10, true, true},    // just crosses the line
        {270, 128, 10, true, false},   // dirY[128] is a hair below 1: stays above 370
        {300, 128, 6, true, false},    // slow enough: 360
        {300, 96, 10, true, true},     // diagonal: 370.7
        {300, 96, 10, false, true},    //
        {365, 0, 10, true, false},     // climbing right above the water
        {360, 64, 10, false, false},   // level
        {-200, 128, 10, true, false},  // high up, diving
    };
    constexpr int32_t kRoamX = 777;
    constexpr int32_t kRoamY = -5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.posY << " heading " << c.heading << " speed "
                                        << c.speed << (c.chasing ? " chasing" : " roaming"));
        // The aim point drawn anew each time must always land in the band above the island.
        for (int draw = 0; draw < (c.avoids ? 40 : 1); ++draw) {
            plane.posX = 500;
            plane.posY = c.posY;
            plane.heading = c.heading;
            plane.speed = c.speed;
            plane.chasing = c.chasing;
            plane.aimTimer = 50;  // no change of spell in this frame
            plane.aimX = kRoamX;
            plane.aimY = kRoamY;
            plane.think();
            const int32_t keptX = c.chasing ? static_cast<int32_t>(cannon.posX) : kRoamX;
            EXPECT_EQ(plane.aimX, keptX);
            if (c.avoids) {
                EXPECT_FALSE(plane.chasing);
                EXPECT_GE(plane.aimY, -379);
                EXPECT_LE(plane.aimY, 120);
            } else {
                EXPECT_EQ(plane.chasing, c.chasing);
                EXPECT_EQ(plane.aimY, c.chasing ? static_cast<int32_t>(cannon.posY) : kRoamY);
            }
        }
    }
}

TEST_F(ComputerControlTest, DivingComputerPlanePullsOutAboveTheSea) {
    startMatch();
    setComputer(true, false);
    Vehicle& plane = unit(0);
    frame();
    plane.posX = 400;
    plane.posY = 250;
    plane.heading = 128;
    plane.speed = 10;
    // Chasing the cannon on its island keeps drawing the plane down towards the water; it
    // must pull out every time.
    for (int i = 0; i < 300; ++i) {
        frame();
        ASSERT_EQ(plane.state, Vehicle::State::Flying) << "frame " << i;
        ASSERT_LE(plane.posY, 370) << "frame " << i;
    }
}

TEST_F(ComputerControlTest, CannonFallsSilentOnceThePlaneHasSunk) {
    startMatch();
    setComputer(false, true);
    Vehicle& cannon = unit(1);
    const uint8_t sideOneKeys[] = {DIK_NUMPAD4, DIK_NUMPAD6, DIK_NUMPAD8, DIK_RSHIFT};
    auto anyPressed = [&] {
        for (uint8_t code : sideOneKeys) {
            if (pressed(code)) {
                return true;
            }
        }
        return false;
    };
    int activeFrames = 0;
    for (int i = 0; i < 8; ++i) {
        frame();
        activeFrames += anyPressed() ? 1 : 0;
    }
    EXPECT_GE(activeFrames, 2);  // power goes up every fourth frame

    Vehicle& plane = unit(0);
    plane.posY = 369.5;
    plane.heading = 128;
    frame();
    ASSERT_EQ(plane.state, Vehicle::State::Sunk);
    const int32_t heading = cannon.heading;
    const double power = cannon.speed;
    for (int i = 0; i < 30; ++i) {
        frame();
        EXPECT_FALSE(anyPressed()) << "frame " << i;
    }
    EXPECT_EQ(cannon.heading, heading);
    EXPECT_EQ(cannon.speed, power);
    EXPECT_EQ(count(*match().cannonballs), 0);
}

TEST_F(ComputerControlTest, PlaneClimbsAndRoamsOnceTheOpponentHasSunk) {
    startMatch();
    match().startPhase(2);  // the afternoon: a plane each
    setComputer(true, false);
    Vehicle& opponent = unit(1);
    opponent.posY = 369.5;
    opponent.heading = 128;
    frame();
    ASSERT_EQ(opponent.state, Vehicle::State::Sunk);

    Vehicle& plane = unit(0);
    plane.posX = opponent.posX;  // right above the wreck, diving at it
    plane.posY = 200;
    plane.heading = 128;
    plane.speed = 10;
    for (int i = 0; i < 34; ++i) {
        frame();
        SCOPED_TRACE(testing::Message() << "frame " << i);
        ASSERT_EQ(plane.state, Vehicle::State::Flying);
        EXPECT_FALSE(plane.chasing);
        EXPECT_GE(plane.aimY, -379);
        EXPECT_LE(plane.aimY, 120);
    }
    EXPECT_EQ(match().phase, 2);
    EXPECT_LT(plane.posY, 180);
}

}  // namespace

#include <gtest/gtest.h>

#include "game/Cannonball.h"
#include "game/Explosion.h"
#include "game/Palm.h"
#include "game/Plane.h"
#include "tests/game/MatchFixture.h"

namespace {

class MatchScoringTest : public MatchFixture {
protected:
    // A still cannonball of the cannon's side right on the unit of `side`: it meets the unit
    // in the next frame.
    void shootAt(int side) {
        Vehicle& target = unit(side);
        match().cannonballs->add(
            new Cannonball(dx(), match(), 1 - side, target.x, target.y, 0, 0, Cannonball::Ball));
    }
};

TEST_F(MatchScoringTest, BombOnStandingTreeGivesThreeToTheBomber) {
    startMatch(5, 1);
    Palm& palm = *player(1).palms[0];
    Vehicle& plane = unit(0);
    plane.posX = palm.x;
    plane.posY = palm.y - 100;
    plane.heading = 0;  // climbing slowly: the bomb rises a little and falls back
    frame();
    hold({DIK_LSHIFT});
    frame();
    releaseKeys();
    ASSERT_EQ(count(*match().bombs), 1);

    EXPECT_GT(runUntil([&] { return palm.destroyed; }, 60), 0);
    EXPECT_EQ(player(0).points, 3);
    EXPECT_EQ(player(1).points, 0);
    EXPECT_EQ(count(*match().bombs), 0);
    Explosion* blast = last<Explosion>(*match().explosions);
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->particleCount, 200);
}

TEST_F(MatchScoringTest, FiveHitsAndTheSeaGiveTheOpponentEightAndAFallingPlaneNoMore) {
    startMatch();
    Vehicle& plane = unit(0);
    plane.posX = 320;
    plane.posY = 100;
    frame();
    for (int hit = 1; hit <= 5; ++hit) {
        shootAt(0);
        frame();
        EXPECT_EQ(plane.health, 100 - 20 * hit);
        EXPECT_EQ(player(1).points, hit);
    }
    EXPECT_EQ(plane.state, Vehicle::State::Falling);
    // The shot-down burst goes to the root list, over the match and the messages.
    auto* burst = dynamic_cast<Explosion*>(dx()->children.tail);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->particleCount, 250);

    shootAt(0);
    frame();
    EXPECT_EQ(player(1).points, 5) << "a hit on a falling plane scores nothing";
    EXPECT_EQ(plane.health, 0);

    EXPECT_GT(runUntil([&] { return plane.state == Vehicle::State::Sunk; }, 100), 0);
    EXPECT_EQ(player(1).points, 8);
    EXPECT_EQ(player(0).points, 0);
}

TEST_F(MatchScoringTest, PlaneFlownIntoTheSeaGivesTheOpponentThree) {
    startMatch();
    Vehicle& plane = unit(0);
    plane.heading = 128;
    hold({DIK_W});  // full speed, straight down
    EXPECT_GT(runUntil([&] { return plane.state == Vehicle::State::Sunk; }, 200), 0);
    releaseKeys();
    EXPECT_EQ(player(1).points, 3);
    EXPECT_EQ(player(0).points, 0);
    EXPECT_EQ(match().endCountdown, 35);
    EXPECT_EQ(count(*match().splashes), 1);
}

}  // namespace

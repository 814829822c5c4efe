#include <gtest/gtest.h>

#include "engine/graphics/SurfaceChain.h"
#include "game/Angles.h"
#include "game/Cannon.h"
#include "game/Cannonball.h"
#include "game/Explosion.h"
#include "tests/game/MatchFixture.h"

namespace {

// The morning's cannon belongs to the right side.
class CannonControlTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        startMatch();
        unit(0).posY = -200;  // the plane keeps out of the way
    }
    Vehicle& cannon() { return unit(1); }
};

TEST_F(CannonControlTest, BarrelStaysInTheUpperHalfAndPicksItsImage) {
    struct Case {
        int32_t from;
        uint8_t key;
        int32_t to;
        int32_t image;
    };
    const Case cases[] = {
        {64, DIK_NUMPAD6, 64, 32},  // right horizontal is the limit
        {192, DIK_LEFT, 192, 0},    // left horizontal likewise
        {252, DIK_RIGHT, 0, 16},    // through straight up
        {0, DIK_NUMPAD4, 252, 15}, {32, DIK_NUMPAD6, 36, 25},
    };
    for (const Case& c : cases) {
        cannon().heading = c.from;
        hold({c.key});
        frame();
        EXPECT_EQ(cannon().heading, c.to) << "from " << c.from;
        EXPECT_EQ(cannon().surface, form().cannonImages->getSurf(c.image)) << "from " << c.from;
    }
}

TEST_F(CannonControlTest, PowerStartsAtTenAndClimbsToTwenty) {
    EXPECT_EQ(cannon().speed, 1.0);
    frame();
    EXPECT_EQ(cannon().speed, 10.0);
    hold({DIK_UP});
    frames(9);
    EXPECT_EQ(cannon().speed, 19.0);
    frames(3);
    EXPECT_EQ(cannon().speed, 20.0);
    hold({DIK_NUMPAD2});
    frame();
    EXPECT_EQ(cannon().speed, 19.0);
}

TEST_F(CannonControlTest, FiringNeedsTenEnergyAndLeavesFromTheMuzzleWithAFlash) {
    frame();
    cannon().energy = 8;  // 9 when the fire key is looked at
    hold({DIK_RSHIFT});
    frame();
    EXPECT_EQ(count(*match().cannonballs), 0);

    releaseKeys();
    cannon().energy = 9;
    hold({DIK_RSHIFT});
    frame();
    EXPECT_EQ(cannon().energy, 0);
    ASSERT_EQ(count(*match().cannonballs), 1);
    auto* ball = last<Cannonball>(*match().cannonballs);
    ASSERT_NE(ball, nullptr);
    // 35 px up the barrel from a pivot 10 px below the cannon's position.
    EXPECT_EQ(ball->posX, 1320);
    EXPECT_EQ(ball->posY, 315);
    EXPECT_EQ(ball->kind, 0);
    EXPECT_NEAR(ball->vy, -10.0, 1e-6);
    auto* flash = last<Explosion>(*match().explosions);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->particleCount, 25);
    EXPECT_FALSE(flash->gravity);
}

}  // namespace

/*
 * Checks how bombs and cannonballs move and what they hit inside a started match. The fixture
 * starts the match with the plane moved off, and `dropBomb` puts a bomb straight into the match's
 * bomb list. Each test then steps frames and looks at positions, images, felled trees, points and
 * what is left in the projectile lists.
 */
#include <gtest/gtest.h>

#include "engine/graphics/SurfaceChain.h"
#include "game/Bomb.h"
#include "game/Cannonball.h"
#include "game/Explosion.h"
#include "game/Palm.h"
#include "tests/game/MatchFixture.h"

namespace {

class ProjectileTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        startMatch(5, 2);
        unit(0).posY = -200;  // the plane keeps out of the way
    }
    // Hands back the bomb so a test can follow its position and image from frame to frame.
    Bomb* dropBomb(int x, int y, int direction, int speed) {
        auto* bomb = new Bomb(dx(), match(), 0, x, y, direction, speed);
        match().bombs->add(bomb);
        return bomb;
    }
};

TEST_F(ProjectileTest, BombKeepsItsSidewaysSpeedFallsFasterAndTurnsItsImage) {
    Bomb* bomb = dropBomb(100, -300, 64, 10);
    double lastX = bomb->posX;
    double lastY = bomb->posY;
    // Sideways the bomb moves a steady 10 px a frame, while its fall grows by 0.25 px each frame:
    // frame 1 falls 0.25, frame 40 falls 10.
    for (int i = 1; i <= 40; ++i) {
        frame();
        EXPECT_NEAR(bomb->posX - lastX, 10.0, 1e-9);
        EXPECT_NEAR(bomb->posY - lastY, 0.25 * i, 1e-9);
        lastX = bomb->posX;
        lastY = bomb->posY;
        if (i == 1) {
            EXPECT_EQ(bomb->surface, form().bombImages->getSurf(8));  // flying right
        }
    }
    // Falling as fast as it flies sideways: direction 96, image 12.
    EXPECT_EQ(bomb->surface, form().bombImages->getSurf(12));
}

TEST_F(ProjectileTest, BombTouchingTwoTreesFellsOnlyTheLowerIndex) {
    Palm& first = *player(1).palms[0];
    Palm& second = *player(1).palms[1];
    // Both trees stand on one spot, so a single bomb touches both.
    second.x = first.x;
    second.y = first.y;

    dropBomb(first.x, first.y, 0, 0);
    frame();
    EXPECT_TRUE(first.destroyed);
    EXPECT_FALSE(second.destroyed);
    // Each felled tree gives the bomb's side 3 points, so two trees make 6.
    EXPECT_EQ(player(0).points, 3);

    // A felled tree no longer counts: the next bomb takes the other one.
    dropBomb(first.x, first.y, 0, 0);
    frame();
    EXPECT_TRUE(second.destroyed);
    EXPECT_EQ(player(0).points, 6);
    EXPECT_EQ(count(*match().bombs), 0);
}

TEST_F(ProjectileTest, CannonballTouchingABombDestroysItAndFliesOn) {
    // The ball and the bomb start on one spot with no speed, so they touch on the first frame.
    auto* ball = new Cannonball(dx(), match(), 1, 600, 100, 0, 0, Cannonball::Ball);
    match().cannonballs->add(ball);
    dropBomb(600, 100, 0, 0);
    frame();
    EXPECT_EQ(count(*match().bombs), 0);
    ASSERT_EQ(count(*match().cannonballs), 1);
    auto* blast = last<Explosion>(*match().explosions);
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->particleCount, 50);
    // A further frame shows the hit does not end the ball later.
    frame();
    EXPECT_EQ(count(*match().cannonballs), 1);
}

TEST_F(ProjectileTest, BulletEndsWhenItLeavesTheScreenACannonballDoesNot) {
    frame();
    const int x = dx()->scrollX + 600;
    const int y = dx()->scrollY + 100;
    auto* bullet = new Cannonball(dx(), match(), 1, x, y, 64, 20, Cannonball::Bullet);
    match().cannonballs->add(bullet);
    match().cannonballs->add(new Cannonball(dx(), match(), 1, x, y, 64, 20, Cannonball::Ball));
    frame();
    EXPECT_EQ(count(*match().cannonballs), 2);
    const int framesToGo = runUntil([&] { return count(*match().cannonballs) == 1; }, 10);
    EXPECT_GT(framesToGo, 0);
    EXPECT_LE(framesToGo, 3);  // 20 px a frame from 40 px inside the right edge
    // The ball that stays is not the bullet.
    EXPECT_NE(match().cannonballs->children.head, bullet);
}

}  // namespace

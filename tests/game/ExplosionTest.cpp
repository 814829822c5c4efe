/*
 * Checks how an explosion lays out its particles, caps the count it is asked for and bounces
 * particles off the sea. Each explosion runs in a list of its own, and the list's update moves it
 * one frame at a time until it ends and leaves the list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/core/Random.h"
#include "game/Explosion.h"
#include "tests/game/MatchFixture.h"

namespace {

// Explosions only need the loaded images; they run in a list of their own here.
class ExplosionTest : public MatchFixture {
protected:
    Explosion* add(KorListOwner& list, int count, int speedLimit, int direction, int spread,
                   bool gravity) {
        // Every explosion starts at (300, 200). The list it joins is what updates it, so tests
        // read its particles through the returned pointer.
        auto* e = new Explosion(dx(), 300, 200, count, speedLimit, direction, spread, gravity);
        list.add(e);
        return e;
    }
};

TEST_F(ExplosionTest, SpeedLimitOneLivesOneFrameAndEmptyOnesEndAtOnce) {
    KorListOwner list(dx());
    // With a speed limit of 1 every particle lives exactly one frame and moves at speed exactly 1,
    // whatever direction it was given.
    Explosion* slow = add(list, 40, 1, 0, 256, true);
    for (int i = 0; i < slow->particleCount; ++i) {
        const Explosion::Particle& p = slow->particles[i];
        EXPECT_EQ(p.life, 1);
        EXPECT_NEAR(std::hypot(p.vx, p.vy), 1.0, 1e-6);
    }
    list.update();
    EXPECT_EQ(count(list), 1);  // drawn once
    // The second update removes it, because its particles' single frame has passed.
    list.update();
    EXPECT_EQ(count(list), 0);

    // An explosion with no particles is gone after its first update, without being drawn.
    add(list, 0, 1280, 0, 256, true);
    list.update();
    EXPECT_EQ(count(list), 0);
}

TEST_F(ExplosionTest, CountIsCutToTheFixedArray) {
    KorListOwner list(dx());
    // A count of 1000 is cut to the 250 the array holds, and a negative count becomes 0.
    EXPECT_EQ(add(list, 1000, 512, 0, 256, true)->particleCount, 250);
    EXPECT_EQ(add(list, -5, 512, 0, 256, true)->particleCount, 0);
}

TEST_F(ExplosionTest, EachParticleDrawsItsOffsetThenItsSpeed) {
    KorListOwner list(dx());
    // Seeding the game's generator and a separate Random with the same value replays the same
    // draws. Each particle takes two draws: the first for its offset, the second for its life.
    gameRandom().seed(7);
    Explosion* e = add(list, 5, 1000, 0, 256, false);
    Random same(7);
    for (int i = 0; i < 5; ++i) {
        same.next();  // the offset
        // With a speed limit of 1000 the life is the draw % 999 + 1, so it always falls between 1
        // and 999.
        EXPECT_EQ(e->particles[i].life, same.next() % 999 + 1) << i;
    }
}

TEST_F(ExplosionTest, ParticlesAtOrBelowTheSeaBounceUpAtHalfSpeedRoundedTowardZero) {
    struct Case {
        double posY;
        double vy;
        bool gravity;
        double vyAfter;
    };
    // Halving truncates toward zero. 117 becomes -58.5 and then -58, 3 becomes -1, and -7 becomes
    // -3, still rising.
    const Case cases[] = {
        {369.9, 101, true, -58},  // crosses the line; gravity first makes it 117
        {370.0, 3, false, -1},
        {380.0, -7, false, -3},  // still below while rising: halved again
        {300.0, -7, false, -7},  // above the sea nothing changes
    };
    for (const Case& c : cases) {
        KorListOwner list(dx());
        Explosion* e = add(list, 1, 512, 0, 256, c.gravity);
        Explosion::Particle& p = e->particles[0];
        p.posX = 300;
        p.posY = c.posY;
        p.vx = 0;
        p.vy = c.vy;
        // A life of 500 keeps the particle alive through the one update.
        p.life = 500;
        list.update();
        EXPECT_EQ(p.vy, c.vyAfter) << "from " << c.posY << ", " << c.vy;
    }
}

}  // namespace

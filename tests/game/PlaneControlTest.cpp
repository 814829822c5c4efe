#include <gtest/gtest.h>

#include <vector>

#include "engine/media/Sound.h"
#include "game/Plane.h"
#include "tests/game/MatchFixture.h"

namespace {

class PlaneControlTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        startMatch();
        // High above the sea, so nothing but the keys decides what happens.
        unit(0).posY = -200;
    }
    Vehicle& plane() { return unit(0); }
    int32_t engineHz() { return form().sideSound(SoundSlot::Engine, 0)->getFrequency(); }
};

TEST_F(PlaneControlTest, TurnsInStepsOfEightWrappingAndBothKeysCancel) {
    struct Case {
        int32_t from;
        std::initializer_list<uint8_t> keys;
        int32_t to;
    };
    const Case cases[] = {
        {252, {DIK_D}, 4},
        {4, {DIK_A}, 252},
        {100, {DIK_A, DIK_D}, 100},
        {0, {DIK_NUMPAD4, DIK_LEFT}, 0},  // the other side's keys do not steer this plane
    };
    for (const Case& c : cases) {
        plane().heading = c.from;
        hold(c.keys);
        frame();
        EXPECT_EQ(plane().heading, c.to) << "from " << c.from;
    }
}

TEST_F(PlaneControlTest, SpeedStaysWithinOneToTenWhileTheEngineFollowsTheUnlimitedStep) {
    EXPECT_EQ(engineHz(), 8704);  // speed 1 at the start
    struct Step {
        double speed;
        int32_t hz;
    };
    // Up from 1: the pitch of the step past 10 is heard before the limit.
    const std::vector<Step> up = {{3, 9728},  {5, 10752},  {7, 11776},
                                  {9, 12800}, {10, 13824}, {10, 14336}};
    hold({DIK_W});
    for (const Step& s : up) {
        frame();
        EXPECT_EQ(plane().speed, s.speed);
        EXPECT_EQ(engineHz(), s.hz);
    }
    const std::vector<Step> down = {{8, 12288}, {6, 11264}, {4, 10240},
                                    {2, 9216},  {1, 8192},  {1, 7680}};
    hold({DIK_X});
    for (const Step& s : down) {
        frame();
        EXPECT_EQ(plane().speed, s.speed);
        EXPECT_EQ(engineHz(), s.hz);
    }
    // Between presses the pitch is left alone.
    releaseKeys();
    frame();
    EXPECT_EQ(engineHz(), 7680);
}

TEST_F(PlaneControlTest, BombsNeedTwentyEnergyAndAFreshPress) {
    plane().energy = 18;  // 19 when the fire key is looked at
    hold({DIK_LSHIFT});
    frame();
    EXPECT_EQ(count(*match().bombs), 0);
    EXPECT_EQ(plane().energy, 19);
    frame();  // 20 now, but the key is still the same press
    EXPECT_EQ(count(*match().bombs), 0);
    EXPECT_EQ(plane().energy, 20);

    // Tapping every other frame from an empty reserve drops a bomb every 20 frames.
    releaseKeys();
    plane().energy = 19;
    std::vector<int> drops;
    for (int i = 0; i < 60; ++i) {
        if (i % 2 == 0) {
            hold({DIK_LSHIFT});
        } else {
            releaseKeys();
        }
        const int32_t before = plane().energy;
        frame();
        if (plane().energy < before) {
            drops.push_back(i);
            EXPECT_EQ(plane().energy, before + 1 - 20);
        }
    }
    EXPECT_EQ(drops, (std::vector<int>{0, 20, 40}));
}

}  // namespace

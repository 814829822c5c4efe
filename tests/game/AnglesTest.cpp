#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/core/Random.h"
#include "game/Angles.h"
#include "tests/game/DirectionReference.h"

namespace {

struct DirectionCase {
    double dx;
    double dy;
    int32_t expected;
};

TEST(AnglesTest, DirectionOfEveryWorkedExample) {
    const DirectionCase cases[] = {
        {1, 0, 64},    {-1, 0, 192},   {1, -1, 31},       {1, 1, 96},   {-1, 1, 160},
        {-1, -1, 225}, {0.5, -3, 0},   {0.5, 3, 128},     {0.9, -5, 0}, {0.9, 0, 128},
        {0, 0, 128},   {-0.99, -1, 0}, {100, -0.001, 63},  // truncated, not rounded
    };
    for (const auto& c : cases) {
        EXPECT_EQ(direction(c.dx, c.dy), c.expected) << "(" << c.dx << ", " << c.dy << ")";
    }
}

TEST(AnglesTest, TablesUseTheGamesOwnQuarterTurn) {
    struct TableCase {
        int index;
        double x;
        double y;
    };
    const TableCase cases[] = {
        {0, 0.000296326791, -0.999999956095},
        {64, 1.0, -0.0},
        {128, 0.000296326791, 0.999999956095},
        {192, -0.999999824381, 0.000592653555},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(dirX[c.index], c.x, 1e-11) << c.index;
        EXPECT_NEAR(dirY[c.index], c.y, 1e-11) << c.index;
    }
    // Not pi/2: the vertical entries are off zero in the fourth decimal.
    EXPECT_GT(dirX[0], 0.00029);
    // The tables and direction() agree on the four main directions.
    for (int d : {64, 128, 192}) {
        EXPECT_EQ(direction(100 * dirX[d], 100 * dirY[d]), d) << d;
    }
}

TEST(AnglesTest, TablesHoldTheDigitsTheMathLibraryGave) {
    // Every entry within an ulp or so of cos/sin (the written digits are the exact ones the
    // library produced here; another library may round its last bit differently).
    for (int j = 0; j < 256; ++j) {
        const double a = 1.5705 - j * 6.282 * (1.0 / 256.0);
        EXPECT_NEAR(dirX[j], std::cos(a), 4e-16) << j;
        EXPECT_NEAR(dirY[j], -std::sin(a), 4e-16) << j;
    }
}

TEST(AnglesTest, DirectionStepsWhereTheAtanFormulaStepped) {
    // The search over every double ratio finds one step per direction value, each one lower
    // than the last: the formula is monotone, so the step tables describe it completely.
    for (bool leftward : {false, true}) {
        const auto steps = reference::findSteps(leftward);
        ASSERT_EQ(steps.size(), 129U) << leftward;
        for (size_t i = 1; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].value, steps[0].value - static_cast<int32_t>(i)) << i;
        }
        // At each step, and a thousand doubles either side of it, the new direction() gives
        // what the formula gives (a library whose atan is off by an ulp near a step would be
        // caught here; far from the steps an ulp cannot move the result).
        const double dx = leftward ? -1.0 : 1.0;
        for (size_t i = 1; i < steps.size(); ++i) {
            const int64_t key = reference::orderKey(steps[i].from);
            for (int64_t k = key - 1000; k <= key + 1000; ++k) {
                const double ratio = reference::fromOrderKey(k);
                ASSERT_EQ(direction(dx, -ratio * dx), reference::direction(dx, -ratio * dx))
                    << "ratio " << ratio;
            }
        }
    }
}

TEST(AnglesTest, DirectionEqualsTheAtanFormulaOverTheBattlefield) {
    // Every whole-pixel vector across twice the screen, and quarter pixels near the centre.
    for (int dy = -960; dy <= 960; ++dy) {
        for (int dx = -1280; dx <= 1280; ++dx) {
            ASSERT_EQ(direction(dx, dy), reference::direction(dx, dy)) << dx << ", " << dy;
        }
    }
    for (int dy = -400; dy <= 400; ++dy) {
        for (int dx = -400; dx <= 400; ++dx) {
            ASSERT_EQ(direction(dx * 0.25, dy * 0.25), reference::direction(dx * 0.25, dy * 0.25))
                << dx * 0.25 << ", " << dy * 0.25;
        }
    }
    // And random doubles over many magnitudes.
    std::mt19937_64 bits(2024);
    std::uniform_real_distribution<double> exponent(-30.0, 30.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 1000000; ++i) {
        const double dx = unit(bits) * std::exp2(exponent(bits));
        const double dy = unit(bits) * std::exp2(exponent(bits));
        ASSERT_EQ(direction(dx, dy), reference::direction(dx, dy)) << dx << ", " << dy;
    }
}

TEST(AnglesTest, GeneratorGivesTheCLibrarysSequence) {
    // Our generator copies glibc's rand(); on glibc the two must agree value for value.
#ifdef __GLIBC__
    for (uint32_t seed :
         {0U, 1U, 2U, 7U, 12345U, 1700000000U, 0x7fffffffU, 0x80000000U, 0xffffffffU}) {
        std::srand(seed);
        Random ours(seed);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(ours.next(), std::rand()) << "seed " << seed << ", value " << i;
        }
    }
#endif
    // Known first values of seed 1 (the C library's default), on any C library.
    Random one;
    EXPECT_EQ(one.next(), 1804289383);
    EXPECT_EQ(one.next(), 846930886);
    EXPECT_EQ(one.next(), 1681692777);
    // Seed 0 is seed 1.
    Random zero(0);
    EXPECT_EQ(zero.next(), 1804289383);
}

TEST(AnglesTest, GeneratorStateRestoredGivesTheSameContinuation) {
    Random generator(99);
    for (int i = 0; i < 45; ++i) {  // past a wrap of both indices
        generator.next();
    }
    const Random::State saved = generator.state();
    std::vector<int32_t> first;
    for (int i = 0; i < 100; ++i) {
        first.push_back(generator.next());
    }
    EXPECT_NE(generator.state(), saved);
    Random other(5);
    other.restore(saved);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(other.next(), first[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(other.state(), generator.state());
}

TEST(AnglesTest, RandomStaysInRangeAndNeverDividesByZero) {
    gameRandom().seed(12345);
    EXPECT_EQ(random(0), 0);
    int low = 0;
    int high = 0;
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(random(1), 0);
        const int spread = random(64) - 32;
        ASSERT_GE(spread, -32);
        ASSERT_LE(spread, 31);
        low += spread == -32;
        high += spread == 31;
    }
    // Both ends are reachable.
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
}

TEST(AnglesTest, RandomFollowsTheGameGeneratorsSequence) {
    // Fireworks and explosions rely on drawing from the one seeded generator in order.
    Random same(7);
    const int a = same.next() % 640;
    const int b = same.next() % 1280;
    gameRandom().seed(7);
    EXPECT_EQ(random(640), a);
    EXPECT_EQ(random(1280), b);
}

}  // namespace

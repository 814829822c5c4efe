#include <gtest/gtest.h>

#include <cstdlib>

#include "game/Angles.h"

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
    fillDirectionTables();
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

TEST(AnglesTest, RandomStaysInRangeAndNeverDividesByZero) {
    std::srand(12345);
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

TEST(AnglesTest, RandomFollowsTheStandardGeneratorsSequence) {
    // Fireworks and explosions rely on drawing from the one seeded generator in order.
    std::srand(7);
    const int a = std::rand() % 640;
    const int b = std::rand() % 1280;
    std::srand(7);
    EXPECT_EQ(random(640), a);
    EXPECT_EQ(random(1280), b);
}

}  // namespace

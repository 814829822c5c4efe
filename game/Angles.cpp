#include "game/Angles.h"

#include <cmath>
#include <cstdlib>

double dirX[256];
double dirY[256];

namespace {
// Quarter and full turn as the game has always used them (not pi/2 and 2 pi).
constexpr double kQuarterTurn = 1.5705;
constexpr double kFullTurn = 6.282;
constexpr double kHalfTurn = 3.141;
// 1 / 6.282, kept as its own literal: direction() and the tables agree only with this value.
constexpr double kStepsPerRadian = 0.1591849729385546;
}  // namespace

void fillDirectionTables() {
    for (int j = 0; j < 256; ++j) {
        const double a = kQuarterTurn - j * kFullTurn * (1.0 / 256.0);
        dirX[j] = std::cos(a);
        dirY[j] = -std::sin(a);
    }
}

int32_t direction(double dx, double dy) {
    if (std::trunc(dx) == 0.0) {
        return dy >= 0.0 ? 128 : 0;
    }
    double t = std::atan(-dy / dx);
    if (dx < 0.0) {
        t += kHalfTurn;
    }
    // Taken in extended precision, as it always was: left and right land exactly on 64 steps
    // from the vertical, and a product that rounds a hair differently truncates to 63 or 193.
    const long double steps = static_cast<long double>(kQuarterTurn - t) * 256.0L *
                              static_cast<long double>(kStepsPerRadian);
    int32_t r = static_cast<int32_t>(steps);
    if (r < 0) {
        r += 256;
    }
    if (r > 255) {
        r -= 256;
    }
    return r;
}

int32_t random(int32_t n) {
    if (n == 0) {
        return 0;
    }
    return std::rand() % n;
}

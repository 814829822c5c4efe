// The vector-to-angle function as the game first computed it (the C library's atan and an
// extended-precision product), kept as the reference the threshold tables are checked
// against, and the search that finds, for each sign of dx, every ratio -dy/dx at which its
// result steps.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace reference {

inline int32_t rawSteps(double ratio, bool leftward) {
    double t = std::atan(ratio);
    if (leftward) {
        t += 3.141;
    }
    const long double steps = static_cast<long double>(1.5705 - t) * 256.0L *
                              static_cast<long double>(0.1591849729385546);
    return static_cast<int32_t>(steps);
}

inline int32_t direction(double dx, double dy) {
    if (std::trunc(dx) == 0.0) {
        return dy >= 0.0 ? 128 : 0;
    }
    int32_t r = rawSteps(-dy / dx, dx < 0.0);
    if (r < 0) {
        r += 256;
    }
    if (r > 255) {
        r -= 256;
    }
    return r;
}

// Doubles in their numeric order as integers (negative ones mirrored), and back.
inline int64_t orderKey(double v) {
    const auto bits = std::bit_cast<int64_t>(v);
    return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
}
inline double fromOrderKey(int64_t key) {
    return std::bit_cast<double>(key < 0 ? std::numeric_limits<int64_t>::min() - key : key);
}

struct Step {
    double from;    // the smallest ratio with this result
    int32_t value;  // the raw result (before wrapping into 0..255) from here to the next step
};

// Every step of rawSteps over the whole ordered range of doubles, -inf to +inf, by bisection
// between points whose results differ. Assumes the result is monotone in the ratio (atan is),
// which the callers then check around every step found.
inline std::vector<Step> findSteps(bool leftward) {
    std::vector<Step> steps;
    const int64_t first = orderKey(-std::numeric_limits<double>::infinity());
    const int64_t last = orderKey(std::numeric_limits<double>::infinity());
    steps.push_back(
        {-std::numeric_limits<double>::infinity(), rawSteps(fromOrderKey(first), leftward)});
    // Explicit stack of [lo, hi] key ranges whose ends differ, searched left to right.
    std::vector<std::pair<int64_t, int64_t>> pending{{first, last}};
    while (!pending.empty()) {
        auto [lo, hi] = pending.back();
        pending.pop_back();
        const int32_t a = rawSteps(fromOrderKey(lo), leftward);
        const int32_t b = rawSteps(fromOrderKey(hi), leftward);
        if (a == b) {
            continue;
        }
        if (lo + 1 == hi) {
            steps.push_back({fromOrderKey(hi), b});
            continue;
        }
        const int64_t mid = std::midpoint(lo, hi);
        pending.emplace_back(mid, hi);  // right half after the left one
        pending.emplace_back(lo, mid);
    }
    return steps;
}

}  // namespace reference

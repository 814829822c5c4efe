// What the computer players share: pressing a key the way a human would, and turning far
// aim points into integers.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/media/KorInput.h"

namespace computer {

// A key held until the next poll replaces the keyboard state.
inline void press(KorInput* input, uint8_t code) {
    input->keys[code] = 0xFF;
}

// Truncation toward zero that saturates instead of overflowing: a plane that flew away for a
// long time gives aim and lead points far out.
inline int32_t truncToInt(double value) {
    constexpr double kLow = std::numeric_limits<int32_t>::min();
    constexpr double kHigh = std::numeric_limits<int32_t>::max();
    if (!(value > kLow)) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value >= kHigh) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

}  // namespace computer

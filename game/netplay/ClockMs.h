// Milliseconds on a platform clock, as the session and the lockstep count them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/Platform.h"

namespace netplay {

inline uint64_t clockMs(platform::Clock& clock) {
    const uint64_t frequency = std::max<uint64_t>(clock.frequency(), 1);
    const uint64_t ticks = clock.counter();
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

}  // namespace netplay

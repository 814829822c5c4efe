#include "engine/core/FrameTimer.h"

#include <algorithm>

#include "platform/Platform.h"

int32_t nowMs(platform::Clock& clock) {
    const uint64_t frequency = clock.frequency();
    if (frequency == 0) {
        return 0;
    }
    const uint64_t count = clock.counter();
    // Whole seconds and the remainder separately, so a large counter neither overflows
    // 64 bits nor loses milliseconds to floating-point rounding.
    const uint64_t ms = (count / frequency) * 1000 + (count % frequency) * 1000 / frequency;
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

int32_t msBetween(int32_t earlier, int32_t later) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

void FrameTimer::start(int32_t newPeriod) {
    startTicks = clock_->counter();
    startTime = nowMs(*clock_);
    period = newPeriod;
}

int32_t FrameTimer::elapsed() const {
    return msBetween(startTime, nowMs(*clock_));
}

void FrameTimer::waitRemaining() {
    if (period > 0) {
        const uint64_t periodTicks = static_cast<uint64_t>(period) * clock_->frequency() / 1000;
        const uint64_t now = clock_->counter();
        // Never more than one period from now, whatever the start was taken from (a counter
        // that stepped back).
        const uint64_t deadline = now >= startTicks ? startTicks + periodTicks : now + periodTicks;
        const uint64_t until = std::min(deadline, now + periodTicks);
        if (until > now) {
            if (idle) {
                idle(until);
            }
            clock_->sleepUntil(until);
        }
    }
    startTicks = clock_->counter();
    startTime = nowMs(*clock_);
}

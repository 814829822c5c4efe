#include "engine/core/FrameTimer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/Platform.h"

namespace {

platform::Clock* installedClock = nullptr;

// Stands in when no platform clock is installed, or the installed one reports no counter
// frequency: the engine needs some monotonic millisecond count, and steady_clock is one.
class SteadyClock final : public platform::Clock {
public:
    uint64_t counter() override {
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
    }
    uint64_t frequency() override { return 1000000000ULL; }
    void sleepMs(int32_t ms) override {
        if (ms > 0) {
            std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                          std::chrono::milliseconds(ms));
        }
    }
    void sleepUntil(uint64_t deadline) override {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::nanoseconds(deadline))));
    }
};

platform::Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

// The clock the engine reads: the installed one when it has a counter.
platform::Clock& activeClock(uint64_t& frequency) {
    if (installedClock != nullptr) {
        frequency = installedClock->frequency();
        if (frequency != 0) {
            return *installedClock;
        }
    }
    platform::Clock& fallback = steadyClock();
    frequency = fallback.frequency();
    return fallback;
}

}  // namespace

void PerformanceClock::install(platform::Clock* source) {
    installedClock = source;
}

platform::Clock* PerformanceClock::source() {
    return installedClock;
}

int32_t nowMs() {
    uint64_t frequency = 0;
    platform::Clock& clock = activeClock(frequency);
    const uint64_t count = clock.counter();
    // Whole seconds and the remainder separately, so a large counter neither overflows
    // 64 bits nor loses milliseconds to floating-point rounding.
    const uint64_t ms = (count / frequency) * 1000 + (count % frequency) * 1000 / frequency;
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

int32_t msBetween(int32_t earlier, int32_t later) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

void sleepMs(int32_t ms) {
    uint64_t frequency = 0;
    activeClock(frequency).sleepMs(ms);
}

namespace {

uint64_t counterNow() {
    uint64_t frequency = 0;
    return activeClock(frequency).counter();
}

}  // namespace

void FrameTimer::start(int32_t newPeriod) {
    startTicks = counterNow();
    startTime = nowMs();
    period = newPeriod;
}

int32_t FrameTimer::elapsed() const {
    return msBetween(startTime, nowMs());
}

void FrameTimer::waitRemaining() {
    uint64_t frequency = 0;
    platform::Clock& clock = activeClock(frequency);
    if (period > 0) {
        const uint64_t periodTicks = static_cast<uint64_t>(period) * frequency / 1000;
        const uint64_t now = clock.counter();
        // Never more than one period from now, whatever the start was taken from (another
        // clock installed since, a counter that stepped back).
        const uint64_t deadline = now >= startTicks ? startTicks + periodTicks : now + periodTicks;
        if (deadline > now) {
            clock.sleepUntil(std::min(deadline, now + periodTicks));
        }
    }
    startTicks = clock.counter();
    startTime = nowMs();
}

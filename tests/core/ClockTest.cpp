// The process clock: milliseconds from the installed counter, wrap-safe differences, and
// the period timer.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/FrameTimer.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

// Installs `clock` as the process clock for the life of the object.
class Installed {
public:
    explicit Installed(platform::Clock* clock) : previous_(PerformanceClock::source()) {
        PerformanceClock::install(clock);
    }
    ~Installed() { PerformanceClock::install(previous_); }

private:
    platform::Clock* previous_;
};

}  // namespace

TEST(Clock, NowMsIsTheCounterInMillisecondsTruncatedTo32Bits) {
    platform::HeadlessClock clock;
    Installed installed(&clock);
    struct Case {
        uint64_t ticks;
        uint64_t frequency;
        int32_t ms;
    };
    const Case cases[] = {
        {0, 1000000, 0},
        {1999, 1000000, 1},  // truncated, not rounded
        {38000, 1000000, 38},
        {3579545 * 2 + 3579, 3579545, 2000},
        // 2^31 ms: past the sign bit, the value turns negative.
        {(1ULL << 31) * 1000, 1000000, INT32_MIN},
        // 2^32 + 5 ms: wrapped.
        {((1ULL << 32) + 5) * 1000, 1000000, 5},
        // A counter near the top of 64 bits does not overflow the conversion.
        {UINT64_MAX, 1000000000, static_cast<int32_t>(static_cast<uint32_t>(UINT64_MAX / 1000000))},
    };
    for (const Case& c : cases) {
        clock.ticks = c.ticks;
        clock.frequencyValue = c.frequency;
        EXPECT_EQ(nowMs(), c.ms) << c.ticks << " / " << c.frequency;
    }
}

TEST(Clock, DifferencesStayCorrectAcrossTheWrap) {
    EXPECT_EQ(msBetween(100, 138), 38);
    EXPECT_EQ(msBetween(INT32_MAX - 10, INT32_MIN + 27), 38);
    EXPECT_EQ(msBetween(-20, 18), 38);
    EXPECT_EQ(msBetween(static_cast<int32_t>(0xFFFFFFF0U), 22), 38);

    platform::HeadlessClock clock;
    Installed installed(&clock);
    clock.ticks = ((1ULL << 32) - 20) * 1000;  // 20 ms before the 32-bit wrap
    FrameTimer timer;
    timer.start(38);
    clock.advanceMs(30);
    EXPECT_EQ(timer.elapsed(), 30);
    timer.waitRemaining();
    EXPECT_EQ(clock.sleeps, (std::vector<int32_t>{8}));
    EXPECT_EQ(timer.elapsed(), 0);
    EXPECT_EQ(timer.startTime, 18);
}

TEST(Clock, PeriodIsKeptToTheTickNotToTheMillisecond) {
    platform::HeadlessClock clock;
    Installed installed(&clock);
    clock.ticks = 900;  // nowMs() reads 0 while 0.9 ms have passed
    FrameTimer timer;
    timer.start(38);
    clock.ticks += 37'100;  // nowMs() reads 38 after only 37.1 ms
    timer.waitRemaining();
    EXPECT_EQ(clock.ticks, 38'900u);  // exactly one period after the start
    EXPECT_EQ(clock.sleeps, (std::vector<int32_t>{1}));
    EXPECT_EQ(timer.startTime, 38);

    clock.ticks += 40'000;  // a long frame: no wait, and the next period starts now
    timer.waitRemaining();
    EXPECT_EQ(clock.ticks, 78'900u);
    clock.ticks += 500;
    timer.waitRemaining();
    EXPECT_EQ(clock.ticks, 78'900u + 38'000u);
}

TEST(Clock, WithoutACounterTheEngineStillHasAMonotonicClock) {
    platform::HeadlessClock clock;
    clock.frequencyValue = 0;  // a machine that reports no counter
    Installed installed(&clock);
    const int32_t first = nowMs();
    sleepMs(2);
    EXPECT_GE(msBetween(first, nowMs()), 2);
    EXPECT_TRUE(clock.sleeps.empty());  // the fallback slept, not the broken clock
}

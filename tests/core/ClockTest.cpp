// Time on the platform's clock: milliseconds from the counter, wrap-safe differences, the
// period timer, and a display device that refuses a clock without a counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/FrameTimer.h"
#include "engine/core/KorDX.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/UnwindOnFatal.h"

TEST(Clock, NowMsIsTheCounterInMillisecondsTruncatedTo32Bits) {
    platform::HeadlessClock clock;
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
        // No frequency: no division by zero, only a reading of 0.
        {123456, 0, 0},
    };
    for (const Case& c : cases) {
        clock.ticks = c.ticks;
        clock.frequencyValue = c.frequency;
        EXPECT_EQ(nowMs(clock), c.ms) << c.ticks << " / " << c.frequency;
    }
}

TEST(Clock, DifferencesStayCorrectAcrossTheWrap) {
    EXPECT_EQ(msBetween(100, 138), 38);
    EXPECT_EQ(msBetween(INT32_MAX - 10, INT32_MIN + 27), 38);
    EXPECT_EQ(msBetween(-20, 18), 38);
    EXPECT_EQ(msBetween(static_cast<int32_t>(0xFFFFFFF0U), 22), 38);

    platform::HeadlessClock clock;
    clock.ticks = ((1ULL << 32) - 20) * 1000;  // 20 ms before the 32-bit wrap
    FrameTimer timer(&clock);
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
    clock.ticks = 900;  // nowMs() reads 0 while 0.9 ms have passed
    FrameTimer timer(&clock);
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

// A timer with an idle hook hands it the wait with the period's end; whatever the hook
// leaves of the wait is slept out, so the period never ends early.
TEST(Clock, TheIdleHookIsHandedTheWaitAndCannotShortenIt) {
    platform::HeadlessClock clock;
    FrameTimer timer(&clock);
    std::vector<uint64_t> deadlines;
    timer.idle = [&](uint64_t deadline) {
        deadlines.push_back(deadline);
        clock.ticks += 10'000;  // works for 10 ms, then returns early
    };
    timer.start(38);
    clock.ticks += 8'000;
    timer.waitRemaining();
    EXPECT_EQ(deadlines, (std::vector<uint64_t>{38'000}));
    EXPECT_EQ(clock.ticks, 38'000u);
    EXPECT_EQ(clock.sleeps, (std::vector<int32_t>{20}));

    clock.ticks += 50'000;  // a long frame: nothing to wait for, the hook is not called
    timer.waitRemaining();
    EXPECT_EQ(deadlines.size(), 1u);
}

// Two devices on two platforms in one process each keep their own time, and a clock without
// a counter frequency is refused with the error dialog instead of being replaced by another.
TEST(Clock, EachDeviceKeepsTimeOnItsOwnPlatformsClock) {
    TestPlatform first;
    TestPlatform second;
    KorDX* a = first.device();
    KorDX* b = second.device();
    EXPECT_EQ(&a->clock(), &first.clock());
    a->frameTimer.start(38);
    b->frameTimer.start(38);
    first.clock().advanceMs(10);
    a->update();
    b->update();
    EXPECT_EQ(first.clock().elapsedMs(), 38);
    EXPECT_EQ(second.clock().elapsedMs(), 38);
    EXPECT_EQ(first.clock().sleeps, (std::vector<int32_t>{28}));
    EXPECT_EQ(second.clock().sleeps, (std::vector<int32_t>{38}));

    TestPlatform broken;
    broken.clock().frequencyValue = 0;
    {
        UnwindOnFatal unwind;
        EXPECT_THROW(broken.device(), FatalUnwound);
    }
    ASSERT_EQ(broken.dialog().messages.size(), 1U);
    EXPECT_EQ(broken.dialog().messages[0].caption, "KorDX Error");
    EXPECT_NE(broken.dialog().messages[0].text.find("no counter frequency"), std::string::npos)
        << broken.dialog().messages[0].text;
    EXPECT_FALSE(broken.display().isOpen);
}

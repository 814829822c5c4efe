// The process-wide millisecond clock and the frame-period timer.
#pragma once

#include <cstdint>

namespace platform {
class Clock;
}

// The process-wide clock source. The program installs its platform's clock once at start,
// before anything asks for the time; tests install a virtual clock. Not owned.
class PerformanceClock {
public:
    static void install(platform::Clock* source);
    static platform::Clock* source();
};

// Milliseconds of the performance counter, truncated to 32 bits (wraps after ~49.7 days).
// Differences of two close values are correct across the wrap when taken as
// computed in unsigned arithmetic: use msBetween.
int32_t nowMs();
// later - earlier, correct across the 32-bit wrap.
int32_t msBetween(int32_t earlier, int32_t later);
// Sleeps through the process-wide clock.
void sleepMs(int32_t ms);

class FrameTimer {
public:
    void start(int32_t newPeriod);
    int32_t elapsed() const;
    // Sleeps out the rest of the period, then starts the next period now. The wait is
    // measured on the counter itself, not in whole milliseconds of nowMs: two truncated
    // readings can be nearly a millisecond apart from the real time between them, which let
    // frames follow each other up to 1 ms early.
    void waitRemaining();

    int32_t startTime = 0;    // nowMs() when the period began
    uint64_t startTicks = 0;  // the counter at the same moment
    int32_t period = 0;
};

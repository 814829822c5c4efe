// Milliseconds of a platform clock, and the frame-period timer. The display device paces on
// its platform's clock for its whole life; there is no process-wide clock.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {
class Clock;
}

// Milliseconds of `clock`'s counter, truncated to 32 bits (wraps after ~49.7 days).
// Differences of two close values are correct across the wrap when taken as computed in
// unsigned arithmetic: use msBetween. A clock that reports no frequency reads 0 (the display
// device refuses such a clock before anything asks it for the time).
int32_t nowMs(platform::Clock& clock);
// later - earlier, correct across the 32-bit wrap.
int32_t msBetween(int32_t earlier, int32_t later);

class FrameTimer {
public:
    // Times periods on `clock`, which must be non-null and outlive the timer.
    explicit FrameTimer(platform::Clock* clock) : clock_(clock) {}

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
    // Unset, the rest of a period is slept away. Set, the wait is handed to it with the
    // counter value it lasts until: a network match looks after its connection meanwhile,
    // so that the other side's input and probes are answered at once, not a frame later.
    // Should it return early, the timer sleeps out what is left.
    std::function<void(uint64_t deadline)> idle;

private:
    platform::Clock* clock_;
};

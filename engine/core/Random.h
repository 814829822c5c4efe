// The game's generator: the additive feedback generator of the C library's rand() on glibc
// (degree 31, separation 3, seeded through a multiplicative congruential generator and run
// 310 steps before the first value), as our own code so that a seed gives the same sequence
// on every C library and the state can be saved, restored and hashed.
#pragma once

#include <array>
#include <cstdint>

class Random {
public:
    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;
    static constexpr int32_t kMax = 0x7fffffff;  // largest value next() returns

    // Everything the continuation depends on.
    struct State {
        std::array<int32_t, kDegree> table{};
        int32_t front = kSeparation;  // index of the element that receives the sum
        int32_t rear = 0;             // index of the element added to it
        bool operator==(const State&) const = default;
    };

    Random() { seed(1); }
    explicit Random(uint32_t seedValue) { seed(seedValue); }

    // Seed 0 is treated as 1, as srand does.
    void seed(uint32_t seedValue);
    // The next value, 0..kMax.
    int32_t next();

    const State& state() const { return state_; }
    void restore(const State& saved) { state_ = saved; }

private:
    State state_;
};

// The one generator of the game; the shell seeds it once at start.
Random& gameRandom();

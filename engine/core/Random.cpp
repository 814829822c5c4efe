#include "engine/core/Random.h"

void Random::seed(uint32_t seedValue) {
    if (seedValue == 0) {
        seedValue = 1;
    }
    // state[i] = 16807 * state[i - 1] % (2^31 - 1), split so that no product overflows. The
    // seed enters as a signed 32-bit word (a seed from 2^31 on is negative), the products are
    // taken wide and kept to 32 bits, all as the C library does it.
    int32_t word = static_cast<int32_t>(seedValue);
    state_.table[0] = word;
    for (int i = 1; i < kDegree; ++i) {
        const int64_t hi = word / 127773;
        const int64_t lo = word % 127773;
        word = static_cast<int32_t>(16807 * lo - 2836 * hi);
        if (word < 0) {
            word += 2147483647;
        }
        state_.table[i] = word;
    }
    state_.front = kSeparation;
    state_.rear = 0;
    for (int i = 0; i < 10 * kDegree; ++i) {
        next();
    }
}

int32_t Random::next() {
    auto& table = state_.table;
    const uint32_t sum =
        static_cast<uint32_t>(table[state_.front]) + static_cast<uint32_t>(table[state_.rear]);
    table[state_.front] = static_cast<int32_t>(sum);
    if (++state_.front == kDegree) {
        state_.front = 0;
    }
    if (++state_.rear == kDegree) {
        state_.rear = 0;
    }
    return static_cast<int32_t>(sum >> 1);
}

Random& gameRandom() {
    static Random generator;
    return generator;
}

// The floor the drawing benchmarks are measured against: one 640 x 480 RGB565 page copied
// with memcpy, timed in the same run as what it is compared with.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

inline void BM_MemcpyPage(benchmark::State& state) {
    std::vector<uint16_t> from(640 * 480, 0x1234);
    std::vector<uint16_t> to(640 * 480);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

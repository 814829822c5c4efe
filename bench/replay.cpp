// --verify of the golden five-day computer war: how many times faster than the run took when
// it was played (x_realtime; at least 50 is the aim), and the journal's size per minute of
// play (KB_per_min; under 64 is the aim).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/replay/Journal.h"
#include "game/Replays.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"

namespace {

void BM_VerifyComputerWar(benchmark::State& state) {
    const std::string pack = CORVANA_PACK_PATH;
    // Works from the folder part of CORVANA_PACK_PATH, so this must come before the pack digest
    // below; if the change fails, the benchmark is skipped.
    if (chdir(pack.substr(0, pack.rfind('/')).c_str()) != 0) {
        state.SkipWithError("no build folder");
        return;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    uint64_t digest = 0;
    // The journal bytes and the pack digest are read once, outside the timed loop; if either
    // fails, the benchmark is skipped with its error text.
    if (!replays::loadJournal(
            std::string(CORVANA_SOURCE_DIR) + "/tests/data/replays/computer-war.cvr", bytes,
            error) ||
        !journal::digestFile(replays::kPackPath, digest, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double wallSeconds = 0.0;
    double playedSeconds = 0.0;
    for (auto _ : state) {
        // Each iteration gets a new headless machine, and only the play itself lies between the
        // two clock readings.
        platform::HeadlessPlatform parts = platform::makeHeadlessMachine();
        parts.clock->recordSleeps = false;
        const auto start = std::chrono::steady_clock::now();
        const replays::Outcome outcome = replays::play(parts.platform, bytes, digest);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        if (outcome.code != 0) {
            state.SkipWithError(outcome.line.c_str());
            return;
        }
        state.SetIterationTime(spent.count());
        wallSeconds += spent.count();
        // Played time comes from the machine's own clock: 300 s played in 3 s of wall time gives
        // x_realtime 100.
        playedSeconds += static_cast<double>(parts.clock->elapsedMs()) / 1000.0;
    }
    state.counters["x_realtime"] = playedSeconds / wallSeconds;
    // Played minutes are averaged per iteration, so a 96 KB journal over 5 played minutes gives
    // KB_per_min 19.2.
    const double minutes = playedSeconds / static_cast<double>(state.iterations()) / 60.0;
    state.counters["KB_per_min"] = static_cast<double>(bytes.size()) / 1024.0 / minutes;
}
BENCHMARK(BM_VerifyComputerWar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

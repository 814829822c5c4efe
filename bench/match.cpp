// The heaviest frames of a match on the headless platform with the generated pack, update and
// drawing without presenting, against memcpy of one page (the floor) in the same run:
//   an afternoon frame: both planes, one of them falling and smoking (15 puffs), two fresh
//     250-particle explosions, 10 bullets in flight, both islands with their palm trees,
//     the status display, over the sky and sea layers;
//   an end-screen frame: the scores over the layers with three fresh 250-particle fireworks.
// Goal: each under 1 ms median (under 3 % of the 38 ms frame). Run with
// --benchmark_repetitions=10 for medians.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/GameWorld.h"
#include "bench/PageCopy.h"
#include "engine/core/KorDX.h"
#include "engine/graphics/Surface.h"
#include "game/EndScreen.h"
#include "game/GameController.h"
#include "game/MMenu.h"
#include "game/Messenger.h"
#include "game/Unit1.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

// The afternoon of a fresh match, kept for the whole run.
GameWorld& world() {
    static GameWorld w;
    static const bool started = (w.startMatch(2, 99), true);
    (void)started;
    return w;
}

BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMicrosecond);

void BM_AfternoonFrame(benchmark::State& state) {
    GameWorld& w = world();
    w.showMatch();
    for (auto _ : state) {
        state.PauseTiming();
        w.stageDogfight();
        state.ResumeTiming();
        w.frame();
    }
}
BENCHMARK(BM_AfternoonFrame)->Unit(benchmark::kMicrosecond);

void BM_EndScreenFrame(benchmark::State& state) {
    GameWorld& w = world();
    w.showEndScreen();
    for (auto _ : state) {
        state.PauseTiming();
        w.trimRoot(w.form().endScreen.get());
        w.form().endScreen->frames = 0;  // never reaches the key test
        for (int i = 0; i < 3; ++i) {
            w.dx->add(new Explosion(w.dx, 160 + 160 * i, 150 + 40 * i, 250, 1279, 0, 256, true));
        }
        state.ResumeTiming();
        w.frame();
    }
}
BENCHMARK(BM_EndScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

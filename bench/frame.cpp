// Whole frames of the real game with the generated pack and fixed seeds, in four scenes:
//   Menu: the menu screen over the sky and sea;
//   Morning: a cannon firing (muzzle smoke, three cannonballs) and four bombs falling;
//   Afternoon: a dogfight, one plane falling and smoking (15 puffs), two fresh 250-particle
//     explosions and 10 bullets;
//   EndScreen: the scores with four fresh 250-particle fireworks (their peak).
// The network lobby is measured against the menu (BM_LobbyAgainstMenu, below).
// Each scene is measured twice: update plus drawing (the headless display, nothing shown),
// and the same followed by presenting the page through the sdl back end (SDL's dummy video
// driver, which the benchmark selects, so the software renderer does the work).
// Presenting alone is measured at output factors 1, 2 and 4 (windows of 1, 4 and 16 times
// the page), each against a memcpy of that output's bytes.
// Times are the thread's CPU time per frame, so other processes on the machine do not
// inflate them; `x_memcpy` is the frame's cost over one page memcpy timed the same way in
// the same run (for presenting alone: over one memcpy of the output). Set-up of each frame's scene
// is outside the measured time. Run with --benchmark_repetitions=5
// --benchmark_report_aggregates_only=true for medians.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/GameWorld.h"
#include "engine/core/Random.h"
#include "engine/replay/Journal.h"
#include "game/Bomb.h"
#include "game/Cannon.h"
#include "game/Cannonball.h"
#include "game/Explosion.h"
#include "game/StateHash.h"
#include "game/Vehicle.h"
#include "game/netplay/Screens.h"
#include "platform/KeyCodes.h"
#include "platform/sdl/SdlDisplay.h"
#include "platform/sdl/SdlPieces.h"

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds of one 640 x 480 x 2-byte page memcpy: the best of several batches, so a
// preemption or a cold cache does not set the floor.
double memcpyPageSeconds() {
    static const double seconds = [] {
        std::vector<uint16_t> from(640 * 480, 0x1234);
        std::vector<uint16_t> to(640 * 480);
        constexpr int kBatch = 50;
        double best = 1.0;
        for (int round = 0; round < 20; ++round) {
            const double start = threadSeconds();
            for (int i = 0; i < kBatch; ++i) {
                from[static_cast<size_t>(i)] = static_cast<uint16_t>(round + i);
                std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            }
            best = std::min(best, (threadSeconds() - start) / kBatch);
        }
        return best;
    }();
    return seconds;
}

GameWorld& world() {
    static GameWorld w;
    return w;
}

// The sdl back end's display on the dummy video driver, in a window the page's size, so the
// page is shown at its own size.
platform::SdlDisplay& sdlDisplay() {
    static std::unique_ptr<platform::SdlDisplay> display = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        auto made = platform::makeSdlDisplay();
        platform::WindowSpec windowSpec;
        windowSpec.caption = "frame benchmark";
        windowSpec.fullScreen = false;
        std::string error;
        if (made->open(windowSpec, error) != platform::kOk ||
            made->setMode(640, 480, 16) != platform::kOk) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return made;
    }();
    return *display;
}

using SceneSetup = void (*)(GameWorld&);

void setUpMenu(GameWorld& w) {
    static const bool once = (w.showMenu(), true);
    (void)once;
    w.trimRoot(w.form().menu.get());
}

void setUpMorning(GameWorld& w) {
    static const bool once = (w.startMatch(0, 1234), w.showMatch(), true);
    (void)once;
    GameController& match = *w.form().controller;
    w.trimRoot(w.form().messenger.get());
    match.explosions->children.destroyAll();
    match.cannonballs->children.destroyAll();
    match.bombs->children.destroyAll();
    Vehicle* cannon = nullptr;
    Vehicle* plane = nullptr;
    for (auto& unit : match.units) {
        (dynamic_cast<Cannon*>(unit.get()) != nullptr ? cannon : plane) = unit.get();
    }
    if (cannon == nullptr || plane == nullptr) {
        std::abort();  // the morning is a cannon against a plane
    }
    const int cx = static_cast<int>(cannon->posX);
    const int cy = static_cast<int>(cannon->posY);
    plane->posX = cannon->posX + 120;
    plane->posY = 120;
    match.explosions->add(new Explosion(w.dx, cx, cy - 10, 25, 256, 48, 128, false));
    for (int i = 0; i < 3; ++i) {
        match.cannonballs->add(new Cannonball(w.dx, match, cannon->side, cx + 20 * i,
                                              cy - 30 * i - 10, 48, 18, Cannonball::Ball));
    }
    for (int i = 0; i < 4; ++i) {
        match.bombs->add(
            new Bomb(w.dx, match, plane->side, cx + 100 - 15 * i, 140 + 40 * i, 64, 6));
    }
}

void setUpAfternoon(GameWorld& w) {
    static const bool once = (w.startMatch(2, 99), w.showMatch(), true);
    (void)once;
    w.stageDogfight();
}

void setUpEndScreen(GameWorld& w) {
    static const bool once = (w.showEndScreen(), true);
    (void)once;
    w.trimRoot(w.form().endScreen.get());
    w.form().endScreen->frames = 0;  // never reaches the key test
    gameRandom().seed(77);
    for (int i = 0; i < 4; ++i) {
        w.dx->add(new Explosion(w.dx, 100 + 140 * i, 120 + 40 * i, 250, 1279, 0, 256, true));
    }
}

void runScene(benchmark::State& state, SceneSetup setUp, bool present) {
    GameWorld& w = world();
    platform::SdlDisplay* display = present ? &sdlDisplay() : nullptr;
    const double floor = memcpyPageSeconds();
    double total = 0.0;
    for (auto _ : state) {
        setUp(w);
        const double start = threadSeconds();
        w.frame();
        if (display != nullptr) {
            const Surface& page = *w.dx->backBuffer;
            if (display->present(page.pixels.data(), page.width, page.height, page.width * 2) !=
                platform::kOk) {
                state.SkipWithError("present failed");
                break;
            }
        }
        const double spent = threadSeconds() - start;
        state.SetIterationTime(spent);
        total += spent;
    }
    if (state.iterations() > 0) {
        state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / floor;
    }
}

void BM_MemcpyPage(benchmark::State& state) {
    std::vector<uint16_t> from(640 * 480, 0x1234);
    std::vector<uint16_t> to(640 * 480);
    for (auto _ : state) {
        const double start = threadSeconds();
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(threadSeconds() - start);
    }
    state.counters["x_memcpy"] = 1.0;
}
BENCHMARK(BM_MemcpyPage)->UseManualTime()->Unit(benchmark::kMicrosecond);

// CPU seconds of one memcpy of `bytes`: the best of several batches, as for the page.
double memcpySeconds(size_t bytes) {
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<uint8_t> to(bytes);
    constexpr int kBatch = 10;
    double best = 1.0;
    for (int round = 0; round < 10; ++round) {
        const double start = threadSeconds();
        for (int i = 0; i < kBatch; ++i) {
            from[static_cast<size_t>(i)] = static_cast<uint8_t>(round + i);
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        best = std::min(best, (threadSeconds() - start) / kBatch);
    }
    return best;
}

// The sdl back end's display on the dummy video driver in a window `factor` times the
// page, so the page is shown at that factor with no bars.
platform::SdlDisplay& scaledDisplay(int factor) {
    static std::map<int, std::unique_ptr<platform::SdlDisplay>> displays;
    std::unique_ptr<platform::SdlDisplay>& display = displays[factor];
    if (display == nullptr) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        display = platform::makeSdlDisplay();
        platform::WindowSpec windowSpec;
        windowSpec.caption = "frame benchmark";
        windowSpec.fullScreen = false;
        windowSpec.width = 640 * factor;
        windowSpec.height = 480 * factor;
        std::string error;
        if (display->open(windowSpec, error) != platform::kOk ||
            display->pictureRect(640, 480).factor != factor) {
            std::fprintf(stderr, "no %dx window: %s\n", factor, error.c_str());
            std::abort();
        }
    }
    return *display;
}

// The page alone through the sdl back end at an output factor: what presenting adds to
// every frame, against a memcpy of the output's bytes (640 x 480 x factor^2 32-bit pixels)
// timed in the same run.
void BM_PresentAtFactor(benchmark::State& state) {
    const int factor = static_cast<int>(state.range(0));
    GameWorld& w = world();
    setUpMenu(w);
    w.frame();
    platform::SdlDisplay& display = scaledDisplay(factor);
    // A page whose every row changes each time: rows left as they were are not drawn again,
    // and the point here is the whole picture.
    std::vector<uint16_t> page = w.dx->backBuffer->pixels;
    const double floor = memcpySeconds(size_t{640} * 480 * 4 * static_cast<size_t>(factor) *
                                       static_cast<size_t>(factor));
    double total = 0.0;
    uint16_t mark = 0;
    for (auto _ : state) {
        ++mark;
        for (size_t y = 0; y < 480; ++y) {
            page[y * 640 + (y + mark) % 640] ^= mark;
        }
        const double start = threadSeconds();
        if (display.present(page.data(), 640, 480, 640 * 2) != platform::kOk) {
            state.SkipWithError("present failed");
            break;
        }
        const double spent = threadSeconds() - start;
        state.SetIterationTime(spent);
        total += spent;
    }
    if (state.iterations() > 0) {
        state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / floor;
        state.counters["memcpy_us"] = floor * 1e6;
    }
}
BENCHMARK(BM_PresentAtFactor)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

#define SCENE(name, setUp)                                                \
    void BM_##name(benchmark::State& state) {                             \
        runScene(state, setUp, false);                                    \
    }                                                                     \
    BENCHMARK(BM_##name)->UseManualTime()->Unit(benchmark::kMicrosecond); \
    void BM_##name##Presented(benchmark::State& state) {                  \
        runScene(state, setUp, true);                                     \
    }                                                                     \
    BENCHMARK(BM_##name##Presented)->UseManualTime()->Unit(benchmark::kMicrosecond);

SCENE(Menu, setUpMenu)
SCENE(Morning, setUpMorning)
SCENE(Afternoon, setUpAfternoon)
SCENE(EndScreen, setUpEndScreen)

// What recording adds to a frame: the state digest of the afternoon's heaviest moment and one
// poll and one frame written into the journal, against the same frame's own work in the same
// run (x_frame; under 0.01 keeps recording below 1 % of a frame).
void BM_RecordingCost(benchmark::State& state) {
    GameWorld& w = world();
    journal::Header header;
    journal::Encoder encoder(header);
    uint8_t keys[256] = {};
    double frameTotal = 0.0;
    double recordTotal = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        setUpAfternoon(w);
        const double start = threadSeconds();
        w.frame();
        const double framed = threadSeconds();
        keys[DIK_LEFT] =
            static_cast<uint8_t>((frames & 8) != 0 ? 0x80 : 0);  // a change now and then
        encoder.poll(true, keys);
        encoder.frame(gameStateHash(w.form()));
        const double recorded = threadSeconds();
        if (encoder.bytes().size() > (1U << 20)) {
            encoder.bytes().clear();
        }
        state.SetIterationTime(recorded - framed);
        frameTotal += framed - start;
        recordTotal += recorded - framed;
        ++frames;
    }
    if (frames > 0) {
        state.counters["x_frame"] = recordTotal / frameTotal;
        state.counters["x_frame_period"] = recordTotal / static_cast<double>(frames) / 0.038;
    }
}
BENCHMARK(BM_RecordingCost)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The network lobby against the local menu, all three in the same run and each presented
// through the sdl back end as the program presents every frame: the joining program's
// waiting screen (sky and sea, what it waits for and the host's settings) and the host's menu
// with its status line, each over the menu's own frame (x_menu; the lobby is meant to cost
// at most 1.2 times the menu). The time is the waiting screen's.
void BM_LobbyAgainstMenu(benchmark::State& state) {
    GameWorld& w = world();
    // A window of each one's own, as each program has: presenting leaves the rows that did
    // not change since that window's last page.
    static std::unique_ptr<platform::SdlDisplay> windows[3];
    for (auto& window : windows) {
        if (window == nullptr) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            window = platform::makeSdlDisplay();
            platform::WindowSpec windowSpec;
            windowSpec.caption = "lobby benchmark";
            windowSpec.fullScreen = false;
            std::string error;
            if (window->open(windowSpec, error) != platform::kOk ||
                window->setMode(640, 480, 16) != platform::kOk) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::abort();
            }
        }
    }
    const auto present = [&w](int window) {
        const Surface& page = *w.dx->backBuffer;
        return windows[window]->present(page.pixels.data(), page.width, page.height,
                                        page.width * 2) == platform::kOk;
    };
    MatchSettings host;
    host.warDays = 7;
    double menuTotal = 0.0;
    double hostTotal = 0.0;
    double waitingTotal = 0.0;
    for (auto _ : state) {
        w.showMenu();
        w.trimRoot(w.form().menu.get());
        double start = threadSeconds();
        w.frame();
        bool shown = present(0);
        const double menu = threadSeconds() - start;
        start = threadSeconds();
        w.frame();
        netplay::drawStatus(w.form(), "the other player is connected", "");
        shown = present(1) && shown;
        const double hosting = threadSeconds() - start;
        w.showLayersOnly();
        start = threadSeconds();
        w.frame();
        netplay::drawWaitingScreen(w.form(), true, host);
        netplay::drawStatus(w.form(), "", "");
        shown = present(2) && shown;
        const double waiting = threadSeconds() - start;
        if (!shown) {
            state.SkipWithError("present failed");
            break;
        }
        state.SetIterationTime(waiting);
        menuTotal += menu;
        hostTotal += hosting;
        waitingTotal += waiting;
    }
    if (menuTotal > 0.0) {
        state.counters["x_menu_joiner"] = waitingTotal / menuTotal;
        state.counters["x_menu_host"] = hostTotal / menuTotal;
    }
}
BENCHMARK(BM_LobbyAgainstMenu)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

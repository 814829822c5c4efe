// The real game on the sdl back end with the real clock: start-up, memory and the pacing of
// presented frames over a stretch of computer-against-computer play.
//   startup_ms: process start to the first menu frame on screen (the intro is not played);
//   menu_rss_mb, match_rss_mb: peak resident memory after the first menu frame and at the
//     end of the play;
//   median_ms, p1_ms, p99_ms, max_ms, min_ms: intervals between the presents of consecutive plain
//     frames of the main loop (frames that show screens of their own, such as the phase
//     intro or the shutter, break the chain and are counted apart as `held_ms` max);
//   cycle_median_ms, cycle_min_ms: the same frames' whole cycles, end to end (the frame
//     timer's own rhythm; presents move against it by the changes in each frame's work and
//     presenting time).
// SDL_VIDEODRIVER picks the video driver; when unset the benchmark uses "dummy". Under Xvfb:
//   SDL_VIDEODRIVER=x11 xvfb-run -a bench/bench_pacing
// CORVANA_PACING_SECONDS sets the length of play (default 60).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/KorDX.h"
#include "engine/core/Random.h"
#include "engine/graphics/Surface.h"
#include "game/GameController.h"
#include "game/MMenu.h"
#include "game/Messenger.h"
#include "game/Unit1.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double millisecondsSince(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The real display, with the moment of every successful present noted.
class TimedDisplay final : public platform::Display {
public:
    explicit TimedDisplay(std::unique_ptr<platform::Display> inner) : inner_(std::move(inner)) {}

    int32_t open(const platform::WindowSpec& windowSpec, std::string& error) override {
        return inner_->open(windowSpec, error);
    }
    int32_t setMode(int width, int height, int depth) override {
        return inner_->setMode(width, height, depth);
    }
    void clientSize(int& width, int& height) const override { inner_->clientSize(width, height); }
    int32_t present(const uint16_t* pixels, int width, int height, int pitchBytes) override {
        const int32_t result = inner_->present(pixels, width, height, pitchBytes);
        if (result == platform::kOk) {
            shown.push_back(SteadyClock::now());
        }
        return result;
    }
    int32_t restore() override { return inner_->restore(); }
    void leaveFullScreen() override { inner_->leaveFullScreen(); }
    void showPointer(bool visible) override { inner_->showPointer(visible); }
    void pumpEvents(const std::function<void(platform::WindowEvent)>& sink) override {
        inner_->pumpEvents(sink);
    }
    void close() override { inner_->close(); }

    std::vector<SteadyClock::time_point> shown;

private:
    std::unique_ptr<platform::Display> inner_;
};

// The process's start on the monotonic clock's time line, from the kernel's record (in clock
// ticks since boot) against CLOCK_BOOTTIME now; good to a clock tick (10 ms).
double msSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22; the command name (field 2) may hold spaces, so count from its closing bracket.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double startSeconds = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 -
            startSeconds) *
           1000.0;
}

// Peak resident memory so far (VmHWM), in MB.
double peakResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void BM_PlayOnSdl(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const char* secondsText = std::getenv("CORVANA_PACING_SECONDS");
    const double seconds = secondsText != nullptr ? std::atof(secondsText) : 60.0;

    for (auto _ : state) {
        platform::Platform machine = platform::makeSdlPlatform(platform::GamepadKeys{});
        auto timed = std::make_unique<TimedDisplay>(std::move(machine.display));
        TimedDisplay& display = *timed;
        machine.display = std::move(timed);
        const std::string pack = CORVANA_PACK_PATH;
        if (chdir(pack.substr(0, pack.rfind('/')).c_str()) != 0) {
            state.SkipWithError("no build folder");
            break;
        }
        auto form = std::make_unique<TForm1>(machine);
        form->FormActivate();
        form->loadAssets();
        // This loop stands in for the main loop that the first paint would run; a paint from
        // the window system must not start a second game inside it.
        form->assetsLoaded = true;
        form->paintEntered = true;
        KorDX& dx = *form->device;

        // The first menu frame, as the main loop draws it.
        dx.backBuffer->fill(nullptr, form->skyColour);
        dx.update();
        const double startupMs = msSinceProcessStart();
        const double menuRss = peakResidentMb();

        // What "start!" does with both sides on the computer, without the menu's beep and
        // shutter.
        gameRandom().seed(4242);
        form->menu->leftComputer = 1;
        form->menu->rightComputer = 1;
        dx.children.remove(form->menu.get());
        form->controller = std::make_unique<GameController>(&dx, form->menu->settings());
        dx.add(form->controller.get());
        dx.add(form->messenger.get());

        std::vector<double> intervals;
        std::vector<double> cycles;  // between the ends of consecutive frame cycles
        SteadyClock::time_point lastCycleEnd{};
        double held = 0.0;
        // The match's first frame builds its first phase, longer than a period, so the frame
        // after it follows at once (a long frame is not made up for): set-up, not pacing.
        bool chained = false;
        int setUpFrames = 2;
        const auto start = SteadyClock::now();
        while (millisecondsSince(start, SteadyClock::now()) < seconds * 1000.0 &&
               !form->quitRequested) {
            const size_t before = display.shown.size();
            dx.backBuffer->fill(nullptr, form->skyColour);
            dx.update();
            const auto cycleEnd = SteadyClock::now();
            form->processMessages();
            const size_t after = display.shown.size();
            if (after == before + 1 && chained) {
                cycles.push_back(millisecondsSince(lastCycleEnd, cycleEnd));
                intervals.push_back(
                    millisecondsSince(display.shown[before - 1], display.shown[before]));
            } else if (after > 0 && before > 0) {
                held = std::max(
                    held, millisecondsSince(display.shown[before - 1], display.shown[after - 1]));
            }
            chained = after == before + 1 && --setUpFrames < 0;
            lastCycleEnd = cycleEnd;
        }
        const double matchRss = peakResidentMb();

        state.counters["startup_ms"] = startupMs;
        state.counters["menu_rss_mb"] = menuRss;
        state.counters["match_rss_mb"] = matchRss;
        state.counters["frames"] = static_cast<double>(intervals.size());
        state.counters["median_ms"] = percentile(intervals, 0.5);
        state.counters["p99_ms"] = percentile(intervals, 0.99);
        state.counters["max_ms"] = percentile(intervals, 1.0);
        state.counters["min_ms"] = percentile(intervals, 0.0);
        state.counters["p1_ms"] = percentile(intervals, 0.01);
        state.counters["held_ms"] = held;
        state.counters["cycle_median_ms"] = percentile(cycles, 0.5);
        state.counters["cycle_min_ms"] = percentile(cycles, 0.0);
        state.counters["under_38"] = static_cast<double>(
            std::count_if(intervals.begin(), intervals.end(), [](double v) { return v < 38.0; }));

        form.reset();
    }
}
BENCHMARK(BM_PlayOnSdl)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// Decoding one full-screen animation frame (640 x 480, every pixel changed, with the 5-5-5
// to 5-6-5 conversion) into the back buffer on the headless platform. Goal: under 1 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Form.h"
#include "engine/core/KorDX.h"
#include "engine/media/Animator.h"
#include "engine/media/KorFileManager.h"
#include "engine/media/UanEncoder.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kFrames = 32;

// A pack holding one animation of kFrames frames, each changing every pixel.
std::string writeAnimationPack() {
    UanEncoder enc(kW, kH, 0);
    std::vector<uint16_t> frame(static_cast<size_t>(kW) * kH);
    for (int k = 0; k < kFrames; ++k) {
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<uint16_t>((i * 7 + static_cast<size_t>(k) * 13 + 1) & 0x7FFF);
        }
        enc.addFrame(frame);
    }
    std::string path =
        (std::filesystem::temp_directory_path() / "corvana_bench_animation.dat").string();
    testfiles::writePack(path, {{"gfx/bench.uan", enc.bytes()}});
    return path;
}

void BM_DecodeFullScreenFrame(benchmark::State& state) {
    platform::HeadlessPlatform parts = platform::makeHeadlessParts();
    Form form(parts.platform);
    auto dx = std::make_unique<KorDX>(&form, false, kW, kH, 16);
    const std::string pack = writeAnimationPack();
    dx->fileManager->openPack(pack);

    std::unique_ptr<Animator> animator;
    int left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            animator = std::make_unique<Animator>(dx.get(), "gfx/bench.uan", 0);
            left = kFrames;
            state.ResumeTiming();
        }
        animator->process();
        --left;
    }
    animator.reset();
    dx.reset();
    std::filesystem::remove(pack);
}
BENCHMARK(BM_DecodeFullScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

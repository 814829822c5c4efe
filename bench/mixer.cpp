// Mixing cost: one second of 16 voices at 22050 Hz stereo, rendered in device-sized periods.
// The goal is under 10 ms per second of audio (1 % of a core). Voices differ in rate, pan and
// format so the interpolating paths are all taken.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/media/Mixer.h"

namespace {

constexpr int kRate = 22050;
constexpr int kPeriod = 512;

std::vector<uint8_t> tone(int frames, int channels, double hz) {
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            auto s = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * i / kRate + c));
            out.push_back(static_cast<uint8_t>(s & 0xFF));
            out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
        }
    }
    return out;
}

void BM_MixOneSecondOf16Voices(benchmark::State& state) {
    Mixer mixer(kRate);
    std::vector<MixerVoice*> voices;
    for (int i = 0; i < 16; ++i) {
        const int channels = i % 3 == 0 ? 2 : 1;
        const int rate = i % 2 == 0 ? 22050 : 11025;
        auto data = tone(rate / 2, channels, 220.0 + 40 * i);
        MixerVoice* v = mixer.addVoice(data.data(), data.size(), channels, 16, rate);
        mixer.setPan(v, -8000 + 1000 * i);
        mixer.setFrequency(v, rate + 37 * i);  // off the source's rate: interpolated
        mixer.play(v, true);
        voices.push_back(v);
    }
    std::vector<int16_t> out(2 * kPeriod);
    for (auto _ : state) {
        for (int done = 0; done < kRate; done += kPeriod) {
            mixer.mix(out.data(), kPeriod);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MixOneSecondOf16Voices)->Unit(benchmark::kMillisecond);

}  // namespace

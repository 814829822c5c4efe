// Plain RIFF WAVE output: the 16-byte PCM format chunk followed directly by the data chunk,
// so the header is exactly 44 bytes (the game's loader reads it at fixed offsets).
#pragma once

#include <cstdint>
#include <vector>

struct Pcm {
    int rate = 22050;
    int channels = 1;
    std::vector<std::int16_t> samples;  // interleaved
};

// Scales float samples so the loudest stays at `peak` of full scale, then rounds to 16 bits.
Pcm toPcm(const std::vector<double>& interleaved, int rate, int channels, double peak = 0.89);

std::vector<std::uint8_t> encodeWav(const Pcm& pcm);

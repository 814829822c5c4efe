/*
 * Turns floating-point samples into 16-bit PCM, then serialises that as a little-endian RIFF WAVE
 * image: toPcm normalises and rounds, and encodeWav writes the fixed 44-byte header followed by
 * the samples.
 */
#include "tools/assets/WavWriter.h"

#include <algorithm>
#include <cmath>

Pcm toPcm(const std::vector<double>& interleaved, int rate, int channels, double peak) {
    double top = 0;
    for (double s : interleaved) {
        top = std::max(top, std::fabs(s));
    }
    // Silence (top 0) gives gain 0 and all-zero output instead of a division by zero. Example:
    // peak 0.89 and loudest sample 0.5 give a gain of about 58325, so 0.5 becomes 29163.
    const double gain = top > 0 ? peak * 32767.0 / top : 0.0;
    Pcm pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    pcm.samples.reserve(interleaved.size());
    for (double s : interleaved) {
        const double v = std::lround(s * gain);
        pcm.samples.push_back(static_cast<std::int16_t>(std::clamp(v, -32767.0, 32767.0)));
    }
    return pcm;
}

namespace {

// Little-endian, low byte first, as RIFF stores its integers.
void put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void tag(std::vector<std::uint8_t>& out, const char* t) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(t[i]));
    }
}

}  // namespace

std::vector<std::uint8_t> encodeWav(const Pcm& pcm) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
    const std::uint32_t block = static_cast<std::uint32_t>(pcm.channels) * 2;
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    tag(out, "RIFF");
    // The RIFF size counts everything after this field: the 44-byte header minus 8, plus the data
    // bytes.
    put(out, 36 + dataBytes, 4);
    tag(out, "WAVE");
    tag(out, "fmt ");
    put(out, 16, 4);
    put(out, 1, 2);  // PCM
    put(out, static_cast<std::uint32_t>(pcm.channels), 2);
    put(out, static_cast<std::uint32_t>(pcm.rate), 4);
    // Byte rate; at 22050 Hz mono the block is 2 bytes, giving 44100 bytes per second.
    put(out, static_cast<std::uint32_t>(pcm.rate) * block, 4);
    put(out, block, 2);
    put(out, 16, 2);
    tag(out, "data");
    put(out, dataBytes, 4);
    for (std::int16_t s : pcm.samples) {
        put(out, static_cast<std::uint16_t>(s), 2);
    }
    return out;
}

// Data packs and WAV files written by a test, a fuzz entry or a benchmark: the layouts the
// engine reads, built byte by byte so that a caller can also write what the engine must refuse
// (a name that fills its whole field, a WAV header whose sizes lie).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testfiles {

void putLe16(std::vector<uint8_t>& out, uint32_t v);
void putLe32(std::vector<uint8_t>& out, uint32_t v);

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;  // name, bytes

// int32 count, 88-byte entries (80-byte name field, int32 offset, int32 size), then the files
// in the same order, all little-endian. A name of 80 bytes or more fills the field without its
// terminating NUL (cut at 80), as a damaged pack would.
std::vector<uint8_t> packBytes(const Files& files);
void writePack(const std::string& path, const Files& files);

// The fields of a plain 44-byte WAV header; bits is what the file claims (the loader derives
// it from block align and channels).
struct WavFormat {
    uint16_t tag = 1;
    uint16_t channels = 1;
    int32_t rate = 22050;
    uint16_t blockAlign = 2;
    uint16_t bits = 16;
};

// A WAV file: the 44-byte header with `dataSize` (default: the data's length), then `data`.
std::vector<uint8_t> makeWav(const WavFormat& f, const std::vector<uint8_t>& data,
                             std::optional<int32_t> dataSize = std::nullopt);
// 16-bit little-endian sample bytes.
std::vector<uint8_t> pcm16(const std::vector<int16_t>& samples);
// A 16-bit mono WAV of `samples` at `rate`.
std::vector<uint8_t> monoWav(const std::vector<int16_t>& samples, int32_t rate = 22050);

}  // namespace testfiles

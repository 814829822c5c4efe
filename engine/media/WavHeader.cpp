/*
 * Decodes and validates the fixed 44-byte WAV header. read() fills `parse`'s fields from fixed
 * little-endian offsets. check() then tests them in an order where each test relies on the ones
 * before it, such as channels being non-zero before bitsPerSample divides by it, and returns the
 * first reason found for the error dialog.
 */
#include "engine/media/WavHeader.h"

#include <cstring>

#include "engine/media/Mixer.h"
#include "engine/media/ReadStream.h"

namespace {

uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int32_t i32(const uint8_t* p) {
    // The value is built in unsigned form so that a set top bit becomes a negative int32, which
    // the dataSize check in check() then refuses.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

WavCheck refuse(std::string text) {
    return WavCheck{false, std::move(text)};
}

std::string num(int64_t v) {
    return std::to_string(v);
}

}  // namespace

bool WavHeader::read(ReadStream& stream) {
    // Zero-filled so that a short read parses the missing bytes as 0.
    uint8_t bytes[kBytes] = {};
    size_t got = stream.read(bytes, kBytes);
    parse(bytes);
    return got == kBytes;
}

void WavHeader::parse(const uint8_t* bytes) {
    formatTag = u16(bytes + 20);
    channels = u16(bytes + 22);
    samplesPerSec = i32(bytes + 24);
    avgBytesPerSec = i32(bytes + 28);
    blockAlign = u16(bytes + 32);
    fileBitsPerSample = u16(bytes + 34);
    dataSize = i32(bytes + 40);
}

int32_t WavHeader::bitsPerSample() const {
    return channels == 0 ? 0 : (blockAlign / channels) * 8;
}

WavCheck WavHeader::check(size_t available) const {
    if (formatTag != 1) {
        return refuse("Unsupported sound format " + num(formatTag) + " (PCM only)");
    }
    if (channels == 0) {
        return refuse("Sound file has no channels");
    }
    if (blockAlign == 0) {
        return refuse("Sound file has a block align of 0");
    }
    if (channels > 2) {
        return refuse("Unsupported sound format: " + num(channels) +
                      " channels (mono or stereo only)");
    }
    // Example: 1 channel with block align 3 passes this, gives 24 bits and is refused below; 2
    // channels with block align 4 gives 16.
    if (blockAlign % channels != 0) {
        return refuse("Sound block align " + num(blockAlign) + " does not fit " + num(channels) +
                      " channels");
    }
    if (bitsPerSample() != 8 && bitsPerSample() != 16) {
        return refuse("Unsupported sound format: " + num(bitsPerSample()) +
                      " bits per sample (8 or 16 only)");
    }
    if (samplesPerSec < Mixer::kMinFrequency || samplesPerSec > Mixer::kMaxFrequency) {
        return refuse("Unsupported sound sample rate " + num(samplesPerSec) + " Hz");
    }
    if (dataSize < 0) {
        return refuse("Negative sound data size " + num(dataSize));
    }
    // The cast is sound only because negative sizes were refused just above.
    if (static_cast<size_t>(dataSize) > available) {
        return refuse("Sound data size " + num(dataSize) + " runs past the end of the file (" +
                      num(static_cast<int64_t>(available)) + " bytes after the header)");
    }
    return WavCheck{};
}

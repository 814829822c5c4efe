// The fixed 44-byte header of a plain RIFF WAVE file (16-byte format chunk followed directly
// by the data chunk). No tag is compared: the fields are taken from their fixed offsets, and
// check() decides whether the mixer can play what they describe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ReadStream;

// The outcome of WavHeader::check: what is wrong, for the error dialog.
struct WavCheck {
    bool ok = true;
    std::string text;
};

struct WavHeader {
    static constexpr size_t kBytes = 44;

    uint16_t formatTag = 0;          // offset 20; 1 = PCM
    uint16_t channels = 0;           // 22
    int32_t samplesPerSec = 0;       // 24
    int32_t avgBytesPerSec = 0;      // 28
    uint16_t blockAlign = 0;         // 32
    uint16_t fileBitsPerSample = 0;  // 34; not trusted, see bitsPerSample()
    int32_t dataSize = 0;            // 40; bytes of samples from offset 44

    // Reads the header from the stream's current position. False when the stream holds
    // fewer than 44 bytes (the fields read so far are kept, the rest stay 0).
    bool read(ReadStream& stream);
    // Parses 44 bytes.
    void parse(const uint8_t* bytes);

    // Bits per sample as the block align says: (block align / channels) * 8, integer
    // division; 0 when there are no channels.
    int32_t bitsPerSample() const;

    // Whether the mixer can play this: PCM, 1 or 2 channels, 8 or 16 bits, a block align
    // that fits the channels, a playable rate, and a data size from 0 to `available` bytes.
    WavCheck check(size_t available) const;
};

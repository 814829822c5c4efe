// The ".uan" animation format, shared by the player and the encoder.
//
// Little-endian throughout. Header: width, height, frame period in ms (0 = the display's
// own period), each a signed 32-bit value. Then commands: a signed 32-bit code and its
// payload. Frame data is a list of unsigned 16-bit words, decoded with a write position that
// starts at the animation's top-left pixel:
//   w < 0x8000   skip w pixels, then a count c, then c pixels copied at the write position
//   w == 0x8000  end of the frame
//   w > 0x8000   move down 0x10000 - w lines (1 to 32767) and back to the left column
// Pixels are 5-5-5 (bit 15 unused).
#pragma once

#include <cstdint>

namespace uan {

constexpr int32_t kHeaderBytes = 12;

constexpr int32_t kCodeEnd = 0;
constexpr int32_t kCodeFrame = 1;
constexpr int32_t kCodePause = 2;
constexpr int32_t kCodeLoadSound = 3;
constexpr int32_t kCodePlaySound = 4;
constexpr int32_t kCodeStopSound = 5;

// Bytes of the file name that follows a load-sound code, NUL terminator included.
constexpr int32_t kSoundNameBytes = 256;

constexpr uint16_t kEndOfFrame = 0x8000;
constexpr uint16_t kMaxSkip = 0x7FFF;
constexpr int32_t kMaxLineMove = 32767;

// The word that moves the write position down `lines` lines (1 to kMaxLineMove).
constexpr uint16_t lineMoveWord(int32_t lines) {
    return static_cast<uint16_t>(0x10000 - lines);
}
// How many lines a word above kEndOfFrame moves down.
constexpr int32_t linesMoved(uint16_t word) {
    return 0x10000 - word;
}

// Frame buffer capacity in words for a width x height animation when none is given.
constexpr int64_t defaultBufferWords(int64_t width, int64_t height) {
    return (width + 1) * (height + 1) + 4 * height;
}

// 5-5-5 to 5-6-5: red and green move up one bit, green's new lowest bit is 0.
constexpr uint16_t to565(uint16_t p) {
    return static_cast<uint16_t>((p & 0x001F) | ((p & 0xFFE0) << 1));
}

}  // namespace uan

// Our own check of a Windows BMP header, run before any decoder sees the bytes. The pack is
// outside input and a general-purpose BMP reader trusts the header's sizes: a few dozen
// bytes can make it allocate gigabytes or overflow a size. Only headers whose pixel data
// can really be in the bytes given pass, so decoding costs at most a small multiple of the
// entry's own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The tallest image accepted (either orientation), and the widest run-length coded one.
constexpr int32_t kMaxBmpHeight = 4096;
constexpr int32_t kMaxRleBmpWidth = 4096;

struct BmpHeaderInfo {
    int32_t width = 0;
    int32_t height = 0;  // rows, always positive
    bool topDown = false;
    int32_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t pixelOffset = 0;  // first byte of the pixel data, from the start of `data`
};

// Accepts `data[0 .. size)` when it starts with "BM", has a known info header size
// (12, 40, 52, 56, 108 or 124), 1 <= width, 1 <= |height| <= 4096, a bit depth of 1, 4, 8,
// 16, 24 or 32 with a compression that fits it (none, RLE8, RLE4, bit fields), and its
// header, masks, palette and (uncompressed) pixel rows all inside `size`. Otherwise returns
// false with `why` saying what is wrong in a few words. Reads nothing outside `data`.
bool checkBmpHeader(const uint8_t* data, size_t size, BmpHeaderInfo& info, std::string& why);

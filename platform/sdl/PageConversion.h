// Widening finished RGB565 pages to the 32-bit layouts windows use, so the renderer can copy
// the page row by row instead of converting every pixel itself. Each 5- or 6-bit channel is
// widened by repeating its top bits (full intensity stays full: 0xFFFF becomes white).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class WideLayout {
    Xrgb,  // 0xXXRRGGBB in a 32-bit word (the usual X11 and dummy-driver window surface)
    Xbgr,  // 0xXXBBGGRR
};

// One 32-bit pixel; the top byte is 0xFF, so the word is also valid as opaque ARGB/ABGR.
uint32_t widenPixel(uint16_t pixel, WideLayout layout);

// Widens `count` pixels from `from` to `to`. The buffers must not overlap.
void widenRow(const uint16_t* from, uint32_t* to, size_t count, WideLayout layout);

}  // namespace platform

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

// A page of RGB565 pixels, rows `pitchBytes` apart.
struct PageView {
    const uint16_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t pitchBytes = 0;
};

// 32-bit pixels to write, rows `pitchBytes` apart (a window's own image, say).
struct WideTarget {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t pitchBytes = 0;
};

// Widens `page` and enlarges it by the whole `factor` in one pass: every page pixel becomes a
// factor x factor square. `to` must be at least page.width * factor by page.height * factor;
// only that area is written.
void widenScalePage(const PageView& page, int factor, const WideTarget& to, WideLayout layout);
// The same, one pixel at a time: what the fast path is checked against, and what runs where
// there is no SIMD.
void widenScalePagePortable(const PageView& page, int factor, const WideTarget& to,
                            WideLayout layout);
// Widens `page` into the whole of `to` by nearest neighbour, for a target of any size (a
// window dragged smaller than the page).
void widenResamplePage(const PageView& page, const WideTarget& to, WideLayout layout);

}  // namespace platform

#include "platform/sdl/PageConversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {
constexpr uint32_t widen5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
constexpr uint32_t widen6(uint32_t v) {
    return (v << 2) | (v >> 4);
}
}  // namespace

uint32_t widenPixel(uint16_t pixel, WideLayout layout) {
    const uint32_t r = widen5(pixel >> 11);
    const uint32_t g = widen6((pixel >> 5) & 0x3F);
    const uint32_t b = widen5(pixel & 0x1F);
    if (layout == WideLayout::Xrgb) {
        return 0xFF000000U | (r << 16) | (g << 8) | b;
    }
    return 0xFF000000U | (b << 16) | (g << 8) | r;
}

void widenRow(const uint16_t* from, uint32_t* to, size_t count, WideLayout layout) {
    size_t i = 0;
#if defined(__SSE2__)
    // Eight pixels at a time in 16-bit lanes: the low channel and green make the low half of
    // each output word, the high channel and 0xFF the high half.
    const __m128i mask5 = _mm_set1_epi16(0x1F);
    const __m128i mask6 = _mm_set1_epi16(0x3F);
    const __m128i opaque = _mm_set1_epi16(static_cast<short>(0xFF00));
    const bool rgb = layout == WideLayout::Xrgb;
    for (; i + 8 <= count; i += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i r5 = _mm_srli_epi16(p, 11);
        const __m128i g6 = _mm_and_si128(_mm_srli_epi16(p, 5), mask6);
        const __m128i b5 = _mm_and_si128(p, mask5);
        const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
        const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
        const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
        const __m128i low = rgb ? b8 : r8;
        const __m128i high = rgb ? r8 : b8;
        const __m128i lowHalf = _mm_or_si128(low, _mm_slli_epi16(g8, 8));
        const __m128i highHalf = _mm_or_si128(high, opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi16(lowHalf, highHalf));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4),
                         _mm_unpackhi_epi16(lowHalf, highHalf));
    }
#endif
    for (; i < count; ++i) {
        to[i] = widenPixel(from[i], layout);
    }
}

}  // namespace platform

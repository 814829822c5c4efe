#include "platform/sdl/PageConversion.h"

#include <cstring>
#include <vector>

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

const uint16_t* pageRow(const PageView& page, int y) {
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(page.pixels) +
                                             page.pitchBytes * y);
}

uint32_t* targetRow(const WideTarget& to, int y) {
    return reinterpret_cast<uint32_t*>(to.pixels + to.pitchBytes * y);
}

// Writes `count` widened pixels of `from`, each `factor` times, into `to`.
void widenStretchRowPortable(const uint16_t* from, uint32_t* to, int count, int factor,
                             WideLayout layout) {
    for (int i = 0; i < count; ++i) {
        const uint32_t wide = widenPixel(from[i], layout);
        for (int k = 0; k < factor; ++k) {
            *to++ = wide;
        }
    }
}

#if defined(__SSE2__)
// Eight pixels at a time in 16-bit lanes. Each channel is moved to the top of its lane and
// widened by one high multiply: (v << 11) * 264 >> 16 is (v * 33) >> 2, which repeats a 5-bit
// value's top bits below it, and (g << 5) * 8320 >> 16 is (g * 65) >> 4 for the 6-bit green.
// The low channel and green make the low half of each output word, the high channel and 0xFF
// the high half. `first` receives pixels 0-3, `second` pixels 4-7.
template <bool Rgb>
inline void widen8(const uint16_t* from, __m128i& first, __m128i& second) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i r8 = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(static_cast<short>(0xF800))),
                                       _mm_set1_epi16(264));
    const __m128i g8 = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x07E0)),
                                       _mm_set1_epi16(static_cast<short>(8320)));
    const __m128i b8 = _mm_mulhi_epu16(_mm_slli_epi16(p, 11), _mm_set1_epi16(264));
    const __m128i low = Rgb ? b8 : r8;
    const __m128i high = Rgb ? r8 : b8;
    const __m128i lowHalf = _mm_or_si128(low, _mm_slli_epi16(g8, 8));
    const __m128i highHalf = _mm_or_si128(high, _mm_set1_epi16(static_cast<short>(0xFF00)));
    first = _mm_unpacklo_epi16(lowHalf, highHalf);
    second = _mm_unpackhi_epi16(lowHalf, highHalf);
}

inline void store(uint32_t* to, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}

// One page row into `Rows` target rows at once, for the factors a screen actually asks
// (1 to 4): each group of eight pixels is widened once and its copies stored to every row,
// so no target row is read back.
template <int Factor, bool Rgb, int Rows = Factor>
void widenScaleRowSse2(const uint16_t* from, uint32_t* const* rows, int count) {
    int i = 0;
    __m128i a;
    __m128i b;
    for (; i + 8 <= count; i += 8) {
        widen8<Rgb>(from + i, a, b);
        const int at = i * Factor;
        for (int r = 0; r < Rows; ++r) {
            uint32_t* to = rows[r] + at;
            if constexpr (Factor == 1) {
                store(to, a);
                store(to + 4, b);
            } else if constexpr (Factor == 2) {
                store(to, _mm_unpacklo_epi32(a, a));
                store(to + 4, _mm_unpackhi_epi32(a, a));
                store(to + 8, _mm_unpacklo_epi32(b, b));
                store(to + 12, _mm_unpackhi_epi32(b, b));
            } else if constexpr (Factor == 3) {
                store(to, _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 0, 0)));
                store(to + 4, _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 2, 1, 1)));
                store(to + 8, _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 3, 2)));
                store(to + 12, _mm_shuffle_epi32(b, _MM_SHUFFLE(1, 0, 0, 0)));
                store(to + 16, _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 2, 1, 1)));
                store(to + 20, _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 3, 3, 2)));
            } else {
                static_assert(Factor == 4);
                store(to, _mm_shuffle_epi32(a, 0x00));
                store(to + 4, _mm_shuffle_epi32(a, 0x55));
                store(to + 8, _mm_shuffle_epi32(a, 0xAA));
                store(to + 12, _mm_shuffle_epi32(a, 0xFF));
                store(to + 16, _mm_shuffle_epi32(b, 0x00));
                store(to + 20, _mm_shuffle_epi32(b, 0x55));
                store(to + 24, _mm_shuffle_epi32(b, 0xAA));
                store(to + 28, _mm_shuffle_epi32(b, 0xFF));
            }
        }
    }
    const WideLayout layout = Rgb ? WideLayout::Xrgb : WideLayout::Xbgr;
    for (int r = 0; r < Rows; ++r) {
        widenStretchRowPortable(from + i, rows[r] + i * Factor, count - i, Factor, layout);
    }
}

template <int Factor, bool Rgb>
void widenScaleRowsSse2(const PageView& page, const WideTarget& to) {
    uint32_t* rows[Factor];
    for (int y = 0; y < page.height; ++y) {
        for (int r = 0; r < Factor; ++r) {
            rows[r] = targetRow(to, y * Factor + r);
        }
        widenScaleRowSse2<Factor, Rgb>(pageRow(page, y), rows, page.width);
    }
}

// The same for scaled pictures, which are megabytes that the window system reads next, not
// this process: each scaled row is made once in a small buffer that stays in the cache, then
// streamed to its target rows one after the other past the caches (no reading in of lines
// only to overwrite them, and whole lines leave the write-combining buffers). Every target
// row must start on a 16-byte boundary.
template <int Factor, bool Rgb>
void widenScaleRowsStreamed(const PageView& page, const WideTarget& to) {
    const int count = page.width * Factor;
    thread_local std::vector<uint32_t> scratch;
    scratch.resize(static_cast<size_t>(count));
    uint32_t* made = scratch.data();
    for (int y = 0; y < page.height; ++y) {
        widenScaleRowSse2<Factor, Rgb, 1>(pageRow(page, y), &made, page.width);
        for (int r = 0; r < Factor; ++r) {
            uint32_t* row = targetRow(to, y * Factor + r);
            int i = 0;
            for (; i + 16 <= count; i += 16) {
                const __m128i* from = reinterpret_cast<const __m128i*>(made + i);
                auto* into = reinterpret_cast<__m128i*>(row + i);
                _mm_stream_si128(into, _mm_loadu_si128(from));
                _mm_stream_si128(into + 1, _mm_loadu_si128(from + 1));
                _mm_stream_si128(into + 2, _mm_loadu_si128(from + 2));
                _mm_stream_si128(into + 3, _mm_loadu_si128(from + 3));
            }
            for (; i < count; ++i) {
                row[i] = made[i];
            }
        }
    }
    _mm_sfence();
}

template <int Factor>
void widenScalePageSse2(const PageView& page, const WideTarget& to, WideLayout layout) {
    // Scaled outputs are streamed where every row starts on a 16-byte boundary (each store
    // of a scaled row is then aligned too); a page at its own size stays in the cache.
    const bool stream =
        Factor > 1 && reinterpret_cast<uintptr_t>(to.pixels) % 16 == 0 && to.pitchBytes % 16 == 0;
    if (layout == WideLayout::Xrgb) {
        stream ? widenScaleRowsStreamed<Factor, true>(page, to)
               : widenScaleRowsSse2<Factor, true>(page, to);
    } else {
        stream ? widenScaleRowsStreamed<Factor, false>(page, to)
               : widenScaleRowsSse2<Factor, false>(page, to);
    }
}
#endif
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
    __m128i a;
    __m128i b;
    for (; i + 8 <= count; i += 8) {
        if (layout == WideLayout::Xrgb) {
            widen8<true>(from + i, a, b);
        } else {
            widen8<false>(from + i, a, b);
        }
        store(to + i, a);
        store(to + i + 4, b);
    }
#endif
    for (; i < count; ++i) {
        to[i] = widenPixel(from[i], layout);
    }
}

void widenScalePagePortable(const PageView& page, int factor, const WideTarget& to,
                            WideLayout layout) {
    if (factor < 1) {
        return;
    }
    const size_t rowBytes = static_cast<size_t>(page.width) * factor * sizeof(uint32_t);
    for (int y = 0; y < page.height; ++y) {
        uint32_t* first = targetRow(to, y * factor);
        widenStretchRowPortable(pageRow(page, y), first, page.width, factor, layout);
        for (int r = 1; r < factor; ++r) {
            std::memcpy(targetRow(to, y * factor + r), first, rowBytes);
        }
    }
}

void widenScalePage(const PageView& page, int factor, const WideTarget& to, WideLayout layout) {
#if defined(__SSE2__)
    switch (factor) {
        case 1:
            widenScalePageSse2<1>(page, to, layout);
            return;
        case 2:
            widenScalePageSse2<2>(page, to, layout);
            return;
        case 3:
            widenScalePageSse2<3>(page, to, layout);
            return;
        case 4:
            widenScalePageSse2<4>(page, to, layout);
            return;
        default:
            break;
    }
    // Larger factors (screens wider than 3200 pixels at 5x and up) widen each row once, then
    // repeat its pixels and copy the row down.
    if (factor > 4) {
        const size_t rowBytes = static_cast<size_t>(page.width) * factor * sizeof(uint32_t);
        for (int y = 0; y < page.height; ++y) {
            uint32_t* first = targetRow(to, y * factor);
            // The widened row goes to the row's tail, then spreads to the front: pixel i is
            // read from the tail before any copy reaches it, and its copies end
            // before pixel i + 1 of the tail.
            uint32_t* tail = first + static_cast<ptrdiff_t>(page.width) * (factor - 1);
            widenRow(pageRow(page, y), tail, static_cast<size_t>(page.width), layout);
            for (int i = 0; i < page.width; ++i) {
                const uint32_t wide = tail[i];
                const __m128i v = _mm_set1_epi32(static_cast<int>(wide));
                uint32_t* square = first + static_cast<ptrdiff_t>(i) * factor;
                int k = 0;
                for (; k + 4 <= factor; k += 4) {
                    store(square + k, v);
                }
                for (; k < factor; ++k) {
                    square[k] = wide;
                }
            }
            for (int r = 1; r < factor; ++r) {
                std::memcpy(targetRow(to, y * factor + r), first, rowBytes);
            }
        }
        return;
    }
#endif
    widenScalePagePortable(page, factor, to, layout);
}

void widenResamplePage(const PageView& page, const WideTarget& to, WideLayout layout) {
    if (page.width < 1 || page.height < 1) {
        return;
    }
    for (int y = 0; y < to.height; ++y) {
        const uint16_t* from =
            pageRow(page, static_cast<int>(static_cast<int64_t>(y) * page.height / to.height));
        uint32_t* row = targetRow(to, y);
        for (int x = 0; x < to.width; ++x) {
            row[x] = widenPixel(from[static_cast<int64_t>(x) * page.width / to.width], layout);
        }
    }
}

}  // namespace platform

#include "engine/graphics/BlitRows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace blitrows {

namespace {

// Lanes of 0xFFFF where the 16-bit lane of `w` is non-zero, 0 elsewhere. Adding 0x7FFF to
// the low 15 bits sets bit 15 exactly when any of them is set, and cannot carry into the
// next lane (0x7FFF + 0x7FFF < 0x10000).
inline uint64_t opaqueLanes(uint64_t w) {
    constexpr uint64_t low15 = 0x7FFF7FFF7FFF7FFFULL;
    constexpr uint64_t top = 0x8000800080008000ULL;
    uint64_t set = (((w & low15) + low15) | w) & top;
    return (set >> 15) * 0xFFFFULL;
}

inline uint64_t load64(const uint16_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline void store64(uint16_t* p, uint64_t w) {
    std::memcpy(p, &w, sizeof w);
}

}  // namespace

void fillRow(uint16_t* dst, int64_t count, uint16_t value) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi16(static_cast<short>(value));
    for (; i + 32 <= count; i += 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 24), v);
    }
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    }
#else
    const uint64_t w = value * 0x0001000100010001ULL;
    for (; i + 4 <= count; i += 4) {
        store64(dst + i, w);
    }
#endif
    for (; i < count; ++i) {
        dst[i] = value;
    }
}

void copyRow(uint16_t* dst, const uint16_t* src, int64_t count) {
    if (count > 0) {
        std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(uint16_t));
    }
}

void copyKeyedRowPortable(uint16_t* dst, const uint16_t* src, int64_t count) {
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint64_t s = load64(src + i);
        if (s == 0) {
            continue;  // all four transparent
        }
        const uint64_t keep = opaqueLanes(s);
        if (keep == ~0ULL) {
            store64(dst + i, s);
        } else {
            store64(dst + i, (load64(dst + i) & ~keep) | (s & keep));
        }
    }
    for (; i < count; ++i) {
        if (src[i] != 0) {
            dst[i] = src[i];
        }
    }
}

void copyKeyedRow(uint16_t* dst, const uint16_t* src, int64_t count) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i clear = _mm_cmpeq_epi16(s, zero);
        const int bits = _mm_movemask_epi8(clear);
        if (bits == 0xFFFF) {
            continue;  // all eight transparent
        }
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        if (bits == 0) {
            _mm_storeu_si128(d, s);
        } else {
            const __m128i old = _mm_loadu_si128(d);
            _mm_storeu_si128(d,
                             _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, s)));
        }
    }
    if (i < count) {
        copyKeyedRowPortable(dst + i, src + i, count - i);
    }
#else
    copyKeyedRowPortable(dst, src, count);
#endif
}

void gatherRow(uint16_t* dst, const uint16_t* srcRow, const int32_t* columns, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        dst[i] = srcRow[columns[i]];
    }
}

void gatherKeyedRow(uint16_t* dst, const uint16_t* srcRow, const int32_t* columns, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t v = srcRow[columns[i]];
        if (v != 0) {
            dst[i] = v;
        }
    }
}

}  // namespace blitrows
